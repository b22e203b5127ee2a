// The sound device and its buffers: the abstract buffer, the null buffer that every failing path hands out,
// the buffer over the platform's sound device, and the device that makes buffers, keeps the list of static
// sounds and refills their lost buffers when the application becomes active again.
#pragma once

#include <cstdint>
#include <vector>

#include "minigame/framework/event.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/lock.h"
#include "minigame/framework/window.h"
#include "platform/sound/sound.h"

constexpr uint32_t WM_ACTIVATEAPP = 0x1C;

// A PCM format as the sound files and buffers describe it.
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

// Capability bits of a new buffer.
enum SoundBufferFlag : uint8_t {
    kSoundGlobalFocus = 1,
    kSoundCtrlPan = 2,
    kSoundCtrlFrequency = 4,
    kSoundCtrlNotify = 8,
};

struct SoundBufferDesc {
    const WAVEFORMATEX* format = nullptr; // read during Create only
    uint32_t size = 0;
    bool clear = false; // fill the new buffer with zero bytes
    uint8_t flags = 0;
};

// GetStatus results.
constexpr int kSoundStatusNone = 0;
constexpr int kSoundStatusLost = 1;
constexpr int kSoundStatusStopped = 2;
constexpr int kSoundStatusPlaying = 3;

class CSoundBuffer {
  public:
    virtual int IsValid() = 0;
    virtual int Create(SoundBufferDesc desc) = 0;
    virtual void Release() = 0;
    virtual CSharedHandle<CSoundBuffer> Duplicate() = 0;
    // 0 without a buffer, 1 lost, 3 playing, 2 otherwise; -1 for the null buffer.
    virtual int GetStatus() = 0;
    virtual int SetFormat(const WAVEFORMATEX* format) = 0;
    virtual int GetFormat(WAVEFORMATEX* format) = 0;
    virtual int SetPosition(uint32_t offset) = 0;
    virtual int GetPosition(uint32_t* play, uint32_t* write) = 0;
    // Hundredths of a decibel; values outside -10000..0 are ignored with success.
    virtual int SetVolume(int volume) = 0;
    virtual int GetVolume(int* volume) = 0;
    virtual int SetPan(int pan) = 0;
    virtual int GetPan(int* pan) = 0;
    // 0 (the buffer's own rate) or 100..200000.
    virtual int SetFrequency(uint32_t hz) = 0;
    virtual int GetFrequency(uint32_t* hz) = 0;
    virtual int Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                     uint32_t* bytes2) = 0;
    virtual int Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) = 0;
    virtual int Play(bool loop) = 0;
    virtual int Stop() = 0;
    virtual int Restore() = 0;
    // Notifications at 0 and at half the size (buffers made with kSoundCtrlNotify).
    virtual int EnableNotify() = 0;
    // The index of a signalled notification (0 before 1), which is reset; -1 when neither is. Never blocks.
    virtual int PollNotify() = 0;
    virtual uint32_t GetSize() = 0;
    virtual ~CSoundBuffer() = default;
};

class CNullSoundBuffer : public CSoundBuffer {
  public:
    int IsValid() override { return 0; }
    int Create(SoundBufferDesc) override { return -1; }
    void Release() override {}
    CSharedHandle<CSoundBuffer> Duplicate() override;
    int GetStatus() override { return -1; }
    int SetFormat(const WAVEFORMATEX*) override { return -1; }
    int GetFormat(WAVEFORMATEX*) override { return -1; }
    int SetPosition(uint32_t) override { return -1; }
    int GetPosition(uint32_t*, uint32_t*) override { return -1; }
    int SetVolume(int) override { return -1; }
    int GetVolume(int*) override { return -1; }
    int SetPan(int) override { return -1; }
    int GetPan(int*) override { return -1; }
    int SetFrequency(uint32_t) override { return -1; }
    int GetFrequency(uint32_t*) override { return -1; }
    int Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override { return -1; }
    int Unlock(void*, uint32_t, void*, uint32_t) override { return -1; }
    int Play(bool) override { return -1; }
    int Stop() override { return -1; }
    int Restore() override { return -1; }
    int EnableNotify() override { return -1; }
    int PollNotify() override { return -1; }
    uint32_t GetSize() override { return 0; }
};

