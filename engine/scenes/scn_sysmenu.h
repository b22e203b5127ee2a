// System menu and side-option screen.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

// SystemMenuState.state
constexpr int32_t SCN_MENU_OFF = 0;
constexpr int32_t SCN_MENU_FADING_IN = 1;
constexpr int32_t SCN_MENU_FADING_OUT = 2;
constexpr int32_t SCN_MENU_CHOOSING = 3;
constexpr int32_t SCN_MENU_WINDOW_OFF = 4;       // menu and message window hidden until a key
constexpr int32_t SCN_MENU_SCREEN_OPEN = 5;      // a save list, load list or side option is open
constexpr int32_t SCN_MENU_OPENING_SCREEN = 6;   // a short wait, then the chosen screen opens
constexpr int32_t SCN_MENU_BACK_FROM_SCREEN = 7; // a short wait, then choosing again

// SystemMenuState.chosen: the screen the menu opens
constexpr int32_t SCN_MENU_TO_SAVE_LIST = 0;
constexpr int32_t SCN_MENU_TO_LOAD_LIST = 1;
constexpr int32_t SCN_MENU_TO_SIDE_OPTION = 2;

struct SystemMenuState {
    int32_t active = 0;
    int32_t state = SCN_MENU_OFF; // SCN_MENU_*
    int32_t fade = 0;
    int32_t previousPage = 0;
    int32_t chosen = SCN_MENU_TO_SAVE_LIST; // SCN_MENU_TO_*
    int32_t delay = 0;
};
extern SystemMenuState SystemMenu;
extern int32_t SystemMenuHover; // panel under the cursor last frame, -1 none

// The side-option screen; its bases are the list screens' (SaveListBases), one of them open at a time.
// SideOptionState.state
constexpr int32_t SCN_OPTION_OFF = 0;
constexpr int32_t SCN_OPTION_FADING_IN = 1;
constexpr int32_t SCN_OPTION_FADING_OUT = 2;
constexpr int32_t SCN_OPTION_CHOOSING = 3;

struct SideOptionState {
    int32_t active = 0;
    int32_t state = SCN_OPTION_OFF; // SCN_OPTION_*
    int32_t fade = 0;
    int32_t hover = -1; // option under the cursor last frame
};
extern SideOptionState SideOption;

void SCN_OpenSystemMenu(int32_t ignored);
void SCN_UpdateSystemMenu();
void SCN_StartSystemMenuClose(int32_t duration);
void SCN_ShowSystemMenu();
void SCN_CloseSystemMenu();
// Hides the menu's graphics and disables its areas; the active flag.
void SCN_HideSystemMenu();
int32_t SCN_IsSystemMenuOpen();
// Once a frame in main-game states 4-7: the menu, then the list and the side option it opened.
void SCN_RunSystemMenu();
void SCN_SystemMenuNop();
void SCN_OptionNop();
void SCN_OpenSideOption(int32_t slotBase, int32_t graphicBase, int32_t textBase, int32_t page,
                        int32_t returnPage);
// -1 not active, 0 on the frame it closes, 1 while fading, 2 while shown.
int32_t SCN_RunSideOption();
void SCN_CloseSideOption();
void BAK_SetScreenColor(int32_t r, int32_t g, int32_t b);
void BAK_GetScreenColor(int32_t* r, int32_t* g, int32_t* b);
void SCN_FreeScreenGraphics(int32_t graphic, int32_t slot);

// The music level meter: two bars growing from the middle of the lower edge and their falling peak marks
// (graphics graphic to graphic + 3, the picture in `slot`).
void SCN_OpenLevelMeter(int32_t graphic, int32_t slot);
void SCN_UpdateLevelMeter(int32_t show, int32_t graphic, int32_t layer, int32_t level);

// Menu, side option and list records at their start values.
SYS_TEST_RESET(SYS_RESET_STORY + 9, SCN_ResetSystemScreensForTests);
