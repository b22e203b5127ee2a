// The window layer: message hooks and their ordered list, the window with its settings, the window
// application (a thread that creates its window, runs its work while pumping messages and tears down) and the
// registry of which window application each thread runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/lock.h"
#include "minigame/framework/singleton.h"
#include "minigame/framework/thread.h"
#include "minigame/framework/timer.h"
#include "platform/gamehost/gamehost.h"

using HWND = plat::gamehost::Hwnd;
using WPARAM = plat::gamehost::WParam;
using LPARAM = plat::gamehost::LParam;
using LRESULT = plat::gamehost::LResult;

class CMessageHook {
  public:
    // Nonzero when the hook has handled the message; that value is then the message's result.
    virtual int32_t OnMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
    virtual ~CMessageHook() = default;
};

class CMessageHookList {
  public:
    CMessageHookList() = default;
    CMessageHookList(const CMessageHookList&) = delete;
    CMessageHookList& operator=(const CMessageHookList&) = delete;
    virtual ~CMessageHookList() = default;

    virtual void Add(CMessageHook* hook);
    // Removes every entry of the hook.
    virtual void Remove(CMessageHook* hook);
    virtual void Clear();
    // The first nonzero hook result; else the previous procedure's result, or the default procedure's.
    virtual LRESULT Dispatch(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam,
                             plat::gamehost::WndProc previous);
    // The same without a default: 0 when no hook handles the message.
    virtual LRESULT DispatchDialog(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

    size_t Size();
    std::vector<CMessageHook*> Hooks();
    CCriticalSection& Lock() { return lock_; }

  private:
    std::vector<CMessageHook*> hooks_;
    CCriticalSection lock_;
};

class CWindowSettings {
  public:
    CWindowSettings();
    std::string caption;
    std::string className;
    const char* dialogTemplate = nullptr;
    int32_t width = 800;
    int32_t height = 600;
    uint32_t style = 0x10CA0000u;
    bool centre = true;
};

class CWindowInterface {
  public:
    virtual int Create(const CWindowSettings& settings, HWND parent) = 0;
    virtual HWND GetHwnd() = 0;
    virtual int Move(int x, int y) = 0;
    virtual void ApplyDisplayMode() = 0;
    virtual int SetClientSize(int width, int height) = 0;
    virtual void SetRequestedSize(int width, int height) = 0;
    virtual void SetCursorHidden(bool hidden) = 0;
    virtual void ShowCursorState(bool shown) = 0;
    virtual bool IsCursorShown() = 0;
    virtual const CWindowSettings& GetSettings() = 0;
    virtual bool IsMinimized() = 0;
    virtual CMessageHookList& GetMessageHooks() = 0;
    virtual void ClearMessageHooks() = 0;
    virtual void MarkDisplayModeDirty() = 0;
    virtual void SetFullScreen(bool fullScreen) = 0;
    virtual bool IsDialog() = 0;
    virtual ~CWindowInterface() = default;
};

class CWindow : public CMessageHook, public CWindowInterface {
  public:
    CWindow();
    ~CWindow() noexcept override;
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // The window's own hook, always first in its list: hides on WM_DESTROY, follows minimising and forgets
    // its handle on WM_NCDESTROY. Returns 0.
    int32_t OnMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

    // 0 on success, 1 when the class could not be registered or the window not made.
    int Create(const CWindowSettings& settings, HWND parent) override;
    HWND GetHwnd() override { return hwnd_; }
    // Windowed only: moves the window; 1 when that failed.
    int Move(int x, int y) override;
    void ApplyDisplayMode() override;
    int SetClientSize(int width, int height) override;
    void SetRequestedSize(int width, int height) override;
    void SetCursorHidden(bool hidden) override;
    void ShowCursorState(bool shown) override;
    bool IsCursorShown() override { return cursorShown_; }
    const CWindowSettings& GetSettings() override { return settings_; }
    bool IsMinimized() override { return minimized_; }
    CMessageHookList& GetMessageHooks() override { return hooks_; }
    void ClearMessageHooks() override { hooks_.Clear(); }
    void MarkDisplayModeDirty() override { dirty_ = true; }
    // Sets the process-wide full-screen flag, which every window shares.
    void SetFullScreen(bool fullScreen) override;
    bool IsDialog() override { return settings_.dialogTemplate != nullptr; }

    // The settings' client rectangle grown by the frame of their style.
    plat::gamehost::Rect ComputeWindowRect(const CWindowSettings& settings);

