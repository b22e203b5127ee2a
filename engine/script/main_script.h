// The main script: its context, the calls that start and stop it, and the answers the script machine and
// the message window give the floors beneath them.
#pragma once

#include <cstdint>

#include "engine/script/lng.h"
#include "engine/shell/services/test_reset.h"

// The main script's context.
extern LangContext MainContext;

// Loads and starts the first script (the start script's name) or the script "8000<n>.sdt" at block 0, with
// the per-command progress cleared and the read-text region of the script's number entered.
int32_t APP_StartFirstScript();
int32_t APP_StartScriptNo(int32_t n);
// Ends the main script quietly and resets its context.
void APP_StopScript();

// Connects the floors beneath to the script machine and the message window: the frame scaling's skip test
// and the sound players' questions (skipping, the backlog voice, the default-name flag, the sound-loading
// list and the loaded script's name). Calling it again changes nothing.
void LNG_ConnectLowerFloors();

// Tests: the main script's context empty (its code freed).
SYS_TEST_RESET(SYS_RESET_STORY + 23, APP_ResetMainScriptForTests);
