/*
 * Runs windows on threads of their own and routes their messages. CWindowApp::Run creates the
 * window, enters the app and its message hook in the registry, pumps until told to stop, then
 * undoes the registrations in reverse. The window procedures find the CWindow in the handle's user
 * data and pass each message along its hook list until a hook returns nonzero. The registry ties
 * an app to the thread that registered it, so the lookups and hook registration act on the calling
 * thread's window. Full screen is one process-wide flag that windows compare with the mode they
 * last applied.
 */
#include "minigame/framework/window.h"

#include <algorithm>

#include "minigame/framework/app.h"
#include "platform/system/clock.h"

namespace gh = plat::gamehost;

namespace {
// Holds the wanted mode for all windows. Setting it changes no window by itself; each one follows
// in ApplyDisplayMode, or takes it over in Create.
std::atomic<bool> g_fullScreen{false};
} // namespace

// ---- hook list ----

void CMessageHookList::Add(CMessageHook* hook) {
    CScopedLock hold(lock_);
    // Duplicates are not checked: a hook added twice is called twice, and one Remove takes out
    // both.
    hooks_.push_back(hook);
}

void CMessageHookList::Remove(CMessageHook* hook) {
    CScopedLock hold(lock_);
    hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
}

void CMessageHookList::Clear() {
    CScopedLock hold(lock_);
    hooks_.clear();
}

size_t CMessageHookList::Size() {
    CScopedLock hold(lock_);
    return hooks_.size();
}

std::vector<CMessageHook*> CMessageHookList::Hooks() {
    CScopedLock hold(lock_);
    return hooks_;
}

// Hooks run in the order they were added, and the first nonzero answer becomes the result of the
// message. The list's lock is held throughout, so it has to be re-entrant for a hook that changes
// the list.
LRESULT CMessageHookList::Dispatch(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam,
                                   gh::WndProc previous) {
    CScopedLock hold(lock_);
    // A hook may add or remove hooks while it runs; the walk goes over the list as it was.
    const std::vector<CMessageHook*> hooks = hooks_;
    for (CMessageHook* h : hooks)
        if (const int32_t r = h->OnMessage(hwnd, message, wParam, lParam)) return r;
    // A window of a system class had its own procedure replaced in Create; without passing
    // messages on to it, a control would lose its built-in behaviour.
    if (previous) return gh::CallWindowProc(previous, hwnd, message, wParam, lParam);
    return gh::DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CMessageHookList::DispatchDialog(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    CScopedLock hold(lock_);
    const std::vector<CMessageHook*> hooks = hooks_;
    for (CMessageHook* h : hooks)
        if (const int32_t r = h->OnMessage(hwnd, message, wParam, lParam)) return r;
    // Zero tells the dialog manager that the message was not handled, so there is no default
    // procedure to call here.
    return 0;
}

// ---- procedures ----

LRESULT WndProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<CWindow*>(gh::GetWindowLong(hwnd, gh::GWL_USERDATA));
    // Messages sent during CreateWindowEx arrive before Create has stored the user data and get
    // the default handling.
    if (!window) return gh::DefWindowProc(hwnd, message, wParam, lParam);
    return window->GetMessageHooks().Dispatch(hwnd, message, wParam, lParam, window->PreviousProc());
}

intptr_t DlgProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<CWindow*>(gh::GetWindowLong(hwnd, gh::GWL_USERDATA));
    // Before the user data is stored only the first message carries the window, as its parameter.
    if (!window && message == gh::WM_INITDIALOG) window = reinterpret_cast<CWindow*>(lParam);
    if (!window) return 0;
    return window->GetMessageHooks().DispatchDialog(hwnd, message, wParam, lParam);
}

// ---- settings and window ----

CWindowSettings::CWindowSettings() : caption("テスト"), className("APPTEST") {}

CWindow::CWindow() = default;

CWindow::~CWindow() noexcept {
    hooks_.Remove(this);
}

