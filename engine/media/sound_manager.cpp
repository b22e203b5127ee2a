/*
 * Plays archive sounds through device buffers, either streamed or decoded whole. A streamed sound
 * has a buffer of two halves: Play fills the first and starts a worker thread that refills the
 * halves in turn through FillHalf and Produce. SoundManager owns the streams and finds them by id,
 * while state, playCount and workerAlive are shared between the caller, the worker and the fade
 * thread. Those threads must be joined before a stream is reused or destroyed. Music queued behind
 * a fade is noted by the fade thread and opened later by StartPending.
 */
#include "engine/media/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/pak.h"
#include "platform/media/wavefile.h"
#include "platform/system/clock.h"

using plat::sound::BufferDesc;
using plat::sound::BufferPtr;
using plat::sound::LockRegion;
using plat::sound::WaveFormat;

namespace {

constexpr uint32_t kReadBytes = 4096;
constexpr int kScratchBytes = 128 * 1024;
// How many reads in a row may give neither input nor output before an Ogg pass is taken as ended.
constexpr uint32_t kIdleReadLimit = 1024;
// Largest input block of a compressed WAVE stream.
constexpr uint64_t kMaxStreamBlock = 16u << 20;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

bool EqualNoCase(char a, char b) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    return low(a) == low(b);
}

// The loop part's name of an intro "..._A.xxx" (three-letter extension), or empty.
std::string PartnerName(const char* name) {
    // Works from the end of the name: for "BGM_001_a.ogg" n is 13, the underscore is at 7 and the
    // letter at 8, so the result is "BGM_001_B.ogg". Names under six characters are too short to
    // hold the pattern.
    const size_t n = std::strlen(name);
    if (n < 6) return {};
    const char* t = name + n - 6;
    if (t[0] != '_' || !EqualNoCase(t[1], 'a') || t[2] != '.') return {};
    std::string b(name);
    b[n - 5] = 'B';
    return b;
}

// kFillStop tells the stream thread that the last data has been heard and the buffer can be
// stopped.
enum FillResult { kFillOk, kFillStop };

// Produces PCM from the stream's source into out; 1 more, 0 the pass over the member has ended.
int Produce(SoundStream* s, uint8_t* out, int cap, int* written) {
    *written = 0;
    if (s->formatTag == kSoundTagOgg) {
        uint8_t buf[kReadBytes];
        const int n = s->Read(buf, int(kReadBytes));
        const int rc = s->ogg->Decode(buf, n, out, cap, written);
        if (rc == 0) return 0;
        // No input and no output: the data has run out, but the decoder has not reported the end.
        // A non-negative answer is tolerated 1024 times in a row and the next one ends the pass,
        // so the loop in FillHalf cannot spin for ever.
        if (n == 0 && *written == 0) {
            // Headers that never complete answer -1 at the end of the data for ever.
            if (rc < 0 || ++s->idleReads > kIdleReadLimit) {
                s->ogg->Clear();
                s->idleReads = 0;
                return 0;
            }
        } else {
            s->idleReads = 0;
        }
        return 1;
    }
    if (s->converter) {
        const int n = s->Read(s->inBuf.data(), int(s->inBlock));
        if (n <= 0) return 0;
        size_t used = 0, made = 0;
        // A short read means the source ran out. The converter is told that this is the last
        // block, and the pass ends with whatever it made.
        const bool last = uint32_t(n) < s->inBlock;
        s->converter->Convert(s->inBuf.data(), size_t(n), out, size_t(cap), last, &used, &made);
        *written = int(made);
        return last ? 0 : 1;
    }
    // PCM needs no decoding and is read straight into the output, at most 64 KiB a call. When the
    // data ends exactly on a full read, the next call reads 0 bytes and reports the end.
    const int want = std::min(cap, 64 * 1024);
    const int n = s->Read(out, want);
    *written = std::max(n, 0);
    return n < want ? 0 : 1;
}

// Fills one half (dst, half bytes). The first fill (from Play) only follows the loop part and zeroes the
// rest at the end; a refill also drains the carry-over, counts repeats and places the end marker.
FillResult FillHalf(SoundStream* s, uint8_t* dst, uint32_t half, int index, bool first) {
    uint32_t pos = 0;
    if (!first) {
        // More is left over than fits: this half is served from the carry-over alone and the
        // source is not touched.
        if (s->carry.size() > half) {
            std::memcpy(dst, s->carry.data(), half);
            s->carry.erase(s->carry.begin(), s->carry.begin() + half);
            return kFillOk;
        }
        if (!s->carry.empty()) std::memcpy(dst, s->carry.data(), s->carry.size());
        pos = uint32_t(s->carry.size());
        s->carry.clear();
        // The marker holds the event number at which the last data was written. If that was event
        // 0 (second half), event 1 fills the first half with silence, and the next event 0 means
        // the second half has been played, so the sound can stop. Stopping one event earlier would
        // cut off the ending.
        if (s->endMarker != -1) {
            std::memset(dst + pos,
                        s->formatTag == plat::sound::kFormatPcm && s->buffer &&
                                s->buffer->Format().bitsPerSample == 8
                            ? 0x80
                            : 0,
                        half - pos);
            return index == s->endMarker ? kFillStop : kFillOk;
        }
    }
    // 8-bit PCM is unsigned and rests at 0x80; 16-bit samples are signed and rest at 0. The wrong
    // value would be heard as a click.
    const uint8_t silence = s->buffer && s->buffer->Format().bitsPerSample == 8 ? uint8_t(0x80) : uint8_t(0);
    std::vector<uint8_t> scratch(kScratchBytes);
    while (pos < half) {
        int w = 0;
        const int rc = Produce(s, scratch.data(), kScratchBytes, &w);
        // With 1000 bytes of room and 5000 produced, 1000 go into the buffer and 4000 into the
        // carry-over.
        const uint32_t room = half - pos;
        const uint32_t take = std::min<uint32_t>(uint32_t(w), room);
        std::memcpy(dst + pos, scratch.data(), take);
        pos += take;
        s->passBytes += uint64_t(w);
        if (uint32_t(w) > take) {
            // The rest waits for the next refill, which also meets the end of the pass again.
            s->carry.assign(scratch.begin() + take, scratch.begin() + w);
            break;
        }
        if (rc != 0) continue;
        if (first) {
            if (s->loopMember != -1) {
                s->SwitchToLoop();
                continue;
            }
            std::memset(dst + pos, silence, half - pos);
            break;
        }
        if (s->passBytes == 0 || s->playCount == 1) {
            // The last data is in (or a whole pass gave nothing): silence after it, and stop once it played.
            std::memset(dst + pos, silence, half - pos);
            if (s->endMarker == -1) s->endMarker = index;
            break;
        }
        // A count of 0 means endless and is left alone. A count of 3 goes to 2 and then to 1 at
        // the ends of the first two passes, and the third end meets the test above. An intro
        // counts as one pass.
        if (s->playCount != 0) s->playCount--;
        if (s->loopMember != -1)
            s->SwitchToLoop();
        else
            s->Rewind();
    }
    return kFillOk;
}

