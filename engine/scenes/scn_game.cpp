// The main game: its state machine (event schedule, map screen, calendar view, system screens, leave), the
// event calendar that names the next event script, the game reset, the system-screen hand-over and the
// return to the title.
#include "engine/scenes/scn_game.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/media/sound.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/scenes/scn_staff.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/script/dbgwin.h"
#include "engine/script/text/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/main_script.h"
#include "engine/shell/services/config.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/trace.h"
#include "platform/codepage/codepage.h"
#include "platform/system/files.h"

// The game state a system screen was opened from. SCN_OpenSystemScreen records it and
// SCN_CloseSystemScreen goes back to it.
int32_t SystemScreenReturn = SCN_GAME_START;
int32_t SystemScreenKind = SCN_SCREEN_SYSTEM_MENU;
// The application mode that SCN_RunMainGame hands to its caller in the SCN_GAME_LEAVE frame.
// SCN_RunGameEnd sets it when the tear-down is done.
int32_t NextGameMode = APP_MODE_TITLE;

// Indexed by period 0 to 6 and used as the end of an event script's name. The null at 5 is the
// free period, which has no script: test for kFreePeriod before formatting an entry with %s.
const char* const PeriodNames[GAME_PERIODS] = {
    "MORNING", "INTERVAL", "LUNCH_BREAK", "SCHOOL_HOURS", "AFTER_SCHOOL", nullptr, "NIGHT",
};

namespace {

constexpr int32_t kFreePeriod = 5;
constexpr int32_t kNightPeriod = 6;
constexpr int32_t kSystemSeSlots = 12;
constexpr int32_t kKeyWaitGraphic = 109;
constexpr int32_t kThumbnailSlot = 190;

// The schedule's report of a date and period it has no event for: the values last reported, so that the
// same values stay quiet until the flags change.
struct UnknownPeriod {
    // False until something is reported, so that the zeros below are not taken for a real earlier
    // report.
    bool reported = false;
    int32_t month = 0, day = 0, period = 0;
};
UnknownPeriod g_unknownPeriod;

// An event script that was found but did not load: its name, so that the schedule does not raise the
// loader's box again every frame while the flags still name it.
std::string g_unloadable;

int32_t Flag(int32_t n) {
    return ScriptFlags[n];
}
// Adds one but stays at the largest value. The date and period come from script flags, which may
// hold any number, and signed overflow is undefined.
int32_t Plus1(int32_t v) {
    return v == std::numeric_limits<int32_t>::max() ? v : v + 1;
}

// 1 on the holidays, 2 in the spring break (which wins), else 0.
int32_t Holiday(int32_t m, int32_t d) {
    int32_t h = 0;
    if ((m == 3 && d == 20) || (m == 4 && d == 29) || (m == 5 && d >= 3 && d <= 5)) h = 1;
    if ((m == 3 && d >= 25) || (m == 4 && d >= 1 && d <= 7)) h = 2;
    return h;
}

void ClearMapEvents() {
    for (auto& e : GameMapEvents.events) e = MapEvent{};
    GameMapEvents.count = 0;
}

// What the loader would refuse as missing: a name it does not take, or one found nowhere.
bool ScriptMissing(const char* name) {
    const size_t n = std::strlen(name);
    // Empty, overlong and unconfined names are turned down before the archive is asked.
    if (n == 0 || n >= size_t(kLangScriptNameSize) || !plat::IsConfinedName(name)) return true;
    return FIL_DataExists(LNG_GetScriptArchive(), name) == 0;
}

// With once set, reports the script as missing. Without it, the same text and names are passed to
// clear that report, so a script that goes missing again later gets its box again. Names are in
// code page 936 and are converted to UTF-8 for display.
void ShowMissing(const char* name, bool once) {
    const std::string folder = plat::cp::ToUtf8(plat::cp::CodePage::k936, LNG_GetScriptArchive());
    const std::string shown = plat::cp::ToUtf8(plat::cp::CodePage::k936, name);
    if (once)
        DBG_WarningOnce(0, EDN_Text(EDN_SDT_MISSING), folder.c_str(), shown.c_str());
    else
        DBG_WarningOnceClear(EDN_Text(EDN_SDT_MISSING), folder.c_str(), shown.c_str());
}

// The first frame of a new game: a fresh scene on 3/1, period 0, waiting for its first event.
void StartNewGame() {
    // Must come first: it clears the script flags that are written below.
    SCN_InitGame();
    // Flags 0, 1 and 2 hold month, day and period. Flag 4 asks SCN_NextEvent to move on, and flag
    // 3 is the period to go to, -1 for the following one. With flag 4 at 0 nothing advances, so
    // the first script is EV_0301MORNING.sdt.
    ScriptFlags[0] = 3;
    ScriptFlags[1] = 1;
    ScriptFlags[2] = 0;
    ScriptFlags[4] = 0;
    ScriptFlags[3] = -1;
    ScriptFlags[6] = 0;
    ScriptFlags[7] = 0;
    // The reset cleared the flags after this frame's copy: the first event reads the names' flag too.
    ScriptFlags[5] = Play.name_default;
    GameSkipDate = SkipDateTarget{};
    GameMapEvents = MapEvents{};
    MapScreen = MapScreenState{};
    CalendarView = CalendarViewState{};
    ClockView = ClockViewState{};
    g_unknownPeriod = UnknownPeriod{};
    g_unloadable.clear();
    // A load waiting to rebuild (the title's load list): no first background and no event before it.
    const bool loading =
        ModeTable[SCN_ENTRY_LOAD].mode != SCN_LOAD_IDLE || ModeTable[SCN_ENTRY_LOAD].next != SCN_LOAD_IDLE;
    if (!Play.replay_mode && !loading) BAK_SetBack(0, 0, 0, -1, 1, 0, 0, 128);
    // While the script is inactive SCN_NextEvent returns 0 at once, which is what holds back the
    // first event during a load.
    APP_SetScriptActive(loading ? 0 : 1);
    AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SCHEDULE);
}

