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
#include "engine/shell/menus/commands.h"
#include "platform/input/input.h"
#include "platform/system/files.h"

namespace host = plat::host;

// Written by the MouseMove handler in step with APP_ShowMenuBar, so that the bar is shown or
// hidden once per crossing of the band and not again for each pointer move.
int32_t MenuBarShown = 0;
// Set on the Minimize system command, before default handling, and cleared by the next
// DisplayChange or MouseMove. While it is set, a change of depth rebuilds no images and Maximize
// is ignored.
int32_t WindowMinimized = 0;
int32_t ScreenItemCount = 0;
// Index i belongs to the command kCmdScreenItemFirst + i. Only the first ScreenItemCount entries
// are filled from the mode list.
int32_t ScreenItemRate[kMaxScreenItems] = {};
// An index into ScreenItemRate, not a rate. It stays 0 when no 60 Hz mode was found, so the first
// item then stands in for it.
int32_t ScreenItem60 = 0;

namespace {

// Any negative value asks the system; 0 or more is returned by APP_WinNT5 as it is.
int32_t g_nt5Answer = -1;

// Marks `chosen` and unmarks the rest of its group.
void MarkGroup(std::initializer_list<int32_t> group, int32_t chosen) {
    // Every item of the group is written, so the old mark goes without the caller knowing which
    // item had it. `chosen` has to be in the group, or the group ends up with no mark at all.
    for (int32_t c : group) MNU_Check(c, c == chosen);
}

// Goes through the window's Command message instead of calling APP_OnCommand, so a command sent
// from code takes the same path as one picked from the menu, SYS_DiscardMouseOnce included.
void SendCommand(host::Wnd wnd, int32_t command) {
    host::Send(wnd, host::Msg::Command, static_cast<host::WParam>(command));
}

// The command that enters full screen: the 60 Hz item, or the plain one on
// older systems.
int32_t FullScreenCommand() {
    // With items built for 75, 60 and 85 Hz, ScreenItem60 is 1 and the result is
    // kCmdScreenItemFirst + 1.
    return APP_WinNT5() ? kCmdScreenItemFirst + ScreenItem60 : kCmdFullScreen;
}

// Enables and unmarks every built item, so a caller that selects a new mode need not know the old
// one. It has to run before the new item is greyed and marked, or it would undo that.
void ResetScreenItems() {
    for (int i = 0; i < ScreenItemCount; ++i) {
        MNU_Grey(kCmdScreenItemFirst + i, false);
        MNU_Check(kCmdScreenItemFirst + i, false);
    }
}

// The opening movie and a full-window movie go: the frame loop, and so the quit, waits while either plays.
void StopMovies() {
    if (OpeningPlayer) {
        delete OpeningPlayer;
        // The pointer is cleared because the exit and quit commands can both come through here; a
        // second pass must not delete the player again.
        OpeningPlayer = nullptr;
    }
    APP_StopMovieWindow();
}

void Exit() {
    // The movies stop before the question is asked, so they are gone even if the player answers
    // no.
    StopMovies();
    // Debug runs quit without asking. In both cases the quit is only requested here; no window is
    // destroyed.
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
    // Taken once, before any case can stop the movie. The screen-mode commands do nothing while a
    // full-window movie exists.
    const bool moviePlayer = MovieWindowPlayer != nullptr;
    // A reference, so each assignment below changes the global settings at once. The cases keep
    // setting and menu mark together; APP_SyncMenu does the reverse and derives the marks from the
    // settings.
    SysConfigT& c = SysConfig;
    switch (command) {
    case kCmdFullScreen:
        if (moviePlayer) break;
        if (APP_WinNT5()) {
            // The plain command has no mode of its own here: it is sent on as the 60 Hz item, and
            // the default branch below changes the mode and the marks.
            SendCommand(wnd, kCmdScreenItemFirst + ScreenItem60);
            break;
        }
        // Set before the mode changes: the DisplayChange handler sends kCmdFullScreen when it sees
        // the full-screen width while this setting is still 0.
        c.screen = 1;
        APP_ChangeDisplayMode(kScreenWidth, kScreenHeight, 0);
        MNU_Grey(kCmdFullScreen, true);
        MNU_Check(kCmdFullScreen, true);
        MNU_Grey(kCmdWindowed, false);
        MNU_Check(kCmdWindowed, false);
        break;
    case kCmdWindowed:
        if (moviePlayer) break;
        c.screen = 0;
        APP_ChangeDisplayMode(-1, -1, 0);
        if (APP_WinNT5()) {
            // The popup items replace the plain full-screen item on these systems, so they are the
            // ones to enable and unmark.
            ResetScreenItems();
        } else {
            MNU_Grey(kCmdFullScreen, false);
            MNU_Check(kCmdFullScreen, false);
        }
        MNU_Grey(kCmdWindowed, true);
        MNU_Check(kCmdWindowed, true);
        break;
    case kCmdExit:
        Exit();
        break;
    case kCmdEffectsFull:
    case kCmdEffectsLight:
        c.level = command == kCmdEffectsFull ? 1 : 0;
        MarkGroup({kCmdEffectsFull, kCmdEffectsLight}, command);
        break;
    case kCmdTextInstant:
    case kCmdTextFast:
    case kCmdTextNormal:
    case kCmdTextSmooth:
        c.msg_page = 0;
        // The four text commands must be numbered in a row in this order: the offset is the stored
        // value, so the third one, kCmdTextNormal, gives 2. APP_SyncMenu adds the offset back to
        // find the item.
        c.msg_wait = command - kCmdTextInstant;
        MarkGroup({kCmdTextInstant, kCmdTextFast, kCmdTextNormal, kCmdTextSmooth}, command);
        break;
    case kCmdSkip:
        Play.skip_request = Play.skip_request ? 0 : 1;
        MNU_Check(kCmdSkip, Play.skip_request != 0);
        break;
    case kCmdEffectInstant:
    case kCmdEffectFast:
    case kCmdEffectNormal:
    case kCmdEffectSmooth: {
        // Indexed by the command's offset, which needs the four numbers in a row. The last step is
        // 4, not 3, so kCmdEffectSmooth stores 4, and APP_SyncMenu has no case for 3.
        static const int32_t waits[] = {0, 1, 2, 4};
        c.wait = waits[command - kCmdEffectInstant];
        MarkGroup({kCmdEffectInstant, kCmdEffectFast, kCmdEffectNormal, kCmdEffectSmooth}, command);
        break;
    }
    case kCmdWindowBlend1:
    case kCmdWindowBlend0:
    case kCmdWindowBlend2:
        c.win_bld = command == kCmdWindowBlend1 ? 1 : command == kCmdWindowBlend0 ? 0 : 2;
        MarkGroup({kCmdWindowBlend1, kCmdWindowBlend0, kCmdWindowBlend2}, command);
        break;
    case kCmdFrames15:
    case kCmdFrames20:
    case kCmdFrames30:
    case kCmdFrames45:
    case kCmdFrames60:
        c.frame = command == kCmdFrames15   ? 15
                  : command == kCmdFrames20 ? 20
                  : command == kCmdFrames30 ? 30
                  : command == kCmdFrames45 ? 45
                                            : 60;
        MarkGroup({kCmdFrames15, kCmdFrames20, kCmdFrames30, kCmdFrames45, kCmdFrames60}, command);
        break;
    case kCmdWindowEffect:
        c.win_eff = c.win_eff ? 0 : 1;
        // The mark is the inverse of the setting: 0 shows it. A pick that changes win_eff from 0
        // to 1 therefore removes the mark.
        MNU_Check(kCmdWindowEffect, c.win_eff == 0);
        break;
    case kCmdFont0:
    case kCmdFont1:
    case kCmdFont2:
    case kCmdFont3:
        // Only the first three fonts are found by offset; kCmdFont3 is mapped by itself, so its
        // number need not follow theirs. APP_SyncMenu uses a table of the four for the same
        // reason.
        c.msg_font = command == kCmdFont3 ? 3 : command - kCmdFont0;
        FNT_ReloadVariant(c.msg_font);
        MarkGroup({kCmdFont0, kCmdFont1, kCmdFont2, kCmdFont3}, command);
        break;
    case kCmdSoundOn:
    case kCmdSoundOff:
        AVG_SetSoundEnable(command == kCmdSoundOn ? 1 : 0);
        MarkGroup({kCmdSoundOn, kCmdSoundOff}, command);
        break;
    case kCmdVersion:
        APP_StopMovieWindow();
        APP_VersionDialog();
        break;
    case kCmdHomePage: {
        // Only a web address is handed on; a missing address, or one that no browser takes, is said.
        const std::string url = APP_HomePage();
        if (url.empty())
            DBG_Warning(0, "%s", "没有设定主页的地址");
        else if (!host::OpenWebAddress(url))
            DBG_Warning(0, "无法打开主页[%s]", url.c_str());
        break;
    }
    case kCmdHelp:
        // When the path does not resolve, the command does nothing and gives no message.
        if (auto path = plat::ResolvePath("help\\help.html")) host::OpenLocalFile(*path);
        break;
    case kCmdVolume:
        APP_StopMovieWindow();
        APP_VolumeDialog();
        break;
    case kCmdEnvInfo:
        APP_StopMovieWindow();
        APP_EnvInfoDialog();
        break;
    case kCmdWheelHides:
    case kCmdWheelSkips:
        c.wheel = command == kCmdWheelSkips ? 1 : 0;
        MarkGroup({kCmdWheelHides, kCmdWheelSkips}, command);
        break;
    case kCmdSkipRead:
    case kCmdSkipAll:
    case kCmdSkipToChoice:
    case kCmdSkipThroughChoices:
        c.msg_cut_optin = command == kCmdSkipRead       ? 0
                          : command == kCmdSkipAll      ? 1
                          : command == kCmdSkipToChoice ? 2
                                                        : 3;
        MarkGroup({kCmdSkipRead, kCmdSkipAll, kCmdSkipToChoice, kCmdSkipThroughChoices}, command);
        break;
    case kCmdBgm:
        AVG_SetBgmEnable(c.bgm ? 0 : 1);
        // The mark is read from the setting after the call, so it shows what AVG_SetBgmEnable left
        // there and not what was asked for. The sound effects command below works the same way.
        MNU_Check(kCmdBgm, c.bgm != 0);
        break;
    case kCmdSe:
        AVG_SetSeEnable(c.se ? 0 : 1);
        MNU_Check(kCmdSe, c.se != 0);
        break;
    case kCmdQuitNow:
        // A movie would hold the last frame back until it ends (a second copy waiting for the lock, a quit
        // signal): it stops first, as for the exit command.
        StopMovies();
        APP_RequestQuit();
        break;
    case kCmdHistoryButton:
        c.tx_pdwon = c.tx_pdwon ? 0 : 1;
        MNU_Check(kCmdHistoryButton, c.tx_pdwon == 1);
        break;
    case kCmdLeftButton:
        c.tx_lbtrg = c.tx_lbtrg ? 0 : 1;
        MNU_Check(kCmdLeftButton, c.tx_lbtrg == 1);
        break;
    case kCmdBackToTitle:
        SCN_GameEnd();
        break;
    case kCmdMovieLow:
    case kCmdMovieHigh:
    case kCmdMovieBest:
        // Stores 0, 1 or 2, so the three commands must be numbered in a row. The last loop of
        // APP_SyncMenu relies on the same order.
        c.mov_lv = command - kCmdMovieLow;
        MarkGroup({kCmdMovieLow, kCmdMovieHigh, kCmdMovieBest}, command);
        break;
    case kCmdToggleScreen:
        if (moviePlayer) break;
        // Any value but 0 is a full-screen mode, whichever item chose it, so one test is enough to
        // pick the direction.
        SendCommand(wnd, c.screen != 0 ? kCmdWindowed : FullScreenCommand());
        break;
    case kCmdSoundBuffer:
        c.se_buf = c.se_buf ? 0 : 1;
        // The message appears only when the option is switched on; it tells the player that the
        // change needs a restart of the game.
        if (c.se_buf == 1)
            DBG_Warning(0, "调用更多的声音缓冲，在某些系统下能解决噪音问题\n然而可能使BGM的respo"
                           "nse变得恶劣，请设定为"
                           "正常。\n只是有问题的才设定。\n而且这个设定要重新启动游戏后才有效。");
        MNU_Check(kCmdSoundBuffer, c.se_buf == 1);
        break;
    case kCmdVoices:
        APP_StopMovieWindow();
        APP_VoiceDialog();
        break;
    case kCmdNames:
        APP_NameDialog();
        break;
    case kCmdAutoMode:
        APP_StopMovieWindow();
        APP_AutoModeDialog();
        break;
    case kCmdOverlay:
        c.OverLay = c.OverLay ? 0 : 1;
        MNU_Check(kCmdOverlay, c.OverLay == 1);
        break;
    case kCmdSystem60:
    case kCmdSystem30:
        // Writes the same setting as the kCmdFrames commands, so the last pick from either group
        // decides the frame rate.
        c.frame = command == kCmdSystem60 ? 60 : 30;
        MarkGroup({kCmdSystem60, kCmdSystem30}, command);
        break;
    default:
        if (command >= kCmdScreenItemFirst && command <= kCmdScreenItemLast) {
            if (moviePlayer) break;
            const int32_t item = command - kCmdScreenItemFirst;
            // Stored one higher than the item because 0 means windowed: the item with index 2 is
            // kept as 3. Like the plain command, it is set before the mode changes.
            c.screen = item + 1;
            APP_ChangeDisplayMode(kScreenWidth, kScreenHeight,
                                  item < ScreenItemCount ? ScreenItemRate[item] : 0);
            // All items are released first and the chosen one is greyed and marked after, which
            // leaves exactly one of them selected and impossible to pick again.
            ResetScreenItems();
            MNU_Grey(command, true);
            MNU_Check(command, true);
            MNU_Grey(kCmdWindowed, false);
            MNU_Check(kCmdWindowed, false);
        }
        break; // kCmdUnusedFirst-kCmdUnusedLast and every other number do nothing
    }
}

void APP_SyncMenu() {
    APP_Trace("APP_SyncMenu");
    const SysConfigT& c = SysConfig;
    // These marks are cleared up front because the code below mostly sets marks and seldom removes
    // one; without this, an earlier choice could stay marked beside the current one.
    for (int32_t id :
         {kCmdFullScreen, kCmdWindowed,     kCmdEffectsFull,        kCmdEffectsLight, kCmdEffectInstant,
          kCmdEffectFast, kCmdEffectNormal, kCmdEffectSmooth,       kCmdTextInstant,  kCmdTextFast,
          kCmdTextNormal, kCmdTextSmooth,   kCmdWheelHides,         kCmdWheelSkips,   kCmdSkipRead,
          kCmdSkipAll,    kCmdSkipToChoice, kCmdSkipThroughChoices, kCmdBgm,          kCmdSe})
        MNU_Check(id, false);
    MNU_Check(kCmdSoundBuffer, c.se_buf != 0);
    MNU_Grey(kCmdBackToTitle, true);

    if (APP_WinNT5()) {
        // The plain item doubles as the "not built yet" flag: it is deleted below once the list is
        // ready, so a later call skips this block and keeps the items and their numbers.
        if (MNU_HasItem(kCmdFullScreen)) { // the popup is built once
            const DisplayModeRec* modes = APP_ListDisplayModes();
            // Only one depth is listed, so that the same size and rate does not turn up twice,
            // once for each depth.
            const int32_t wanted = APP_Has24BitMode() ? 24 : 32;
            // The 60-85 Hz choice is for a list of modes; the screen's fixed mode is shown at any rate.
            const bool anyRate = APP_DisplayModeFixed() != 0;
            std::vector<std::pair<int32_t, std::string>> items;
            ScreenItemCount = 0;
            ScreenItem60 = 0;
            // The table ends at a record with 0 bits. A null table gives an empty popup, and the
            // count limit keeps the writes to ScreenItemRate within its bounds.
            for (const DisplayModeRec* m = modes; m && m->bits != 0 && ScreenItemCount < kMaxScreenItems;
                 ++m) {
                // With rates of 56, 60, 75 and 100 Hz at the right size and depth, a list of modes
                // keeps 60 and 75 as items 0 and 1; a fixed mode is kept whatever its rate.
                if (m->bits != wanted || m->width != kScreenWidth || m->height != kScreenHeight ||
                    (!anyRate && (m->rate < 60 || m->rate > 85)))
                    continue;
                char caption[32];
                if (m->rate == 60) {
                    std::snprintf(caption, sizeof caption, "%d hz (标准)", m->rate);
                    // Noted before the count goes up, so it is the index this mode is about to
                    // get. If several modes have 60 Hz, the last one counts.
                    ScreenItem60 = ScreenItemCount;
                } else {
                    std::snprintf(caption, sizeof caption, "%d hz", m->rate);
                }
                // Rate and command use the same index. APP_OnCommand depends on this when it turns
                // a command back into a refresh rate.
                ScreenItemRate[ScreenItemCount] = m->rate;
                items.emplace_back(kCmdScreenItemFirst + ScreenItemCount, caption);
                ++ScreenItemCount;
            }
            MNU_Delete(kCmdFullScreen);
            MNU_InsertPopupBefore(kCmdWindowed, "全屏模式", items);
        }
        // A number no full-screen item can have marks nothing.
        const bool item = c.screen > 0 && c.screen <= kMaxScreenItems;
        if (c.screen == 0 || item) {
            // Positive values are those APP_OnCommand stored, item index plus one, so they start
            // at 1 and have to be translated back to a command.
            const int32_t current = item ? MNU_ScreenCommand(c.screen) : kCmdWindowed;
            MNU_Check(current, true);
            MNU_Grey(current, true);
        }
    } else {
        const int32_t current = c.screen != 0 ? kCmdFullScreen : kCmdWindowed;
        MNU_Check(current, true);
        MNU_Grey(current, true);
    }

    // A rate without an item of its own marks nothing, and the setting is left as it is.
    switch (c.frame) {
    case 15:
        MNU_Check(kCmdFrames15, true);
        break;
    case 20:
        MNU_Check(kCmdFrames20, true);
        break;
    case 30:
        MNU_Check(kCmdFrames30, true);
        break;
    case 45:
        MNU_Check(kCmdFrames45, true);
        break;
    case 60:
        MNU_Check(kCmdFrames60, true);
        break;
    default:
        break;
    }
    MNU_Check(c.level != 0 ? kCmdEffectsFull : kCmdEffectsLight, true);
    switch (c.wait) {
    case 0:
        MNU_Check(kCmdEffectInstant, true);
        break;
    case 1:
        MNU_Check(kCmdEffectFast, true);
        break;
    case 2:
        MNU_Check(kCmdEffectNormal, true);
        break;
    case 4:
        MNU_Check(kCmdEffectSmooth, true);
        break;
    default:
        break;
    }
    MNU_Check(kCmdWindowEffect, c.win_eff == 0);
    MNU_Check(c.wheel != 0 ? kCmdWheelSkips : kCmdWheelHides, true);
    static const int32_t skip[] = {kCmdSkipRead, kCmdSkipAll, kCmdSkipToChoice, kCmdSkipThroughChoices};
    // The value indexes a table, so it is checked first; a setting outside 0 to 3 would read past
    // the array. The text speed and font marks below are guarded in the same way.
    if (c.msg_cut_optin >= 0 && c.msg_cut_optin < 4) MNU_Check(skip[c.msg_cut_optin], true);
    if (c.msg_wait >= 0 && c.msg_wait < 4) MNU_Check(kCmdTextInstant + c.msg_wait, true);
    static const int32_t fonts[] = {kCmdFont0, kCmdFont1, kCmdFont2, kCmdFont3};
    if (c.msg_font >= 0 && c.msg_font < 4) MNU_Check(fonts[c.msg_font], true);
    MNU_Check(c.win_bld == 0   ? kCmdWindowBlend0
              : c.win_bld == 1 ? kCmdWindowBlend1
              : c.win_bld == 2 ? kCmdWindowBlend2
                               : 0,
              true);
    MNU_Check(c.sound != 0 ? kCmdSoundOn : kCmdSoundOff, true);
    if (c.bgm) MNU_Check(kCmdBgm, true);
    if (c.se) MNU_Check(kCmdSe, true);
    if (c.tx_pdwon) MNU_Check(kCmdHistoryButton, true);
    if (c.tx_lbtrg) MNU_Check(kCmdLeftButton, true);
    for (int i = 0; i < 3; ++i) {
        // Greying and marking are independent: the chosen quality keeps its mark even when its
        // opening movie does not exist.
        if (!OpeningMovieExists[i]) MNU_Grey(kCmdMovieLow + i, true);
        if (c.mov_lv == i) MNU_Check(kCmdMovieLow + i, true);
    }
    if (c.OverLay) MNU_Check(kCmdOverlay, true);
    if (c.frame == 60) MNU_Check(kCmdSystem60, true);
    if (c.frame == 30) MNU_Check(kCmdSystem30, true);
    MNU_Grey(kCmdFullScreen, true);
    MNU_Grey(kCmdWindowed, true);
}

// Messages handled here return 0. The rest, and system commands other than Maximize, go to default
// handling. User actions that change the mode or leave the program are turned into commands, so
// their rules live in APP_OnCommand alone.
host::LResult APP_WndProc(host::Wnd wnd, host::Msg kind, host::WParam wparam, host::LParam lparam) {
    switch (kind) {
    case host::Msg::Create:
        return 0;
    case host::Msg::Destroy:
        host::PostQuit(0);
        return 0;
    case host::Msg::Activate:
        // Stored before the two polls, since both are given the new state.
        WindowActive = host::LoWord(wparam);
        SYS_PollKeyboard(WindowActive);
        SYS_PollMouse(reinterpret_cast<void*>(static_cast<uintptr_t>(wnd)), WindowActive);
        return 0;
    case host::Msg::Paint:
        // The still image is not drawn while a movie or the opening plays, as it would cover the
        // video. A running full-window movie is asked to restore its own picture instead.
        if (!MovieRunning && !OpeningPlaying) {
            if (WindowDepth == 8)
                DRW_PresentToWindow(wnd, &ScreenImageB, kScreenWidth, kScreenHeight, 0);
            else
                DRW_PresentToWindow(wnd, &ScreenImageF, kScreenWidth, kScreenHeight, 0);
        }
        if (MovieRunning && MovieWindowPlayer) MovieWindowPlayer->Restore();
        return 0;
    case host::Msg::Close:
        // The window is not destroyed here. Closing becomes the exit command, so outside debug
        // runs the player is asked first and can refuse.
        SendCommand(wnd, kCmdExit);
        return 0;
    case host::Msg::DisplayChange: {
        const int32_t bits = static_cast<int32_t>(wparam);
        const int32_t width = host::LoWord(static_cast<uintptr_t>(lparam));
        // The screen has taken the full-screen width while the settings still say windowed, so the
        // full-screen command is sent to bring the mode, the setting and the marks into line.
        if (width == kScreenWidth && SysConfig.screen == 0) SendCommand(wnd, kCmdFullScreen);
        // The images are rebuilt only when the depth really differs; a change of size or rate
        // alone keeps them.
        if (bits != DesktopDepth && !WindowMinimized) {
            if (bits == 8 && !APP_IsQuitRequested()) {
                APP_DepthWarnDialog(0);
                SYS_RegWriteCheck("256_check", Check256);
            } else if (bits == 16 && !APP_IsQuitRequested()) {
                // Read before the test, so that a stored value other than 0 suppresses the
                // warning. It is written back afterwards to keep the value in force once the
                // dialog has closed. No dialog opens when a quit is already requested.
                SYS_RegReadCheck("high_check", &CheckHighColor);
                if (CheckHighColor == 0) APP_DepthWarnDialog(1);
                SYS_RegWriteCheck("high_check", CheckHighColor);
            }
            // The records of the window-side image only let go of its pixels; others
            // are freed.
            IMG_FreeH(&ScreenImageH);
            IMG_FreeF(&ScreenImageF);
            IMG_FreeT(&ScreenImageT);
            // DesktopDepth still holds the depth being left, so this must come before
            // APP_SetupDisplay: the palette belongs to the old 256-colour desktop.
            if (DesktopDepth == 8) APP_FreePalette();
            APP_SetupDisplay(0, 24);
        }
        WindowMinimized = 0;
        return 0;
    }
    case host::Msg::KeyDown:
        // Escape leaves only in debug runs, where the exit command does not ask.
        if (wparam == static_cast<host::WParam>(plat::input::vk::Escape) && DebugConfig.debug)
            SendCommand(wnd, kCmdExit);
        return 0;
    case host::Msg::Command:
        SYS_DiscardMouseOnce();
        APP_OnCommand(wnd, wparam);
        return 0;
    case host::Msg::InitMenu:
        // The value 4 stands for an open menu: the MouseMove handler does not hide the bar while
        // it is set. Leaving the menu loop sets 3, and the bar may go again.
        MenuBlockCount = 4;
        return 0;
    case host::Msg::ExitMenuLoop:
        MenuBlockCount = 3;
        return 0;
    case host::Msg::MouseMove:
        if (host::IsFullScreen(wnd)) {
            // Read as signed, because a pointer left of or above the origin has negative
            // coordinates: a low word of 0xFFFF is -1, not 65535.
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
        // A pointer moving over the window shows that it is no longer minimized.
        WindowMinimized = 0;
        SYS_ShowCursor(1);
        return 0;
    case host::Msg::MouseWheel:
        // The wheel movement is the signed high word, negative when the wheel turns towards the
        // user. It is dropped in demo mode.
        if (!Play.demo_mode) SYS_AddWheel(host::SignedHiWord(wparam));
        return 0;
    case host::Msg::SysCommand:
        switch (static_cast<host::SysCmd>(wparam)) {
        case host::SysCmd::Minimize:
            // Set before default handling, so that messages caused by minimizing already find the
            // flag.
            WindowMinimized = 1;
            return host::DefaultHandling(wnd, kind, wparam, lparam);
        case host::SysCmd::Maximize:
            // Maximize means full screen here and is not passed on, so the window never gets an
            // ordinary maximized size.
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
    // Without a picture rectangle there is no band, and the menu bar is not brought in.
    if (!host::GetPictureRect(wnd, &px, &py, &pw, &ph)) return false;
    const int32_t bar =
        host::SystemMetric(host::Metric::MenuHeight) + host::SystemMetric(host::Metric::BorderY);
    // The taller of the black band and the menu bar decides. With the picture starting at row 60
    // and a bar of 21 rows, rows up to 59 count; with the picture at row 0, rows up to 20 do. The
    // column is not tested.
    return cy < std::max(py, bar);
}

void APP_ResetWindowForTests() {
    MenuBarShown = 0;
    WindowMinimized = 0;
    ScreenItemCount = 0;
    ScreenItem60 = 0;
    for (int32_t& r : ScreenItemRate) r = 0;
    g_nt5Answer = -1;
    // Puts the menu model back, with the plain full-screen item whose presence makes the next
    // APP_SyncMenu build the popup again.
    MNU_Load();
}