// A new counted handle to a new null buffer.
CSharedHandle<CSoundBuffer> MakeNullSoundBuffer();

class CDirectSound;

class CDirectSoundBuffer : public CSoundBuffer {
  public:
    explicit CDirectSoundBuffer(CDirectSound* device) : device_(device) {}
    ~CDirectSoundBuffer() override;
    CDirectSoundBuffer(const CDirectSoundBuffer&) = delete;
    CDirectSoundBuffer& operator=(const CDirectSoundBuffer&) = delete;

    int IsValid() override { return 1; }
    int Create(SoundBufferDesc desc) override;
    void Release() override;
    CSharedHandle<CSoundBuffer> Duplicate() override;
    int GetStatus() override;
    int SetFormat(const WAVEFORMATEX* format) override;
    int GetFormat(WAVEFORMATEX* format) override;
    int SetPosition(uint32_t offset) override;
    int GetPosition(uint32_t* play, uint32_t* write) override;
    int SetVolume(int volume) override;
    int GetVolume(int* volume) override;
    int SetPan(int pan) override;
    int GetPan(int* pan) override;
    int SetFrequency(uint32_t hz) override;
    int GetFrequency(uint32_t* hz) override;
    int Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
             uint32_t* bytes2) override;
    int Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) override;
    int Play(bool loop) override;
    int Stop() override;
    int Restore() override;
    int EnableNotify() override;
    int PollNotify() override;
    uint32_t GetSize() override;

    // The platform buffer (null until Create) and whether notifications are set.
    const plat::sound::BufferPtr& PlatformBuffer() const { return buffer_; }
    bool HasNotify() const { return notify_; }
    CEvent& NotifyEvent(int i) { return events_[i & 1]; }

  private:
    plat::sound::BufferPtr buffer_;
    CDirectSound* device_;
    CEvent events_[2];
    bool notify_ = false;
};

class CSoundObject;

class CSoundDevice {
  public:
    virtual int IsValid() = 0;
    virtual CSharedHandle<CSoundBuffer> CreateBuffer() = 0;
    // The list itself; hold GetSoundListLock while reading it.
    virtual std::vector<CSoundObject*>& GetSoundList() { return sounds_; }
    // Appends a sound of kind 1 (static); -1 for any other kind.
    virtual int RegisterSound(CSoundObject* sound);
    // 0 when the sound was listed, -1 when not.
    virtual int UnregisterSound(CSoundObject* sound);
    virtual ~CSoundDevice() noexcept;
    // Guards the list: held by RegisterSound, UnregisterSound and the device's whole restore walk.
    CCriticalSection& GetSoundListLock() { return listLock_; }

  protected:
    std::vector<CSoundObject*> sounds_;
    CCriticalSection listLock_;
};

class CDirectSound : public CSoundDevice, public CMessageHook {
  public:
    // Opens the platform's device on the calling (window) thread; never fails, leaves the device absent
    // instead.
    CDirectSound();
    ~CDirectSound() noexcept override;
    CDirectSound(const CDirectSound&) = delete;
    CDirectSound& operator=(const CDirectSound&) = delete;

    int IsValid() override { return 1; }
    CSharedHandle<CSoundBuffer> CreateBuffer() override;
    // On activation (WM_ACTIVATEAPP, wParam non-zero) every listed sound restores a lost buffer; always 0.
    int32_t OnMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

    plat::sound::Device* GetPlatformDevice() { return device_.get(); }
    bool HasPrimary() const { return primary_ != nullptr; }
    bool HookRegistered() const { return hooked_; }

  private:
    std::unique_ptr<plat::sound::Device> device_;
    plat::sound::BufferPtr primary_;
    bool hooked_ = false;
};