// Set by the constructor and cleared by the destructor of the manager it points to.
SoundManager* g_manager = nullptr;

} // namespace

// ---- SoundStream ----

SoundStream::SoundStream() = default;

// The order matters. The fade thread uses the buffer and waits for the worker, so it is joined
// first. Stopping the buffer then wakes the worker through its stop event. The archive stream is
// closed last, since the worker reads from it until it ends.
SoundStream::~SoundStream() {
    if (fader.Started()) {
        state = kSoundStopInFade;
        fader.Join();
    }
    if (worker.Started()) {
        state = kSoundStopped;
        if (buffer) buffer->Stop();
        JoinWorker();
    }
    if (archive && streamIndex >= 0) archive->CloseStream(volume, streamIndex);
    streamIndex = -1;
}

// Keeps reads inside the sound's data, so chunks behind a WAVE's data are not played. With
// dataOffset 44, dataSize 1000 and readPos 1040, a request for 4096 bytes is cut to 4. The end of
// the data and a failed read both give 0.
int SoundStream::Read(void* buf, int n) {
    if (!archive || streamIndex < 0 || n <= 0) return 0;
    if (readPos < dataOffset) return 0;
    const uint64_t end = uint64_t(dataOffset) + dataSize;
    if (readPos >= end) return 0;
    n = int(std::min<uint64_t>(uint64_t(n), end - readPos));
    const int got = archive->ReadStream(volume, streamIndex, buf, n);
    if (got > 0) readPos += uint32_t(got);
    return std::max(got, 0);
}

// Goes back to the first data byte, which for a WAVE lies behind its header. passBytes restarts
// too, so that FillHalf can tell a pass that produced nothing.
void SoundStream::Rewind() {
    if (archive && streamIndex >= 0) archive->SeekStream(volume, streamIndex, int32_t(dataOffset), 0);
    readPos = dataOffset;
    passBytes = 0;
    idleReads = 0;
}

// Replaces the open member by loopMember and uses that field up, so the next end of a pass rewinds
// the loop part itself. The decoder is cleared because the new member starts with its own Ogg
// headers. If the member cannot be opened, Read gives 0 and the sound ends through the empty-pass
// test.
void SoundStream::SwitchToLoop() {
    if (archive) {
        if (streamIndex >= 0) archive->CloseStream(volume, streamIndex);
        uint32_t size = 0;
        streamIndex = archive->OpenStream(volume, loopMember, &size);
        if (formatTag == kSoundTagOgg) dataSize = size;
    }
    currentMember = loopMember;
    loopMember = -1;
    if (ogg) ogg->Clear();
    Rewind();
}

void SoundStream::JoinWorker() {
    worker.Join();
    workerAlive = 0;
}

// ---- threads ----

void SND_StreamThread(SoundStream* s) {
    // Plain pointers are enough here: Play replaces the events only after it has joined this
    // thread.
    plat::Event* ev[3] = {s->events[0].get(), s->events[1].get(), s->events[2].get()};
    for (;;) {
        const int i = plat::WaitAny(ev, 3, plat::kWaitInfinite);
        // Event 2 is the buffer's stop notification, which is how Stop and the fade thread end
        // this loop. A failed wait ends it as well.
        if (i == 2 || i < 0) break;
        // 0.1 s into the first half means the second half has played: refill it, and the other way round.
        const uint32_t half = uint32_t(s->halfSize);
        const uint32_t offset = i == 0 ? half : 0;
        LockRegion r;
        if (!s->buffer->Lock(offset, half, &r)) continue;
        const FillResult fr = FillHalf(s, r.ptr1, r.bytes1, i, false);
        s->buffer->Unlock(r);
        if (fr == kFillStop) {
            s->buffer->Stop();
            break;
        }
    }
    s->playCount = 0;
    s->state = kSoundStopped;
    // Cleared last, because the fade thread polls it and goes on as soon as it is 0.
    s->workerAlive = 0;
}

