// The sound device: a device object that makes secondary buffers, and a mixer that plays every playing
// buffer into one 16-bit stereo output, at 48 kHz unless the primary buffer's format sets another rate.
//
// Two outputs exist: the machine's audio device (SDL, mixed in its callback) and a memory sink for tests,
// which renders a given number of frames on the caller's thread and hands the samples back. A render stops
// at each position notification it crosses, sets its event and waits until the threads that event woke are
// back in their waits before it mixes on, so what a test reads never depends on thread timing or on how the
// render was cut into calls.
//
// Mixing rule, per buffer and output side: attenuation (hundredths of a decibel) = -volume, plus |pan| on the
// side away from the pan, plus the 3D attenuation; gain = round(32768 * 10^(-att/2000)) as Q15, 0 at 10000 or
// more. 8-bit samples become (s - 128) * 256; mono feeds both sides. The source position is a 32.32 frame
// count stepped by rate / output rate with linear interpolation towards the next frame (which wraps when
// looping and is silence past a one-shot's end). Each side adds (sample * gain) >> 15 in 32 bits; the sum is
// scaled by the master gain of that side (sum * value / 65535, truncated toward zero) and saturates to 16.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/event.h"

namespace plat::sound {

constexpr uint32_t kMixRate = 48000;
constexpr int kMixChannels = 2;

constexpr uint16_t kFormatPcm = 1;

struct WaveFormat {
    uint16_t formatTag = kFormatPcm;
    uint16_t channels = 2;
    uint32_t samplesPerSec = kMixRate;
    uint32_t avgBytesPerSec = kMixRate * 4;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
};

// A PCM format with consistent derived fields.
WaveFormat PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);
// True for PCM, 8 or 16 bits, 1-2 channels, 100..200,000 Hz, block align and bytes per second consistent.
bool IsPlayableFormat(const WaveFormat& f);

// Buffer capability flags.
enum BufferFlag : uint32_t {
    kBufferPrimary = 0x0001,
    kBufferStatic = 0x0002,
    kBufferLocSoftware = 0x0008,
    kBufferCtrl3D = 0x0010,
    kBufferCtrlFrequency = 0x0020,
    kBufferCtrlPan = 0x0040,
    kBufferCtrlVolume = 0x0080,
    kBufferCtrlPositionNotify = 0x0100,
    kBufferGetCurrentPosition2 = 0x10000,
    kBufferMute3DAtMaxDistance = 0x20000,
    kBufferGlobalFocus = 0x8000,
};

struct BufferDesc {
    uint32_t flags = 0;
    uint32_t bytes = 0; // 0 for the primary buffer
    WaveFormat format;
};

enum Status : uint32_t {
    kStatusPlaying = 0x1,
    kStatusLost = 0x2,
    kStatusLooping = 0x4,
};

constexpr uint32_t kPlayLooping = 0x1;
constexpr uint32_t kLockFromWriteCursor = 0x1;
constexpr uint32_t kLockEntireBuffer = 0x2;
// Offset of a notification that fires when the buffer stops (by Stop, or at a one-shot's end).
constexpr uint32_t kNotifyAtStop = 0xFFFFFFFFu;

constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;

enum class CooperativeLevel { kNormal, kPriority, kExclusive, kWritePrimary };

struct LockRegion {
    uint8_t* ptr1 = nullptr;
    uint32_t bytes1 = 0;
    uint8_t* ptr2 = nullptr;
    uint32_t bytes2 = 0;
};

struct Notification {
    uint32_t offset = 0; // byte offset in the buffer, or kNotifyAtStop
    std::shared_ptr<Event> event;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct DeviceCore;

// One buffer. Every operation returns 1 on success and 0 on failure, as the sound code above expects.
// The primary buffer accepts format, play and stop and otherwise does nothing.
class Buffer {
  public:
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    const WaveFormat& Format() const { return format_; }
    uint32_t Size() const { return size_; }
    uint32_t Flags() const { return flags_; }
    bool IsPrimary() const { return (flags_ & kBufferPrimary) != 0; }

    // Locks bytes at offset (wrapping to the start for the part past the end) for writing. A lost buffer
    // refuses (IsLost tells the two failures apart). The region is a copy of those bytes, which Unlock puts
    // back under the device lock: the mixer, which reads the buffer on the audio thread, sees each write
    // whole and after its Unlock.
    int Lock(uint32_t offset, uint32_t bytes, LockRegion* region, uint32_t flags = 0);
    int Unlock(const LockRegion& region);

    // Starts the buffer at its cursor; a notification whose offset is the cursor fires at once. A lost buffer
    // refuses.
    int Play(uint32_t flags);
    int Stop();
    uint32_t GetStatus() const;
    int GetCurrentPosition(uint32_t* play, uint32_t* write) const;
    int SetCurrentPosition(uint32_t offset);

    int SetVolume(int32_t volume);
    int32_t GetVolume() const;
    int SetPan(int32_t pan);
    int32_t GetPan() const;
    int SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const;
    // Only on the primary buffer: the device's output runs at the format's rate from then on (the output
    // stays 16-bit stereo).
    int SetFormat(const WaveFormat& f);

