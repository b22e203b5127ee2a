// The main window's procedure, the menu commands and the first frame's menu
// set-up.
#include "engine/shell/window.h"

#include <algorithm>
#include <cstdio>

#include "engine/display/drw.h"
#include "engine/media/movie.h"
#include "engine/media/sound.h"
#include "engine/scenes/scn.h"
#include "engine/script/text/fnt.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/dialog.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/services/input.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/registry.h"
#include "engine/shell/services/sysutil.h"
#include "engine/shell/services/trace.h"
#include "platform/input/input.h"
#include "platform/system/files.h"

namespace host = plat::host;

int32_t MenuBarShown = 0;
int32_t WindowMinimized = 0;
int32_t ScreenItemCount = 0;
int32_t ScreenItemRate[kMaxScreenItems] = {};
int32_t ScreenItem60 = 0;

namespace {

int32_t g_nt5Answer = -1;

// Marks `chosen` and unmarks the rest of its group.
void MarkGroup(std::initializer_list<int32_t> group, int32_t chosen) {
    for (int32_t c : group) MNU_Check(c, c == chosen);
}

void SendCommand(host::Wnd wnd, int32_t command) {
    host::Send(wnd, host::Msg::Command, static_cast<host::WParam>(command));
}

// The command that enters full screen: the 60 Hz item, or the plain one on
// older systems.
int32_t FullScreenCommand() {
    return APP_WinNT5() ? 41000 + ScreenItem60 : 40004;
}

void ResetScreenItems() {
    for (int i = 0; i < ScreenItemCount; ++i) {
        MNU_Grey(41000 + i, false);
        MNU_Check(41000 + i, false);
    }
}

// The opening movie and a full-window movie go: the frame loop, and so the quit, waits while either plays.
void StopMovies() {
    if (OpeningPlayer) {
        delete OpeningPlayer;
        OpeningPlayer = nullptr;
    }
    APP_StopMovieWindow();
}

void Exit() {
    StopMovies();
    if (DebugConfig.debug) {
        APP_RequestQuit();
        return;
    }
    if (DBG_MessageBox(0, DBG_MB_YESNO | DBG_MB_SYSTEMMODAL, "结束", "可以结束%s吗？", kProductTitle) ==
        DBG_IDYES)
        APP_RequestQuit();
}

} // namespace

int32_t APP_WinNT5() {
    return g_nt5Answer >= 0 ? g_nt5Answer : SYS_IsWinNT5();
}

void APP_SetWinNT5ForTests(int32_t answer) {
    g_nt5Answer = answer;
}

std::string APP_HomePage() {
    char url[512] = "";
    SYS_IniReadString("homepage", url, sizeof url, "", "DEFAULT", "./CONFIG.ini");
    return url;
}

