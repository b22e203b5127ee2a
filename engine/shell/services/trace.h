// Start-up and shutdown trace: the engine's life-cycle functions report their name here, so a test can
// check the order in which start-up, the first frame and shutdown run. Without a sink nothing is recorded.
#pragma once

#include <functional>

#include "engine/shell/services/test_reset.h"

// Records that the named life-cycle function ran (no effect unless a sink is installed).
void APP_Trace(const char* name);

// Installs (or, with an empty function, removes) the sink that receives every traced name.
void APP_SetTraceSink(std::function<void(const char*)> sink);
// No sink, as at start.
SYS_TEST_RESET(SYS_RESET_SERVICES + 10, APP_ResetTraceForTests);

// For measuring start-up: when the environment holds ORR_STARTUP_T0 (the monotonic clock, in nanoseconds,
// when the program was started), every traced name goes to standard error with the milliseconds since then,
// the processor time and the page faults of the whole process, up to and including the first drawn frame
// ("APP_FirstFrame"). Fresh pages are what start-up pays most for on a loaded machine.
void APP_TraceStartupFromEnvironment();
