// A window application for the mini-game's tests: it registers the calling thread as one, with a window
// object that is never created, and answers every other question with nothing.
#pragma once

#include "minigame/framework/window.h"

namespace tk {

class WindowAppStub : public CWindowAppInterface {
  public:
    // withHandle: whether the window answers with a handle (its own address) or none.
    explicit WindowAppStub(bool withHandle) : withHandle_(withHandle) { RegisterWindowApp(this); }
    ~WindowAppStub() override { UnregisterWindowApp(this); }
    WindowAppStub(const WindowAppStub&) = delete;
    WindowAppStub& operator=(const WindowAppStub&) = delete;

    bool PumpStep() override { return false; }
    void RequestClose() override {}
    CWindow* GetWindow() override { return &window; }
    HWND GetHwnd() override { return withHandle_ ? reinterpret_cast<HWND>(&window) : nullptr; }
    int StartAndWait() override { return 0; }
    void CloseWindow() override {}
    CTimerList* GetTimers() override { return nullptr; }
    bool IsMainWindow() override { return false; }
    void SetMainWindow(bool) override {}
    CThread* GetThread() override { return nullptr; }

    CWindow window;

  private:
    bool withHandle_;
};

} // namespace tk