void APP_OnCommand(host::Wnd wnd, host::WParam word) {
    const int32_t command = host::LoWord(word);
    const bool moviePlayer = MovieWindowPlayer != nullptr;
    SysConfigT& c = SysConfig;
    switch (command) {
    case 40004:
        if (moviePlayer) break;
        if (APP_WinNT5()) {
            SendCommand(wnd, 41000 + ScreenItem60);
            break;
        }
        c.screen = 1;
        APP_ChangeDisplayMode(kScreenWidth, kScreenHeight, 0);
        MNU_Grey(40004, true);
        MNU_Check(40004, true);
        MNU_Grey(40005, false);
        MNU_Check(40005, false);
        break;
    case 40005:
        if (moviePlayer) break;
        c.screen = 0;
        APP_ChangeDisplayMode(-1, -1, 0);
        if (APP_WinNT5()) {
            ResetScreenItems();
        } else {
            MNU_Grey(40004, false);
            MNU_Check(40004, false);
        }
        MNU_Grey(40005, true);
        MNU_Check(40005, true);
        break;
    case 40006:
        Exit();
        break;
    case 40007:
    case 40008:
        c.level = command == 40007 ? 1 : 0;
        MarkGroup({40007, 40008}, command);
        break;
    case 40009:
    case 40010:
    case 40011:
    case 40012:
        c.msg_page = 0;
        c.msg_wait = command - 40009;
        MarkGroup({40009, 40010, 40011, 40012}, command);
        break;
    case 40014:
        Play.skip_request = Play.skip_request ? 0 : 1;
        MNU_Check(40014, Play.skip_request != 0);
        break;
    case 40016:
    case 40017:
    case 40018:
    case 40019: {
        static const int32_t waits[] = {0, 1, 2, 4};
        c.wait = waits[command - 40016];
        MarkGroup({40016, 40017, 40018, 40019}, command);
        break;
    }
    case 40020:
    case 40021:
    case 40025:
        c.win_bld = command == 40020 ? 1 : command == 40021 ? 0 : 2;
        MarkGroup({40020, 40021, 40025}, command);
        break;
    case 40022:
    case 40026:
    case 40023:
    case 40033:
    case 40024:
        c.frame = command == 40022   ? 15
                  : command == 40026 ? 20
                  : command == 40023 ? 30
                  : command == 40033 ? 45
                                     : 60;
        MarkGroup({40022, 40026, 40023, 40033, 40024}, command);
        break;
    case 40027:
        c.win_eff = c.win_eff ? 0 : 1;
        MNU_Check(40027, c.win_eff == 0);
        break;
    case 40028:
    case 40029:
    case 40030:
    case 40038:
        c.msg_font = command == 40038 ? 3 : command - 40028;
        FNT_ReloadVariant(c.msg_font);
        MarkGroup({40028, 40029, 40030, 40038}, command);
        break;
    case 40031:
    case 40032:
        AVG_SetSoundEnable(command == 40031 ? 1 : 0);
        MarkGroup({40031, 40032}, command);
        break;
    case 40035:
        APP_StopMovieWindow();
        APP_VersionDialog();
        break;
    case 40036: {
        // Only a web address is handed on; a missing address, or one that no browser takes, is said.
        const std::string url = APP_HomePage();
        if (url.empty())
            DBG_Warning(0, "%s", "没有设定主页的地址");
        else if (!host::OpenWebAddress(url))
            DBG_Warning(0, "无法打开主页[%s]", url.c_str());
        break;
    }
    case 40037:
        if (auto path = plat::ResolvePath("help\\help.html")) host::OpenLocalFile(*path);
        break;
    case 40045:
        APP_StopMovieWindow();
        APP_VolumeDialog();
        break;
    case 40047:
        APP_StopMovieWindow();
        APP_EnvInfoDialog();
        break;
    case 40053:
    case 40055:
        c.wheel = command == 40055 ? 1 : 0;
        MarkGroup({40053, 40055}, command);
        break;
    case 40062:
    case 40063:
    case 40065:
    case 40067:
        c.msg_cut_optin = command == 40062 ? 0 : command == 40063 ? 1 : command == 40065 ? 2 : 3;
        MarkGroup({40062, 40063, 40065, 40067}, command);
        break;
    case 40069:
        AVG_SetBgmEnable(c.bgm ? 0 : 1);
        MNU_Check(40069, c.bgm != 0);
        break;
    case 40070:
        AVG_SetSeEnable(c.se ? 0 : 1);
        MNU_Check(40070, c.se != 0);
        break;
    case 40073:
        // A movie would hold the last frame back until it ends (a second copy waiting for the lock, a quit
        // signal): it stops first, as for the exit command.
        StopMovies();
        APP_RequestQuit();
        break;
    case 40074:
        c.tx_pdwon = c.tx_pdwon ? 0 : 1;
        MNU_Check(40074, c.tx_pdwon == 1);
        break;
    case 40075:
        c.tx_lbtrg = c.tx_lbtrg ? 0 : 1;
        MNU_Check(40075, c.tx_lbtrg == 1);
        break;
    case 40076:
        SCN_GameEnd();
        break;
    case 40077:
    case 40078:
    case 40079:
        c.mov_lv = command - 40077;
        MarkGroup({40077, 40078, 40079}, command);
        break;
    case 40080:
        if (moviePlayer) break;
        SendCommand(wnd, c.screen != 0 ? 40005 : FullScreenCommand());
        break;
    case 40081:
        c.se_buf = c.se_buf ? 0 : 1;
        if (c.se_buf == 1)
            DBG_Warning(0, "调用更多的声音缓冲，在某些系统下能解决噪音问题\n然而可能使BGM的respo"
                           "nse变得恶劣，请设定为"
                           "正常。\n只是有问题的才设定。\n而且这个设定要重新启动游戏后才有效。");
        MNU_Check(40081, c.se_buf == 1);
        break;
    case 40082:
        APP_StopMovieWindow();
        APP_VoiceDialog();
        break;
    case 40083:
        APP_NameDialog();
        break;
    case 40085:
        APP_StopMovieWindow();
        APP_AutoModeDialog();
        break;
    case 40088:
        c.OverLay = c.OverLay ? 0 : 1;
        MNU_Check(40088, c.OverLay == 1);
        break;
    case 40092:
    case 40093:
        c.frame = command == 40092 ? 60 : 30;
        MarkGroup({40092, 40093}, command);
        break;
    default:
        if (command >= 41000 && command <= 41015) {
            if (moviePlayer) break;
            const int32_t item = command - 41000;
            c.screen = command - 40999;
            APP_ChangeDisplayMode(kScreenWidth, kScreenHeight,
                                  item < ScreenItemCount ? ScreenItemRate[item] : 0);
            ResetScreenItems();
            MNU_Grey(command, true);
            MNU_Check(command, true);
            MNU_Grey(40005, false);
            MNU_Check(40005, false);
        }
        break; // 40039-40044 and every other number do nothing
    }
}

