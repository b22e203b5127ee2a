// Test mode ("/d"). SCN_RunTestMode is declared with the game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"
#include "engine/shell/services/mode.h"

// The test mode's mode table: entry 0 the phase (0 enter, 1 load, 2 demonstration, 3 end), entry 1 the
// demonstration step 0-20; each entry keeps a second frame counter beside the first.
struct TestModeEntry {
    ModeEntry entry;
    int32_t frames2 = 0;
};
extern TestModeEntry TestModes[MODE_ENTRIES];
extern int32_t TestSamplesLoaded;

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
