// Replaced by the test mode.
#include "engine/scenes/scn_testmode.h"
#include "engine/shell/services/trace.h"

// Until then the test mode's frame is only recorded in the trace, and its steps end at once.
void SCN_RunTestMode() {
    APP_Trace("SCN_RunTestMode");
}

void SCN_CommitTestModes() {}
void SCN_SetTestMode(int32_t, int32_t) {}
int32_t SCN_SetTestModeAfter(int32_t, int32_t, int32_t) {
    return 1;
}
void SCN_LoadTestSamples() {}
int32_t SCN_RunTextDemo() {
    return 1;
}
void SCN_TestRipple(int32_t) {}
void SCN_TestStartHook() {}
void SCN_TestEndHook() {}
void SCN_AddTestGraphic(int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_GetTestStep() {
    return 0;
}
void SCN_TestNop() {}