void APP_SyncMenu() {
    APP_Trace("APP_SyncMenu");
    const SysConfigT& c = SysConfig;
    for (int32_t id : {40004, 40005, 40007, 40008, 40016, 40017, 40018, 40019, 40009, 40010,
                       40011, 40012, 40053, 40055, 40062, 40063, 40065, 40067, 40069, 40070})
        MNU_Check(id, false);
    MNU_Check(40081, c.se_buf != 0);
    MNU_Grey(40076, true);

    if (APP_WinNT5()) {
        if (MNU_HasItem(40004)) { // the popup is built once
            const DisplayModeRec* modes = APP_ListDisplayModes();
            const int32_t wanted = APP_Has24BitMode() ? 24 : 32;
            // The 60-85 Hz choice is for a list of modes; the screen's fixed mode is shown at any rate.
            const bool anyRate = APP_DisplayModeFixed() != 0;
            std::vector<std::pair<int32_t, std::string>> items;
            ScreenItemCount = 0;
            ScreenItem60 = 0;
            for (const DisplayModeRec* m = modes; m && m->bits != 0 && ScreenItemCount < kMaxScreenItems;
                 ++m) {
                if (m->bits != wanted || m->width != kScreenWidth || m->height != kScreenHeight ||
                    (!anyRate && (m->rate < 60 || m->rate > 85)))
                    continue;
                char caption[32];
                if (m->rate == 60) {
                    std::snprintf(caption, sizeof caption, "%d hz (标准)", m->rate);
                    ScreenItem60 = ScreenItemCount;
                } else {
                    std::snprintf(caption, sizeof caption, "%d hz", m->rate);
                }
                ScreenItemRate[ScreenItemCount] = m->rate;
                items.emplace_back(41000 + ScreenItemCount, caption);
                ++ScreenItemCount;
            }
            MNU_Delete(40004);
            MNU_InsertPopupBefore(40005, "全屏模式", items);
        }
        // A number no full-screen item can have marks nothing.
        const bool item = c.screen > 0 && c.screen <= kMaxScreenItems;
        if (c.screen == 0 || item) {
            const int32_t current = item ? 40999 + c.screen : 40005;
            MNU_Check(current, true);
            MNU_Grey(current, true);
        }
    } else {
        const int32_t current = c.screen != 0 ? 40004 : 40005;
        MNU_Check(current, true);
        MNU_Grey(current, true);
    }

    switch (c.frame) {
    case 15:
        MNU_Check(40022, true);
        break;
    case 20:
        MNU_Check(40026, true);
        break;
    case 30:
        MNU_Check(40023, true);
        break;
    case 45:
        MNU_Check(40033, true);
        break;
    case 60:
        MNU_Check(40024, true);
        break;
    default:
        break;
    }
    MNU_Check(c.level != 0 ? 40007 : 40008, true);
    switch (c.wait) {
    case 0:
        MNU_Check(40016, true);
        break;
    case 1:
        MNU_Check(40017, true);
        break;
    case 2:
        MNU_Check(40018, true);
        break;
    case 4:
        MNU_Check(40019, true);
        break;
    default:
        break;
    }
    MNU_Check(40027, c.win_eff == 0);
    MNU_Check(c.wheel != 0 ? 40055 : 40053, true);
    static const int32_t skip[] = {40062, 40063, 40065, 40067};
    if (c.msg_cut_optin >= 0 && c.msg_cut_optin < 4) MNU_Check(skip[c.msg_cut_optin], true);
    if (c.msg_wait >= 0 && c.msg_wait < 4) MNU_Check(40009 + c.msg_wait, true);
    static const int32_t fonts[] = {40028, 40029, 40030, 40038};
    if (c.msg_font >= 0 && c.msg_font < 4) MNU_Check(fonts[c.msg_font], true);
    MNU_Check(c.win_bld == 0 ? 40021 : c.win_bld == 1 ? 40020 : c.win_bld == 2 ? 40025 : 0, true);
    MNU_Check(c.sound != 0 ? 40031 : 40032, true);
    if (c.bgm) MNU_Check(40069, true);
    if (c.se) MNU_Check(40070, true);
    if (c.tx_pdwon) MNU_Check(40074, true);
    if (c.tx_lbtrg) MNU_Check(40075, true);
    for (int i = 0; i < 3; ++i) {
        if (!OpeningMovieExists[i]) MNU_Grey(40077 + i, true);
        if (c.mov_lv == i) MNU_Check(40077 + i, true);
    }
    if (c.OverLay) MNU_Check(40088, true);
    if (c.frame == 60) MNU_Check(40092, true);
    if (c.frame == 30) MNU_Check(40093, true);
    MNU_Grey(40004, true);
    MNU_Grey(40005, true);
}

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
        if (!MovieRunning && !OpeningPlaying) {
            if (WindowDepth == 8)
                DRW_PresentToWindow(wnd, &ScreenImageB, kScreenWidth, kScreenHeight, 0);
            else
                DRW_PresentToWindow(wnd, &ScreenImageF, kScreenWidth, kScreenHeight, 0);
        }
        if (MovieRunning && MovieWindowPlayer) MovieWindowPlayer->Restore();
        return 0;
    case host::Msg::Close:
        SendCommand(wnd, 40006);
        return 0;
    case host::Msg::DisplayChange: {
        const int32_t bits = static_cast<int32_t>(wparam);
        const int32_t width = host::LoWord(static_cast<uintptr_t>(lparam));
        if (width == kScreenWidth && SysConfig.screen == 0) SendCommand(wnd, 40004);
        if (bits != DesktopDepth && !WindowMinimized) {
            if (bits == 8 && !APP_IsQuitRequested()) {
                APP_DepthWarnDialog(0);
                SYS_RegWriteCheck("256_check", Check256);
            } else if (bits == 16 && !APP_IsQuitRequested()) {
                SYS_RegReadCheck("high_check", &CheckHighColor);
                if (CheckHighColor == 0) APP_DepthWarnDialog(1);
                SYS_RegWriteCheck("high_check", CheckHighColor);
            }
            // The records of the window-side image only let go of its pixels; others
            // are freed.
            IMG_FreeH(&ScreenImageH);
            IMG_FreeF(&ScreenImageF);
            IMG_FreeT(&ScreenImageT);
            if (DesktopDepth == 8) APP_FreePalette();
            APP_SetupDisplay(0, 24);
        }
        WindowMinimized = 0;
        return 0;
    }
    case host::Msg::KeyDown:
        if (wparam == static_cast<host::WParam>(plat::input::vk::Escape) && DebugConfig.debug)
            SendCommand(wnd, 40006);
        return 0;
    case host::Msg::Command:
        SYS_DiscardMouseOnce();
        APP_OnCommand(wnd, wparam);
        return 0;
    case host::Msg::InitMenu:
        MenuBlockCount = 4;
        return 0;
    case host::Msg::ExitMenuLoop:
        MenuBlockCount = 3;
        return 0;
    case host::Msg::MouseMove:
        if (host::IsFullScreen(wnd)) {
            const int32_t x = host::SignedLoWord(static_cast<uintptr_t>(lparam));
            const int32_t y = host::SignedHiWord(static_cast<uintptr_t>(lparam));
            const bool inBand = APP_InMenuBand(wnd, x, y);
            // Shown while the pointer is in the band (or over the bar, which covers it) or a menu of the bar
            // is open; hidden once the pointer leaves it for the picture below.
            if (!MenuBarShown && inBand) {
                APP_ShowMenuBar(1);
                MenuBarShown = 1;
            } else if (MenuBarShown && !inBand && MenuBlockCount != 4) {
                APP_ShowMenuBar(0);
                MenuBarShown = 0;
            }
        }
        WindowMinimized = 0;
        SYS_ShowCursor(1);
        return 0;
    case host::Msg::MouseWheel:
        if (!Play.demo_mode) SYS_AddWheel(host::SignedHiWord(wparam));
        return 0;
    case host::Msg::SysCommand:
        switch (static_cast<host::SysCmd>(wparam)) {
        case host::SysCmd::Minimize:
            WindowMinimized = 1;
            return host::DefaultHandling(wnd, kind, wparam, lparam);
        case host::SysCmd::Maximize:
            if (!WindowMinimized) SendCommand(wnd, FullScreenCommand());
            return 0;
        default:
            return host::DefaultHandling(wnd, kind, wparam, lparam);
        }
    default:
        return host::DefaultHandling(wnd, kind, wparam, lparam);
    }
}

bool APP_InMenuBand(host::Wnd wnd, int32_t fx, int32_t fy) {
    int32_t cx = 0, cy = 0, px = 0, py = 0, pw = 0, ph = 0;
    host::FrameToClient(wnd, fx, fy, &cx, &cy);
    if (!host::GetPictureRect(wnd, &px, &py, &pw, &ph)) return false;
    const int32_t bar =
        host::SystemMetric(host::Metric::MenuHeight) + host::SystemMetric(host::Metric::BorderY);
    return cy < std::max(py, bar);
}

void APP_ResetWindowForTests() {
    MenuBarShown = 0;
    WindowMinimized = 0;
    ScreenItemCount = 0;
    ScreenItem60 = 0;
    for (int32_t& r : ScreenItemRate) r = 0;
    g_nt5Answer = -1;
    MNU_Load();
}
