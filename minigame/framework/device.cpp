/*
 * Creates and resets a Direct3D device, arbitrates between its users and mode switches, and paces
 * frames. The device constructor tries parameter sets until one works and leaves it in
 * presentParams, from which later switches and restores start. The lock keeps its counts under one
 * monitor, and each Begin call needs its matching End. The timer's Wait feeds the rings and
 * counters that the measuring getters read.
 */
#include "minigame/framework/device.h"

#include "minigame/framework/app.h"
#include "platform/system/clock.h"

namespace d3d = plat::d3d;

namespace {

constexpr uint32_t kSdkVersion = 220;
const int kFullScreenFormats[3] = {d3d::kFmtX8R8G8B8, d3d::kFmtR5G6B5, d3d::kFmtX1R5G5B5};

d3d::PresentParams BaseParams() {
    d3d::PresentParams p;
    p.backBufferCount = 1;
    p.swapEffect = d3d::kSwapDiscard;
    p.enableAutoDepthStencil = false;
    p.fullScreenRefreshRate = 0;
    p.presentationInterval = 0;
    return p;
}

} // namespace

// ---- the Direct3D wrapper ----

CD3DDevice::CD3DDevice() {
    state = kCreating;
    windowedAllowed = true;
    if (CWindow* w = CWindowRegistry::Instance()->GetCurrentWindow()) {
        requestedWidth = w->GetSettings().width;
        requestedHeight = w->GetSettings().height;
    } else {
        requestedWidth = 640;
        requestedHeight = 480;
    }
    focusWindow = CWindowRegistry::Instance()->GetMainWindowHandle();
    CWindowRegistry::Instance()->SetDevice(this);
    CWindowRegistry::Instance()->AddMessageHook(this);
    CoInitializeForThread();

    direct3d = d3d::Direct3DCreate(kSdkVersion);
    if (!direct3d) {
        state = kNoDirect3D;
        return;
    }
    direct3d->GetDeviceCaps(0, d3d::kDeviceHal, &caps);
    const bool haveMode = direct3d->GetAdapterDisplayMode(0, &desktopMode) == d3d::kOk;
    const int f = desktopMode.format;
    // A window needs a desktop strictly larger than the request both ways: 640x480 on a 640x480
    // desktop rules windowed mode out, here and for later switches.
    if (!haveMode || (f != d3d::kFmtX8R8G8B8 && f != d3d::kFmtR5G6B5 && f != d3d::kFmtX1R5G5B5) ||
        !(int64_t(desktopMode.width) > requestedWidth) || !(int64_t(desktopMode.height) > requestedHeight))
        windowedAllowed = false;

    // Attempt 0 is windowed, 1 to 3 go through the full-screen formats, each with hardware vertex
    // processing before software.
    for (int attempt = windowedAllowed ? 0 : 1; attempt <= 3; ++attempt) {
        d3d::PresentParams p = BaseParams();
        if (attempt == 0) {
            p.windowed = true;
            p.backBufferFormat = desktopMode.format;
            p.backBufferWidth = 0;
            p.backBufferHeight = 0;
        } else {
            p.windowed = false;
            p.backBufferWidth = uint32_t(requestedWidth);
            p.backBufferHeight = uint32_t(requestedHeight);
            p.backBufferFormat = kFullScreenFormats[attempt - 1];
        }
        presentParams = p;
        if (direct3d->CreateDevice(0, d3d::kDeviceHal, focusWindow,
                                   d3d::kCreateHardwareVertexProcessing | d3d::kCreateMultithreaded,
                                   &presentParams, &device) == d3d::kOk) {
            state = kHardwareDevice;
            return;
        }
        if (direct3d->CreateDevice(0, d3d::kDeviceHal, focusWindow,
                                   d3d::kCreateSoftwareVertexProcessing | d3d::kCreateMultithreaded,
                                   &presentParams, &device) == d3d::kOk) {
            state = kSoftwareDevice;
            return;
        }
        state = kNoDevice;
    }
}

