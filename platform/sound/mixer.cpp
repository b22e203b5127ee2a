/*
 * Turns the playing buffers of a DeviceCore into 16-bit stereo at the core's output rate.
 * Mixer::Mix gets a buffer's two gains from volume, pan and 3D position, then adds its samples in
 * runs cut at the buffer's end and at notifications, collecting the events to fire. Positions are
 * 32.32 fixed point in source frames and advance by source rate over output rate. Master gain and
 * clipping are applied once, to the sum. The caller holds the core's mutex for Mix and
 * FramesToNextEvent.
 */
#include "platform/sound/mixer.h"

#include <algorithm>
#include <cmath>

namespace plat::sound {
namespace {

constexpr uint64_t kOne = 1ull << 32;

// A 22050 Hz buffer at a 44100 Hz output steps by half a frame, 0x80000000. A freq of 0 means the
// format's rate.
uint64_t StepOf(const DeviceCore& core, const Buffer& b, uint32_t freq) {
    uint32_t hz = freq ? freq : b.Format().samplesPerSec;
    return (static_cast<uint64_t>(hz) << 32) / core.outputRate;
}

// Frames (output) until the position reaches target (in whole source frames), at least 1.
uint64_t FramesUntil(uint64_t pos, uint64_t target, uint64_t step) {
    // Rounds up: a target 3 frames away at a step of 2 takes 2 output frames, which leaves the
    // position past it.
    unsigned __int128 goal = static_cast<unsigned __int128>(target) << 32;
    if (goal <= pos) return 1;
    unsigned __int128 dist = goal - pos;
    return static_cast<uint64_t>((dist + step - 1) / step);
}

struct Vec {
    double x, y, z;
};
Vec V(const Vector3& v) {
    return {v.x, v.y, v.z};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Brings samples to 16-bit range: 8-bit data is unsigned around 128, so 0 becomes -32768 and 255
// becomes 32512. Mono goes to both sides.
template <int Bits, int Channels>
inline void Fetch(const uint8_t* data, uint32_t frame, int32_t* l, int32_t* r) {
    if constexpr (Bits == 16) {
        const uint8_t* p = data + static_cast<size_t>(frame) * 2 * Channels;
        *l = static_cast<int16_t>(p[0] | (p[1] << 8));
        *r = Channels == 2 ? static_cast<int16_t>(p[2] | (p[3] << 8)) : *l;
    } else {
        const uint8_t* p = data + static_cast<size_t>(frame) * Channels;
        *l = (static_cast<int32_t>(p[0]) - 128) * 256;
        *r = Channels == 2 ? (static_cast<int32_t>(p[1]) - 128) * 256 : *l;
    }
}

// Mixes n frames of one buffer into acc without crossing an event (the caller cut the run at one).
template <int Bits, int Channels>
void MixRun(const Buffer& b, const uint8_t* data, uint32_t frames, bool looping, uint64_t& pos, uint64_t step,
            int32_t gl, int32_t gr, int32_t* acc, uint32_t n) {
    if (step == kOne && (pos & 0xFFFFFFFFu) == 0) {
        uint32_t f = static_cast<uint32_t>(pos >> 32);
        for (uint32_t i = 0; i < n; ++i, ++f) {
            if (f >= frames) f -= frames;
            int32_t l, r;
            Fetch<Bits, Channels>(data, f, &l, &r);
            acc[2 * i] += (l * gl) >> 15;
            acc[2 * i + 1] += (r * gr) >> 15;
        }
        // The position may end at or past the last frame; Mix tells the end by that and wraps or
        // stops.
        pos += static_cast<uint64_t>(n) << 32;
        (void)b;
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t f = static_cast<uint32_t>(pos >> 32);
        while (f >= frames) {
            pos -= static_cast<uint64_t>(frames) << 32;
            f -= frames;
        }
        int64_t frac = static_cast<int64_t>((pos & 0xFFFFFFFFu) >> 16);
        // At the last frame a looping buffer blends towards frame 0, and a one-shot towards the
        // silence set here.
        int32_t l0, r0, l1 = 0, r1 = 0;
        Fetch<Bits, Channels>(data, f, &l0, &r0);
        uint32_t next = f + 1;
        if (next < frames)
            Fetch<Bits, Channels>(data, next, &l1, &r1);
        else if (looping)
            Fetch<Bits, Channels>(data, 0, &l1, &r1);
        // Linear blend: halfway between 100 and 200 gives 150. frac is 64 bits wide because a
        // difference of 65535 times the fraction can overflow 32.
        int32_t l = l0 + static_cast<int32_t>(((l1 - l0) * frac) >> 16);
        int32_t r = r0 + static_cast<int32_t>(((r1 - r0) * frac) >> 16);
        acc[2 * i] += (l * gl) >> 15;
        acc[2 * i + 1] += (r * gr) >> 15;
        pos += step;
    }
}

void MixAny(const Buffer& b, const uint8_t* data, uint32_t frames, bool looping, uint64_t& pos, uint64_t step,
            int32_t gl, int32_t gr, int32_t* acc, uint32_t n) {
    const WaveFormat& f = b.Format();
    if (f.bitsPerSample == 16) {
        if (f.channels == 2)
            MixRun<16, 2>(b, data, frames, looping, pos, step, gl, gr, acc, n);
        else
            MixRun<16, 1>(b, data, frames, looping, pos, step, gl, gr, acc, n);
    } else {
        if (f.channels == 2)
            MixRun<8, 2>(b, data, frames, looping, pos, step, gl, gr, acc, n);
        else
            MixRun<8, 1>(b, data, frames, looping, pos, step, gl, gr, acc, n);
    }
}

} // namespace

// Gives an attenuation in hundredths of a decibel, positive for quieter, and a pan. Within the
// minimum distance nothing is taken off; past the maximum the attenuation stays constant or, with
// the flag, the buffer is muted.
void Mixer::Attenuation3D(const DeviceCore& core, const Buffer& b, int32_t* att, int32_t* pan, bool* mute) {
    *att = 0;
    *pan = 0;
    *mute = false;
    if (!(b.flags_ & kBufferCtrl3D)) return;
    Vec rel{b.pos3d_.x - core.listenerPos.x, b.pos3d_.y - core.listenerPos.y,
            b.pos3d_.z - core.listenerPos.z};
    double d = std::sqrt(Dot(rel, rel));
    double mn = b.minDistance_, mx = b.maxDistance_;
    if (d > mx && (b.flags_ & kBufferMute3DAtMaxDistance)) {
        *mute = true;
        return;
    }
    if (d > mn && mn > 0) {
        double dd = std::min(d, mx);
        // With a minimum of 1 and a rolloff of 1, distance 2 gives a ratio of 1/2 and an
        // attenuation of 602, about 6 dB.
        double ratio = mn / (mn + core.rolloff * (dd - mn));
        double a = -2000.0 * std::log10(ratio);
        *att = a >= 10000.0 ? 10000 : static_cast<int32_t>(a);
    }
    if (d > 0) {
        Vec front = V(core.listenerFront), top = V(core.listenerTop);
        // With top along y and front along z this is x, so a source straight along x pans to
        // 10000. Parallel front and top give length 0, and the pan stays centred.
        Vec right = Cross(top, front);
        double len = std::sqrt(Dot(right, right));
        if (len > 0) {
            double s = Dot(rel, right) / (len * d);
            *pan = static_cast<int32_t>(std::clamp(s, -1.0, 1.0) * 10000.0);
        }
    }
}

void Mixer::Gains(const DeviceCore& core, const Buffer& b, int32_t* gl, int32_t* gr) {
    int32_t att3d, pan3d;
    bool mute;
    Attenuation3D(core, b, &att3d, &pan3d, &mute);
    if (mute) {
        *gl = *gr = 0;
        return;
    }
    int32_t pan = std::clamp(b.pan_ + pan3d, kPanLeft, kPanRight);
    // Pan quietens the far side only: volume -1000 and pan 3000 leave the right at 1000 and put
    // the left at 4000.
    int32_t base = -b.volume_ + att3d;
    *gl = GainOf(base + (pan > 0 ? pan : 0));
    *gr = GainOf(base + (pan < 0 ? -pan : 0));
}

int32_t GainOf(int32_t attenuation) {
    // 32768 is full level, matching the shift by 15 in MixRun; an attenuation of 2000, or 20 dB,
    // gives 3277.
    if (attenuation <= 0) return 32768;
    if (attenuation >= 10000) return 0;
    return static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, -attenuation / 2000.0)));
}

