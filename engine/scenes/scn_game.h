// The main game's mode machine and the event calendar. SCN_RunMainGame and SCN_GameEnd are declared with the
// other game modes in scn.h.
//
// The calendar keeps the date and the period of the day in script flags 0-9: 0 month, 1 day, 2 period
// (0-6, -1 after a date jump), 3 next period (-1 the one after the current), 4 advance (1 move on before
// the next event, 0 start the event of the current date and period again), 5 the hero keeps the default
// names, 6 skip the calendar view at the next day change, 7 clock slot, 9 override (start "999999999.sdt").
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/test_reset.h"

// The entries of the main game's mode table (ModeTable).
constexpr int SCN_ENTRY_GAME = 0;
constexpr int SCN_ENTRY_LOAD = 1;
constexpr int SCN_ENTRY_GAME_END = 2;

// The game state (SCN_ENTRY_GAME)
constexpr int32_t SCN_GAME_START = 0;    // a new game starts on the next frame
constexpr int32_t SCN_GAME_SCHEDULE = 1; // the event calendar and its scripts
constexpr int32_t SCN_GAME_MAP = 2;
constexpr int32_t SCN_GAME_CALENDAR = 3;
constexpr int32_t SCN_GAME_SYSTEM_MENU = 4;
constexpr int32_t SCN_GAME_SAVE_LIST = 5;
constexpr int32_t SCN_GAME_LOAD_LIST = 6;
constexpr int32_t SCN_GAME_SIDE_OPTION = 7;
constexpr int32_t SCN_GAME_LEAVE = 8; // back to the title
// The load sequence (SCN_ENTRY_LOAD)
constexpr int32_t SCN_LOAD_IDLE = 0;
constexpr int32_t SCN_LOAD_FADING_OUT = 1; // then the staged slot is rebuilt
constexpr int32_t SCN_LOAD_REBUILT = 2;
constexpr int32_t SCN_LOAD_FADING_IN = 3;
// The return to the title (SCN_ENTRY_GAME_END)
constexpr int32_t SCN_END_IDLE = 0;
constexpr int32_t SCN_END_FADING_OUT = 1;
constexpr int32_t SCN_END_TEAR_DOWN = 2;

// Date-jump target of SCN_SkipDate (month 0 = none).
struct SkipDateTarget {
    int32_t month = 0;
    int32_t day = 0;
};
extern SkipDateTarget GameSkipDate;

// SystemScreenKind: the system screen opened directly
constexpr int32_t SCN_SCREEN_SYSTEM_MENU = 0;
constexpr int32_t SCN_SCREEN_SAVE_LIST = 1;
constexpr int32_t SCN_SCREEN_LOAD_LIST = 2;
constexpr int32_t SCN_SCREEN_SIDE_OPTION = 3;

// The game state a system screen was opened from (SCN_GAME_*), and the kind opened directly
// (SCN_SCREEN_*).
extern int32_t SystemScreenReturn;
extern int32_t SystemScreenKind;
// What the leave state returns to the frame loop (1, the title).
extern int32_t NextGameMode;

// Periods of the day: the middle of the event script names "EV_%02d%02d<name>.sdt"; period 5 (free time)
// has none, its events come from the map screen.
constexpr int GAME_PERIODS = 7;
extern const char* const PeriodNames[GAME_PERIODS];
// The script started instead of the calendar's while flag 9 is set.
constexpr const char* kOverrideEventScript = "999999999.sdt";

void SCN_CommitGameModes();
// 0 event started or nothing to do, 1 free time (map screen next), 2 new day (calendar view first).
int32_t SCN_NextEvent(int32_t scriptState);
// Loads the event script into the main context and starts it; 1 when it runs.
int32_t SCN_StartEventScript(const char* name);
void SCN_SkipDate(int32_t month, int32_t day);
void SCN_InitGame();
// 1 when nothing on the scene moves and the reader is being waited for.
int32_t SCN_IsSceneIdle();
int32_t SCN_CanOpenSystemMenu();
int32_t SCN_IsLoading();
// kind: SCN_SCREEN_*.
void SCN_OpenSystemScreen(int32_t kind);
void SCN_CloseSystemScreen();
void SCN_CheckSystemMenuKey();
void SCN_RunGameEnd();
void SCN_LeaveHook();

// One frame of a running event in the fixed order of the main game (the keys, message, overlays, scene
// effects, characters, staff roll, screen effects, choices and the system menu), without the schedule.
void SCN_RunEventFrame();

// Tests: the game scene's records as the process starts them: no skip target, the system screen to open
// and the mode to enter next at their defaults, no period or script reported.
SYS_TEST_RESET(SYS_RESET_STORY + 11, SCN_ResetGameForTests);
