// The drawing loop's three objects: the Direct3D wrapper that creates the device for the game window and
// switches it between windowed and full screen, the lock between drawing (and texture loading) and those
// switches, and the frame timer that paces the loop and tells it when to skip drawing.
#pragma once

#include <cstdint>

#include "minigame/framework/monitor.h"
#include "minigame/framework/timer.h"
#include "minigame/framework/window.h"
#include "platform/d3d/d3d.h"

class CDeviceBase {
  public:
    virtual int IsDevice() = 0;
    virtual ~CDeviceBase() = default;
};

class CD3DDevice : public CDeviceBase, public CMessageHook {
  public:
    // Whether a device was made, and with which vertex processing.
    enum State : int32_t { kCreating = 0, kNoDirect3D, kNoDevice, kHardwareDevice, kSoftwareDevice };

    // Finds its window through the calling thread's window application; the state tells whether a device
    // was made.
    CD3DDevice();
    ~CD3DDevice() noexcept override;
    CD3DDevice(const CD3DDevice&) = delete;
    CD3DDevice& operator=(const CD3DDevice&) = delete;

    int IsDevice() override { return 1; }
    // Registered as a hook, it handles no message.
    int32_t OnMessage(HWND, uint32_t, WPARAM, LPARAM) override { return 0; }

    // True: to windowed; false: to full screen. 0, or -1 when nothing was switched.
    int SwitchDisplayMode(bool toWindowed);
    // Resets the device with the parameters in use and tells the calling thread's window its mode.
    void RestoreDisplayMode();

    plat::d3d::Direct3D* direct3d = nullptr;
    plat::d3d::Device* device = nullptr;
    plat::d3d::DisplayMode desktopMode;
    plat::d3d::PresentParams presentParams;
    plat::d3d::Caps caps;
    int state = 0;
    int requestedWidth = 0;
    int requestedHeight = 0;
    bool windowedAllowed = false;
    HWND focusWindow = nullptr;
    CCriticalSection lock;
};

class CDeviceLock {
  public:
    CDeviceLock() = default;
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

    // Waits while a switch is active, or while one is pending and a use has ended since the last switch.
    void BeginUse();
    void EndUse();
    // Waits until no user and no switch is inside; a wait ended by an exception undoes the pending count.
    void BeginExclusive();
    void EndExclusive();

    int users = 0;
    int switchersWaiting = 0;
    int switchers = 0;
    bool usersYield = true;
    CMonitor monitor;
};

class CFrameTimerBase {
  public:
    virtual void SetFps(uint32_t fps) = 0;
    virtual uint32_t GetFps() = 0;
    virtual uint32_t GetMeasuredFps() = 0;
    virtual int32_t GetIdlePercent() = 0;
    virtual uint32_t GetSkippedLastSecond() = 0;
    virtual void Reset() = 0;
    virtual void Wait() = 0;
    virtual bool IsSkipping() = 0;
    virtual void ResetBusyTotal() = 0;
    virtual uint32_t GetBusyTotal() = 0;
    virtual void ResetFrameCount() = 0;
    virtual uint32_t GetFrameCount() = 0;
    virtual ~CFrameTimerBase() = default;
};

class CFrameTimer : public CFrameTimerBase {
  public:
    CFrameTimer();

    void SetFps(uint32_t fps) override;
    uint32_t GetFps() override { return fps_; }
    uint32_t GetMeasuredFps() override;
    int32_t GetIdlePercent() override;
    uint32_t GetSkippedLastSecond() override { return skippedLastSecond_; }
    void Reset() override;
    // Once a frame: sleeps the rest of the period when early; counts lateness when late.
    void Wait() override;
    bool IsSkipping() override { return skipping_; }
    void ResetBusyTotal() override { busyTotal_ = 0; }
    uint32_t GetBusyTotal() override { return busyTotal_; }
    void ResetFrameCount() override { frameCount_ = 0; }
    uint32_t GetFrameCount() override { return frameCount_; }

    uint32_t Period() const { return period_; }
    uint32_t RingIndex() const { return index_; }
    CTimeSource& TimeSource() { return time_; }

  private:
    uint32_t fps_ = 60;
    uint32_t period_ = 1092266;
    uint32_t base_ = 0;
    uint32_t accumulator_ = 0;
    uint32_t busyTotal_ = 0;
    uint32_t times_[32] = {};
    uint32_t busy_[32] = {};
    uint32_t index_ = 0;
    uint32_t frameCount_ = 0;
    bool skipping_ = false;
    uint32_t skippedLastSecond_ = 0;
    uint32_t skippedThisSecond_ = 0;
    CTimeSource time_;
};

// The states of a sprite drawn from a texture: texture 0 times the diffuse colour in colour and alpha,
// blended by the source alpha, the filter given for magnification and minification, pre-transformed textured
// vertices.
void SetModulatedSpriteStates(plat::d3d::Device* dev, plat::d3d::Texture* texture, uint32_t filter);