// Turns the answer of SCN_NextEvent into a state: 1 opens the map, 2 the calendar, and 0 runs an
// ordinary event frame. On 1 or 2 the event frame is left out.
void RunSchedule(int32_t scriptState) {
    const int32_t r = SCN_NextEvent(scriptState);
    if (r == 1) {
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_MAP);
    } else if (r == 2) {
        // On a 2, SCN_NextEvent has already started the new day's script. It is held here until
        // the calendar closes and SCN_RunMainGame activates it again.
        APP_SetScriptActive(0);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_CALENDAR);
    } else {
        SCN_RunEventFrame();
    }
    MapScreen.choosing = 0;
}

} // namespace

// Runs one frame and returns the application mode to go on with: APP_MODE_GAME, except in the
// leave frame. State changes asked for during the frame are committed near its end, so the next
// state's work starts with the next call.
int32_t SCN_RunMainGame(int32_t scriptState) {
    APP_Trace("SCN_RunMainGame");
    SYS_UpdateGameInput();
    ScriptFlags[5] = Play.name_default;
    int32_t result = APP_MODE_GAME;
    int32_t state = ModeTable[SCN_ENTRY_GAME].mode;
    // A state outside the running range means that no game is under way, so one is started.
    if (state < SCN_GAME_SCHEDULE || state > SCN_GAME_LEAVE) {
        StartNewGame();
        // The local copy is set by hand because the table takes the new state only at the commit,
        // and the schedule should run in this same frame.
        state = SCN_GAME_SCHEDULE;
    }
    switch (state) {
    case SCN_GAME_SCHEDULE:
        RunSchedule(scriptState);
        break;
    case SCN_GAME_MAP:
        if (SCN_RunMapScreen() == 1) AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SCHEDULE);
        SCN_CheckSystemMenuKey();
        break;
    case SCN_GAME_CALENDAR:
        if (SCN_ViewCalender(-1, -1) == 1) {
            APP_SetScriptActive(1);
            AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SCHEDULE);
        }
        break;
    case SCN_GAME_SYSTEM_MENU:
        SCN_RunSystemMenu();
        MES_UpdateHalfTone();
        break;
    case SCN_GAME_SAVE_LIST:
    case SCN_GAME_LOAD_LIST:
    case SCN_GAME_SIDE_OPTION:
        SCN_RunSystemMenu();
        break;
    default: // SCN_GAME_LEAVE
        SCN_LeaveHook();
        // The only place where the caller gets another mode. The state goes back to SCN_GAME_START
        // for the next entry.
        result = NextGameMode;
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_START);
        break;
    }
    AVG_UpdateSound();
    // The load sequence and the return to the title advance in every state, whichever screen is
    // up. They run before the commit so that the steps they ask for take effect next frame.
    SCN_RunLoadSequence();
    SCN_RunGameEnd();
    BAK_UpdateScreenFade();
    SCN_CommitGameModes();
    DebugConfig.value[0] = SceneTime.mode;
    DebugConfig.value[1] = SceneTime.backOverride;
    DebugConfig.value[2] = SceneTime.charOverride;
    return result;
}

