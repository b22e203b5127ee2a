// The playable sound: the interface every player drives, the sound that forwards to a static or a streamed
// implementation, and the static sound that holds a whole sound in one buffer.
#pragma once

#include <string>

#include "minigame/framework/handle.h"
#include "minigame/framework/lock.h"
#include "minigame/framework/sound_device.h"
#include "minigame/framework/sound_source.h"

class CSoundObject {
  public:
    // 0 for CSound, 1 static, 2 streamed.
    virtual int GetKind() = 0;
    virtual int LoadFrom(CSharedHandle<CWaveFile> source) = 0;
    virtual int Load(std::string path) = 0;
    virtual int Unload() = 0;
    virtual int Play() = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual int SetLoop(bool loop) = 0;
    virtual bool GetLoop() = 0;
    virtual int SetVolume(int volume) = 0;
    virtual int GetVolume() = 0;
    virtual std::string GetName() = 0;
    virtual int RestoreIfLost() = 0;
    virtual CSharedHandle<CSoundBuffer> DuplicateBuffer() = 0;
    virtual int SetBuffer(CSharedHandle<CSoundBuffer> buffer) = 0;
    virtual ~CSoundObject() = default;
};

class CSound : public CSoundObject {
  public:
    explicit CSound(CSoundDevice* device);
    ~CSound() override;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    int GetKind() override { return 0; }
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

    // Switches between a static and a streamed implementation, carrying the loop flag, the name, the
    // playing state and the volume over; nothing for the current value.
    void SetStreaming(bool streaming);
    bool IsStreaming() const { return streaming_; }
    CSharedHandle<CSoundObject> GetImplementation() { return implementation_; }

  private:
    CSharedHandle<CSoundObject> implementation_;
    CSoundDevice* device_;
    bool streaming_ = false;
};

// A whole sound decoded into one buffer. Its operations are serialised by a lock of its own, since the
// device's restore walk reaches it from the window thread.
class CStaticSound : public CSoundObject {
  public:
    explicit CStaticSound(CSoundDevice* device);
    ~CStaticSound() noexcept override;
    CStaticSound(const CStaticSound&) = delete;
    CStaticSound& operator=(const CStaticSound&) = delete;

    int GetKind() override { return 1; }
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
    // A source for the path by its extension ("ogg" or "wav", compared in ASCII lower case); -1 when there
    // is none.
    int OpenSource(const std::string& path, CSharedHandle<CWaveFile>* source);
    // Fills the buffer (a new one when create is set) from the source; 0 or -1.
    int LoadSource(CSharedHandle<CWaveFile> source, bool create);
    void SetBufferHandle(const CSharedHandle<CSoundBuffer>& buffer);
    CSharedHandle<CSoundBuffer> GetBufferHandle();
    int GetPauseCount() const { return pauseCount_; }

  private:
    CSharedHandle<CSoundBuffer> buffer_;
    std::string name_;
    int pauseCount_ = 0;
    bool loop_ = false;
    CSoundDevice* device_;
    CCriticalSection lock_;
};

// The largest static sound: 64 MiB of PCM.
constexpr uint32_t kMaxStaticSoundBytes = 64u << 20;