uint32_t Mixer::FramesToNextEvent(DeviceCore& core, uint32_t limit) {
    uint64_t best = limit;
    for (Buffer* b : core.buffers) {
        if (!b->playing_ || b->frames_ == 0) continue;
        uint64_t step = StepOf(core, *b, b->frequency_);
        uint64_t cur = b->pos_ >> 32;
        if (!b->looping_) best = std::min(best, FramesUntil(b->pos_, b->frames_, step));
        for (const Notification& n : b->notes_) {
            if (n.offset == kNotifyAtStop) continue;
            uint64_t f = n.offset / b->format_.blockAlign;
            if (f >= b->frames_) continue;
            // A frame at or behind the cursor is reached in the next pass: in a loop of 100 frames
            // at frame 60, a notification at 20 is 60 frames ahead.
            uint64_t target = f > cur ? f : f + b->frames_;
            if (target > b->frames_ && !b->looping_) continue;
            best = std::min(best, FramesUntil(b->pos_, target, step));
        }
    }
    return static_cast<uint32_t>(std::max<uint64_t>(best, 1));
}

void Mixer::Mix(DeviceCore& core, int16_t* out, uint32_t frames, std::vector<std::shared_ptr<Event>>* fired) {
    // Summed in 32 bits and clipped at the end, so 30000 + 30000 - 30000 stays 30000.
    std::vector<int32_t> acc(static_cast<size_t>(frames) * 2, 0);
    for (Buffer* b : core.buffers) {
        if (!b->playing_ || b->frames_ == 0) continue;
        int32_t gl, gr;
        Gains(core, *b, &gl, &gr);
        uint64_t step = StepOf(core, *b, b->frequency_);
        uint32_t done = 0;
        while (done < frames && b->playing_) {
            // Cut the run at the buffer's end (wrap or one-shot stop) and at its notifications.
            uint64_t cur = b->pos_ >> 32;
            uint64_t run = std::min<uint64_t>(frames - done, FramesUntil(b->pos_, b->frames_, step));
            for (const Notification& n : b->notes_) {
                if (n.offset == kNotifyAtStop) continue;
                uint64_t f = n.offset / b->format_.blockAlign;
                if (f >= b->frames_ || f <= cur) continue;
                run = std::min(run, FramesUntil(b->pos_, f, step));
            }
            uint32_t n = static_cast<uint32_t>(std::max<uint64_t>(run, 1));
            MixAny(*b, b->data_->data(), b->frames_, b->looping_, b->pos_, step, gl, gr,
                   acc.data() + 2 * done, n);
            done += n;
            uint64_t now = b->pos_ >> 32;
            for (const Notification& note : b->notes_) {
                if (note.offset == kNotifyAtStop) continue;
                uint64_t f = note.offset / b->format_.blockAlign;
                if (f >= b->frames_) continue;
                // now is not wrapped yet: in a loop of 100 frames, a move from 98 to 102 also
                // reaches frames 0 and 2 of the next pass.
                bool crossed = (f > cur && f <= now) || (f + b->frames_ > cur && f + b->frames_ <= now);
                if (crossed && note.event) fired->push_back(note.event);
            }
            if (now >= b->frames_) {
                // Wrapping keeps the overshoot and the fraction, so a loop does not drift.
                if (b->looping_) {
                    while ((b->pos_ >> 32) >= b->frames_) b->pos_ -= static_cast<uint64_t>(b->frames_) << 32;
                } else {
                    b->playing_ = false;
                    b->pos_ = 0;
                    for (const Notification& note : b->notes_)
                        if (note.offset == kNotifyAtStop && note.event) fired->push_back(note.event);
                }
            }
        }
    }
    const uint32_t gain[2] = {std::min<uint32_t>(g_masterGain[0].load(std::memory_order_relaxed), 0xFFFF),
                              std::min<uint32_t>(g_masterGain[1].load(std::memory_order_relaxed), 0xFFFF)};
    for (uint32_t i = 0; i < frames * 2; ++i) {
        int32_t sum = acc[i];
        const uint32_t g = gain[i & 1];
        // The 64-bit product avoids overflow; 0xFFFF is full level and leaves the sum untouched.
        if (g != 0xFFFF) sum = static_cast<int32_t>(static_cast<int64_t>(sum) * g / 0xFFFF);
        out[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
}

// One pair for the whole program, atomic so that it can be set without a core's mutex.
std::atomic<uint32_t> g_masterGain[2] = {0xFFFF, 0xFFFF};

void SetMasterGain(uint32_t left, uint32_t right) {
    g_masterGain[0] = std::min<uint32_t>(left, 0xFFFF);
    g_masterGain[1] = std::min<uint32_t>(right, 0xFFFF);
}

void GetMasterGain(uint32_t* left, uint32_t* right) {
    if (left) *left = g_masterGain[0];
    if (right) *right = g_masterGain[1];
}

} // namespace plat::sound