CD3DDevice::~CD3DDevice() noexcept {
    // Released in reverse order of creation, and only if set, since the constructor can return
    // early.
    if (device) device->Release();
    if (direct3d) direct3d->Release();
    device = nullptr;
    direct3d = nullptr;
    CoUninitializeForThread();
    CWindowRegistry::Instance()->RemoveMessageHook(this);
    CWindowRegistry::Instance()->ClearDevice(this);
}

int CD3DDevice::SwitchDisplayMode(bool toWindowed) {
    if (state != kHardwareDevice && state != kSoftwareDevice) return -1;
    if (toWindowed && (presentParams.windowed || !windowedAllowed)) return -1;
    if (!toWindowed && !presentParams.windowed) return -1;
    if (toWindowed) {
        d3d::PresentParams p = BaseParams();
        p.windowed = true;
        p.backBufferFormat = desktopMode.format;
        if (device->Reset(&p) != d3d::kOk) {
            // Back to the parameters in use, which stay stored.
            d3d::PresentParams previous = presentParams;
            device->Reset(&previous);
            return -1;
        }
        presentParams = p;
        return 0;
    }
    d3d::PresentParams p;
    bool failed = false;
    // The fourth pass, attempt 3, resets with the old parameters, so presentParams keeps them and
    // the call returns -1.
    for (int attempt = 0; attempt <= 3; ++attempt) {
        if (attempt < 3) {
            p = BaseParams();
            p.windowed = false;
            p.backBufferWidth = uint32_t(requestedWidth);
            p.backBufferHeight = uint32_t(requestedHeight);
            p.backBufferFormat = kFullScreenFormats[attempt];
        } else {
            p = presentParams;
            failed = true;
        }
        if (device->Reset(&p) == d3d::kOk) break;
    }
    presentParams = p;
    return failed ? -1 : 0;
}

void CD3DDevice::RestoreDisplayMode() {
    if (!device) return;
    d3d::PresentParams p = presentParams;
    device->Reset(&p);
    if (CWindow* w = CWindowRegistry::Instance()->GetCurrentWindow()) {
        w->SetFullScreen(!presentParams.windowed);
        w->ApplyDisplayMode();
    }
}

// ---- the device lock ----

void CDeviceLock::BeginUse() {
    // Once a use has ended, a pending switch holds new users back, so steady drawing cannot starve
    // it. After a switch usersYield is false, and the next pending switch holds nobody back until
    // another use ends.
    CScopedLock hold(monitor);
    while (switchers > 0 || (usersYield && switchersWaiting > 0)) monitor.Wait(kInfiniteWait);
    ++users;
}

void CDeviceLock::EndUse() {
    CScopedLock hold(monitor);
    --users;
    usersYield = true;
    monitor.NotifyAll();
}

void CDeviceLock::BeginExclusive() {
    CScopedLock hold(monitor);
    ++switchersWaiting;
    try {
        while (users > 0 || switchers > 0) monitor.Wait(kInfiniteWait);
    } catch (...) {
        // Without this, a switch that gave up would still count as pending and could block
        // BeginUse.
        --switchersWaiting;
        throw;
    }
    --switchersWaiting;
    ++switchers;
}

void CDeviceLock::EndExclusive() {
    CScopedLock hold(monitor);
    --switchers;
    usersYield = false;
    monitor.NotifyAll();
}

// ---- the frame timer ----

CFrameTimer::CFrameTimer() {
    Reset();
    ResetBusyTotal();
}

// Zero turns pacing off: Wait then only records times. The ring index restarts, so GetMeasuredFps
// returns 0 until sixteen new frames are in.
void CFrameTimer::SetFps(uint32_t fps) {
    Reset();
    ResetBusyTotal();
    frameCount_ = 0;
    index_ = 0;
    fps_ = fps;
    if (fps != 0) {
        accumulator_ = 0;
        // Milliseconds in 16.16 fixed point: 60 fps gives 1092266, about 16.67 ms.
        period_ = 65536000u / fps;
    }
}

