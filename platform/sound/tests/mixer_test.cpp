// The mixer through the memory sink: exact output for each format and control, and chunking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sound/sound.h"

namespace {

using namespace plat::sound;

// Lays each sample out low byte first, as the 16-bit buffers here are filled: -2 (0xFFFE) becomes
// FE FF.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        b[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
        b[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(s[i]) >> 8) & 0xFF);
    }
    return b;
}

// Makes a buffer that allows all four controls used here, plus any extra flags, and fills it with
// data. A refused format comes back as a null pointer before anything is locked, so callers assert
// on the result.
BufferPtr MakeBuffer(Device& dev, const WaveFormat& f, const std::vector<uint8_t>& data, uint32_t flags = 0) {
    BufferDesc d;
    d.flags = flags | kBufferCtrlVolume | kBufferCtrlPan | kBufferCtrlFrequency | kBufferCtrlPositionNotify;
    d.bytes = static_cast<uint32_t>(data.size());
    d.format = f;
    BufferPtr b = dev.CreateBuffer(d);
    if (!b) return b;
    LockRegion r;
    // Locking from offset 0 for the whole size cannot wrap, so ptr1 covers all the data and ptr2
    // is not needed. These checks are EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    EXPECT_EQ(1, b->Lock(0, b->Size(), &r));
    std::memcpy(r.ptr1, data.data(), r.bytes1);
    EXPECT_EQ(1, b->Unlock(r));
    return b;
}

// A stereo ramp with distinct, loud left and right values.
std::vector<int16_t> StereoRamp(int frames) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        // The left value fits 16 bits up to frame 543 (543 * 97 - 20000 = 32671); the longest ramp
        // used here has 300 frames.
        s.push_back(static_cast<int16_t>(i * 97 - 20000));
        s.push_back(static_cast<int16_t>(15000 - i * 61));
    }
    return s;
}

TEST(MixerGain, QuarterDecibelSteps) {
    // The argument is attenuation in hundredths of a decibel and the result a gain with 15
    // fraction bits, so 32768 is unity. For 600, 10^(-6/20) * 32768 = 16422.9, rounded to 16423.
    EXPECT_EQ(32768, GainOf(0));
    EXPECT_EQ(16423, GainOf(600));
    EXPECT_EQ(0, GainOf(10000));
    EXPECT_EQ(0, GainOf(12000));
}

struct Case {
    const char* name;
    int32_t volume;
    int32_t pan;
    // Zero stands for the rate in the buffer's own format, so those cases play at 48000 without
    // interpolation.
    uint32_t freq;
};

