/*
 * Puts sample buffers on the platform's sound device and has lost ones refilled. CDirectSound
 * opens the device and hands out empty buffer objects; Create gives one its platform buffer, and
 * until then its operations fail or report nothing. CreateBuffer and Duplicate fall back on the
 * null buffer, so callers need no null test. The device lists static sounds by plain pointer and,
 * on activation, asks each to restore itself. Sounds and buffers point back at the device without
 * owning it, so it must outlive them.
 */
#include "minigame/framework/sound_device.h"

#include <algorithm>
#include <cstring>

#include "minigame/framework/app.h"
#include "minigame/framework/sound.h"

namespace snd = plat::sound;

namespace {

snd::WaveFormat ToPlatform(const WAVEFORMATEX& f) {
    snd::WaveFormat w;
    w.formatTag = f.wFormatTag;
    w.channels = f.nChannels;
    w.samplesPerSec = f.nSamplesPerSec;
    w.avgBytesPerSec = f.nAvgBytesPerSec;
    w.blockAlign = f.nBlockAlign;
    w.bitsPerSample = f.wBitsPerSample;
    return w;
}

// The platform notifies through the events the buffer owns; they outlive its notifications, which go with
// the platform buffer in Release.
std::shared_ptr<plat::Event> Borrow(CEvent& e) {
    return std::shared_ptr<plat::Event>(e.GetHandle(), [](plat::Event*) {});
}

} // namespace

CSharedHandle<CSoundBuffer> MakeNullSoundBuffer() {
    CSharedHandle<CSoundBuffer> h;
    h.AdoptSoundBuffer(new CNullSoundBuffer);
    return h;
}

CSharedHandle<CSoundBuffer> CNullSoundBuffer::Duplicate() {
    return MakeNullSoundBuffer();
}

// ---- CDirectSoundBuffer ----

CDirectSoundBuffer::~CDirectSoundBuffer() {
    // Needed ahead of member destruction: events_ is declared after buffer_ and so is destroyed
    // first, while the platform buffer could still hold notifications pointing at it.
    CDirectSoundBuffer::Release();
}

int CDirectSoundBuffer::Create(SoundBufferDesc desc) {
    snd::Device* dev = device_ ? device_->GetPlatformDevice() : nullptr;
    // Bad arguments are refused before Release and leave an existing buffer in place; when the
    // platform's CreateBuffer fails, the old one is already gone.
    if (!dev || !desc.format) return -1;
    snd::BufferDesc d;
    d.flags = snd::kBufferCtrlVolume | snd::kBufferLocSoftware;
    if (desc.flags & kSoundGlobalFocus) d.flags |= snd::kBufferGlobalFocus;
    if (desc.flags & kSoundCtrlPan) d.flags |= snd::kBufferCtrlPan;
    if (desc.flags & kSoundCtrlFrequency) d.flags |= snd::kBufferCtrlFrequency;
    if (desc.flags & kSoundCtrlNotify) d.flags |= snd::kBufferCtrlPositionNotify;
    d.bytes = desc.size;
    d.format = ToPlatform(*desc.format);
    Release();
    buffer_ = dev->CreateBuffer(d);
    if (!buffer_) return -1;
    if (desc.clear) {
        snd::LockRegion r;
        if (!buffer_->Lock(0, buffer_->Size(), &r)) return -1;
        std::memset(r.ptr1, 0, r.bytes1);
        if (!buffer_->Unlock(r)) return -1;
    }
    return 0;
}

void CDirectSoundBuffer::Release() {
    // The notifications must go while buffer_ is still there to take the call. A second Release
    // finds nothing to do.
    if (buffer_ && notify_) buffer_->SetNotifications({});
    notify_ = false;
    buffer_.reset();
}

CSharedHandle<CSoundBuffer> CDirectSoundBuffer::Duplicate() {
    snd::Device* dev = device_ ? device_->GetPlatformDevice() : nullptr;
    if (buffer_ && dev) {
        snd::BufferPtr copy = dev->DuplicateBuffer(buffer_);
        if (copy) {
            auto* b = new CDirectSoundBuffer(device_);
            b->buffer_ = std::move(copy);
            CSharedHandle<CSoundBuffer> h;
            h.AdoptDirectSoundBuffer(b);
            return h;
        }
    }
    return MakeNullSoundBuffer();
}

