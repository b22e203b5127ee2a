// The paced frame loop, the update with its three life states, the game-mode dispatch, and the first and
// last frame's set-up and tear-down.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/blit/ripple.h"
#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_anime.h"
#include "engine/scenes/scn.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_testmode.h"
#include "engine/script/dbgwin.h"
#include "engine/script/text/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/main_script.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/sysutil.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"
#include "engine/shell/menus/commands.h"
#include "platform/system/clock.h"

namespace host = plat::host;

int32_t UpdateState = APP_UPDATE_START;
int32_t NextUpdateState = APP_UPDATE_START;
int32_t LastScriptResult = 0;

namespace {

int32_t g_quitRequested = 0;
int32_t g_termDone = 0;

// The configured rate kept usable: a rate of 0 or below (or one that quarters to 0) runs at 1 frame a
// second, and no rate runs faster than 1000.
int32_t UsableRate(int32_t rate) {
    return std::clamp(rate, 1, 1000);
}

// The rate of this pass: a quarter of the configured one while a chip background runs with "SetMatrix" 1.
int32_t CurrentRate() {
    int32_t rate = SysConfig.frame;
    if (ChipBackActive && MatrixValue == 1) rate = SysConfig.frame / 4;
    return UsableRate(rate);
}

// True when time a lies after time b on the wrapping millisecond clock.
bool After(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

void BenchmarkPass() {
    FrameClockT& fc = FrameClock;
    const uint32_t now = SYS_GetTime();
    APP_Update();
    APP_PresentFrame();
    ++fc.total_updates;
    ++fc.total_frames;
    ++fc.bench_frames;
    fc.bench_ms += now - fc.bench_prev;
    if (fc.bench_frames > 5 && fc.bench_ms != 0) {
        const uint32_t shown = static_cast<uint32_t>(uint64_t{fc.bench_frames} * 1000 / fc.bench_ms);
        fc.shown_draw = shown;
        fc.shown_update = shown;
        fc.bench_frames = 0;
        fc.bench_ms = 0;
    }
    UpdateState = NextUpdateState;
    fc.bench_prev = now;
    plat::Sleep(0);
}

// 0 -> 1 -> 2 -> 0 (a value outside that range goes back to 0).
int32_t Cycle3(int32_t v) {
    return v >= 0 && v < 2 ? v + 1 : 0;
}
int32_t Toggle(int32_t v) {
    return v ? 0 : 1;
}
bool Pressed(char letter) {
    return KeyState.pressed[KEY_A + (letter - 'A')] != 0;
}

} // namespace

void APP_FrameLoop() {
    FrameClockT& fc = FrameClock;
    RandCursor += SYS_GetTime();
    if (fc.bench) {
        BenchmarkPass();
        return;
    }
    const uint32_t now = SYS_GetTime();
    if (fc.second_mark == 0) fc.second_mark = now;
    if (fc.due == 0) fc.due = now;
    if (After(fc.due, now)) {
        plat::Sleep(SysConfig.frame == 60 ? 2 : 4);
        return;
    }
    uint32_t late = now - fc.due;
    const int32_t rate = CurrentRate();
    const uint32_t step = static_cast<uint32_t>(1000 / rate);
    fc.due += step;
    if (now - fc.second_mark >= 1000) {
        fc.shown_draw = fc.frames_sec;
        fc.shown_update = fc.updates_sec;
        fc.second_mark = now;
        fc.frames_sec = 0;
        fc.updates_sec = 0;
    }

    APP_Update();

    ++fc.updates_sec;
    ++fc.total_updates;
    fc.tick = static_cast<uint32_t>(uint64_t{fc.total_updates} * 60 / static_cast<uint32_t>(rate));

    // Resync handling on the shared flags themselves: a set fast-key flag requests a resync on two
    // consecutive due passes.
    int32_t& fastKey = Play.fast_key;
    if (fastKey != 0) FrameResync = 1;
    if (fastKey == 2) fastKey = 0;
    if (fastKey != 0) fastKey = 2;
    if (FrameResync == 2) FrameResync = 0;
    if (FrameResync == 1) {
        FrameResync = 2;
        fc.skip = 0;
        late = 0;
        fc.due = SYS_GetTime() + step;
    }

    if (fc.skip > 0) {
        --fc.skip;
    } else {
        fc.skip = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{late} * static_cast<uint32_t>(rate) / 1000, 10));
        if (After(now, fc.due + 500)) fc.due = now + step;
        ++fc.frames_sec;
        ++fc.total_frames;
        if (FrameResync >= 0) {
            APP_PresentFrame();
        } else {
            ++FrameResync;
            fc.due = now;
            if (FrameResync == 0) APP_PresentFrame();
        }
    }
    UpdateState = NextUpdateState;
}