TEST(Mixer, OutputPerVolumePanAndFrequency) {
    const int kFrames = 64;
    const std::vector<int16_t> src = StereoRamp(kFrames);
    const Case cases[] = {
        {"identical", 0, 0, 0},     {"silent", -10000, 0, 0},   {"minus 600", -600, 0, 0},
        {"pan right", 0, 10000, 0}, {"half rate", 0, 0, 24000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case keeps the play position and controls of one case out of the
        // next.
        auto dev = Device::Create(DeviceKind::kMemory);
        ASSERT_TRUE(dev);
        BufferPtr b = MakeBuffer(*dev, PcmFormat(2, 48000, 16), Bytes16(src));
        ASSERT_TRUE(b);
        ASSERT_EQ(1, b->SetVolume(c.volume));
        ASSERT_EQ(1, b->SetPan(c.pan));
        ASSERT_EQ(1, b->SetFrequency(c.freq));
        ASSERT_EQ(1, b->Play(0));
        std::vector<int16_t> out = dev->Render(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            int32_t l = src[2 * i], r = src[2 * i + 1];
            int32_t el = l, er = r;
            if (c.volume == -10000) el = er = 0;
            if (c.volume == -600) {
                // The shift rounds towards minus infinity: for frame 0, -20000 * 16423 >> 15 is
                // -10024, where a division would give -10023.
                el = (l * 16423) >> 15;
                er = (r * 16423) >> 15;
            }
            // Full right pan silences the left side and leaves the right at unity; it does not
            // boost it.
            if (c.pan == 10000) el = 0;
            if (c.freq == 24000) {
                // Every second output frame lies half-way between two source frames.
                int k = i / 2;
                int32_t l0 = src[2 * k], r0 = src[2 * k + 1];
                int32_t l1 = k + 1 < kFrames ? src[2 * k + 2] : 0, r1 = k + 1 < kFrames ? src[2 * k + 3] : 0;
                // Half a frame is 32768 in 16 fraction bits. For i = 1 the left is -20000 + (97 *
                // 32768 >> 16) = -19952 and the right 15000 + (-61 * 32768 >> 16) = 14969, since
                // -30.5 is floored to -31.
                el = (i % 2) ? l0 + (((l1 - l0) * 32768) >> 16) : l0;
                er = (i % 2) ? r0 + (((r1 - r0) * 32768) >> 16) : r0;
            }
            ASSERT_EQ(el, out[2 * i]) << "frame " << i;
            ASSERT_EQ(er, out[2 * i + 1]) << "frame " << i;
        }
    }
}

TEST(Mixer, EightBitMonoAt22050IsInterpolatedOnBothSides) {
    auto dev = Device::Create(DeviceKind::kMemory);
    std::vector<uint8_t> src;
    // The byte wraps about every seven frames (222 is followed by 3), so the interpolation has to
    // cross large falls as well as small rises.
    for (int i = 0; i < 200; ++i) src.push_back(static_cast<uint8_t>((i * 37) & 0xFF));
    BufferPtr b = MakeBuffer(*dev, PcmFormat(1, 22050, 8), src);
    ASSERT_TRUE(b);
    b->Play(0);
    const int kFrames = 400;
    std::vector<int16_t> out = dev->Render(kFrames);
    // The source position has 32 integer and 32 fraction bits. The step is 0.459375 of a frame,
    // truncated, and the same truncation must be made here for the positions to agree over the
    // whole run.
    const uint64_t step = (22050ull << 32) / 48000;
    uint64_t pos = 0;
    for (int i = 0; i < kFrames; ++i) {
        size_t f = pos >> 32;
        // 8-bit samples are unsigned with silence at 128, so 0 maps to -32768 and 255 to 32512.
        int32_t s0 = f < src.size() ? (src[f] - 128) * 256 : 0;
        int32_t s1 = f + 1 < src.size() ? (src[f + 1] - 128) * 256 : 0;
        // Just the top 16 bits of the fraction take part. The type is 64-bit because a difference
        // of up to 65280 times 65535 does not fit in 32 bits.
        int64_t frac = (pos & 0xFFFFFFFFu) >> 16;
        int32_t e = f < src.size() ? s0 + static_cast<int32_t>(((s1 - s0) * frac) >> 16) : 0;
        ASSERT_EQ(e, out[2 * i]) << i;
        ASSERT_EQ(e, out[2 * i + 1]) << i;
        pos += step;
    }
    // 200 source frames last 200 * 48000 / 22050 = 435.4 output frames; the buffer is still playing.
    EXPECT_TRUE(b->GetStatus() & kStatusPlaying);
}

TEST(Mixer, TwoLoudBuffersSaturate) {
    auto dev = Device::Create(DeviceKind::kMemory);
    std::vector<int16_t> loud(32, 30000), low(32, -30000);
    // Samples are interleaved, so odd indexes are the right side. On the left, b and c alone make
    // -60000; clamping that before adding a would give -2768 instead of -30000.
    for (size_t i = 1; i < low.size(); i += 2) low[i] = 30000; // right side of the second buffer positive too
    BufferPtr a = MakeBuffer(*dev, PcmFormat(2, 48000, 16), Bytes16(loud));
    BufferPtr b = MakeBuffer(*dev, PcmFormat(2, 48000, 16), Bytes16(low));
    BufferPtr c = MakeBuffer(*dev, PcmFormat(2, 48000, 16), Bytes16(low));
    a->Play(0);
    b->Play(0);
    c->Play(0);
    std::vector<int16_t> out = dev->Render(16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(-30000, out[2 * i]);    // 30000 - 60000, in range
        EXPECT_EQ(32767, out[2 * i + 1]); // 90000 saturates
    }
}

TEST(Mixer, OutputDoesNotDependOnRenderChunks) {
    // Builds the same two voices on either device. The caller's vector holds the buffers because a
    // released buffer stops sounding.
    auto make = [](Device& dev, std::vector<BufferPtr>& keep) {
        std::vector<int16_t> s = StereoRamp(300);
        keep.push_back(MakeBuffer(dev, PcmFormat(2, 48000, 16), Bytes16(s)));
        // 31111 into 48000 leaves a fraction at nearly every chunk edge, so the position must
        // carry over between renders in full. One loop of 300 frames lasts about 463 output frames
        // and wraps several times in 2000.
        keep.back()->SetFrequency(31111);
        keep.back()->SetPan(-1500);
        keep.back()->Play(kPlayLooping);
        std::vector<uint8_t> m;
        for (int i = 0; i < 77; ++i) m.push_back(static_cast<uint8_t>(i * 11));
        keep.push_back(MakeBuffer(dev, PcmFormat(1, 11025, 8), m));
        keep.back()->SetVolume(-300);
        // Played once, 77 frames at 11025 Hz end after about 335 output frames, inside the
        // 333-frame chunk that covers outputs 8 to 340.
        keep.back()->Play(0);
    };
    auto d1 = Device::Create(DeviceKind::kMemory);
    auto d2 = Device::Create(DeviceKind::kMemory);
    std::vector<BufferPtr> k1, k2;
    make(*d1, k1);
    make(*d2, k2);
    std::vector<int16_t> whole = d1->Render(2000);
    std::vector<int16_t> pieces;
    // The sizes add up to the 2000 frames of the single render; change them together.
    for (uint32_t n : {1u, 7u, 333u, 64u, 1000u, 595u}) {
        std::vector<int16_t> p = d2->Render(n);
        pieces.insert(pieces.end(), p.begin(), p.end());
    }
    EXPECT_EQ(whole, pieces);
}

TEST(Buffer, RefusesUnplayableFormatsAndControlsOutOfRange) {
    auto dev = Device::Create(DeviceKind::kMemory);
    BufferDesc d;
    d.bytes = 400;
    // In turn: three channels, a rate just under 100, a rate just over 200000, and 24-bit samples.
    const WaveFormat bad[] = {PcmFormat(3, 48000, 16), PcmFormat(1, 99, 16), PcmFormat(1, 200001, 8),
                              PcmFormat(2, 48000, 24)};
    for (const WaveFormat& f : bad) {
        d.format = f;
        EXPECT_FALSE(dev->CreateBuffer(d));
    }
    d.format = PcmFormat(2, 48000, 16);
    // The byte rate no longer agrees with the other fields, which make 48000 * 4 = 192000.
    d.format.avgBytesPerSec = 0xFFFFFFFFu;
    EXPECT_FALSE(dev->CreateBuffer(d));
    d.format = PcmFormat(1, 100, 8);
    BufferPtr b = dev->CreateBuffer(d);
    ASSERT_TRUE(b);
    EXPECT_EQ(0, b->SetVolume(1));
    EXPECT_EQ(0, b->SetVolume(-10001));
    EXPECT_EQ(0, b->SetPan(10001));
    EXPECT_EQ(0, b->SetFrequency(99));
    EXPECT_EQ(0, b->SetFrequency(200001));
    EXPECT_EQ(1, b->SetFrequency(200000));
    EXPECT_EQ(200000u, b->GetFrequency());
    // Zero goes back to the format's rate, here 100, which is also the lowest rate accepted.
    EXPECT_EQ(1, b->SetFrequency(0));
    EXPECT_EQ(100u, b->GetFrequency());
}

TEST(Buffer, LockAtTheWrapGivesTwoRegions) {
    auto dev = Device::Create(DeviceKind::kMemory);
    BufferPtr b = MakeBuffer(*dev, PcmFormat(2, 48000, 16), std::vector<uint8_t>(1000, 0));
    LockRegion r;
    // Bytes 900 to 999 form the first region; the remaining 200 continue at the start of the
    // buffer.
    ASSERT_EQ(1, b->Lock(900, 300, &r));
    EXPECT_EQ(100u, r.bytes1);
    EXPECT_EQ(200u, r.bytes2);
    ASSERT_NE(nullptr, r.ptr2);
    std::memset(r.ptr1, 1, r.bytes1);
    std::memset(r.ptr2, 2, r.bytes2);
    EXPECT_EQ(1, b->Unlock(r));
    // With this flag the size argument of 0 is ignored and the region spans the buffer.
    ASSERT_EQ(1, b->Lock(0, 0, &r, kLockEntireBuffer));
    EXPECT_EQ(1000u, r.bytes1);
    EXPECT_EQ(0u, r.bytes2);
    // The wrapped part landed on bytes 0 to 199, byte 200 kept its zero, and the last byte belongs
    // to the first region.
    EXPECT_EQ(2, r.ptr1[199]);
    EXPECT_EQ(0, r.ptr1[200]);
    EXPECT_EQ(1, r.ptr1[999]);
    uint8_t* const locked = r.ptr1; // a refused lock empties the region
    // An offset equal to the size is already out of range, and so is a length one byte over it.
    EXPECT_EQ(0, b->Lock(1000, 4, &r));
    EXPECT_EQ(0, b->Lock(0, 1001, &r));
    // This region starts 10 bytes into the locked one and would run 10 bytes past its end.
    LockRegion foreign{locked + 10, 1000, nullptr, 0};
    EXPECT_EQ(0, b->Unlock(foreign));
}

TEST(Buffer, WritesThroughALockReachTheMixerAtTheUnlockAndNotBefore) {
    // The audio thread mixes while the sound's own thread writes: it must see a write whole, after the
    // Unlock, and never the bytes half written.
    auto dev = Device::Create(DeviceKind::kMemory);
    BufferPtr b = MakeBuffer(*dev, PcmFormat(1, 48000, 16), std::vector<uint8_t>(8, 0));
    ASSERT_EQ(1, b->Play(kPlayLooping));
    LockRegion r;
    ASSERT_EQ(1, b->Lock(0, 8, &r));
    const int16_t v[4] = {1000, 2000, 3000, 4000};
    std::memcpy(r.ptr1, v, 8);
    // Four frames are the whole loop, so this render brings the position back to 0 and the next
    // one starts on the first sample.
    EXPECT_EQ((std::vector<int16_t>(8, 0)), dev->Render(4)) << "still locked";
    ASSERT_EQ(1, b->Unlock(r));
    EXPECT_EQ((std::vector<int16_t>{1000, 1000, 2000, 2000, 3000, 3000, 4000, 4000}), dev->Render(4));
    // A second lock starts from what the buffer holds.
    ASSERT_EQ(1, b->Lock(4, 4, &r));
    // Byte offset 4 is the third sample, so the region must show 3000 and 4000.
    EXPECT_EQ(0, std::memcmp(r.ptr1, v + 2, 4));
    EXPECT_EQ(1, b->Unlock(r));
}

TEST(Buffer, PlayOnAPlayingBufferOnlyChangesLooping) {
    auto dev = Device::Create(DeviceKind::kMemory);
    BufferPtr b = MakeBuffer(*dev, PcmFormat(1, 48000, 16), std::vector<uint8_t>(200, 0));
    b->Play(0);
    dev->Render(30);
    uint32_t play = 0;
    b->GetCurrentPosition(&play, nullptr);
    // Positions are in bytes: 30 mono 16-bit frames are 60.
    EXPECT_EQ(60u, play);
    b->Play(kPlayLooping);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(60u, play);
    EXPECT_EQ(kStatusPlaying | kStatusLooping, b->GetStatus());
    dev->Render(100); // past the end: wraps
    b->GetCurrentPosition(&play, nullptr);
    // The buffer holds exactly 100 frames, so rendering 100 more goes once round to the same
    // offset.
    EXPECT_EQ(60u, play);
    b->Stop();
    EXPECT_EQ(0u, b->GetStatus());
    EXPECT_EQ(1, b->SetCurrentPosition(8));
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(8u, play);
    EXPECT_EQ(0, b->SetCurrentPosition(200));
}

TEST(Buffer, PositionalSoundAttenuatesPansAndMutes) {
    auto dev = Device::Create(DeviceKind::kMemory);
    std::vector<int16_t> s(64, 20000);
    BufferPtr b =
        MakeBuffer(*dev, PcmFormat(1, 48000, 16), Bytes16(s), kBufferCtrl3D | kBufferMute3DAtMaxDistance);
    ASSERT_TRUE(b);
    dev->SetRolloffFactor(1.0f);
    // Up to this distance there is no attenuation; beyond it the level falls with the ratio of the
    // minimum to the actual distance.
    b->SetMinDistance(50.0f);
    b->SetMaxDistance(250.0f);
    b->Play(kPlayLooping);

    b->SetPosition3D({0, 0, 10}); // ahead, inside the minimum distance
    std::vector<int16_t> o = dev->Render(4);
    EXPECT_EQ(20000, o[0]);
    EXPECT_EQ(20000, o[1]);

    b->SetPosition3D({0, 0, 100}); // twice the minimum: 20 log10(50/100) = -6.02 dB
    o = dev->Render(4);
    int32_t g = GainOf(602);
    EXPECT_EQ((20000 * g) >> 15, o[0]);
    EXPECT_EQ(o[0], o[1]);

    b->SetPosition3D({40, 0, 0}); // to the right, near: the left side is attenuated
    o = dev->Render(4);
    // At 40 the distance costs nothing, so the pan alone acts. GainOf(10000) is 0, which makes the
    // left side silent.
    EXPECT_EQ((20000 * GainOf(10000)) >> 15, o[0]);
    EXPECT_EQ(20000, o[1]);

    // The arguments are the front and up vectors. Facing the other way swaps the sides although
    // the source has not moved.
    dev->SetListenerOrientation({0, 0, -1}, {0, 1, 0}); // turned round: now it is on the left
    o = dev->Render(4);
    EXPECT_EQ(20000, o[0]);
    EXPECT_EQ(0, o[1]);

    // kBufferMute3DAtMaxDistance, set when the buffer was made, turns anything past 250 into
    // silence.
    b->SetPosition3D({0, 0, 300}); // beyond the maximum distance
    o = dev->Render(4);
    EXPECT_EQ(0, o[0]);
    EXPECT_EQ(0, o[1]);
}

} // namespace