void SCN_CommitGameModes() {
    for (auto& e : ModeTable) {
        // Compare before mode is overwritten. With mode 2 and next 3, frames becomes 0 and mode 3;
        // one frame later, with no new request, frames is 1.
        e.frames = e.mode == e.next ? Plus1(e.frames) : 0;
        e.mode = e.next;
    }
}

// ---- the event calendar ----

int32_t SCN_NextEvent(int32_t scriptState) {
    // Names and starts the next event only when the script state is 0 and scripts are active.
    // Returns 1 for the map, 2 for the calendar, else 0.
    if (scriptState != 0 || !APP_IsScriptActive()) return 0;
    // The override script goes before the calendar. Date, period and any request to move on stay
    // as they are.
    if (Flag(9) != 0) {
        SCN_StartEventScript(kOverrideEventScript);
        return 0;
    }
    int32_t m = Flag(0), d = Flag(1), p = Flag(2);
    int32_t result = 0;
    // Without a request the current date and period are used unchanged, as in the first frame of a
    // new game.
    if (Flag(4)) {
        p = Flag(3) == -1 ? Plus1(p) : Flag(3);
        // Past the night the day changes. From 3/31 period 6, p becomes 7 and d 32, which the
        // month check turns into 4/1; with period 0 the script is EV_0401MORNING.sdt.
        if (p >= 7) {
            ClearMapEvents();
            // A date set by SCN_SkipDate replaces the following day once, then is cleared.
            if (GameSkipDate.month != 0) {
                m = GameSkipDate.month;
                d = GameSkipDate.day;
                ScriptFlags[0] = m;
                ScriptFlags[1] = d;
                GameSkipDate = SkipDateTarget{};
            } else {
                d = Plus1(d);
            }
            p = 0;
            ScriptFlags[7] = 0;
            // Flag 6 suppresses the calendar view for one day change and is used up by it.
            if (Flag(6))
                ScriptFlags[6] = 0;
            else
                result = 2;
            if ((m == 3 && d >= 32) || (m == 4 && d >= 31)) {
                d = 1;
                m = Plus1(m);
            }
        }
    }
    // On weekday 0 and on holidays there is no free period, so the map is passed over. 4/29 period
    // 5 becomes period 6 and starts EV_0429NIGHT.sdt.
    if (p == kFreePeriod && (SCN_Weekday(m, d) == 0 || Holiday(m, d) != 0)) p = kNightPeriod;
    char name[64] = {};
    // Flags 2 and 3 may hold any number, a negative one included, so the range is checked before
    // PeriodNames is indexed.
    const bool known = p >= 0 && p < GAME_PERIODS;
    if (known && p != kFreePeriod)
        std::snprintf(name, sizeof name, "EV_%02d%02d%s.sdt", m, d, PeriodNames[p]);
    if (p == kFreePeriod) result = 1;
    ScriptFlags[0] = m;
    ScriptFlags[1] = d;
    ScriptFlags[2] = p;
    // For the free period flags 3 and 4 are kept. If they are still 1 and -1 when the map returns
    // to the schedule, the next call moves from period 5 to 6.
    if (result != 1) {
        ScriptFlags[4] = 0;
        ScriptFlags[3] = -1;
        if (known) {
            g_unknownPeriod.reported = false;
            SCN_StartEventScript(name);
        } else {
            // With no script started, the schedule can come here every frame, so only a change of
            // date or period prints again.
            UnknownPeriod& u = g_unknownPeriod;
            if (!u.reported || u.month != m || u.day != d || u.period != p) {
                DBG_Print("SCN_NextEvent: no event for %d/%d period %d\n", m, d, p);
                u = UnknownPeriod{true, m, d, p};
            }
        }
    }
    return result;
}