int CDirectSoundBuffer::GetStatus() {
    if (!buffer_) return kSoundStatusNone;
    const uint32_t s = buffer_->GetStatus();
    // Lost is tested first, so a buffer with both bits set reports 1, not 3.
    if (s & snd::kStatusLost) return kSoundStatusLost;
    return (s & snd::kStatusPlaying) ? kSoundStatusPlaying : kSoundStatusStopped;
}

int CDirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (!buffer_ || !format) return -1;
    return buffer_->SetFormat(ToPlatform(*format)) ? 0 : -1;
}

int CDirectSoundBuffer::GetFormat(WAVEFORMATEX* format) {
    if (!buffer_ || !format) return -1;
    const snd::WaveFormat& f = buffer_->Format();
    *format = WAVEFORMATEX{f.formatTag,     f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign,
                           f.bitsPerSample, 0};
    return 0;
}

int CDirectSoundBuffer::SetPosition(uint32_t offset) {
    if (!buffer_) return -1;
    return buffer_->SetCurrentPosition(offset) ? 0 : -1;
}

int CDirectSoundBuffer::GetPosition(uint32_t* play, uint32_t* write) {
    if (!buffer_) return -1;
    return buffer_->GetCurrentPosition(play, write) ? 0 : -1;
}

int CDirectSoundBuffer::SetVolume(int volume) {
    if (!buffer_) return -1;
    if (volume > snd::kVolumeMax || volume < snd::kVolumeMin) return 0;
    return buffer_->SetVolume(volume) ? 0 : -1;
}

int CDirectSoundBuffer::GetVolume(int* volume) {
    if (!buffer_ || !volume) return -1;
    *volume = buffer_->GetVolume();
    return 0;
}

int CDirectSoundBuffer::SetPan(int pan) {
    if (!buffer_) return -1;
    return buffer_->SetPan(pan) ? 0 : -1;
}

int CDirectSoundBuffer::GetPan(int* pan) {
    if (!buffer_ || !pan) return -1;
    *pan = buffer_->GetPan();
    return 0;
}

int CDirectSoundBuffer::SetFrequency(uint32_t hz) {
    if (!buffer_) return -1;
    // Zero passes although it lies below the minimum, because it selects the original rate; 50
    // gives -1. SetVolume differs, returning 0 for a value it ignores.
    if (hz != snd::kFrequencyOriginal && (hz < snd::kFrequencyMin || hz > snd::kFrequencyMax)) return -1;
    return buffer_->SetFrequency(hz) ? 0 : -1;
}

int CDirectSoundBuffer::GetFrequency(uint32_t* hz) {
    if (!buffer_ || !hz) return -1;
    *hz = buffer_->GetFrequency();
    return 0;
}

int CDirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                             uint32_t* bytes2) {
    if (!buffer_) return -1;
    snd::LockRegion r;
    int ok = buffer_->Lock(offset, bytes, &r);
    // A lost buffer is restored and the lock tried once more, so the caller may get memory whose
    // old samples are gone. The out values are written on failure too; go by the result.
    if (!ok && buffer_->IsLost()) {
        buffer_->Restore();
        ok = buffer_->Lock(offset, bytes, &r);
    }
    if (ptr1) *ptr1 = r.ptr1;
    if (bytes1) *bytes1 = r.bytes1;
    if (ptr2) *ptr2 = r.ptr2;
    if (bytes2) *bytes2 = r.bytes2;
    return ok ? 0 : -1;
}

int CDirectSoundBuffer::Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) {
    if (!buffer_) return -1;
    snd::LockRegion r{static_cast<uint8_t*>(ptr1), bytes1, static_cast<uint8_t*>(ptr2), bytes2};
    return buffer_->Unlock(r) ? 0 : -1;
}

int CDirectSoundBuffer::Play(bool loop) {
    if (!buffer_) return -1;
    return buffer_->Play(loop ? snd::kPlayLooping : 0) ? 0 : -1;
}

int CDirectSoundBuffer::Stop() {
    if (!buffer_) return -1;
    return buffer_->Stop() ? 0 : -1;
}

