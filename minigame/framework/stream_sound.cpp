/*
 * Plays a long sound through a ring of two halves. Prepare fills the first half from the source,
 * Play starts the ring and then the thread, and Run turns each notification it polls into a Refill
 * of the half that is not playing. Once the source has ended, endHalf_ remembers the notification
 * at which the last data was written, so that the stop comes after that data was heard. lock_
 * guards the ring and source handles that thread and callers share.
 */
#include "minigame/framework/stream_sound.h"

#include <cstring>

CStreamSound::CStreamSound(CSoundDevice* device) : ring_(MakeNullSoundBuffer()), device_(device) {
    // Refused by the device (kind 2): streamed sounds are never in its list.
    if (device_) device_->RegisterSound(this);
}

CStreamSound::~CStreamSound() noexcept {
    // The thread may still poll the ring of a paused stream: it ends before anything it reads goes.
    Join();
    Close();
    if (device_) device_->UnregisterSound(this);
    CScopedLock hold(lock_);
    source_.Release();
    ring_.Release();
}

int CStreamSound::Close() {
    // Stopping joins the thread, which may be waiting for lock_, so it is done before the lock is
    // taken here.
    if (IsPlaying()) Stop();
    CScopedLock hold(lock_);
    // A null buffer object, not an empty handle, stands in for a missing ring, so the other
    // methods can call through ring_ without a test.
    ring_ = MakeNullSoundBuffer();
    source_.Release();
    endHalf_ = -1;
    return 0;
}

int CStreamSound::LoadFrom(CSharedHandle<CWaveFile> source) {
    Close();
    {
        CScopedLock hold(lock_);
        source_ = source;
    }
    Prepare();
    return 0;
}

int CStreamSound::Load(std::string) {
    Close();
    return -1;
}

int CStreamSound::Unload() {
    return Close();
}

int CStreamSound::Prepare() {
    CScopedLock hold(lock_);
    CWaveFile* src = source_.Get();
    if (!src) return -1;
    if (!ring_.Get()->IsValid()) {
        ring_ = device_ ? device_->CreateBuffer() : MakeNullSoundBuffer();
        SoundBufferDesc desc;
        desc.format = src->GetFormat();
        desc.size = kStreamRingBytes;
        desc.clear = true;
        desc.flags = kStreamRingFlags;
        if (ring_.Get()->Create(desc) != 0) {
            ring_ = MakeNullSoundBuffer();
            source_.Release();
            return -1;
        }
    }
    // Notification 1 means the second half is playing, so this fills the first half, where
    // playback will begin. Refill takes lock_ again, which therefore has to be reentrant.
    Refill(1);
    ring_.Get()->EnableNotify();
    return 0;
}

int CStreamSound::Refill(int n) {
    CScopedLock hold(lock_);
    // Say notification 0 writes the last data into the second half and sets endHalf_ to 0.
    // Notification 1 then means that data is playing, and the first half is silenced. The next 0
    // means the silence has been reached, and the sound stops.
    if (n == endHalf_) {
        // The last data has played; playback has entered the half of silence.
        Stop();
        endHalf_ = -1;
        return 0;
    }
    CSoundBuffer* ring = ring_.Get();
    const uint32_t size = ring->GetSize();
    const uint32_t offset = n == 0 ? size / 2 : 0;
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (ring->Lock(offset, size / 2, &p1, &n1, &p2, &n2) != 0) {
        ring->Restore();
        return -1;
    }
    if (endHalf_ != -1) {
        std::memset(p1, 0, n1);
        return ring->Unlock(p1, n1, p2, n2) == 0 ? 0 : -1;
    }
    bool ended = true;
    CWaveFile* src = source_.Get();
    if (src && src->IsStreamed()) ended = src->Read(p1, n1, loop_, true) == 1;
    if (ring->Unlock(p1, n1, p2, n2) != 0) return -1;
    if (ended) endHalf_ = n;
    return 0;
}

void CStreamSound::Run() {
    while (KeepRunning()) {
        CSharedHandle<CSoundBuffer> ring;
        {
            CScopedLock hold(lock_);
            ring = ring_;
        }
        const int n = ring.Get() ? ring.Get()->PollNotify() : -1;
        if (n == 0 || n == 1) Refill(n);
        // At 44100 Hz 16-bit stereo, a half of 264600 bytes lasts 1.5 seconds, so a 100 ms poll
        // leaves ample time to refill.
        if (WaitForStop(kStreamPollMs)) break;
    }
    Stop();
}

int CStreamSound::Play() {
    if (IsPlaying()) Stop();
    // Stop does nothing while this count is above zero, so it is reset before the Stop that undoes
    // a failed start.
    pauseCount_ = 0;
    if (ring_.Get()->Play(true) == 0 && Start() == 0) return 0;
    Stop();
    return -1;
}

int CStreamSound::Pause() {
    // Pauses nest: after two calls the count is 2, and the second Resume is the one that restarts
    // the ring.
    if (pauseCount_ > 0) ++pauseCount_;
    if (IsPlaying()) {
        pauseCount_ = 1;
        return ring_.Get()->Stop();
    }
    return 0;
}

int CStreamSound::Resume() {
    if (pauseCount_ == 0) return 0;
    if (--pauseCount_ == 0) return ring_.Get()->Play(true);
    return 0;
}

int CStreamSound::Stop() {
    {
        CScopedLock hold(lock_);
        if (pauseCount_ != 0) return 0;
    }
    Join();
    return StopBuffer();
}

int CStreamSound::StopBuffer() {
    CScopedLock hold(lock_);
    const int r = ring_.Get()->Stop();
    ring_.Get()->SetPosition(0);
    pauseCount_ = 0;
    return r;
}

bool CStreamSound::IsPlaying() {
    CScopedLock hold(lock_);
    return ring_.Get()->GetStatus() == kSoundStatusPlaying;
}

int CStreamSound::SetLoop(bool loop) {
    loop_ = loop;
    return 0;
}

bool CStreamSound::GetLoop() {
    return loop_;
}

int CStreamSound::SetVolume(int volume) {
    return ring_.Get()->SetVolume(volume);
}

int CStreamSound::GetVolume() {
    int v = 0;
    return ring_.Get()->GetVolume(&v) == 0 ? v : 0;
}

std::string CStreamSound::GetName() {
    CScopedLock hold(lock_);
    return source_.Get() ? source_.Get()->GetName() : std::string();
}

int CStreamSound::RestoreIfLost() {
    if (ring_.Get()->GetStatus() == kSoundStatusLost) ring_.Get()->Restore();
    return 0;
}

CSharedHandle<CSoundBuffer> CStreamSound::DuplicateBuffer() {
    return ring_.Get()->Duplicate();
}

int CStreamSound::SetBuffer(CSharedHandle<CSoundBuffer> buffer) {
    buffer.Release();
    return 0;
}

CSharedHandle<CSoundBuffer> CStreamSound::GetBufferHandle() {
    CScopedLock hold(lock_);
    return ring_;
}

void CStreamSound::SetBufferHandle(const CSharedHandle<CSoundBuffer>& ring) {
    CScopedLock hold(lock_);
    ring_ = ring.Get() ? ring : MakeNullSoundBuffer();
}
