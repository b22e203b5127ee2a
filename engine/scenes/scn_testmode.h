// Test mode ("/d"). SCN_RunTestMode is declared with the game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/test_reset.h"

// The test mode's mode table: entry 0 the phase (SCN_TEST_*), entry 1 the demonstration step 0-20; each
// entry keeps a second frame counter beside the first.
constexpr int32_t SCN_TEST_ENTER = 0;
constexpr int32_t SCN_TEST_LOAD = 1;
constexpr int32_t SCN_TEST_DEMONSTRATION = 2;
constexpr int32_t SCN_TEST_END = 3;
struct TestModeEntry {
    ModeEntry entry;
    int32_t frames2 = 0;
};
extern TestModeEntry TestModes[MODE_ENTRIES];
extern int32_t TestSamplesLoaded;
// The frame-rate setting found at the test mode's first frame (-1 before it ran); the test mode holds the
// setting at 30 while it runs, and the program's tear-down puts this value back.
extern int32_t TestSavedFrameRate;
void SCN_RestoreTestFrameRate();

constexpr int32_t TEST_STEPS = 21;
struct TestStep {
    const char* label; // UTF-8; nullptr for none
    int32_t frames;    // 0: the step stays
    int32_t next;
};
extern const TestStep TestSteps[TEST_STEPS];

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

// Tests: the test mode's table empty, no samples loaded, no frame rate kept, the first flat picture next.
SYS_TEST_RESET(SYS_RESET_STORY + 16, SCN_ResetTestModeForTests);
