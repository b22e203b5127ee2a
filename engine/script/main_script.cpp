// The main script's context and its start and stop, and the answers of the script floor to those beneath.
#include "engine/script/main_script.h"

#include <cstdio>

#include "engine/media/sound_hooks.h"
#include "engine/script/dbgwin.h"
#include "engine/script/message/mes.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"

LangContext MainContext;

int32_t APP_StartFirstScript() {
    LNG_ClearOpFlags();
    // The region comes from the number in the start script's name, the same name that is loaded
    // next.
    SYS_EnterReadScript(APP_ScriptNumber(APP_GetStartScriptName()));
    LNG_LoadSdt(APP_GetStartScriptName(), &MainContext);
    return LNG_StartBlock(&MainContext, 0);
}

// The number picks both the file and the read-text region; 12 gives "800000012.sdt", zero-padded
// to five digits.
int32_t APP_StartScriptNo(int32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "8000%05d.sdt", n);
    LNG_ClearOpFlags();
    SYS_EnterReadScript(n);
    LNG_LoadSdt(name, &MainContext);
    return LNG_StartBlock(&MainContext, 0);
}

// The reset must come last, because it frees the code and overwrites the state that ending the
// script works on.
void APP_StopScript() {
    LNG_EndScript(&MainContext, 1);
    LNG_ResetContext(&MainContext);
}

namespace {

int32_t DefaultName() {
    return DefaultNameFlag;
}
void SoundLog(const char* line) {
    // The line goes through "%s" so that a percent sign in it is not taken as a format.
    DBG_SoundLog("%s", line);
}
const char* ScriptName() {
    return LNG_LoadedFileName();
}

} // namespace

void LNG_ConnectLowerFloors() {
    AVG_ConnectSkipTest(&MES_IsSkipping);
    SND_ConnectHooks({&MES_IsSkipping, &MES_SetBacklogVoice, &DefaultName, &SoundLog, &ScriptName});
}

void APP_ResetMainScriptForTests() {
    // Free the code first: the assignment below overwrites the only pointer used here to reach it.
    delete[] MainContext.code;
    MainContext = LangContext{};
}
