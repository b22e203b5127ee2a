/*
 * Plays sound buffers through an SDL output device, or renders them into memory on request. A
 * Device and its Buffers share one DeviceCore: buffers register there, and SdlCallback or
 * Device::Render hands that core to the Mixer, which reads the sample data and moves the cursors.
 * The core's mutex guards what the mixer reads; outputMutex guards opening and closing the SDL
 * device and is taken first when both are needed. Events raised by mixing, Play or Stop are
 * collected under the mutex and set after it is released. Sample data is written by Lock, filling
 * the region, then Unlock.
 */
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/media/wavefile.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"
#include "platform/system/event.h"
#include "platform/system/files.h"

namespace plat::sound {
namespace {

std::atomic<bool> g_noDevice{false};
std::atomic<bool> g_memorySink{false};

// Call it without the core's mutex: a woken thread may at once call into a buffer and would block
// on it. The shared pointers keep the events alive if the notification list is replaced meanwhile.
void FireAll(const std::vector<std::shared_ptr<Event>>& fired) {
    for (const auto& e : fired) e->Set();
}

void SdlCallback(void* user, Uint8* stream, int len);

// Opens the audio device at the core's output rate. Caller holds outputMutex.
uint32_t OpenSdl(DeviceCore& core) {
    uint32_t rate;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        rate = core.outputRate;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = SdlCallback;
    want.userdata = &core;
    // No name means the default output. With no changes allowed SDL converts for the hardware, so
    // the callback gets exactly the format asked for.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id != 0) SDL_PauseAudioDevice(id, 0);
    return id;
}

void SdlCallback(void* user, Uint8* stream, int len) {
    auto* core = static_cast<DeviceCore*>(user);
    std::vector<std::shared_ptr<Event>> fired;
    // A frame is two 16-bit samples, four bytes, so a 4096-byte request is 1024 frames.
    uint32_t frames = static_cast<uint32_t>(len) / 4;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        Mixer::Mix(*core, reinterpret_cast<int16_t*>(stream), frames, &fired);
    }
    FireAll(fired);
}

} // namespace

// The audio device follows a new output rate: closed and opened again at it (the memory sink has nothing to
// reopen). Without the mutex: closing waits for a running callback, which takes it.
void ReopenOutput(DeviceCore& core) {
    std::lock_guard<std::mutex> out(core.outputMutex);
    // A primary buffer that outlives its device can still get here through SetFormat and must not
    // open the output again.
    if (core.closed || core.sdlDevice == 0) return;
    SDL_CloseAudioDevice(core.sdlDevice);
    core.sdlDevice = OpenSdl(core);
}

WaveFormat PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
    WaveFormat f;
    f.formatTag = kFormatPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// Accepts mono or stereo PCM of 8 or 16 bits whose derived fields agree with the basic ones. A
// format that passes has a non-zero blockAlign, which the buffers divide by.
bool IsPlayableFormat(const WaveFormat& f) {
    if (f.formatTag != kFormatPcm) return false;
    if (f.channels < 1 || f.channels > 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.samplesPerSec < kFrequencyMin || f.samplesPerSec > kFrequencyMax) return false;
    if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
    return static_cast<uint64_t>(f.avgBytesPerSec) == static_cast<uint64_t>(f.samplesPerSec) * f.blockAlign;
}

// ---- Buffer ----

Buffer::Buffer(std::shared_ptr<DeviceCore> core, const BufferDesc& desc)
    : core_(std::move(core)), flags_(desc.flags), format_(desc.format), size_(desc.bytes) {
    // A primary buffer holds no samples and is not registered with the core, so the mixer never
    // sees it; it serves to set the output rate.
    if (IsPrimary()) {
        format_ = PcmFormat(2, kMixRate, 16);
        size_ = 0;
        frames_ = 0;
        return;
    }
    // Drops a partial last frame: 10 bytes at 4 bytes a frame become 8 bytes and 2 frames.
    size_ = desc.bytes - desc.bytes % format_.blockAlign;
    frames_ = size_ / format_.blockAlign;
    data_ = std::make_shared<std::vector<uint8_t>>(size_, format_.bitsPerSample == 8 ? 0x80 : 0);
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->buffers.push_back(this);
}