    // Our buffers are never lost to another program; only tests lose one. Restore of a lost buffer stops it,
    // puts its cursor at 0 and fills its memory with silence; after the given number of restores it is no
    // longer lost (each earlier restore leaves it lost).
    int Restore();
    bool IsLost() const;
    void LoseForTests(int restoresNeeded = 1);

    // Replaces the notifications (only while stopped).
    int SetNotifications(const std::vector<Notification>& list);

    // 3D (buffers made with kBufferCtrl3D).
    int SetPosition3D(const Vector3& p);
    Vector3 GetPosition3D() const;
    int SetVelocity3D(const Vector3& v);
    int SetMinDistance(float d);
    int SetMaxDistance(float d);
    float GetMinDistance() const;
    float GetMaxDistance() const;

  private:
    friend class Device;
    friend struct DeviceCore;
    friend struct Mixer;
    Buffer(std::shared_ptr<DeviceCore> core, const BufferDesc& desc);
    Buffer(const Buffer& source, int); // a duplicate

    std::shared_ptr<DeviceCore> core_;
    uint32_t flags_;
    WaveFormat format_;
    uint32_t size_;
    uint32_t frames_;
    std::shared_ptr<std::vector<uint8_t>> data_; // shared by duplicates
    std::vector<uint8_t> stage_;                 // what Lock hands out, as large as the buffer once used

    // Mixer state, under the device lock.
    bool playing_ = false;
    int lost_ = 0; // restores still needed
    bool looping_ = false;
    uint64_t pos_ = 0; // 32.32 frames
    int32_t volume_ = 0;
    int32_t pan_ = 0;
    uint32_t frequency_ = 0;
    std::vector<Notification> notes_;
    Vector3 pos3d_;
    Vector3 vel3d_;
    float minDistance_ = 1.0f;
    float maxDistance_ = 1e9f;
};

using BufferPtr = std::shared_ptr<Buffer>;

enum class DeviceKind { kSystem, kMemory };

class Device {
  public:
    // The audio device (kSystem) or the memory sink. nullptr means no device. Under SetNoDeviceForTests
    // every creation fails; under SetMemorySinkForTests kSystem makes a memory sink.
    static std::unique_ptr<Device> Create(DeviceKind kind = DeviceKind::kSystem);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    DeviceKind Kind() const { return kind_; }
    int SetCooperativeLevel(CooperativeLevel level); // accepted, no effect
    // 16-bit stereo at the output rate.
    WaveFormat PrimaryFormat() const;
    uint32_t OutputRate() const;
    // nullptr for a bad description or format.
    BufferPtr CreateBuffer(const BufferDesc& desc);
    // A buffer that shares the source's samples and plays on its own: stopped at position 0, without
    // notifications, with the source's volume, pan and frequency. nullptr for the primary buffer.
    BufferPtr DuplicateBuffer(const BufferPtr& source);

    // Listener (3D).
    int SetListenerPosition(const Vector3& p);
    int SetListenerOrientation(const Vector3& front, const Vector3& top);
    int SetListenerVelocity(const Vector3& v);
    int SetDistanceFactor(float f);
    int SetRolloffFactor(float f);
    float RolloffFactor() const;

    // Memory sink only: mixes frames of output (interleaved left/right) and returns them.
    std::vector<int16_t> Render(uint32_t frames);
    // Frames rendered so far (memory sink).
    uint64_t RenderedFrames() const;

    // The system sound player: plays a WAVE file image once or looping through the mixer; a new call
    // replaces the sound that is playing; an empty image stops it. 1 when it plays.
    int PlaySystemSound(const std::vector<uint8_t>& image, bool loop);
    int PlaySystemSoundFile(const std::string& path, bool loop);
    void StopSystemSound();
    bool SystemSoundPlaying() const;

    // Names of the output devices for a device chooser (at least one entry).
    static std::vector<std::string> DeviceNames();

  private:
    Device(DeviceKind kind, std::shared_ptr<DeviceCore> core);
    DeviceKind kind_;
    std::shared_ptr<DeviceCore> core_;
    std::atomic<uint64_t> rendered_{0};
    BufferPtr systemSound_;
};

// Whether there is somewhere to play sound: a sound card's playback device under `devSnd`, or a sound
// server (PULSE_SERVER given, or a PulseAudio or PipeWire socket in `runtimeDir`). Without one the device
// opens SDL's dummy driver instead of letting the real drivers fail noisily.
bool SoundOutputPresent(const std::string& devSnd, const std::string& runtimeDir, const char* pulseServer);
bool SoundOutputPresent();

void SetNoDeviceForTests(bool on);
void SetMemorySinkForTests(bool on);

// Q15 gain of an attenuation in hundredths of a decibel (0 at 10000 or more).
int32_t GainOf(int32_t attenuation);

// The program's master gain, one value per output side (0 silent .. 0xFFFF unchanged; larger values are
// taken as 0xFFFF). It applies to every device's output. 0xFFFF at start-up.
void SetMasterGain(uint32_t left, uint32_t right);
void GetMasterGain(uint32_t* left, uint32_t* right);

} // namespace plat::sound