// Repeats a static buffer, one stop event per finished pass. Play starts the first pass itself:
// with a count of 3 the events bring it to 2 and 1, which play again, and then to 0, which ends
// the thread after three passes.
void SND_RepeatThread(SoundStream* s) {
    plat::Event* stop = s->events[0].get();
    for (;;) {
        if (plat::WaitAny(&stop, 1, plat::kWaitInfinite) != 0) break;
        s->playCount--;
        if (s->playCount >= 1 && s->state != kSoundStopped)
            s->buffer->Play(0);
        else
            break;
    }
    s->playCount = 0;
    s->state = kSoundStopped;
    s->workerAlive = 0;
}

void SND_FadeThread(SoundStream* s) {
    s->fadeRunning = 1;
    // Fifteen steps of 50 ms, about 0.75 s in all. In hundredths of a decibel the volume runs from
    // -112 at n = 15 to -4816 at n = 1. Stop changes the state to leave the loop early, at the
    // latest after the current sleep.
    for (int n = 15; n >= 1 && s->state == kSoundFadingOut; --n) {
        s->buffer->SetVolume(int32_t(std::log10(n / 16.0) * 4000.0));
        plat::Sleep(50);
    }
    // Stopping the buffer wakes the worker, which has to be gone before the stream counts as
    // stopped. The volume returns to 0 dB so that a later play is not left at the faded level.
    if (s->state != kSoundStopped) {
        s->buffer->Stop();
        s->buffer->SetCurrentPosition(0);
        s->buffer->SetVolume(0);
        while (s->workerAlive) plat::Sleep(1);
    }
    s->state = kSoundStopped;
    // The next piece is not opened here. OpenStream destroys this stream, and its destructor joins
    // the fade thread, so the thread would be waiting for itself. StartPending does it from the
    // caller's side.
    if (s->queuedMember != -1 && s->manager) s->manager->AppendPending(s->id);
    s->fadeRunning = 0;
}

// ---- SoundManager ----

SoundManager* SND_Manager() {
    return g_manager;
}

SoundManager::SoundManager(PakArchive* archive, const int32_t roleVolumes[kSoundRoleCount], bool with3D)
    : archive_(archive) {
    for (int i = 0; i < kSoundRoleCount; ++i) roles_[i] = roleVolumes ? roleVolumes[i] : -1;
    // Registered before the device is made, so SND_Manager finds the object even when a step below
    // fails. In that case ready is not set, and Load does nothing.
    g_manager = this;
    device_ = plat::sound::Device::Create(plat::sound::DeviceKind::kSystem);
    if (!device_) return;
    // The exclusive level is held just while the primary buffer is made and set to 48 kHz, 16-bit
    // stereo; the normal level follows.
    if (!device_->SetCooperativeLevel(plat::sound::CooperativeLevel::kExclusive)) return;
    BufferDesc pd;
    pd.flags = plat::sound::kBufferPrimary | plat::sound::kBufferLocSoftware |
               (with3D ? plat::sound::kBufferCtrl3D : 0u);
    primary_ = device_->CreateBuffer(pd);
    if (!primary_) return;
    if (!primary_->SetFormat(plat::sound::PcmFormat(2, 48000, 16))) return;
    if (!device_->SetCooperativeLevel(plat::sound::CooperativeLevel::kNormal)) return;
    BufferDesc kd;
    kd.flags =
        plat::sound::kBufferGlobalFocus | plat::sound::kBufferCtrlVolume | plat::sound::kBufferLocSoftware;
    // Half a second of 16-bit mono at 48 kHz, looped at the lowest volume until the manager is
    // destroyed. The manager becomes ready even without this buffer.
    kd.bytes = 48000;
    kd.format = plat::sound::PcmFormat(1, 48000, 16);
    keepAlive_ = device_->CreateBuffer(kd);
    if (keepAlive_) {
        keepAlive_->SetVolume(plat::sound::kVolumeMin);
        keepAlive_->Play(plat::sound::kPlayLooping);
    }
    ready = 1;
}

SoundManager::~SoundManager() {
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        pending_.clear();
    }
    // Destroying the streams joins their threads and releases their buffers, so it has to come
    // before the device goes. The archive must still exist at this point.
    streams_.clear();
    if (device_) {
        plat::Sleep(500);
        if (keepAlive_) keepAlive_->Stop();
    }
    keepAlive_.reset();
    primary_.reset();
    device_.reset();
    if (g_manager == this) g_manager = nullptr;
}

int32_t SoundManager::ArchiveVolume(int32_t role) const {
    return role >= 0 && role < kSoundRoleCount ? roles_[role] : -1;
}

// Gives the lowest clear bit of the id map; id 37, for example, is bit 5 of word 1. The id is not
// reserved here: Load marks it once the sound exists, so a failed load uses none up.
int32_t SoundManager::AllocId() const {
    for (int32_t i = 0; i < kSoundIdCount; ++i)
        if (!(ids_[i / 32] & (1u << (i % 32)))) return i;
    return -1;
}

void SoundManager::MarkId(int32_t id, int32_t used) {
    if (id < 0 || id >= kSoundIdCount) return;
    if (used)
        ids_[id / 32] |= 1u << (id % 32);
    else
        ids_[id / 32] &= ~(1u << (id % 32));
}

int32_t SoundManager::IdUsed(int32_t id) const {
    if (id < 0 || id >= kSoundIdCount) return 0;
    return (ids_[id / 32] >> (id % 32)) & 1u;
}