// Makes a duplicate that shares the sample data, so a write through either buffer is heard in
// both. The play position, the playing state and the notifications are not taken over. The int
// only sets this apart from a copy constructor.
Buffer::Buffer(const Buffer& source, int)
    : core_(source.core_), flags_(source.flags_), format_(source.format_), size_(source.size_),
      frames_(source.frames_), data_(source.data_) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    volume_ = source.volume_;
    pan_ = source.pan_;
    frequency_ = source.frequency_;
    pos3d_ = source.pos3d_;
    minDistance_ = source.minDistance_;
    maxDistance_ = source.maxDistance_;
    core_->buffers.push_back(this);
}

// The core holds raw pointers, so the buffer must leave the list before its members go; the mutex
// makes this wait for a mix in progress.
Buffer::~Buffer() {
    if (IsPrimary()) return;
    std::lock_guard<std::mutex> lock(core_->mutex);
    auto& v = core_->buffers;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Hands out a staging copy, so the caller can write without holding the mutex and nothing is heard
// until Unlock. A range past the end wraps into a second region: in a 100-byte buffer, 30 bytes at
// offset 80 give 20 bytes at 80 and 10 at 0. An offset at or past the end fails, as do zero bytes
// or more than the buffer holds.
int Buffer::Lock(uint32_t offset, uint32_t bytes, LockRegion* region, uint32_t flags) {
    if (!region || IsPrimary()) return 0;
    *region = LockRegion{};
    // This and GetCurrentPosition take the core's mutex themselves, so they run before it is
    // locked below; it is not recursive.
    if (IsLost()) return 0;
    if (flags & kLockEntireBuffer) {
        offset = 0;
        bytes = size_;
    } else if (flags & kLockFromWriteCursor) {
        uint32_t play = 0, write = 0;
        GetCurrentPosition(&play, &write);
        offset = write;
    }
    if (size_ == 0 || offset >= size_ || bytes == 0 || bytes > size_) return 0;
    if (stage_.size() != size_) stage_.resize(size_);
    region->ptr1 = stage_.data() + offset;
    region->bytes1 = std::min(bytes, size_ - offset);
    if (region->bytes1 < bytes) {
        region->ptr2 = stage_.data();
        region->bytes2 = bytes - region->bytes1;
    }
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Unlock writes back whole regions, so bytes the caller leaves alone must already hold their
    // current values.
    std::copy_n(data_->data() + offset, region->bytes1, region->ptr1);
    if (region->ptr2) std::copy_n(data_->data(), region->bytes2, region->ptr2);
    return 1;
}

int Buffer::Unlock(const LockRegion& region) {
    if (IsPrimary() || stage_.size() != size_) return 0;
    uint8_t* b = stage_.data();
    const uint8_t* e = b + size_;
    // A null pointer goes only with zero bytes; otherwise the range must lie within the staging
    // copy. In a 100-byte buffer, 20 bytes at offset 90 are refused, as 10 remain.
    auto inside = [&](const uint8_t* p, uint32_t n) {
        return !p ? n == 0 : (p >= b && p <= e && int64_t(n) <= e - p);
    };
    if (!inside(region.ptr1, region.bytes1) || !inside(region.ptr2, region.bytes2)) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (region.ptr1) std::copy_n(region.ptr1, region.bytes1, data_->data() + (region.ptr1 - b));
    if (region.ptr2) std::copy_n(region.ptr2, region.bytes2, data_->data() + (region.ptr2 - b));
    return 1;
}

// Starts from the current cursor without rewinding; on a buffer already playing it changes just
// the looping flag. A lost buffer refuses.
int Buffer::Play(uint32_t flags) {
    if (IsPrimary()) return 1;
    std::vector<std::shared_ptr<Event>> fired;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        if (lost_ > 0) return 0;
        const bool starting = !playing_ && frames_ > 0;
        looping_ = (flags & kPlayLooping) != 0;
        playing_ = frames_ > 0;
        // A cursor that starts on a notification's offset has reached it.
        if (starting && (pos_ & 0xFFFFFFFFu) == 0) {
            // Offsets are rounded down to a frame, as in the mixer: offset 6 with 4-byte frames
            // counts as 4. The mixer fires on frames after the cursor, so one exactly at the start
            // has to be fired here.
            const uint64_t at = (pos_ >> 32) * format_.blockAlign;
            for (const Notification& n : notes_)
                if (n.offset != kNotifyAtStop && n.event &&
                    n.offset / format_.blockAlign * format_.blockAlign == at)
                    fired.push_back(n.event);
        }
    }
    FireAll(fired);
    return 1;
}