    plat::gamehost::WndProc PreviousProc() const { return previous_; }
    bool HasMenu() const { return hasMenu_; }
    bool AppliedFullScreen() const { return applied_; }
    void SetWhiteBackground(bool white) { whiteBackground_ = white; }

    static bool IsFullScreen();
    // The lock held for the whole of every Create.
    static CCriticalSection& CreationLock();

  private:
    int whiteBackground_ = 0;
    HWND hwnd_ = nullptr;
    bool applied_ = false;
    CWindowSettings settings_;
    CMessageHookList hooks_;
    bool cursorShown_ = true;
    bool cursorHidden_ = false;
    bool hasMenu_ = false;
    bool dirty_ = false;
    plat::gamehost::WndProc previous_ = nullptr;
    bool minimized_ = false;
};

class CWindowAppInterface {
  public:
    virtual bool PumpStep() = 0;
    virtual void RequestClose() = 0;
    virtual CWindow* GetWindow() = 0;
    virtual HWND GetHwnd() = 0;
    virtual int StartAndWait() = 0;
    virtual void CloseWindow() = 0;
    virtual CTimerList* GetTimers() = 0;
    virtual bool IsMainWindow() = 0;
    virtual void SetMainWindow(bool main) = 0;
    virtual CThread* GetThread() = 0;
    virtual ~CWindowAppInterface() = default;
};

class CWindowApp : public CMessageHook, public CWindowAppInterface, public CThread {
  public:
    CWindowApp();
    ~CWindowApp() noexcept override;

    // The application's hook, second in the window's list.
    int32_t OnMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    virtual int OnStart();
    virtual int OnInitialize() { return 0; }
    virtual int GetSettings(CWindowSettings& settings);
    virtual int OnCreate() { return 0; }
    virtual int OnEnd() { return 0; }
    virtual int OnCloseQuery() { return 0; }
    virtual void OnIdle() {}

    bool PumpStep() override;
    void RequestClose() override;
    CWindow* GetWindow() override { return &window_; }
    HWND GetHwnd() override { return window_.GetHwnd(); }
    int StartAndWait() override;
    void CloseWindow() override;
    CTimerList* GetTimers() override { return &timers_; }
    bool IsMainWindow() override { return mainWindow_; }
    void SetMainWindow(bool main) override { mainWindow_ = main; }
    CThread* GetThread() override { return this; }

    // The thread's stop request is the application's close request.
    void RequestStop() override { RequestClose(); }
    void Run() override;

    // Drain true: every waiting message, without blocking; 0. Drain false: one blocking get; its result.
    int PumpMessages(bool drain);
    void OnWindowClosed();

    void SetBlockingPump(bool blocking) { blockingPump_ = blocking; }
    bool IsBlockingPump() const { return blockingPump_; }
    bool IsInOnStart() const { return inOnStart_; }
    int GetStartResult() const { return startResult_; }
    void SetAccelerators(void* table) { accelerators_ = table; }

  private:
    CWindow window_;
    std::atomic<bool> inOnStart_{false};
    std::atomic<bool> closeInProgress_{false};
    std::atomic<bool> blockingPump_{false};
    void* accelerators_ = nullptr;
    CTimerList timers_;
    std::atomic<bool> mainWindow_{false};
    std::atomic<int> startResult_{0};
};

class CWindowRegistry {
  public:
    struct Entry {
        CWindowAppInterface* app;
        int reserved;
        void* device;
        int threadId;
    };

    static CWindowRegistry* Instance();
    static void Destroy();

    void Register(CWindowAppInterface* app);
    void Unregister(CWindowAppInterface* app);
    void SetDevice(void* device);
    void ClearDevice(void* device);
    CWindowAppInterface* GetCurrentApp();
    CWindow* GetCurrentWindow();
    HWND GetMainWindowHandle();
    void AddMessageHook(CMessageHook* hook);
    void RemoveMessageHook(CMessageHook* hook);
    void StopAll();
    void AddApp();
    void RemoveApp();
    int AppCount();
    std::vector<Entry> Entries();

  private:
    std::vector<Entry> entries_;
    CCriticalSection lock_;
    int count_ = 0;
};

void RegisterWindowApp(CWindowAppInterface* app);
void UnregisterWindowApp(CWindowAppInterface* app);
void RegisterMessageHook(CMessageHook* hook);
void UnregisterMessageHook(CMessageHook* hook);

// The procedures of every framework window and dialog.
LRESULT WndProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
intptr_t DlgProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