// The pointer lasts until the id is unlinked. OpenStream and CreateStatic do that too when they
// put a new sound under the same id.
SoundStream* SoundManager::Find(int32_t id) {
    if (id < 0) return nullptr;
    for (auto& s : streams_)
        if (s->id == id) return s.get();
    return nullptr;
}

// Erasing the entry runs the stream's destructor, which waits for its threads. The id stays marked
// as used, so a new sound can take its place; Free releases both.
void SoundManager::Unlink(int32_t id) {
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
        if ((*it)->id == id) {
            streams_.erase(it);
            return;
        }
    }
}

SoundStream* SoundManager::Append(int32_t id) {
    auto s = std::make_unique<SoundStream>();
    s->id = id;
    s->archive = archive_;
    s->manager = this;
    // The list holds pointers to the streams, so a stream keeps its address when the list grows.
    // The threads rely on this.
    streams_.push_back(std::move(s));
    return streams_.back().get();
}

void SoundManager::Free(int32_t id) {
    Unlink(id);
    MarkId(id, 0);
}

// Gives 1 when the stream is ready, 0 on failure and -1 when a WAVE is too short for two halves
// and should be loaded whole. The stream that had this id is destroyed first, even if opening the
// new one then fails.
int32_t SoundManager::OpenStream(int32_t id, int32_t role, int32_t member) {
    Unlink(id);
    const int32_t vol = ArchiveVolume(role);
    if (!archive_ || !device_ || vol < 0) return 0;
    const PakEntry* entry = archive_->GetEntry(vol, member);
    if (!entry) return 0;
    uint32_t size = 0;
    const int stream = archive_->OpenStream(vol, member, &size);
    if (stream < 0) return 0;
    // Until the SoundStream is filled in at the end, nothing else closes the archive stream, so
    // the failures after this point go through here.
    auto fail = [&](int32_t result) {
        archive_->CloseStream(vol, stream);
        return result;
    };
    auto readAt = [&](uint64_t off, void* buf, int n) {
        if (off > 0xFFFFFFFFu || archive_->SeekStream(vol, stream, int32_t(uint32_t(off)), 0) != PAK_OK)
            return 0;
        return archive_->ReadStream(vol, stream, buf, n);
    };

    WaveFormat format;
    uint16_t tag = 0;
    uint32_t dataOffset = 0, dataSize = size, half = 0;
    int32_t loop = -1;
    std::unique_ptr<plat::media::WaveConverter> conv;
    uint32_t inBlock = 0, outBlock = 0;
    // Music and voices must be Ogg, other roles must be WAVE. The first bytes of the member
    // decide, not its name.
    if (role == kSoundRoleBgm || role == kSoundRoleVoice) {
        uint8_t head[kReadBytes];
        if (readAt(0, head, 4) != 4 || std::memcmp(head, "OggS", 4) != 0) return fail(0);
        const std::string partner = PartnerName(entry->name);
        if (!partner.empty()) loop = archive_->Find(vol, partner.c_str(), 0);
        const int n = readAt(0, head, int(kReadBytes));
        OggDecoder probe;
        if (!probe.ReadFormat(&format, head, n)) return fail(0);
        if (!plat::sound::IsPlayableFormat(format)) return fail(0);
        tag = kSoundTagOgg;
        // Half the buffer is one second of PCM, for example 192000 bytes for 48 kHz 16-bit stereo.
        half = format.avgBytesPerSec;
    } else {
        uint8_t head[12];
        if (readAt(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
            std::memcmp(head + 8, "WAVE", 4) != 0)
            return fail(0);
        // Walk the chunks to "data", bounded by the member.
        plat::media::WaveFormatEx src;
        bool haveFormat = false;
        uint64_t off = 12;
        for (;;) {
            uint8_t ch[8];
            // Running off the member without a "data" chunk is a failure. The offset grows by at
            // least 8 a round, so the walk ends.
            if (off + 8 > size || readAt(off, ch, 8) != 8) return fail(0);
            const uint32_t csize = Le32(ch + 4);
            if (std::memcmp(ch, "fmt ", 4) == 0) {
                if (csize < 16) return fail(0);
                // The count of extra bytes is a 16-bit field behind 16 fixed bytes, so 18 + 65535
                // bytes are the largest useful format chunk. The cap keeps a bad size from asking
                // for a huge block.
                std::vector<uint8_t> f(std::min<uint32_t>(csize, 18 + 0xFFFF));
                if (readAt(off + 8, f.data(), int(f.size())) != int(f.size())) return fail(0);
                src.formatTag = Le16(&f[0]);
                src.channels = Le16(&f[2]);
                src.samplesPerSec = Le32(&f[4]);
                src.avgBytesPerSec = Le32(&f[8]);
                src.blockAlign = Le16(&f[12]);
                src.bitsPerSample = Le16(&f[14]);
                src.extra.clear();
                if (f.size() >= 18) {
                    const size_t extra = std::min<size_t>(Le16(&f[16]), f.size() - 18);
                    src.extra.assign(f.begin() + 18, f.begin() + 18 + std::ptrdiff_t(extra));
                }
                haveFormat = true;
            } else if (std::memcmp(ch, "data", 4) == 0) {
                dataOffset = uint32_t(off + 8);
                // The size in the chunk may be larger than what the member holds; the smaller one
                // counts.
                dataSize = uint32_t(std::min<uint64_t>(csize, size - (off + 8)));
                break;
            }
            // Chunks are padded to an even length: a chunk of 5 bytes moves the offset by 8 + 5 +
            // 1 = 14.
            off += 8 + uint64_t(csize) + (csize & 1u);
        }
        // The walk stops at "data", so a format chunk that comes after it is not found.
        if (!haveFormat) return fail(0);
        if (src.formatTag == plat::sound::kFormatPcm) {
            format.formatTag = src.formatTag;
            format.channels = src.channels;
            format.samplesPerSec = src.samplesPerSec;
            format.avgBytesPerSec = src.avgBytesPerSec;
            format.blockAlign = src.blockAlign;
            format.bitsPerSample = src.bitsPerSample;
            if (!plat::sound::IsPlayableFormat(format)) return fail(0);
            // Less than two seconds would not fill both halves. The answer -1 makes Load decode
            // the sound into a static buffer instead.
            if (uint64_t(dataSize) < 2ull * format.avgBytesPerSec) return fail(-1);
            tag = plat::sound::kFormatPcm;
            half = format.avgBytesPerSec;
        } else {
            plat::media::WaveFormatEx pcm;
            if (!plat::media::SuggestPcm(src, &pcm)) return fail(0);
            conv = plat::media::WaveConverter::Open(src, pcm);
            if (!conv || src.blockAlign == 0) return fail(0);
            // One second of input, rounded up to whole blocks: 22311 bytes per second with blocks
            // of 1024 give 22 blocks, or 22528 bytes.
            uint64_t in =
                (uint64_t(src.avgBytesPerSec) + src.blockAlign - 1) / src.blockAlign * src.blockAlign;
            if (in == 0 || in > kMaxStreamBlock) return fail(0);
            // The sizes are converted there and back so that the two agree: outBlock, which
            // becomes the half size, is finally taken from the same inBlock that Produce reads at
            // a time.
            outBlock = conv->OutputSize(uint32_t(in));
            inBlock = conv->SourceSize(outBlock);
            outBlock = conv->OutputSize(inBlock);
            if (outBlock == 0 || inBlock == 0) return fail(0);
            if (uint64_t(dataSize) < 2ull * inBlock) return fail(-1);
            format = plat::sound::PcmFormat(pcm.channels, pcm.samplesPerSec, pcm.bitsPerSample);
            tag = src.formatTag;
            half = outBlock;
        }
    }
    BufferDesc desc;
    desc.flags = plat::sound::kBufferGetCurrentPosition2 | plat::sound::kBufferGlobalFocus |
                 plat::sound::kBufferCtrlPositionNotify | plat::sound::kBufferCtrlVolume |
                 plat::sound::kBufferLocSoftware;
    desc.bytes = uint32_t(std::min<uint64_t>(2ull * half, 0xFFFFFFFFu));
    desc.format = format;
    BufferPtr buffer = half ? device_->CreateBuffer(desc) : nullptr;
    // The worker locks the halves at fixed offsets, so the buffer must have exactly this size.
    // This also refuses a half so large that doubling it overflows: the size asked for is then odd
    // and cannot match.
    if (!buffer || buffer->Size() != 2 * half) return fail(0);

    SoundStream* s = Append(id);
    s->streamed = 1;
    s->formatTag = tag;
    s->halfSize = int32_t(half);
    s->dataOffset = dataOffset;
    s->dataSize = dataSize;
    // For a WAVE this lies before dataOffset, where Read gives nothing. Play calls Rewind before
    // the first fill.
    s->readPos = 0;
    s->role = role;
    s->volume = vol;
    s->openedMember = member;
    s->currentMember = member;
    s->streamIndex = stream;
    s->loopMember = loop;
    // SwitchToLoop uses loopMember up; this copy lets Play restore it when the sound starts over
    // from its intro.
    s->pairedMember = loop;
    s->buffer = std::move(buffer);
    if (tag == kSoundTagOgg) s->ogg = std::make_unique<OggDecoder>();
    if (conv) {
        s->converter = std::move(conv);
        s->inBlock = inBlock;
        s->outBlock = outBlock;
        s->inBuf.resize(inBlock);
        s->outBuf.resize(outBlock);
    }
    return 1;
}

// Decodes the complete image and copies the PCM into the buffer, so the image can be released
// afterwards. Unlike OpenStream, it drops the sound that had this id only after everything that
// can fail has worked.
int32_t SoundManager::CreateStatic(int32_t id, const uint8_t* image, size_t size, int32_t with3D) {
    if (!device_ || !image) return 0;
    plat::media::WaveImage wave;
    if (!plat::media::ParseWaveImage(image, size, &wave)) return 0;
    std::vector<uint8_t> pcm;
    plat::media::WaveFormatEx pf;
    if (!plat::media::DecodeWaveToPcm(wave, image, &pcm, &pf)) return 0;
    BufferDesc desc;
    desc.flags = plat::sound::kBufferGlobalFocus | plat::sound::kBufferCtrlPositionNotify |
                 plat::sound::kBufferCtrlVolume | plat::sound::kBufferLocSoftware;
    if (with3D) desc.flags |= plat::sound::kBufferCtrl3D | plat::sound::kBufferMute3DAtMaxDistance;
    desc.format = plat::sound::PcmFormat(pf.channels, pf.samplesPerSec, pf.bitsPerSample);
    desc.bytes = uint32_t(std::min<size_t>(pcm.size(), 0x0FFFFFFFu));
    BufferPtr buffer = device_->CreateBuffer(desc);
    if (!buffer) return 0;
    LockRegion r;
    if (!buffer->Lock(0, buffer->Size(), &r)) return 0;
    std::memcpy(r.ptr1, pcm.data(), std::min<size_t>(r.bytes1, pcm.size()));
    buffer->Unlock(r);
    Unlink(id);
    SoundStream* s = Append(id);
    s->streamed = 0;
    s->formatTag = wave.format.formatTag;
    s->buffer = std::move(buffer);
    s->with3D = with3D != 0;
    return 1;
}

uint16_t SoundManager::Load(int32_t* id, int32_t role, int32_t member, int32_t streamed, int32_t with3D) {
    // Without a working device this reports success and leaves the id alone, so the game runs on
    // silently. Callers that go on to use the sound must look it up with Find.
    if (!ready) return kSoundOk;
    if (!id) return kSoundMissing;
    if (*id >= 0) {
        // The old sound is gone from here on, even if the new one fails to load; the id is then
        // left at -1.
        Free(*id);
        *id = -1;
    }
    const int32_t nid = AllocId();
    if (nid < 0) return kSoundMissing;
    int32_t ok = 0;
    if (streamed) {
        ok = OpenStream(nid, role, member);
        // Too short to stream: the block below loads the same member whole, under the same id.
        if (ok == -1)
            ok = 0, streamed = 0;
        else if (ok == 0)
            return kSoundMissing;
    }
    if (!streamed) {
        const int32_t vol = ArchiveVolume(role);
        FilBuffer buf;
        const int n = vol >= 0 && archive_ ? archive_->LoadEntry(vol, member, buf) : 0;
        ok = n > 0 ? CreateStatic(nid, buf.data(), size_t(n), with3D) : 0;
    }
    if (!ok) return kSoundMissing;
    MarkId(nid, 1);
    *id = nid;
    return kSoundOk;
}

uint16_t SoundManager::PlayBgm(int32_t* id, int32_t role, int32_t number, int32_t queue, int32_t count,
                               int32_t loudness) {
    if (!id || !archive_) return kSoundMissing;
    const int32_t vol = ArchiveVolume(role);
    char name[32];
    // Number 7 looks for "BGM_007.ogg" and then for the intro "BGM_007_a.ogg", whose loop part
    // OpenStream finds by itself.
    std::snprintf(name, sizeof name, "BGM_%03d.ogg", number);
    int32_t member = vol >= 0 ? archive_->Find(vol, name, 0) : -1;
    if (member < 0) {
        std::snprintf(name, sizeof name, "BGM_%03d_a.ogg", number);
        member = vol >= 0 ? archive_->Find(vol, name, 0) : -1;
    }
    if (member < 0) return kSoundMissing;
    SoundStream* s = Find(*id);
    // The same piece is already sounding and is not restarted; the loudness and count passed in
    // are not applied.
    if (s && GetState(*id) != kSoundStopped && s->openedMember == member) return kSoundOk;
    if (s) {
        // The request is stored on the stream before the fade starts, because the fade thread
        // looks at queuedMember when it ends.
        if (queue && s->state == kSoundPlaying) {
            s->queuedRole = role;
            s->queuedMember = member;
            s->queuedCount = count;
            FadeOut(*id);
            return kSoundOk;
        }
        // A fade is already running, so the new request just replaces the one waiting: the last
        // one asked for is played.
        if (queue && s->state == kSoundFadingOut) {
            s->queuedRole = role;
            s->queuedMember = member;
            s->queuedCount = count;
            return kSoundOk;
        }
        Stop(*id);
        // This destroys the stream s points to. From here on the sound is reached through its id.
        if (OpenStream(*id, role, member) != 1) {
            Free(*id);
            *id = -1;
            return kSoundMissing;
        }
    } else if (Load(id, role, member, 1, 0) != kSoundOk || !Find(*id)) {
        return kSoundMissing;
    }
    SetVolume(*id, loudness, 0);
    return Play(*id, count);
}

uint16_t SoundManager::PlayOgg(int32_t* id, int32_t role, const char* name, int32_t count, int32_t loudness) {
    if (!id || !archive_ || !name) return kSoundMissing;
    const int32_t vol = ArchiveVolume(role);
    char file[300];
    std::snprintf(file, sizeof file, "%s.ogg", name);
    const int32_t member = vol >= 0 ? archive_->Find(vol, file, 0) : -1;
    if (member < 0) return kSoundMissing;
    if (Find(*id)) {
        // Unlike PlayBgm, this restarts a sound that is already playing the same file, and it does
        // not queue behind a fade.
        Stop(*id);
        if (OpenStream(*id, role, member) != 1) {
            Free(*id);
            *id = -1;
            return kSoundMissing;
        }
    } else if (Load(id, role, member, 1, 0) != kSoundOk || !Find(*id)) {
        return kSoundMissing;
    }
    SetVolume(*id, loudness, 0);
    return Play(*id, count);
}

uint16_t SoundManager::FindOgg(int32_t role, const char* name) {
    const int32_t vol = ArchiveVolume(role);
    if (!archive_ || !name || vol < 0) return kSoundMissing;
    char file[300];
    std::snprintf(file, sizeof file, "%s.ogg", name);
    return archive_->Find(vol, file, 0) >= 0 ? kSoundOk : kSoundMissing;
}

// A count of 0 repeats until stopped, 1 plays once and n plays n times. Static sounds leave the
// looping to the device or to the repeat thread; streamed ones start over from the intro with a
// new worker.
uint16_t SoundManager::Play(int32_t id, int32_t count) {
    SoundStream* s = Find(id);
    if (!s || !s->buffer) return kSoundMissing;
    s->endMarker = -1;
    if (s->state != kSoundStopped || s->workerAlive) Stop(id);
    // A worker that ended by itself still has to be joined before a new thread can take its place.
    s->JoinWorker();
    s->playCount = count;
    s->queuedMember = -1;
    if (!s->streamed) {
        if (count == 0) {
            s->buffer->Play(plat::sound::kPlayLooping);
        } else if (count == 1) {
            s->buffer->Play(0);
        } else {
            s->events[0] = std::make_shared<plat::Event>();
            s->buffer->SetNotifications({{plat::sound::kNotifyAtStop, s->events[0]}});
            // Set before the thread starts, since the thread clears it when it ends. Set
            // afterwards, it could stay at 1 for a thread that is already gone.
            s->workerAlive = 1;
            s->state = kSoundPlaying;
            s->buffer->Play(0);
            if (!s->worker.Start([s] { SND_RepeatThread(s); })) s->workerAlive = 0;
        }
        s->state = kSoundPlaying;
        return kSoundOk;
    }
    // Back to the start of the sound (the intro, when a loop part took over).
    if (s->currentMember != s->openedMember) {
        // SwitchToLoop opens whatever loopMember names, so the intro is put there for a moment and
        // the real loop part is set again afterwards.
        s->loopMember = s->openedMember;
        s->SwitchToLoop();
        s->loopMember = s->pairedMember;
    } else {
        s->loopMember = s->pairedMember;
    }
    if (s->ogg) s->ogg->Clear();
    // Left-over PCM belongs to the earlier play and would be heard in the first refill.
    s->carry.clear();
    s->Rewind();
    s->buffer->SetCurrentPosition(0);
    const uint32_t half = uint32_t(s->halfSize);
    LockRegion r;
    if (s->buffer->Lock(0, half, &r)) {
        // Only the first half is filled before the start. The second is filled by event 0, well
        // before playback reaches it.
        FillHalf(s, r.ptr1, r.bytes1, 0, true);
        s->buffer->Unlock(r);
    }
    for (auto& e : s->events) e = std::make_shared<plat::Event>();
    // With halves of 192000 bytes the events come at 19200 and 211200, a tenth of the way into a
    // half. The other half has then been played, and the worker has the remaining nine tenths, 0.9
    // s, to refill it.
    s->buffer->SetNotifications({{uint32_t(half * 0.1), s->events[0]},
                                 {uint32_t(half * 1.1), s->events[1]},
                                 {plat::sound::kNotifyAtStop, s->events[2]}});
    s->workerAlive = 1;
    if (!s->worker.Start([s] { SND_StreamThread(s); })) {
        s->workerAlive = 0;
        return kSoundMissing;
    }
    s->state = kSoundPlaying;
    s->buffer->Play(plat::sound::kPlayLooping);
    return kSoundOk;
}

// Waits until the stream's threads have ended, so it must not be called from the worker or the
// fade thread.
void SoundManager::Stop(int32_t id) {
    SoundStream* s = Find(id);
    if (!s) return;
    if (s->state == kSoundStopped && !s->workerAlive) return;
    if (s->state == kSoundFadingOut) {
        // This state makes the fade thread leave its loop, stop the buffer and wait for the
        // worker. The join can take as long as one fade step.
        s->state = kSoundStopInFade;
        s->fader.Join();
    } else {
        // The state goes first so that a repeat thread woken by the stop does not play again.
        s->state = kSoundStopped;
        if (s->buffer) {
            s->buffer->Stop();
            s->buffer->SetCurrentPosition(0);
        }
    }
    s->state = kSoundStopped;
    if (s->worker.Started()) {
        if (s->buffer) s->buffer->Stop();
        s->JoinWorker();
    }
}

int32_t SoundManager::GetState(int32_t id) {
    SoundStream* s = Find(id);
    if (!s || s->state == kSoundStopped) return kSoundStopped;
    if (!s->buffer || !(s->buffer->GetStatus() & plat::sound::kStatusPlaying)) {
        // A static sound played once has no thread that notes its end, so the end is noticed here
        // from the buffer's status. A fading sound keeps its state, which the fade thread changes
        // itself.
        if (s->state == kSoundPlaying) s->state = kSoundStopped;
        if (!s->buffer) s->state = kSoundStopped;
    }
    return s->state;
}

// Turns 0..255 into hundredths of a decibel on a logarithmic curve. 255 gives 0, and 128 gives
// -1197 on the normal curve and -598 on the effect curve, which falls half as steeply. Zero and
// below are answered first, as their logarithm is not finite; values above 255 are clamped to the
// maximum.
int32_t SoundManager::VolumeOf(int32_t v, int32_t effectCurve) {
    if (v <= 0) return plat::sound::kVolumeMin;
    const float k = effectCurve ? 20.0f : 40.0f;
    const double db = double(std::log10(float(v) / 255.0f)) * double(k) * 100.0;
    return std::clamp(int32_t(db), plat::sound::kVolumeMin, plat::sound::kVolumeMax);
}

void SoundManager::SetVolume(int32_t id, int32_t loudness, int32_t effectCurve) {
    SoundStream* s = Find(id);
    if (s && s->buffer) s->buffer->SetVolume(VolumeOf(loudness, effectCurve));
}

// Measures how loud the sound is now: the mean absolute sample of up to 4096 bytes from the play
// position on, which is 1024 frames of 16-bit stereo. Mono gives both sides the same level. Both
// outputs stay 0 when nothing can be measured.
uint16_t SoundManager::GetLevel(int32_t id, int32_t* left, int32_t* right) {
    if (left) *left = 0;
    if (right) *right = 0;
    SoundStream* s = Find(id);
    if (!s || !s->buffer || GetState(id) == kSoundStopped) return kSoundMissing;
    uint32_t play = 0;
    s->buffer->GetCurrentPosition(&play, nullptr);
    const WaveFormat& f = s->buffer->Format();
    const uint32_t n = std::min<uint32_t>(4096, s->buffer->Size());
    if (n < 4) return kSoundOk;
    LockRegion r;
    if (!s->buffer->Lock(play, n, &r)) return kSoundOk;
    std::vector<uint8_t> bytes(r.ptr1, r.ptr1 + r.bytes1);
    // Near the end of the buffer the locked range wraps, and its second part lies at the start.
    if (r.ptr2) bytes.insert(bytes.end(), r.ptr2, r.ptr2 + r.bytes2);
    s->buffer->Unlock(r);
    const uint32_t frames = uint32_t(bytes.size()) / f.blockAlign;
    if (frames == 0) return kSoundOk;
    int64_t sl = 0, sr = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* p = bytes.data() + size_t(i) * f.blockAlign;
        int32_t l, rr;
        if (f.bitsPerSample == 16) {
            l = int16_t(Le16(p));
            rr = f.channels == 2 ? int16_t(Le16(p + 2)) : l;
        } else {
            // Brings 8-bit samples to the 16-bit scale: 128 becomes 0, 0 becomes -32768 and 255
            // becomes 32512.
            l = (int32_t(p[0]) - 128) * 256;
            rr = f.channels == 2 ? (int32_t(p[1]) - 128) * 256 : l;
        }
        sl += std::abs(l);
        sr += std::abs(rr);
    }
    if (left) *left = int32_t(sl / frames);
    if (right) *right = int32_t(sr / frames);
    return kSoundOk;
}