bool CWindow::IsFullScreen() {
    return g_fullScreen.load();
}

CCriticalSection& CWindow::CreationLock() {
    static CCriticalSection lock;
    return lock;
}

void CWindow::SetFullScreen(bool fullScreen) {
    g_fullScreen = fullScreen;
}

// Only tracks state and returns 0 in every case, so later hooks and the default procedure still
// see the message.
int32_t CWindow::OnMessage(HWND, uint32_t message, WPARAM wParam, LPARAM) {
    switch (message) {
    case gh::WM_DESTROY:
        gh::ShowWindow(hwnd_, gh::SW_HIDE);
        break;
    case gh::WM_SIZE:
        if (wParam == gh::SIZE_RESTORED) minimized_ = false;
        if (wParam == gh::SIZE_MINIMIZED) minimized_ = true;
        break;
    case gh::WM_ACTIVATEAPP:
        // A nonzero wParam means the application is being activated.
        if (wParam) minimized_ = false;
        break;
    case gh::WM_NCDESTROY:
        // This is the last message a window gets. With the handle cleared, Move and SetClientSize
        // do nothing instead of using a dead handle.
        hwnd_ = nullptr;
        break;
    default:
        break;
    }
    return 0;
}

// Turns the client size in the settings into an outer rectangle. Its left and top may be negative,
// so callers take right - left: with borders of 8, a width of 800 gives -8 to 808, which is 816.
gh::Rect CWindow::ComputeWindowRect(const CWindowSettings& s) {
    gh::Rect r{0, 0, s.width, s.height};
    if ((s.style & gh::WS_SYSMENU) && (hasMenu_ || (hwnd_ && gh::GetMenu(hwnd_))))
        gh::AdjustWindowRect(&r, s.style, true);
    else
        gh::AdjustWindowRect(&r, s.style & ~gh::WS_SYSMENU, false);
    return r;
}