void APP_Update() {
    SYS_PollSysSave(); // a failed "Sys.sav" write is said here, on the window thread
    SYS_PollKeyboard(WindowActive);
    SYS_PollMouse(reinterpret_cast<void*>(static_cast<uintptr_t>(MainWindow)), WindowActive);
    DSP_SetAnimeLevel(SysConfig.level);
    DSP_UpdateAnimeAll(SysConfig.frame, SysConfig.ami);
    switch (UpdateState) {
    case APP_UPDATE_RUN:
        APP_ApplyDebugKeys();
        LastScriptResult = APP_RunScriptTurn();
        NextUpdateState = APP_DispatchMode(LastScriptResult);
        break;
    case APP_UPDATE_END:
        if (!g_termDone) {
            g_termDone = 1;
            DBG_Print("main_term\n");
            APP_GameTerm();
        }
        break;
    default:
        APP_GameInit();
        NextUpdateState = APP_UPDATE_RUN;
        break;
    }
}

int32_t APP_RunScriptTurn() {
    if (!APP_IsScriptActive()) return LastScriptResult;
    // The main game's first frame resets the scene and clears the messages after the script's turn: a
    // script already running then (the command line's) waits for the frame after, so that what it starts
    // first is not undone.
    const bool gameStarting =
        GameMode == APP_MODE_GAME && (ModeTable[SCN_ENTRY_GAME].mode < SCN_GAME_SCHEDULE ||
                                      ModeTable[SCN_ENTRY_GAME].mode > SCN_GAME_LEAVE);
    if (gameStarting) return MainContext.state;
    return LNG_RunFrame(&MainContext);
}

void APP_ApplyDebugKeys() {
    DebugConfigT& d = DebugConfig;
    if (Pressed('F')) d.fps_view = Toggle(d.fps_view);
    if (Pressed('P')) d.chip_pos_view = Toggle(d.chip_pos_view);
    if (Pressed('M')) d.value_view = Cycle3(d.value_view);
    if (Pressed('S')) d.text_view = Toggle(d.text_view);
    if (Pressed('A')) d.flag_view = Cycle3(d.flag_view);
    if (Pressed('G')) d.game_flag_view = Toggle(d.game_flag_view);
    if (Pressed('R')) d.reg_view = Cycle3(d.reg_view);
    if (Pressed('C')) SYS_ClearDebugConfig();
    // The running script's listing; L again closes it.
    if (Pressed('L') && d.debug) {
        if (DBG_ScriptListWindow() != host::kNoWnd)
            DBG_CloseScriptList();
        else
            DBG_ListScript();
    }
}

int32_t APP_DispatchMode(int32_t scriptResult) {
    switch (GameMode) {
    case APP_MODE_TITLE:
        GameMode = SCN_RunTitle();
        break;
    case APP_MODE_GAME:
        GameMode = SCN_RunMainGame(scriptResult);
        break;
    case 2:
    case 4:
    case 5:
        break;
    default:
        SCN_RunTestMode();
        break;
    }
    return g_quitRequested ? APP_UPDATE_END : APP_UPDATE_RUN;
}

void APP_GameInit() {
    APP_Trace("APP_GameInit");
    DRW_LoadDebugFont(108);
    DRW_InitRipple(kScreenWidth, kScreenHeight);
    DSP_Init(615, 105, 225, 56);
    APP_Trace("DSP_InitEnd");
    APP_SyncMenu();
    if (SysConfig.screen != 0) {
        const int command = SYS_IsWinNT5()
                                ? MNU_ScreenCommand(std::clamp(SysConfig.screen, 0, kMaxScreenItems))
                                : kCmdFullScreen;
        host::Send(MainWindow, host::Msg::Command, static_cast<host::WParam>(command));
    }
    FNT_Term();
    if (GameMode == APP_MODE_GAME) APP_StartFirstScript();
    SYS_SetMouseExclusive(0);
    APP_Trace("APP_GameInitDone");
}

void APP_GameTerm() {
    APP_Trace("APP_GameTerm");
    SCN_RestoreTestFrameRate(); // the test mode's 30 frames a second are not the player's setting
    SYS_SaveConfig();
    SYS_FlushSysSave();
    LNG_ResetContext(&MainContext);
    DSP_ResetAll();
    APP_FreePalette();
    DRW_FreeDebugFont();
    FNT_ReleaseAll();
    host::Send(MainWindow, host::Msg::Destroy);
}

void APP_RequestQuit() {
    DBG_Print("end\n");
    g_quitRequested = 1;
}
int32_t APP_IsQuitRequested() {
    return g_quitRequested;
}

void APP_ResetFrameForTests() {
    FrameClock = FrameClockT{};
    FrameResync = 0;
    UpdateState = APP_UPDATE_START;
    NextUpdateState = APP_UPDATE_START;
    LastScriptResult = 0;
    g_quitRequested = 0;
    APP_SetScriptActive(1);
    g_termDone = 0;
    LNG_ResetContext(&MainContext);
}