// Keeps the cursor, so a later Play resumes there. Stop notifications fire if the buffer was
// playing; when a one-shot runs out, Mixer::Mix collects them.
int Buffer::Stop() {
    if (IsPrimary()) return 1;
    std::vector<std::shared_ptr<Event>> fired;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        if (playing_) {
            playing_ = false;
            for (const Notification& n : notes_)
                if (n.offset == kNotifyAtStop && n.event) fired.push_back(n.event);
        }
    }
    FireAll(fired);
    return 1;
}

uint32_t Buffer::GetStatus() const {
    if (IsPrimary()) return kStatusPlaying | kStatusLooping;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (lost_ > 0) return kStatusLost;
    if (!playing_) return 0;
    return looping_ ? (kStatusPlaying | kStatusLooping) : static_cast<uint32_t>(kStatusPlaying);
}

// The upper 32 bits of pos_ are the frame, the lower 32 its fraction, dropped here. Both cursors
// report the start of the frame the mixer reads next.
int Buffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
    if (IsPrimary()) return 0;
    uint32_t p;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        p = static_cast<uint32_t>(pos_ >> 32) * format_.blockAlign;
    }
    if (play) *play = p;
    if (write) *write = p;
    return 1;
}

int Buffer::SetCurrentPosition(uint32_t offset) {
    if (IsPrimary() || offset >= std::max<uint32_t>(size_, 1)) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    pos_ = static_cast<uint64_t>(offset / format_.blockAlign) << 32;
    return 1;
}

int Buffer::SetVolume(int32_t volume) {
    if (volume < kVolumeMin || volume > kVolumeMax) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    volume_ = volume;
    return 1;
}
int32_t Buffer::GetVolume() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return volume_;
}
int Buffer::SetPan(int32_t pan) {
    if (pan < kPanLeft || pan > kPanRight) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    pan_ = pan;
    return 1;
}
int32_t Buffer::GetPan() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return pan_;
}
int Buffer::SetFrequency(uint32_t hz) {
    if (IsPrimary()) return 0;
    if (hz != kFrequencyOriginal && (hz < kFrequencyMin || hz > kFrequencyMax)) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    frequency_ = hz;
    return 1;
}
uint32_t Buffer::GetFrequency() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return frequency_ ? frequency_ : format_.samplesPerSec;
}
// Takes over the sample rate alone; mixing stays 16-bit stereo. Playing buffers keep their pitch,
// as the mixer derives its step from the output rate on each mix.
int Buffer::SetFormat(const WaveFormat& f) {
    if (!IsPrimary() || !IsPlayableFormat(f)) return 0;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        if (core_->outputRate == f.samplesPerSec) return 1;
        core_->outputRate = f.samplesPerSec;
    }
    // Called after the mutex is released, since reopening locks it again and closing waits for a
    // callback that needs it.
    ReopenOutput(*core_);
    return 1;
}

// Takes one off the count, so after LoseForTests(2) the buffer stays lost until the second call.
// The contents become silence and must be written again.
int Buffer::Restore() {
    if (IsPrimary()) return 1;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (lost_ == 0) return 1;
    --lost_;
    playing_ = false;
    looping_ = false;
    pos_ = 0;
    std::fill(data_->begin(), data_->end(), format_.bitsPerSample == 8 ? 0x80 : 0);
    return 1;
}

bool Buffer::IsLost() const {
    if (IsPrimary()) return false;
    std::lock_guard<std::mutex> lock(core_->mutex);
    return lost_ > 0;
}

void Buffer::LoseForTests(int restoresNeeded) {
    if (IsPrimary()) return;
    std::lock_guard<std::mutex> lock(core_->mutex);
    lost_ = std::max(restoresNeeded, 1);
    playing_ = false;
}

// Replaces the list as a whole or not at all: one missing event or one offset past the data
// refuses it. kNotifyAtStop is a marker, not an offset, and skips the range check.
int Buffer::SetNotifications(const std::vector<Notification>& list) {
    if (IsPrimary()) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (playing_) return 0;
    for (const Notification& n : list)
        if (!n.event || (n.offset != kNotifyAtStop && n.offset >= size_)) return 0;
    notes_ = list;
    return 1;
}