// Returns 0 on success and 1 when the class can't be registered or no window results. A dialog
// template takes its own path, where class, style and size settings play no part in the creation
// call.
int CWindow::Create(const CWindowSettings& settings, HWND parent) {
    // One lock for all windows keeps the class check and the registration together. Otherwise two
    // threads could both find the class missing, and the second registration would fail.
    CScopedLock creating(CreationLock());
    void* instance = CAppInstance::Current() ? CAppInstance::Current()->GetInstanceHandle() : nullptr;
    applied_ = g_fullScreen.load();
    settings_.caption = settings.caption;
    settings_.className = settings.className;
    settings_.dialogTemplate = settings.dialogTemplate;
    settings_.width = settings.width;
    settings_.height = settings.height;
    settings_.style = settings.style;
    settings_.centre = settings.centre;
    hwnd_ = nullptr;
    const bool system = gh::IsSystemWindowClass(settings_.className);
    if (settings_.dialogTemplate) {
        hwnd_ = gh::CreateDialogParam(instance, settings_.dialogTemplate, parent, DlgProc,
                                      reinterpret_cast<LPARAM>(this));
    } else {
        if (!gh::GetClassInfo(instance, settings_.className, nullptr) && !system) {
            gh::ClassInfo info;
            info.style = 0;
            info.proc = WndProc;
            info.instance = instance;
            info.icon = gh::LoadIcon(instance, "MAIN");
            info.smallIcon = gh::LoadIcon(instance, "MAIN");
            info.cursor = gh::LoadCursorArrow();
            info.brush = whiteBackground_ ? gh::WHITE_BRUSH : gh::BLACK_BRUSH;
            info.menuName = "IDR_MENU";
            info.className = settings_.className;
            // Must be known before ComputeWindowRect runs below, because there is no window yet
            // that could be asked for its menu.
            if (gh::HasMenuResource("IDR_MENU")) hasMenu_ = true;
            if (!gh::RegisterClass(info)) return 1;
        }
        uint32_t style;
        int x, y, w, h;
        // Full screen covers the whole screen from 0,0 and leaves the size in the settings for a
        // later return to windowed mode.
        if (applied_) {
            style = gh::WS_POPUP | gh::WS_VISIBLE;
            x = y = 0;
            w = gh::GetSystemMetrics(gh::SM_CXSCREEN);
            h = gh::GetSystemMetrics(gh::SM_CYSCREEN);
        } else {
            style = settings_.style | (parent ? gh::WS_CHILD : 0);
            x = y = gh::CW_USEDEFAULT;
            const gh::Rect r = ComputeWindowRect(settings_);
            w = r.right - r.left;
            h = r.bottom - r.top;
        }
        hwnd_ = gh::CreateWindowEx(0, settings_.className, settings_.caption, style, x, y, w, h, parent,
                                   nullptr, instance, nullptr);
    }
    if (!hwnd_) return 1;
    // From here on WndProc and DlgProc can find this object from the handle alone.
    gh::SetWindowLong(hwnd_, gh::GWL_USERDATA, reinterpret_cast<LPARAM>(this));
    // A width or height of 0 skips the ShowWindow calls below; in windowed mode SetClientSize
    // makes that call once both are nonzero.
    const int w = settings_.width, h = settings_.height;
    if (applied_) {
        if (w && h) gh::ShowWindow(hwnd_, gh::SW_SHOW);
    } else if (w) {
        // Centres by the client size without the frame: 800 wide on a 1920 screen gives x = 560.
        if (h && settings_.centre)
            Move((gh::GetSystemMetrics(gh::SM_CXSCREEN) - w) >> 1,
                 (gh::GetSystemMetrics(gh::SM_CYSCREEN) - h) >> 1);
        if (h) gh::ShowWindow(hwnd_, gh::SW_SHOW);
    }
    gh::SetFocus(hwnd_);
    // Only system classes need their procedure swapped, as classes registered here already have
    // WndProc. The old procedure is kept for Dispatch to fall back on.
    if (system && !settings_.dialogTemplate)
        previous_ = reinterpret_cast<gh::WndProc>(
            gh::SetWindowLong(hwnd_, gh::GWL_WNDPROC, reinterpret_cast<LPARAM>(&WndProc)));
    else
        previous_ = nullptr;
    // Joins the list last, so on a first Create the messages sent while the window is created,
    // shown and focused don't reach its own OnMessage.
    hooks_.Add(this);
    return 0;
}

int CWindow::Move(int x, int y) {
    // Having no window or being in full screen is not an error; the position is dropped, not
    // remembered.
    if (!hwnd_ || applied_) return 0;
    return gh::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, gh::SWP_NOSIZE | gh::SWP_NOZORDER) ? 0 : 1;
}

int CWindow::SetClientSize(int width, int height) {
    // Stored even when it can't be applied now, so that ApplyDisplayMode uses the new size on
    // leaving full screen.
    settings_.width = width;
    settings_.height = height;
    if (!hwnd_ || applied_) return 0;
    if (width && height) gh::ShowWindow(hwnd_, gh::SW_SHOW);
    const gh::Rect r = ComputeWindowRect(settings_);
    return gh::SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                            gh::SWP_NOMOVE | gh::SWP_NOZORDER)
               ? 0
               : 1;
}

// Unlike SetClientSize, touches no window: it records the size and marks it dirty, and the next
// ApplyDisplayMode does the work.
void CWindow::SetRequestedSize(int width, int height) {
    if (width != settings_.width || height != settings_.height) dirty_ = true;
    settings_.width = width;
    settings_.height = height;
}

void CWindow::SetCursorHidden(bool hidden) {
    if (hidden == cursorHidden_) return;
    // Has to be set before ShowCursorState, which reads it and refuses to show the cursor while it
    // is true.
    cursorHidden_ = hidden;
    // Showing the cursor again has no effect in full screen.
    if (hidden || !g_fullScreen.load()) ShowCursorState(!hidden);
}