int CDirectSoundBuffer::Restore() {
    if (!buffer_) return -1;
    return buffer_->Restore() ? 0 : -1;
}

int CDirectSoundBuffer::EnableNotify() {
    if (!buffer_) return -1;
    if (!(buffer_->Flags() & snd::kBufferCtrlPositionNotify)) return -1;
    // For 88200 bytes the points are 0 and 44100, so the index PollNotify returns names the half
    // that playback has just entered. notify_ is set only on success, since it tells Release there
    // is something to clear.
    std::vector<snd::Notification> list = {{0, Borrow(events_[0])},
                                           {buffer_->Size() >> 1, Borrow(events_[1])}};
    if (!buffer_->SetNotifications(list)) return -1;
    notify_ = true;
    return 0;
}

// When both events are signalled, 0 is returned first and 1 by the next call, since a call resets
// just the event it reports.
int CDirectSoundBuffer::PollNotify() {
    if (!buffer_) return -1;
    for (int i = 0; i < 2; ++i) {
        if (events_[i].Wait(0) == 0) {
            events_[i].Reset();
            return i;
        }
    }
    return -1;
}

uint32_t CDirectSoundBuffer::GetSize() {
    return buffer_ ? buffer_->Size() : 0;
}

// ---- CSoundDevice ----

int CSoundDevice::RegisterSound(CSoundObject* sound) {
    // Runs from the CStaticSound constructor, where GetKind already resolves to that class and
    // gives 1.
    if (!sound || sound->GetKind() != 1) return -1;
    CScopedLock hold(listLock_);
    sounds_.push_back(sound);
    return 0;
}

int CSoundDevice::UnregisterSound(CSoundObject* sound) {
    CScopedLock hold(listLock_);
    auto it = std::find(sounds_.begin(), sounds_.end(), sound);
    if (it == sounds_.end()) return -1;
    sounds_.erase(it);
    return 0;
}

CSoundDevice::~CSoundDevice() noexcept {
    CScopedLock hold(listLock_);
    sounds_.clear();
}

// ---- CDirectSound ----

CDirectSound::CDirectSound() {
    CoInitializeForThread();
    device_ = snd::Device::Create(snd::DeviceKind::kSystem);
    if (!device_) return;
    // The layer's cooperative level takes no window: a thread without one is refused here.
    HWND window = CWindowRegistry::Instance()->GetMainWindowHandle();
    // The primary buffer is optional: it needs a main window and the exclusive level, and is set
    // to 44100 Hz, 16-bit stereo. Without it the device still makes buffers and the hook is still
    // registered.
    if (window && device_->SetCooperativeLevel(snd::CooperativeLevel::kExclusive)) {
        snd::BufferDesc d;
        d.flags = snd::kBufferPrimary | snd::kBufferLocSoftware;
        primary_ = device_->CreateBuffer(d);
        if (primary_) primary_->SetFormat(snd::PcmFormat(2, 44100, 16));
    }
    RegisterMessageHook(this);
    hooked_ = true;
}

// The hook goes first so that no activation message starts a restore walk during teardown; the
// primary buffer goes before its device, and the call that balances the constructor's
// CoInitializeForThread comes last.
CDirectSound::~CDirectSound() noexcept {
    if (hooked_) UnregisterMessageHook(this);
    primary_.reset();
    device_.reset();
    CoUninitializeForThread();
}

CSharedHandle<CSoundBuffer> CDirectSound::CreateBuffer() {
    if (!device_) return MakeNullSoundBuffer();
    CSharedHandle<CSoundBuffer> h;
    h.AdoptDirectSoundBuffer(new CDirectSoundBuffer(this));
    return h;
}

int32_t CDirectSound::OnMessage(HWND, uint32_t message, WPARAM wParam, LPARAM) {
    if (message != WM_ACTIVATEAPP || wParam == 0) return 0;
    // Held for the whole walk, so a sound being destroyed on another thread waits in
    // UnregisterSound and cannot vanish under it. Nothing called from the walk may add or remove a
    // listed sound, as that would invalidate the iteration. Results are ignored because -1 is the
    // normal answer of a sound that lost nothing.
    CScopedLock hold(listLock_);
    for (CSoundObject* s : sounds_) s->RestoreIfLost();
    return 0;
}