int Buffer::SetPosition3D(const Vector3& p) {
    if (!(flags_ & kBufferCtrl3D)) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    pos3d_ = p;
    return 1;
}
Vector3 Buffer::GetPosition3D() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return pos3d_;
}
int Buffer::SetVelocity3D(const Vector3& v) {
    if (!(flags_ & kBufferCtrl3D)) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    vel3d_ = v;
    return 1;
}
int Buffer::SetMinDistance(float d) {
    // The negated comparison refuses NaN along with zero and negative distances.
    if (!(flags_ & kBufferCtrl3D) || !(d > 0)) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    minDistance_ = d;
    return 1;
}
int Buffer::SetMaxDistance(float d) {
    if (!(flags_ & kBufferCtrl3D) || !(d > 0)) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    maxDistance_ = d;
    return 1;
}
float Buffer::GetMinDistance() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return minDistance_;
}
float Buffer::GetMaxDistance() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return maxDistance_;
}

// ---- Device ----

void SetNoDeviceForTests(bool on) {
    g_noDevice = on;
}
void SetMemorySinkForTests(bool on) {
    g_memorySink = on;
}

namespace {
// Starts SDL's audio part without SDL's own SIGINT/SIGTERM handlers: those would turn a termination request
// into an event that only SDL's event loop reads, and the program would no longer stop on it.
int InitAudio() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A driver named by the person running the program wins; without a place to play, the dummy driver.
    const char* named = std::getenv("SDL_AUDIODRIVER");
    if ((!named || !*named) && !SoundOutputPresent()) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    return SDL_InitSubSystem(SDL_INIT_AUDIO);
}
} // namespace

bool SoundOutputPresent(const std::string& devSnd, const std::string& runtimeDir, const char* pulseServer) {
    if (pulseServer && *pulseServer) return true;
    std::error_code ec;
    if (!runtimeDir.empty()) {
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (std::filesystem::exists(std::filesystem::path(runtimeDir) / socket, ec)) return true;
    }
    // Playback devices are named pcmC<card>D<device>p.
    for (std::filesystem::directory_iterator it(devSnd, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // pcmC0D0p passes, the capture device pcmC0D0c does not. The prefix test comes first, so
        // back() is not called on an empty name.
        if (name.rfind("pcm", 0) == 0 && name.back() == 'p') return true;
    }
    return false;
}

bool SoundOutputPresent() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return SoundOutputPresent("/dev/snd", runtime ? runtime : "", std::getenv("PULSE_SERVER"));
}

Device::Device(DeviceKind kind, std::shared_ptr<DeviceCore> core) : kind_(kind), core_(std::move(core)) {}

std::unique_ptr<Device> Device::Create(DeviceKind kind) {
    if (g_noDevice) return nullptr;
    if (g_memorySink) kind = DeviceKind::kMemory;
    auto core = std::make_shared<DeviceCore>();
    std::unique_ptr<Device> dev(new Device(kind, core));
    if (kind == DeviceKind::kMemory) return dev;

    if (InitAudio() != 0) return nullptr;
    uint32_t id;
    {
        std::lock_guard<std::mutex> out(core->outputMutex);
        id = core->sdlDevice = OpenSdl(*core);
        // Set for a successful open alone: the failure path below quits SDL itself, and the
        // destructor of dev, which then runs, must not do so again.
        core->audioInit = id != 0;
    }
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return dev;
}

// SDL holds a raw pointer to the core, so the output is closed before core_ is released. Closing
// waits for a running callback, which takes the core's mutex, so that mutex must not be held here.
Device::~Device() {
    StopSystemSound();
    if (kind_ == DeviceKind::kSystem) {
        std::lock_guard<std::mutex> out(core_->outputMutex);
        core_->closed = true;
        if (core_->sdlDevice) SDL_CloseAudioDevice(core_->sdlDevice);
        core_->sdlDevice = 0;
        if (core_->audioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        core_->audioInit = false;
    }
    // Buffers that outlive the device keep its core; with no output left they are never mixed.
}

int Device::SetCooperativeLevel(CooperativeLevel) {
    return 1;
}

WaveFormat Device::PrimaryFormat() const {
    return PcmFormat(2, OutputRate(), 16);
}

uint32_t Device::OutputRate() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->outputRate;
}

// A primary buffer must ask for zero bytes, and its format is ignored. Other buffers need at least
// one whole frame, so that something is left once the constructor rounds down.
BufferPtr Device::CreateBuffer(const BufferDesc& desc) {
    if (desc.flags & kBufferPrimary) {
        if (desc.bytes != 0) return nullptr;
        return BufferPtr(new Buffer(core_, desc));
    }
    if (!IsPlayableFormat(desc.format)) return nullptr;
    if (desc.bytes < desc.format.blockAlign || desc.bytes > 0x0FFFFFFFu) return nullptr;
    return BufferPtr(new Buffer(core_, desc));
}

