/*
 * Plays a sound through a replaceable implementation and supplies the static one, which keeps the
 * whole sound in a single buffer. CSound forwards playback calls and can swap its implementation,
 * moving the settings across. A static sound goes from path to wave source to buffer: Load opens
 * the source by extension, then LoadSource creates the buffer and copies the samples in. The
 * remembered name lets the source be opened again when the buffer is lost. The static sound's
 * methods call each other while holding its lock, so that lock must be re-entrant.
 */
#include "minigame/framework/sound.h"

#include <algorithm>
#include <cstring>

#include "minigame/framework/stream_sound.h"

// ---- CSound ----

CSound::CSound(CSoundDevice* device) : device_(device) {
    implementation_.AdoptStaticSound(new CStaticSound(device));
}

CSound::~CSound() {
    implementation_.Release();
}

int CSound::LoadFrom(CSharedHandle<CWaveFile> source) {
    return implementation_.Get()->LoadFrom(source);
}
int CSound::Load(std::string path) {
    return implementation_.Get()->Load(path);
}
int CSound::Unload() {
    return implementation_.Get()->Unload();
}
int CSound::Play() {
    return implementation_.Get()->Play();
}
int CSound::Pause() {
    return implementation_.Get()->Pause();
}
int CSound::Resume() {
    return implementation_.Get()->Resume();
}
int CSound::Stop() {
    return implementation_.Get()->Stop();
}
bool CSound::IsPlaying() {
    return implementation_.Get()->IsPlaying();
}
int CSound::SetLoop(bool loop) {
    return implementation_.Get()->SetLoop(loop);
}
bool CSound::GetLoop() {
    return implementation_.Get()->GetLoop();
}
int CSound::SetVolume(int volume) {
    return implementation_.Get()->SetVolume(volume);
}
int CSound::GetVolume() {
    return implementation_.Get()->GetVolume();
}
std::string CSound::GetName() {
    return implementation_.Get()->GetName();
}
int CSound::RestoreIfLost() {
    return implementation_.Get()->RestoreIfLost();
}
CSharedHandle<CSoundBuffer> CSound::DuplicateBuffer() {
    return implementation_.Get()->DuplicateBuffer();
}
int CSound::SetBuffer(CSharedHandle<CSoundBuffer> buffer) {
    return implementation_.Get()->SetBuffer(buffer);
}

// The settings are read before Unload, because closing a static sound swaps in the null buffer,
// which has no volume and never plays. The old pointer is not used after the adopt, since the
// handle may have held the last reference.
void CSound::SetStreaming(bool streaming) {
    if (streaming == streaming_) return;
    streaming_ = streaming;
    CSoundObject* old = implementation_.Get();
    const bool loop = old->GetLoop();
    const std::string name = old->GetName();
    const int volume = old->GetVolume();
    const bool playing = old->IsPlaying();
    old->Unload();
    if (streaming)
        implementation_.AdoptStreamSound(new CStreamSound(device_));
    else
        implementation_.AdoptStaticSound(new CStaticSound(device_));
    CSoundObject* now = implementation_.Get();
    // The loop flag precedes Play, which hands it to the buffer; the volume follows Load, since a
    // static sound's volume lives in the buffer that Load creates.
    now->SetLoop(loop);
    now->Load(name);
    if (playing) now->Play();
    now->SetVolume(volume);
}

// ---- CStaticSound ----

CStaticSound::CStaticSound(CSoundDevice* device) : buffer_(MakeNullSoundBuffer()), device_(device) {
    // The device's restore walk holds the list lock and then takes lock_, so the list calls here
    // and in the destructor are made without lock_ held; the opposite order could deadlock.
    if (device_) device_->RegisterSound(this);
}

CStaticSound::~CStaticSound() noexcept {
    // Out of the device's list first, so its restore walk never reaches a sound being destroyed.
    if (device_) device_->UnregisterSound(this);
    Close();
}

// The null buffer takes the old one's place, so buffer_ is never an empty handle and the other
// methods call through it untested. The name and loop flag survive.
int CStaticSound::Close() {
    CScopedLock hold(lock_);
    if (IsPlaying()) Stop();
    buffer_ = MakeNullSoundBuffer();
    return 0;
}

int CStaticSound::LoadFrom(CSharedHandle<CWaveFile> source) {
    CScopedLock hold(lock_);
    Close();
    name_ = source.Get() ? source.Get()->GetName() : std::string();
    return LoadSource(source, true);
}

int CStaticSound::Load(std::string path) {
    CScopedLock hold(lock_);
    Close();
    name_ = path;
    CSharedHandle<CWaveFile> source;
    if (OpenSource(path, &source) != 0) return -1;
    return LoadSource(source, true);
}

int CStaticSound::Unload() {
    return Close();
}

int CStaticSound::OpenSource(const std::string& path, CSharedHandle<CWaveFile>* source) {
    std::string ext = GetExtensionPart(path);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    CSharedHandle<CWaveFile> h;
    if (ext == "ogg") {
        h.AdoptWaveFile(new COggFile(path));
        if (!h.Get()->GetData()) return -1;
    } else if (ext == "wav") {
        h.AdoptWaveFile(new CWaveFile(path));
    } else {
        return -1;
    }
    if (source) *source = h;
    return 0;
}