// Loads an event script into the main context: 1 when it was loaded, 0 for a null, missing or
// unloadable name.
int32_t SCN_StartEventScript(const char* name) {
    if (!name) return 0;
    BAK_ReleaseLeftBmps();
    // The name may point into script memory that the load replaces.
    const std::string own(name);
    LNG_BindContext(&MainContext);
    // A missing script is asked for again every frame: its box shows once, then debug lines.
    if (ScriptMissing(own.c_str())) {
        ShowMissing(own.c_str(), true);
        LNG_EndScript(&MainContext, 1);
        return 0;
    }
    ShowMissing(own.c_str(), false);
    // One that is there but does not load (not a script, no first block) has had its box: later tries of
    // the same name only print.
    if (own == g_unloadable) {
        DBG_Print("SCN_StartEventScript: %s does not load\n",
                  plat::cp::ToUtf8(plat::cp::CodePage::k936, own).c_str());
        return 0;
    }
    if (!LNG_LoadScript(own.c_str())) {
        // Only the last failing name is kept. A successful load or a new game clears it, after
        // which the same name is tried in full again.
        g_unloadable = own;
        return 0;
    }
    g_unloadable.clear();
    SYS_EnterReadScript(APP_ScriptNumber(own.c_str()));
    return 1;
}

// Sets the date that the next day change goes to; nothing moves until then. Month 0 cancels the
// skip, whatever the day.
void SCN_SkipDate(int32_t month, int32_t day) {
    GameSkipDate.month = month;
    GameSkipDate.day = month == 0 ? 0 : day;
}

// ---- the game reset ----

void SCN_InitGame() {
    FNT_ReleaseAll();
    FNT_LoadFont(16, SysConfig.msg_font);
    FNT_LoadFont(34, SysConfig.msg_font);
    CHR_ClearStage(1);
    MES_ClearAll();
    LNG_ClearScriptFlags();
    // Only mode and frames are cleared. A step waiting in next survives, which is how StartNewGame
    // can still see a waiting load after this reset.
    for (auto& e : ModeTable) {
        e.mode = 0;
        e.frames = 0;
    }
    SceneBack = BackState{};
    BAK_SetBackColor(128, 128, 128);
    BAK_SetTimeMode(BAK_TIME_DAY, 0);
    CHR_ClearChars();
    Weather = WeatherState{};
    Wave = WaveState{};
    LensFlare = LensFlareState{};
    SaveList = SaveListState{};
    SystemMenu = SystemMenuState{};
    SideOption = SideOptionState{};
    ScreenFadeState = ScreenFade{};
    BAK_SetScreenColor(128, 128, 128);
    MES_ClearHalfTone();
    SystemScreenReturn = SCN_GAME_START;
    SYS_ClearAllHitAreas();
    MES_Init();
    SYS_SetHitPage(0);
    MatrixValue = 0;
    Play.cut_lock = 0;
    DBG_OpenSoundLogWindow(DebugConfig.debug);
}

// ---- scene state ----