void CWindow::ShowCursorState(bool shown) {
    if (cursorHidden_) shown = false;
    // The system's ShowCursor keeps a counter, so it is called only on a real change; repeated
    // calls would need as many opposite ones to undo.
    if (shown == cursorShown_) return;
    cursorShown_ = shown;
    gh::ShowCursor(shown);
}

// Brings the window in line with the wanted mode and size, and returns at once when neither has
// changed.
void CWindow::ApplyDisplayMode() {
    const bool flag = g_fullScreen.load();
    if (applied_ == flag && !dirty_) return;
    applied_ = flag;
    dirty_ = false;
    uint32_t style;
    if (flag) {
        style = gh::WS_POPUP;
    } else {
        // On a 1920 by 1080 screen, a client size of 1024 by 768 gives x = 448 and y = 156. The
        // frame is left out of the centring but included in the size set below.
        const int x = (gh::GetSystemMetrics(gh::SM_CXSCREEN) - settings_.width) >> 1;
        const int y = (gh::GetSystemMetrics(gh::SM_CYSCREEN) - settings_.height) >> 1;
        const gh::Rect r = ComputeWindowRect(settings_);
        gh::SetWindowPos(hwnd_, gh::HWND_NOTOPMOST, x, y, r.right - r.left, r.bottom - r.top,
                         gh::SWP_SHOWWINDOW);
        style = settings_.style;
        // Setting the style replaces all its bits, so the minimised or maximised state has to be
        // carried over by hand.
        if (gh::IsIconic(hwnd_))
            style |= gh::WS_MINIMIZE;
        else if (gh::IsZoomed(hwnd_))
            style |= gh::WS_MAXIMIZE;
    }
    // The full-screen style lacks the visible bit, which is why ShowWindow has to follow.
    gh::SetWindowLong(hwnd_, gh::GWL_STYLE, LPARAM(style));
    gh::SetMenu(hwnd_, gh::GetMenu(hwnd_));
    gh::ShowWindow(hwnd_, gh::SW_SHOW);
}

// ---- window application ----

CWindowApp::CWindowApp() {
    CWindowRegistry::Instance()->AddApp();
}

CWindowApp::~CWindowApp() noexcept {
    // Comes first because Run works on this object's window and timers.
    Join();
    CWindowRegistry::Instance()->RemoveApp();
}

// Run calls this before creating the window; a nonzero result ends the thread with start result 1.
int CWindowApp::GetSettings(CWindowSettings& s) {
    s.caption = "テスト";
    s.className = "TESTAPP";
    s.width = 800;
    s.height = 600;
    s.style = 0xCA0000u;
    return 0;
}

int CWindowApp::OnStart() {
    for (;;) {
        if (!PumpStep()) break;
        // Without a thread object for this thread, the loop goes on with no wait between steps.
        CThread* self = ThreadObjectMap().Find();
        if (self) self->WaitForStop(20);
    }
    return 0;
}

int32_t CWindowApp::OnMessage(HWND, uint32_t message, WPARAM, LPARAM) {
    if (message == gh::WM_DESTROY) {
        // Only the main window's end posts the quit message; other windows may go without it.
        if (IsMainWindow()) gh::PostQuitMessage(0);
        return 0;
    }
    if (message == gh::WM_CLOSE) {
        // Handled in every case, so the default procedure never destroys the window.
        if (closeInProgress_ || OnCloseQuery() == 0) CThread::RequestStop();
        return 1;
    }
    return 0;
}