int32_t SoundManager::GetFileIndex(int32_t id) {
    SoundStream* s = Find(id);
    // For a streamed sound this stays the intro's member while the loop part plays, as
    // SwitchToLoop changes only currentMember.
    return s ? s->openedMember : -1;
}

uint16_t SoundManager::FadeOut(int32_t id) {
    SoundStream* s = Find(id);
    if (!s) return kSoundMissing;
    if (s->state == kSoundStopped) return kSoundOk;
    if (s->state == kSoundPlaying) {
        s->fader.Join(); // an earlier fade that has finished
        // Zero keeps a streamed sound repeating below the fade instead of ending early. A static
        // sound on the repeat thread gets no further pass.
        s->playCount = 0;
        // Set before the thread starts, because the fade loop runs only while the state has this
        // value.
        s->state = kSoundFadingOut;
        s->fader.Start([s] { SND_FadeThread(s); });
    }
    return kSoundFading;
}

// Called from fade threads, hence the lock.
void SoundManager::AppendPending(int32_t id) {
    std::lock_guard<std::mutex> hold(pendingLock_);
    pending_.push_back(id);
}

bool SoundManager::HasPending() {
    std::lock_guard<std::mutex> hold(pendingLock_);
    return !pending_.empty();
}

void SoundManager::StartPending() {
    std::vector<int32_t> list;
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        // The list is taken out under the lock and worked through without it. Opening a stream can
        // join a fade thread that is itself about to add an id, and that thread would wait for the
        // lock.
        list.swap(pending_);
    }
    for (int32_t id : list) {
        SoundStream* s = Find(id);
        if (!s || s->queuedMember == -1) continue;
        // Copied first, because OpenStream destroys the stream that holds the request.
        const int32_t role = s->queuedRole, member = s->queuedMember, count = s->queuedCount;
        if (OpenStream(id, role, member) == 1) {
            SetVolume(id, 255, 0);
            Play(id, count);
        }
    }
}