BufferPtr Device::DuplicateBuffer(const BufferPtr& source) {
    if (!source || source->IsPrimary() || source->core_ != core_) return nullptr;
    return BufferPtr(new Buffer(*source, 0));
}

int Device::SetListenerPosition(const Vector3& p) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->listenerPos = p;
    return 1;
}
int Device::SetListenerOrientation(const Vector3& front, const Vector3& top) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->listenerFront = front;
    core_->listenerTop = top;
    return 1;
}
int Device::SetListenerVelocity(const Vector3& v) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->listenerVel = v;
    return 1;
}
int Device::SetDistanceFactor(float f) {
    if (!(f > 0)) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->distanceFactor = f;
    return 1;
}
int Device::SetRolloffFactor(float f) {
    if (!(f >= 0) || f > 10.0f) return 0;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->rolloff = f;
    return 1;
}
float Device::RolloffFactor() const {
    return core_->rolloff;
}

// Mixes in runs that end at the next event, so that a woken thread can act before later frames are
// mixed. With one notification 300 frames ahead, a request for 1000 is mixed as 300, then 700.
// Devices of another kind return silence and advance nothing.
std::vector<int16_t> Device::Render(uint32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
    if (kind_ != DeviceKind::kMemory) return out;
    // Threads just started (or woken before this call) reach their waits first.
    SettleWokenThreads();
    uint32_t done = 0;
    while (done < frames) {
        std::vector<std::shared_ptr<Event>> fired;
        uint32_t run;
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            run = Mixer::FramesToNextEvent(*core_, frames - done);
            Mixer::Mix(*core_, out.data() + 2 * static_cast<size_t>(done), run, &fired);
        }
        done += run;
        rendered_ += run;
        if (!fired.empty()) {
            FireAll(fired);
            // The mutex is free here, so woken threads can refill or start buffers for the next
            // run.
            SettleWokenThreads();
        }
    }
    return out;
}

uint64_t Device::RenderedFrames() const {
    return rendered_;
}

// Replaces the previous system sound, which stops even if the new image is empty or cannot be
// decoded.
int Device::PlaySystemSound(const std::vector<uint8_t>& image, bool loop) {
    StopSystemSound();
    if (image.empty()) return 0;
    media::WaveImage wave;
    if (!media::ParseWaveImage(image.data(), image.size(), &wave)) return 0;
    std::vector<uint8_t> pcm;
    media::WaveFormatEx pf;
    if (!media::DecodeWaveToPcm(wave, image.data(), &pcm, &pf) || pcm.empty()) return 0;
    BufferDesc desc;
    desc.flags = kBufferCtrlVolume | kBufferGlobalFocus | kBufferLocSoftware;
    desc.format = PcmFormat(pf.channels, pf.samplesPerSec, pf.bitsPerSample);
    desc.bytes = static_cast<uint32_t>(std::min<size_t>(pcm.size(), 0x0FFFFFFFu));
    BufferPtr b = CreateBuffer(desc);
    if (!b) return 0;
    LockRegion r;
    if (!b->Lock(0, b->Size(), &r)) return 0;
    // A lock of the whole buffer from offset 0 does not wrap, so the first region holds it all.
    std::memcpy(r.ptr1, pcm.data(), r.bytes1);
    b->Unlock(r);
    b->Play(loop ? kPlayLooping : 0);
    systemSound_ = std::move(b);
    return 1;
}

int Device::PlaySystemSoundFile(const std::string& path, bool loop) {
    auto image = ReadWholeFile(path);
    if (!image) {
        StopSystemSound();
        return 0;
    }
    return PlaySystemSound(*image, loop);
}

void Device::StopSystemSound() {
    if (systemSound_) {
        systemSound_->Stop();
        systemSound_.reset();
    }
}

bool Device::SystemSoundPlaying() const {
    // The buffer of a finished one-shot stays in the member, so its status has to be asked.
    return systemSound_ && (systemSound_->GetStatus() & kStatusPlaying);
}

std::vector<std::string> Device::DeviceNames() {
    std::vector<std::string> names;
    if (InitAudio() == 0) {
        // SDL returns -1 when it cannot list the devices; the loop then does not run and the
        // default name is used.
        int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n; ++i) {
            const char* s = SDL_GetAudioDeviceName(i, 0);
            if (s && *s) names.emplace_back(s);
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (names.empty()) names.emplace_back("Default output");
    return names;
}

} // namespace plat::sound