// Draining handles whatever is queued and returns 0. Otherwise it waits for a single message and
// returns GetMessage's result: 0 for the quit message, -1 for an error, which also requests a
// close.
int CWindowApp::PumpMessages(bool drain) {
    HWND hwnd = window_.GetHwnd();
    gh::Msg m;
    if (drain) {
        // The null window takes in messages for all windows of this thread and those posted to the
        // thread itself.
        while (gh::PeekMessage(&m, nullptr, 0, 0, gh::PM_REMOVE)) {
            // A nonzero result means the key was already turned into a command, so dispatching it
            // too would handle it twice.
            if (!gh::TranslateAccelerator(hwnd, accelerators_, &m)) {
                gh::TranslateMessage(&m);
                gh::DispatchMessage(&m);
            }
        }
        return 0;
    }
    const int r = gh::GetMessage(&m, nullptr, 0, 0);
    if (r == -1) {
        RequestClose();
        return r;
    }
    if (!gh::TranslateAccelerator(hwnd, accelerators_, &m)) {
        gh::TranslateMessage(&m);
        gh::DispatchMessage(&m);
    }
    return r;
}

bool CWindowApp::PumpStep() {
    // Timers run once per step. With a blocking pump the next step waits for a message, so due
    // timers wait with it.
    timers_.RunDue();
    PumpMessages(!blockingPump_);
    return KeepRunning();
}

void CWindowApp::RequestClose() {
    // Posting is the only way another thread touches the window; it wakes a blocked pump.
    if (blockingPump_ && window_.GetHwnd()) gh::PostMessage(window_.GetHwnd(), gh::WM_CLOSE, 0, 0);
    // The stop is requested whatever OnCloseQuery answers to the posted WM_CLOSE.
    CThread::RequestStop();
}

void CWindowApp::CloseWindow() {
    // Must be set before the send, which returns only after the message is handled, so that the
    // handler skips OnCloseQuery.
    closeInProgress_ = true;
    gh::SendMessage(window_.GetHwnd(), gh::WM_CLOSE, 0, 0);
}

int CWindowApp::StartAndWait() {
    // -1 means no result yet. It is set before Start because Run may already store a failure while
    // Start is returning.
    startResult_ = -1;
    if (Start() != 0) return 1;
    while (!inOnStart_ && startResult_ < 0) plat::Sleep(100);
    return 0;
}

void CWindowApp::Run() {
    // A failure before the work starts ends the thread and stores 1 as the start result.
    if (OnInitialize() != 0) {
        startResult_ = 1;
        return;
    }
    CWindowSettings settings;
    if (GetSettings(settings) != 0) {
        startResult_ = 1;
        return;
    }
    if (window_.Create(settings, nullptr) != 0 || OnCreate() != 0) {
        startResult_ = 1;
        return;
    }
    // The app must be registered before the hook: AddMessageHook finds the window through this
    // thread's registry entry and would otherwise do nothing. The hook lands behind the window's
    // own, added in Create.
    RegisterWindowApp(static_cast<CWindowAppInterface*>(this));
    RegisterMessageHook(static_cast<CMessageHook*>(this));
    inOnStart_ = true;
    OnStart();
    inOnStart_ = false;
    OnEnd();
    // Posted, then handled by the drain below while the hooks are still in place: the window hides
    // itself and a main window posts the quit message.
    gh::PostMessage(window_.GetHwnd(), gh::WM_DESTROY, 0, 0);
    PumpMessages(true);
    // Goes before the app's entry is removed, since the hook list is reached through that entry.
    UnregisterMessageHook(static_cast<CMessageHook*>(this));
    UnregisterWindowApp(static_cast<CWindowAppInterface*>(this));
    OnWindowClosed();
}

void CWindowApp::OnWindowClosed() {
    // The end of the main window stops the other threads too, not just this one.
    if (mainWindow_) CWindowRegistry::Instance()->StopAll();
    CThread::RequestStop();
}

// ---- registry ----

namespace {
CSingletonHolder<CWindowRegistry>& RegistryHolder() {
    static CSingletonHolder<CWindowRegistry> holder;
    return holder;
}
} // namespace

CWindowRegistry* CWindowRegistry::Instance() {
    return RegistryHolder().Instance();
}

void CWindowRegistry::Destroy() {
    RegistryHolder().Destroy();
}

