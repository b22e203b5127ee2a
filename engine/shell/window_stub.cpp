// Stand-in until the window procedure with its menu commands and the display set-up land. The procedure
// handles only what a plain window needs: destroy (quit message), activation (the window-active flag and an
// input poll), paint (the window-side image to the host), close (the exit command) and the two exit
// commands; everything else goes to default handling. The display set-up makes one 24-bit 800x600 image the
// screen and window-side image; full screen, the palette and the menu marks do nothing yet.
#include "engine/media/movie.h"
#include "engine/shell/app.h"
#include "engine/shell/config.h"
#include "engine/shell/dbg.h"
#include "engine/shell/input.h"
#include "engine/shell/trace.h"
#include "engine/shell/window.h"

namespace host = plat::host;

int32_t DesktopDepth = 24;
int32_t WindowDepth = 24;
int32_t CompositionDepth = 24;
BmpB ScreenImageB;
BmpH ScreenImageH;
BmpF ScreenImageF;
BmpT ScreenImageT;

namespace {

constexpr int kCmdExit = 40006;
constexpr int kCmdQuitNow = 40073;

void OnCommand(host::Wnd, int command) {
    switch (command) {
    case kCmdExit:
        if (OpeningPlayer) {
            delete OpeningPlayer;
            OpeningPlayer = nullptr;
        }
        APP_StopMovieWindow();
        if (DebugConfig.debug) {
            APP_RequestQuit();
        } else if (DBG_MessageBox(0, DBG_MB_YESNO | DBG_MB_SYSTEMMODAL, "结束", "可以结束%s吗？",
                                  kProductTitle) == DBG_IDYES) {
            APP_RequestQuit();
        }
        break;
    case kCmdQuitNow:
        APP_RequestQuit();
        break;
    default:
        break;
    }
}

void PresentWindowImage(host::Wnd wnd) {
    if (ScreenImageF.pixels)
        host::Present(wnd, ScreenImageF.pixels, ScreenImageF.width, ScreenImageF.height,
                      ScreenImageF.width * 3);
}

} // namespace

host::LResult APP_WndProc(host::Wnd wnd, host::Msg kind, host::WParam wparam, host::LParam lparam) {
    switch (kind) {
    case host::Msg::Create:
        return 0;
    case host::Msg::Destroy:
        host::PostQuit(0);
        return 0;
    case host::Msg::Activate:
        WindowActive = host::LoWord(wparam);
        SYS_PollKeyboard(WindowActive);
        SYS_PollMouse(reinterpret_cast<void*>(static_cast<uintptr_t>(wnd)), WindowActive);
        return 0;
    case host::Msg::Paint:
        if (!MovieRunning && !OpeningPlaying) PresentWindowImage(wnd);
        if (MovieRunning && MovieWindowPlayer) MovieWindowPlayer->Restore();
        return 0;
    case host::Msg::Close:
        host::Send(wnd, host::Msg::Command, kCmdExit);
        return 0;
    case host::Msg::Command:
        OnCommand(wnd, host::LoWord(wparam));
        return 0;
    default:
        return host::DefaultHandling(wnd, kind, wparam, lparam);
    }
}

void APP_SyncMenu() {
    APP_Trace("APP_SyncMenu");
}

int32_t APP_SetupDisplay(int32_t, int32_t depth) {
    APP_Trace("APP_SetupDisplay");
    DesktopDepth = 24;
    WindowDepth = 24;
    CompositionDepth = depth;
    IMG_CreateF(&ScreenImageF, kScreenWidth, kScreenHeight);
    return 1;
}

int32_t APP_ReleaseScreenDib() {
    APP_Trace("APP_ReleaseScreenDib");
    IMG_FreeF(&ScreenImageF);
    return 1;
}

void APP_GetWindowPos(host::Wnd wnd, int32_t* x, int32_t* y) {
    int wx = 0, wy = 0;
    if (host::GetWindowPos(wnd, &wx, &wy)) {
        *x = wx;
        *y = wy;
    }
}

int32_t APP_ChangeDisplayMode(int32_t, int32_t, int32_t) {
    return 0;
}
void APP_FreePalette() {
    APP_Trace("APP_FreePalette");
}
void APP_EnableScreenMenu(int32_t) {}

void APP_StopMovieWindow() {
    if (MovieWindowPlayer) {
        MovieWindowPlayer->Close();
        delete MovieWindowPlayer;
        MovieWindowPlayer = nullptr;
    }
    MovieRunning = 0;
    APP_EnableScreenMenu(0);
}

void APP_FreeDisplayModes() {
    APP_Trace("APP_FreeDisplayModes");
}