void CFrameTimer::Reset() {
    base_ = time_.Elapsed();
    skipping_ = false;
    skippedLastSecond_ = 0;
    skippedThisSecond_ = 0;
}

void CFrameTimer::Wait() {
    const uint32_t now = time_.Elapsed();
    // A second is counted as fps_ frames, not by the clock.
    if (fps_ != 0 && frameCount_ % fps_ == 0) {
        skippedLastSecond_ = skippedThisSecond_;
        skippedThisSecond_ = 0;
    }
    times_[index_ % 32] = now;
    // Going from 64 back to 32 keeps the slot, while index_ >= 32 still tells that the ring is
    // full.
    if (++index_ == 64) index_ = 32;
    ++frameCount_;
    if (fps_ == 0) {
        busy_[index_ % 32] = 0;
        return;
    }
    // Carries the fraction over: at 60 fps the first period is 16 ms with 43690 left, the next
    // 1135956 / 65536, so 17 ms.
    accumulator_ = period_ + (accumulator_ % 65536u);
    const uint32_t p = accumulator_ / 65536u;
    const uint32_t elapsed = now - base_;
    if (elapsed < p) {
        busyTotal_ += elapsed;
        busy_[index_ % 32] = elapsed;
        skipping_ = false;
        plat::Sleep(p - elapsed);
        // Moves by the period, not to the time after Sleep, so oversleeping shortens the next wait
        // instead of adding up.
        base_ += p;
        return;
    }
    uint32_t late = elapsed - p;
    // A long stall is forgiven rather than caught up in a burst of frames.
    if (late >= 250) late = 0;
    // With p = 16 and elapsed = 70, late is 54, at least 48, so the frame counts as skipped; base_
    // becomes now - 54 and the next frame inherits the delay.
    skipping_ = late >= 3 * p;
    if (skipping_) ++skippedThisSecond_;
    base_ = now - late;
    busy_[index_ % 32] = 0;
}

uint32_t CFrameTimer::GetMeasuredFps() {
    if (index_ < 16) return 0;
    uint32_t d;
    if (index_ < 32) {
        // Sixteen stamps span fifteen periods, hence 15000; d / 2 rounds. A d of 250 gives 15125 /
        // 250 = 60.
        d = times_[index_ - 1] - times_[index_ - 16];
        return d == 0 ? 0 : (d / 2 + 15000) / d;
    }
    // In a full ring the slot written next holds the oldest stamp, 31 periods before the newest.
    d = times_[(index_ - 1) % 32] - times_[index_ % 32];
    return d == 0 ? 0 : (d / 2 + 31000) / d;
}

int32_t CFrameTimer::GetIdlePercent() {
    if (index_ < 16) return 0;
    uint32_t s = 0;
    for (int i = 0; i < 16; ++i) s += busy_[i];
    // The mean s / 16 as a percentage of the 1000 / fps_ period reduces to s * fps_ / 160: 128 ms
    // at 60 fps is 48 busy, 52 idle.
    return 100 - int32_t((s * fps_) / 160);
}

// The states stay set on the device after the call. Texture and diffuse alpha of 0.5 each multiply
// to 0.25, so a quarter of the sprite covers three quarters of the background.
void SetModulatedSpriteStates(d3d::Device* dev, d3d::Texture* texture, uint32_t filter) {
    dev->SetTexture(0, texture);
    dev->SetTextureStageState(0, d3d::kTssMagFilter, filter);
    dev->SetTextureStageState(0, d3d::kTssMinFilter, filter);
    dev->SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaTexture);
    dev->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssColorOp, d3d::kTopModulate);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg1, d3d::kTaTexture);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssAlphaOp, d3d::kTopModulate);
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 1);
    dev->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendSrcAlpha);
    dev->SetRenderState(d3d::kRsDestBlend, d3d::kBlendInvSrcAlpha);
    dev->SetVertexShader(d3d::kFvfTextured);
}
