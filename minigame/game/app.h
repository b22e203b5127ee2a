// The program's outer shell: the entry, the window application that owns the window thread, and the hook
// through which the window thread serves display-mode switches, device restores, power saving and the
// cursor.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/window.h"
#include "minigame/game/game_app.h"

constexpr uint32_t WM_POWER = 0x0048;
constexpr WPARAM PWR_SUSPENDREQUEST = 1;
constexpr int32_t PWR_FAIL = -1;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;

extern const char* const kGameCaption;

class CAppMessageHook : public CMessageHook {
  public:
    CAppMessageHook() = default;
    // The game first, then the context.
    ~CAppMessageHook() noexcept override;

    int32_t OnMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    // Windowed to full screen and back, under the exclusive side of the device lock.
    void ToggleDisplayMode(HWND window);
    // The context, the game and its thread.
    void CreateGame();

    CSyncHandle<CGameContext> context;
    CSyncHandle<CGameApp> game;

  private:
    // powerSaveAllowed read under the use side of the lock.
    bool PowerSaveAllowed();
};

class CGameWindowApp : public CWindowApp {
  public:
    CGameWindowApp();
    ~CGameWindowApp() noexcept override;

    int OnStart() override;
    int GetSettings(CWindowSettings& settings) override;
    int OnCreate() override;

    CAppMessageHook hook;
};

// The program: one running copy, whose window thread runs until the window closes. Always 0.
int WinMain(int argc, char** argv);