void CWindowRegistry::Register(CWindowAppInterface* app) {
    CScopedLock hold(lock_);
    for (const Entry& e : entries_)
        if (e.app == app) return;
    // Records the calling thread as the app's, so this has to run on the thread that owns the
    // window, as it does in Run. A second call for the same app changes nothing.
    entries_.push_back({app, 0, nullptr, CurrentThreadId()});
}

void CWindowRegistry::Unregister(CWindowAppInterface* app) {
    CScopedLock hold(lock_);
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.app == app; }),
        entries_.end());
}

void CWindowRegistry::SetDevice(void* device) {
    CScopedLock hold(lock_);
    const int me = CurrentThreadId();
    for (Entry& e : entries_)
        if (e.threadId == me) {
            e.device = device;
            return;
        }
}

void CWindowRegistry::ClearDevice(void* device) {
    CScopedLock hold(lock_);
    const int me = CurrentThreadId();
    for (Entry& e : entries_)
        if (e.threadId == me && e.device == device) e.device = nullptr;
}

// Null on a thread that has registered no app, which makes the window, handle and hook calls below
// do nothing there.
CWindowAppInterface* CWindowRegistry::GetCurrentApp() {
    CScopedLock hold(lock_);
    const int me = CurrentThreadId();
    for (const Entry& e : entries_)
        if (e.threadId == me) return e.app;
    return nullptr;
}

CWindow* CWindowRegistry::GetCurrentWindow() {
    CScopedLock hold(lock_);
    // GetCurrentApp takes the same lock again, so it has to be re-entrant.
    CWindowAppInterface* app = GetCurrentApp();
    return app ? app->GetWindow() : nullptr;
}

HWND CWindowRegistry::GetMainWindowHandle() {
    CScopedLock hold(lock_);
    CWindowAppInterface* app = GetCurrentApp();
    return app ? app->GetHwnd() : nullptr;
}

// The window is found under the registry's lock, which is left before the hook list's is taken: hooks run
// with their list's lock held and may ask the registry, so the two are never held the other way round.
void CWindowRegistry::AddMessageHook(CMessageHook* hook) {
    if (CWindow* w = GetCurrentWindow()) w->GetMessageHooks().Add(hook);
}

void CWindowRegistry::RemoveMessageHook(CMessageHook* hook) {
    if (CWindow* w = GetCurrentWindow()) w->GetMessageHooks().Remove(hook);
}

void CWindowRegistry::StopAll() {
    // Runs without the registry's lock, so threads that are being stopped can still unregister
    // themselves.
    CThreadRegistry::Instance()->StopAll();
}

void CWindowRegistry::AddApp() {
    CScopedLock hold(lock_);
    // Counts app objects from constructor to destructor, whereas entries exist only between
    // Register and Unregister, so AppCount can exceed the number of entries.
    ++count_;
}

void CWindowRegistry::RemoveApp() {
    CScopedLock hold(lock_);
    --count_;
}

int CWindowRegistry::AppCount() {
    CScopedLock hold(lock_);
    return count_;
}

std::vector<CWindowRegistry::Entry> CWindowRegistry::Entries() {
    CScopedLock hold(lock_);
    // Returns a copy, which the caller can walk without the lock but which doesn't follow later
    // changes.
    return entries_;
}

void RegisterWindowApp(CWindowAppInterface* app) {
    CWindowRegistry::Instance()->Register(app);
}

void UnregisterWindowApp(CWindowAppInterface* app) {
    CWindowRegistry::Instance()->Unregister(app);
}

// Acts on the window of the calling thread; a hook has to be taken out from that same thread.
void RegisterMessageHook(CMessageHook* hook) {
    CWindowRegistry::Instance()->AddMessageHook(hook);
}

void UnregisterMessageHook(CMessageHook* hook) {
    CWindowRegistry::Instance()->RemoveMessageHook(hook);
}
