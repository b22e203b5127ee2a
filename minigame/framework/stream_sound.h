// The streamed sound: a ring buffer of two halves played looping and fed from a source by a thread of its
// own, which refills the half that playback has just left and stops the sound one half after the source
// has ended.
#pragma once

#include <atomic>
#include <string>

#include "minigame/framework/sound.h"
#include "minigame/framework/thread.h"

constexpr uint32_t kStreamRingBytes = 529200;
constexpr uint32_t kStreamPollMs = 100;
constexpr uint8_t kStreamRingFlags = kSoundGlobalFocus | kSoundCtrlNotify;

class CStreamSound : public CSoundObject, public CThread {
  public:
    explicit CStreamSound(CSoundDevice* device);
    // Joins the thread first (also for a paused stream or one that ended by itself), then closes.
    ~CStreamSound() noexcept override;
    CStreamSound(const CStreamSound&) = delete;
    CStreamSound& operator=(const CStreamSound&) = delete;

    int GetKind() override { return 2; }
    int LoadFrom(CSharedHandle<CWaveFile> source) override;
    int Load(std::string path) override;
    int Unload() override;
    int Play() override;
    int Pause() override;
    int Resume() override;
    int Stop() override;
    bool IsPlaying() override;
    int SetLoop(bool loop) override;
    bool GetLoop() override;
    int SetVolume(int volume) override;
    int GetVolume() override;
    std::string GetName() override;
    int RestoreIfLost() override;
    CSharedHandle<CSoundBuffer> DuplicateBuffer() override;
    int SetBuffer(CSharedHandle<CSoundBuffer> buffer) override;

    int Close();
    // Makes the ring when there is none and fills its first half; 0 or -1 (the sound is then empty).
    int Prepare();
    // Handles notification n (0: playback entered the first half, 1: the second).
    int Refill(int n);
    // The thread's body: polls the notifications, refills, waits one poll period.
    void Run() override;
    int StopBuffer();
    CSharedHandle<CSoundBuffer> GetBufferHandle();
    void SetBufferHandle(const CSharedHandle<CSoundBuffer>& ring);
    int GetEndHalf() const { return endHalf_; }
    int GetPauseCount() const { return pauseCount_; }

  private:
    CSharedHandle<CSoundBuffer> ring_;
    CSharedHandle<CWaveFile> source_;
    std::atomic<int> pauseCount_{0};
    std::atomic<bool> loop_{false};
    int endHalf_ = -1;
    CCriticalSection lock_;
    CSoundDevice* device_;
};
