// Two older settings screens and a gradient bar that no flow of the game opens: the option screen (a grid of
// setting items, three volume sliders, back) and the settings screen (nine rows of up to four choices, back).
// Each is opened, run once a frame and closed by its own operations.
#pragma once

#include <cstdint>
#include "engine/shell/services/test_reset.h"

// The option screen: pictures in slotBase .. slotBase + 9, graphics graphicBase .. graphicBase + 59, hit
// areas on `page`; closing makes `returnPage` current and switches back to the music playing at opening.
void SCN_OpenOldOption(int32_t slotBase, int32_t graphicBase, int32_t page, int32_t returnPage);
// -1 not open, 0 on the frame it closes, 1 while fading, 2 while shown.
int32_t SCN_RunOldOption();
void SCN_CloseOldOption();

// The settings screen: pictures in slotBase .. slotBase + 11, graphics graphicBase .. graphicBase + 49.
void SCN_OpenSettings(int32_t slotBase, int32_t graphicBase, int32_t page, int32_t returnPage);
// -1 not open, 0 on the frame it closes, 2 while shown.
int32_t SCN_RunSettings();
void SCN_CloseSettings();
// Shows row `row` with the current setting's choice marked.
void SCN_ShowOptionRow(int32_t row);
// Reads the settings into the screen's chosen choices.
void SCN_InitSettingsState();
// The choice the settings screen shows for `row` (-1 none or a row outside 0-8).
int32_t SCN_SettingsChoice(int32_t row);

// A bar of two halves, `top` fading into `bottom` and back, as graphics graphic and graphic + 1.
void SCN_SetGradientBar(int32_t graphic, int32_t layer, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t top, uint32_t bottom); // colours 0xRRGGBB
void SCN_FreeGradientBar(int32_t graphic);

// Tests: the option and settings screens closed, the disc fade on.
SYS_TEST_RESET(SYS_RESET_STORY + 14, SCN_ResetOldOptionForTests);
