/*
 * Runs one copy of the game: WinMain takes the instance lock and runs the window application,
 * whose OnStart adds the hook to the window, has it build the context and the game, and pumps
 * messages until PumpStep returns false. The hook touches the device only under the context's
 * device lock, exclusively to switch or restore the display mode. Handlers that need the context
 * take their own handle to it and do without while none is there. On the way out the game thread
 * is joined before OnStart returns.
 */
#include "minigame/game/app.h"

#include "minigame/framework/app.h"
#include "minigame/framework/file.h"
#include "minigame/game/game_app.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/play/task_manager.h"
#include "platform/gamehost/gamehost.h"
#include "platform/system/signals.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace gh = plat::gamehost;

const char* const kGameCaption = "Quillrun Ver.1.010 (汉化测试版)";

CAppMessageHook::~CAppMessageHook() noexcept {
    // The game was built with a handle to the context, so it goes while the hook's own handle is
    // still held.
    game.Reset();
    context.Reset();
}

// Without a context the answer is no, so suspend, screen saver and monitor power requests are
// refused until CreateGame has assigned one.
bool CAppMessageHook::PowerSaveAllowed() {
    CSharedHandle<CGameContext> c = context.Copy();
    if (!c.Get()) return false;
    CDeviceLock* lock = c.Get()->deviceLock.LockedElementAt(0);
    lock->BeginUse();
    const bool allowed = c.Get()->powerSaveAllowed;
    lock->EndUse();
    return allowed;
}

// A nonzero result ends the dispatch; 0 passes the message on to later hooks and the default
// procedure.
int32_t CAppMessageHook::OnMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_POWER:
        if (wParam == PWR_SUSPENDREQUEST) return PowerSaveAllowed() ? 0 : PWR_FAIL;
        return 0;
    case gh::WM_SYSKEYDOWN:
        // Alt+Enter; other system keys return 0 so that Alt+F4 and the like still reach the
        // default procedure.
        if (wParam == VK_RETURN) {
            ToggleDisplayMode(hwnd);
            return -1;
        }
        return 0;
    case gh::WM_SYSCOMMAND: {
        if (wParam == gh::SC_MAXIMIZE || wParam == gh::SC_MAXIMIZE2) {
            CSharedHandle<CGameContext> c = context.Copy();
            if (c.Get()) {
                CDeviceLock* lock = c.Get()->deviceLock.LockedElementAt(0);
                lock->BeginExclusive();
                CD3DDevice* dev = c.Get()->GetDevice();
                if (dev && dev->presentParams.windowed && dev->SwitchDisplayMode(false) == 0)
                    dev->RestoreDisplayMode();
                lock->EndExclusive();
            }
            // Returned even when nothing was switched, so the default procedure does not enlarge
            // the window itself.
            return -1;
        }
        // Windows uses the low four bits itself, so 0xF142 has to match SC_SCREENSAVE, 0xF140.
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return PowerSaveAllowed() ? 0 : 1;
        return 0;
    }
    case gh::WM_MOUSEMOVE:
    case gh::WM_LBUTTONDOWN:
    case gh::WM_LBUTTONUP:
    case gh::WM_RBUTTONDOWN:
    case gh::WM_RBUTTONUP:
    case gh::WM_MBUTTONDOWN:
    case gh::WM_MBUTTONUP:
        gh::SetCursor(nullptr);
        return 0;
    case kToggleDisplayModeMessage:
        ToggleDisplayMode(hwnd);
        return -1;
    case kRestoreDeviceMessage: {
        CSharedHandle<CGameContext> c = context.Copy();
        if (!c.Get()) return -1;
        CDeviceLock* lock = c.Get()->deviceLock.LockedElementAt(0);
        lock->BeginExclusive();
        CD3DDevice* dev = c.Get()->GetDevice();
        // A device still lost cannot be reset yet; any other state goes on to the restore.
        if (dev && dev->device && dev->device->TestCooperativeLevel() != plat::d3d::kErrDeviceLost)
            dev->RestoreDisplayMode();
        lock->EndExclusive();
        return -1;
    }
    default:
        return 0;
    }
}

void CAppMessageHook::ToggleDisplayMode(HWND) {
    CSharedHandle<CGameContext> c = context.Copy();
    if (!c.Get()) return;
    CDeviceLock* lock = c.Get()->deviceLock.LockedElementAt(0);
    lock->BeginExclusive();
    CD3DDevice* dev = c.Get()->GetDevice();
    if (dev) {
        const bool toWindowed = !dev->presentParams.windowed;
        if (dev->SwitchDisplayMode(toWindowed) == 0) dev->RestoreDisplayMode();
    }
    lock->EndExclusive();
}

void CAppMessageHook::CreateGame() {
    StartupMark("CreateGame");
    // The context comes first because the game takes it, and the thread starts once both are
    // assigned.
    context.Assign(CSharedHandle<CGameContext>(new CGameContext()));
    StartupMark("GameContext");
    game.Assign(CSharedHandle<CGameApp>(new CGameApp(context.Copy())));
    StartThread(game);
}

CGameWindowApp::CGameWindowApp() {
    SetMainWindow(true);
}

CGameWindowApp::~CGameWindowApp() noexcept {
    // The window thread ends (its thread-exit cleanup among it) before the hook and the game's devices go.
    Join();
}

int CGameWindowApp::GetSettings(CWindowSettings& s) {
    s.caption = kGameCaption;
    s.className = "Quillrun";
    s.width = 800;
    s.height = 600;
    s.style = 0xCB0000u;
    return 0;
}

int CGameWindowApp::OnCreate() {
    // Icon 101 has no picture here, so the window keeps the default one. Keys reach the game unconverted.
    gh::StopTextInput();
    return 0;
}

int CGameWindowApp::OnStart() {
    // Messages can reach the hook before CreateGame has finished, hence its checks for an empty
    // context.
    GetWindow()->GetMessageHooks().Add(&hook);
    hook.CreateGame();
    SetBlockingPump(true);
    while (PumpStep()) {
    }
    CSharedHandle<CGameApp> g = hook.game.Copy();
    if (g.Get()) g.Get()->Join();
    return 0;
}

int WinMain(int, char**) {
    // Taken before the lock, so it is earlier than anything this run writes.
    const int64_t startNs = plat::WallClockNs();
    {
        CAppInstance instance(nullptr, nullptr, "", 1, "Quillrun");
        if (instance.IsRunnable()) {
            // Files a run killed in the middle of its saves left behind; the lock says no other copy writes
            // here now.
            plat::RemoveLeftoverTempFiles(GetCurrentDirectoryPath(), startNs);
            RunApplication(new CGameWindowApp);
        } else if (instance.LockError() != 0) {
            std::fprintf(stderr,
                         "Quillrun: cannot open the lock that keeps it to one copy (%s); this one ends\n",
                         std::strerror(instance.LockError()));
        } else {
            const std::string& who = instance.RunningCopy();
            std::fprintf(stderr, "Quillrun: another copy is running (%s); this one ends\n",
                         who.empty() ? "it has not said which" : who.c_str());
        }
    }
    CTaskManager::DestroyInstance();
    CGameState::DestroyInstance();
    return 0;
}