int32_t SCN_IsSceneIdle() {
    // Each test stands for something still in progress, and one is enough to answer 0. A message
    // must be waiting for the reader, unless the map is being chosen from.
    if (BAK_IsBackScrolling() || BAK_IsBackChanging()) return 0;
    if (BAK_IsFading() || BAK_IsShakeWaiting()) return 0;
    if (!CHR_IsCharsIdle()) return 0;
    if (!MES_IsSelectIdle()) return 0;
    if (BAK_IsScreenFading()) return 0;
    if (!MES_IsWindowReady()) return 0;
    if (!SCN_IsMapChoosing() && !MES_IsWaiting()) return 0;
    if (Chip.chipMode) return 0;
    if (SCN_IsLoading()) return 0;
    return 1;
}

int32_t SCN_CanOpenSystemMenu() {
    // The fade back to the title also blocks the menu, even when the scene is otherwise idle.
    return SCN_IsSceneIdle() && ModeTable[SCN_ENTRY_GAME_END].mode != SCN_END_FADING_OUT ? 1 : 0;
}

int32_t SCN_IsLoading() {
    return ModeTable[SCN_ENTRY_LOAD].mode != SCN_LOAD_IDLE ? 1 : 0;
}

// ---- system screens ----

void SCN_OpenSystemScreen(int32_t kind) {
    const int32_t state = ModeTable[SCN_ENTRY_GAME].mode;
    if (state == SCN_GAME_MAP) SCN_HideMapLayers();
    // An event scene is paused and its layers are hidden. SCN_CloseSystemScreen activates the
    // script again and brings back the choices, window and background, so keep the two in step.
    if (state == SCN_GAME_SCHEDULE) {
        APP_SetScriptActive(0);
        MES_HideSelect();
        MES_HideWindow(1);
        CHR_HideChars();
        MES_StartHalfTone();
        BAK_HideForSystemScreen();
        BAK_EndLensFrea();
    }
    AVG_FadeOutAllVoices(30);
    SystemScreenKind = kind;
    switch (kind) {
    case SCN_SCREEN_SYSTEM_MENU:
        AVG_PlaySE(9002, 150);
        SCN_OpenSystemMenu(0);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SYSTEM_MENU);
        break;
    case SCN_SCREEN_SAVE_LIST:
        SCN_OpenSaveList(SCN_LIST_SAVE, 66, 153, 34, 113, 14, 1, 0);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SAVE_LIST);
        break;
    case SCN_SCREEN_LOAD_LIST:
        SCN_OpenSaveList(SCN_LIST_LOAD, 66, 153, 34, 113, 14, 1, 0);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_LOAD_LIST);
        break;
    case SCN_SCREEN_SIDE_OPTION:
        SCN_OpenSideOption(66, 153, 34, 1, 0);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SIDE_OPTION);
        break;
    default:
        DBG_Print("SCN_OpenSystemScreen: kind %d opens nothing\n", kind);
        break;
    }
    DSP_CaptureScreen(kThumbnailSlot, kSceneBpp);
    SystemScreenReturn = state;
}

void SCN_CloseSystemScreen() {
    // Only a scene left from the schedule was paused when the screen opened; any other state is
    // simply entered again.
    if (SystemScreenReturn == SCN_GAME_SCHEDULE) {
        APP_SetScriptActive(1);
        MES_ShowSelect();
        MES_RestoreWindow(1, 1);
        BAK_ShowPrevScreen();
    }
    AVG_SetMode(SCN_ENTRY_GAME, SystemScreenReturn);
    SCN_FreeScreenGraphics(119, 57);
}

