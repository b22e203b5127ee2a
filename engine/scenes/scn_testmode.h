// Test mode ("/d"). SCN_RunTestMode is declared with the game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"

void SCN_CommitTestModes();
void SCN_SetTestMode(int32_t entry, int32_t mode);
int32_t SCN_SetTestModeAfter(int32_t entry, int32_t mode, int32_t frames);
void SCN_LoadTestSamples();
int32_t SCN_RunTextDemo();
void SCN_TestRipple(int32_t counter);
void SCN_TestStartHook();
void SCN_TestEndHook();
void SCN_AddTestGraphic(int32_t x, int32_t y, int32_t level, int32_t mode);
int32_t SCN_GetTestStep();
void SCN_TestNop();
