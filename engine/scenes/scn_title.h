// Title screen. SCN_RunTitle is declared with the other game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/test_reset.h"

// The title's mode table: entry 0 the phase (SCN_TITLE_*), entry 1 the loop state 0-27, whose frame count
// times the loop's animations.
extern ModeEntry TitleModes[MODE_ENTRIES];
constexpr int32_t SCN_TITLE_ENTER = 0;
constexpr int32_t SCN_TITLE_START = 1;
constexpr int32_t SCN_TITLE_LOOP = 2;
constexpr int32_t SCN_TITLE_LEAVE = 3;
// The loop states (entry 1)
constexpr int32_t SCN_LOOP_ENTER = 0;
constexpr int32_t SCN_LOOP_LOGO = 1; // the logo movie starts
constexpr int32_t SCN_LOOP_LOGO_PLAYING = 2;
constexpr int32_t SCN_LOOP_STOPPED = 3; // 3 and 4 do nothing
constexpr int32_t SCN_LOOP_OPENING = 5; // the opening movie starts
constexpr int32_t SCN_LOOP_OPENING_PLAYING = 6;
constexpr int32_t SCN_LOOP_TO_EXTRAS = 7; // the main menu blends into the extras menu
constexpr int32_t SCN_LOOP_TO_MAIN = 8;   // ... and back
constexpr int32_t SCN_LOOP_EXTRAS_MENU = 9;
constexpr int32_t SCN_LOOP_BUILD = 13; // 10-14, 23 and 24 build the title screen
constexpr int32_t SCN_LOOP_FADING_IN = 15;
constexpr int32_t SCN_LOOP_MENU_FADING_IN = 16;
constexpr int32_t SCN_LOOP_MAIN_MENU = 17;
constexpr int32_t SCN_LOOP_LOAD_LIST = 18;
constexpr int32_t SCN_LOOP_SIDE_OPTION = 19;
constexpr int32_t SCN_LOOP_CG_GALLERY = 20;
constexpr int32_t SCN_LOOP_REPLAY_SELECT = 21;
constexpr int32_t SCN_LOOP_MUSIC_ROOM = 22;
constexpr int32_t SCN_LOOP_FADING_OUT = 25;
constexpr int32_t SCN_LOOP_LEAVING = 26;
constexpr int32_t SCN_LOOP_END_PICTURE = 27; // the picture shown before the program ends
constexpr int32_t SCN_LOOP_LAST = SCN_LOOP_END_PICTURE;

// TitleState.result: what the reader chose
constexpr int32_t SCN_CHOSE_NOTHING = 0;
constexpr int32_t SCN_CHOSE_NEW_GAME = 1;
constexpr int32_t SCN_CHOSE_LOADED_GAME = 2;
constexpr int32_t SCN_CHOSE_REPLAY = 3;
constexpr int32_t SCN_CHOSE_OPENING = 4; // the opening again
constexpr int32_t SCN_CHOSE_EXIT = 5;

constexpr int TITLE_ITEMS = 10; // five main-menu items, then five extras-menu items
// TitleState.items
constexpr int32_t SCN_ITEM_HIDDEN = 0;
constexpr int32_t SCN_ITEM_DIMMED = 1; // shown dimmed
constexpr int32_t SCN_ITEM_CHOOSABLE = 2;
// TitleState.page, the hit-area page of the menu shown
constexpr int32_t SCN_PAGE_MAIN_MENU = 0;
constexpr int32_t SCN_PAGE_EXTRAS_MENU = 1;
// The skip-intro flag is TitleSkipOpening and the replay flag Play.replay_mode
// (engine/shell/services/state.h).
struct TitleState {
    int32_t result = SCN_CHOSE_NOTHING; // SCN_CHOSE_*
    int32_t replay = 0;
    int32_t page = SCN_PAGE_MAIN_MENU; // SCN_PAGE_*
    int32_t lastHover = -1;            // the previous frame's hovered item
    int32_t frame = 0;                 // free-running frame counter
    int32_t items[TITLE_ITEMS] = {};   // SCN_ITEM_*
};
extern TitleState Title;
// 1 in the later edition: the extras menu blends in and defines its replay item (2) as well.
extern int32_t TitleLaterEdition;
void SCN_SetTitleLaterEdition(int32_t on);

// 0 when a game is to start, else 1.
int32_t SCN_RunTitleLoop();
void SCN_CommitTitleModes();
void SCN_SetTitleMode(int32_t entry, int32_t mode);
int32_t SCN_SetTitleModeAfter(int32_t entry, int32_t mode, int32_t frames);
void SCN_ResetTitleLoop();
void SCN_TitleStartHook();
void SCN_LeaveTitle();
void SCN_SetTitleMenuAreas();
void SCN_SetExtrasMenuAreas();
void SCN_ShowTitleMenuItems(int32_t extras, int32_t show);
int32_t SCN_GetClearLevel();
uint32_t SCN_TitleClock();
int32_t SCN_AnySaveExists();
void SCN_TitleNop();

// Tests: the title's records at their start values, the first edition's title.
SYS_TEST_RESET(SYS_RESET_STORY + 10, SCN_ResetTitleForTests);