void SCN_CheckSystemMenuKey() {
    const GameInputT& in = GameInput;
    Play.skip_held = in.skipHeld;
    // The order matters: the toggle is applied first, then the keys below may cancel it. Toggle
    // and decide in the same frame therefore leave skipping off.
    if (in.skipToggle) Play.skip_request = !Play.skip_request;
    if (in.decide || in.cancel || in.hide || in.end || in.home || in.pageUp || in.pageDown || Play.demo_mode)
        Play.skip_held = Play.skip_request = 0;
    // Holding the skip key takes over from both the toggled skip and auto mode.
    if (in.skipHeld) Play.skip_request = Play.auto_mode = 0;
    if (in.cancel || in.hide || in.pageUp) Play.auto_mode = 0;
    // Cancel has already stopped skip and auto mode above; it opens the menu only when the scene
    // is idle.
    if (in.cancel && SCN_IsSceneIdle()) {
        BAK_ReleaseLeftBmps();
        SCN_OpenSystemScreen(SCN_SCREEN_SYSTEM_MENU);
    }
}

void SCN_RunEventFrame() {
    // Comes first, so that the updates below run with this frame's skip and auto flags.
    SCN_CheckSystemMenuKey();
    MES_Update();
    MES_UpdateHalfTone();
    MES_UpdateTexts();
    MES_UpdateMessageBox();
    BAK_UpdateEffects();
    CHR_UpdateChars();
    SCN_UpdateStaffRoll();
    BAK_UpdateLensFrea();
    BAK_UpdateWeather();
    BAK_UpdateWavEffect();
    BAK_UpdateWarp();
    MES_UpdateSelect();
    SCN_RunSystemMenu();
}

// ---- the return to the title ----

void SCN_GameEnd() {
    APP_Trace("SCN_GameEnd");
    // One return at a time: nothing while one fades out or tears down.
    if (ModeTable[SCN_ENTRY_GAME_END].mode != SCN_END_IDLE ||
        ModeTable[SCN_ENTRY_GAME_END].next != SCN_END_IDLE)
        return;
    TitleSkipOpening = 1;
    Play.demo_mode = 0;
    // Skip and auto mode end with the game: the next one starts reading at the reader's pace.
    Play.skip_held = Play.skip_request = Play.skip_mode = 0;
    Play.auto_mode = 0;
    AVG_StopBgm(15);
    AVG_StopAllSE2(15);
    // Keeps the schedule from starting another event while the screen fades.
    APP_SetScriptActive(0);
    BAK_SetScreenFade(0, 0, 0, 1, -1);
    AVG_SetMode(SCN_ENTRY_GAME_END, SCN_END_FADING_OUT);
    SYS_ClearAllHitAreas();
    MES_EndSelect();
    SCN_ClearStaffRoll();
}

// Carries on what SCN_GameEnd began: waits for the fade, then tears everything down in a single
// frame.
void SCN_RunGameEnd() {
    switch (ModeTable[SCN_ENTRY_GAME_END].mode) {
    case SCN_END_FADING_OUT:
        DSP_ResetGraphic(kKeyWaitGraphic);
        if (!BAK_IsScreenFading()) AVG_SetMode(SCN_ENTRY_GAME_END, SCN_END_TEAR_DOWN);
        break;
    case SCN_END_TEAR_DOWN:
        DSP_ResetAll();
        AVG_StopBgm(60);
        for (int32_t i = 0; i < kSystemSeSlots; ++i) AVG_StopSE2(i, 0);
        AVG_FadeOutAllVoices(30);
        APP_StopScript();
        SCN_InitGame();
        // Idle again lets SCN_GameEnd accept a new request. The leave state set next makes
        // SCN_RunMainGame return NextGameMode in the following frame.
        AVG_SetMode(SCN_ENTRY_GAME_END, SCN_END_IDLE);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_LEAVE);
        NextGameMode = APP_MODE_TITLE;
        break;
    default:
        break;
    }
}

void SCN_LeaveHook() {
    MES_SelectNop();
}

void SCN_ResetGameForTests() {
    // Restores this unit's own variables only; ModeTable and the script flags are not touched
    // here.
    GameSkipDate = SkipDateTarget{};
    SystemScreenReturn = SCN_GAME_START;
    SystemScreenKind = SCN_SCREEN_SYSTEM_MENU;
    NextGameMode = APP_MODE_TITLE;
    g_unknownPeriod = UnknownPeriod{};
    g_unloadable.clear();
}