void SoundManager::Init3DListener(float distanceFactor) {
    if (!device_) return;
    device_->SetDistanceFactor(distanceFactor);
    device_->SetListenerVelocity({0, 0, 0});
    device_->SetRolloffFactor(5.0f);
    // Far outside the 250 units at which Load3D's sounds fall silent, so sounds near the origin
    // are not heard until SetListener3D places the listener.
    device_->SetListenerPosition({65535, 65535, 65535});
}

int32_t SoundManager::Load3D(int32_t member, float x, float y, float z) {
    int32_t id = -1;
    if (Load(&id, kSoundRoleSe, member, 0, 1) != kSoundOk) return -1;
    SoundStream* s = Find(id);
    // Also catches a manager without a device, where Load reports success but gives no id.
    if (!s || !s->buffer) return -1;
    s->buffer->SetVelocity3D({0, 0, 0});
    s->buffer->SetMinDistance(50.0f);
    s->buffer->SetMaxDistance(250.0f);
    s->buffer->SetPosition3D({x, y, z});
    return id;
}

void SoundManager::SetPosition3D(int32_t id, float x, float y, float z) {
    SoundStream* s = Find(id);
    if (s && s->buffer) s->buffer->SetPosition3D({x, y, z});
}

void SoundManager::SetListener3D(float x, float y, float z, float angle) {
    if (!device_) return;
    // Degrees to radians. An angle of 0 faces along +z and 90 along +x, with +y as up.
    const float a = angle * 0.017453292f;
    device_->SetListenerPosition({x, y, z});
    device_->SetListenerOrientation({std::sin(a), 0, std::cos(a)}, {0, 1, 0});
}

void SoundManager::Play3D(int32_t id, int32_t loop) {
    SetVolume(id, 255, 0);
    // A play count of 0 repeats until stopped.
    Play(id, loop ? 0 : 1);
}