// With create set, a new buffer is sized from the source; without it the existing buffer is
// refilled, as RestoreIfLost needs.
int CStaticSound::LoadSource(CSharedHandle<CWaveFile> source, bool create) {
    CScopedLock hold(lock_);
    CWaveFile* src = source.Get();
    if (create) Close();
    if (!src || !src->GetData()) return -1;
    if (create) {
        buffer_ = device_ ? device_->CreateBuffer() : MakeNullSoundBuffer();
        SoundBufferDesc desc;
        desc.format = src->GetFormat();
        desc.size = src->GetByteCount();
        desc.clear = false;
        desc.flags = 0;
        if (desc.size > kMaxStaticSoundBytes || buffer_.Get()->Create(desc) != 0) {
            buffer_ = MakeNullSoundBuffer();
            return -1;
        }
    }
    CSoundBuffer* b = buffer_.Get();
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // Locking from 0 over the full size does not wrap, so the first region takes all the samples.
    // The null buffer fails here, before p1 is used.
    if (b->Lock(0, b->GetSize(), &p1, &n1, &p2, &n2) != 0) return -1;
    if (!src->IsStreamed())
        std::memcpy(p1, src->GetData(), std::min<size_t>(n1, src->GetSize()));
    else
        src->Read(p1, n1, false, false);
    return b->Unlock(p1, n1, p2, n2) == 0 ? 0 : -1;
}

// Restarts from the first byte, even when already playing, and cancels outstanding pauses. For a
// lost buffer the result is that of the refill.
int CStaticSound::Play() {
    CScopedLock hold(lock_);
    CSoundBuffer* b = buffer_.Get();
    pauseCount_ = 0;
    b->SetPosition(0);
    if (b->GetStatus() == kSoundStatusPlaying) {
        b->Stop();
        b->SetPosition(0);
    }
    if (b->Play(loop_) == 0) return 0;
    if (b->GetStatus() == kSoundStatusLost) return RestoreIfLost();
    return -1;
}

// Pauses nest. On a playing sound, two calls give a count of 1, then 2; the first Resume lowers it
// to 1 and stays silent, the second reaches 0 and plays on from where the buffer stopped. With the
// count at 0, pausing a silent sound counts nothing.
int CStaticSound::Pause() {
    CScopedLock hold(lock_);
    if (pauseCount_ > 0) ++pauseCount_;
    if (IsPlaying()) {
        pauseCount_ = 1;
        return buffer_.Get()->Stop();
    }
    return 0;
}

int CStaticSound::Resume() {
    CScopedLock hold(lock_);
    if (pauseCount_ == 0) return 0;
    if (--pauseCount_ == 0) return buffer_.Get()->Play(loop_);
    return 0;
}

int CStaticSound::Stop() {
    CScopedLock hold(lock_);
    if (!IsPlaying()) return 0;
    const int r = buffer_.Get()->Stop();
    buffer_.Get()->SetPosition(0);
    return r;
}

bool CStaticSound::IsPlaying() {
    CScopedLock hold(lock_);
    return buffer_.Get()->GetStatus() == kSoundStatusPlaying;
}

int CStaticSound::SetLoop(bool loop) {
    CScopedLock hold(lock_);
    loop_ = loop;
    return 0;
}

bool CStaticSound::GetLoop() {
    CScopedLock hold(lock_);
    return loop_;
}

int CStaticSound::SetVolume(int volume) {
    CScopedLock hold(lock_);
    return buffer_.Get()->SetVolume(volume);
}

int CStaticSound::GetVolume() {
    CScopedLock hold(lock_);
    int v = 0;
    return buffer_.Get()->GetVolume(&v) == 0 ? v : 0;
}

std::string CStaticSound::GetName() {
    CScopedLock hold(lock_);
    return name_;
}

// Restore brings back the buffer but not its samples, so the file is read again into the same
// buffer. A sound given its buffer through SetBuffer, without a load, has no name and gets -1, as
// does a buffer that is not lost.
int CStaticSound::RestoreIfLost() {
    CScopedLock hold(lock_);
    if (buffer_.Get()->GetStatus() != kSoundStatusLost) return -1;
    buffer_.Get()->Restore();
    if (name_.empty()) return -1;
    CSharedHandle<CWaveFile> source;
    if (OpenSource(name_, &source) != 0) return -1;
    return LoadSource(source, false);
}

CSharedHandle<CSoundBuffer> CStaticSound::DuplicateBuffer() {
    CScopedLock hold(lock_);
    return buffer_.Get()->Duplicate();
}

int CStaticSound::SetBuffer(CSharedHandle<CSoundBuffer> buffer) {
    SetBufferHandle(buffer);
    return 0;
}

void CStaticSound::SetBufferHandle(const CSharedHandle<CSoundBuffer>& buffer) {
    CScopedLock hold(lock_);
    buffer_ = buffer.Get() ? buffer : MakeNullSoundBuffer();
}

CSharedHandle<CSoundBuffer> CStaticSound::GetBufferHandle() {
    CScopedLock hold(lock_);
    return buffer_;
}
