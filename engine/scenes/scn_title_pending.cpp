// Replaced by the title screen.
#include "engine/scenes/scn_title.h"
#include "engine/script/lng.h"
#include "engine/shell/services/sysutil.h"
#include "engine/shell/services/trace.h"

// Until then the title starts a new game at once (no title screens, no name dialog): it clears the
// per-command progress bytes as the start of a main script does, and the main game's first frame resets the
// scene and lets the calendar start the first event. Its frame is recorded in the trace; the rest answers
// as an idle title does.
int32_t SCN_RunTitle() {
    APP_Trace("SCN_RunTitle");
    LNG_ClearOpFlags(); // the title's "new game"
    return 3;
}

int32_t SCN_RunTitleLoop() {
    return 1;
}
void SCN_CommitTitleModes() {}
void SCN_SetTitleMode(int32_t, int32_t) {}
int32_t SCN_SetTitleModeAfter(int32_t, int32_t, int32_t) {
    return 1;
}
void SCN_ResetTitleLoop() {}
void SCN_TitleStartHook() {}
void SCN_LeaveTitle() {}
void SCN_SetTitleMenuAreas() {}
void SCN_SetExtrasMenuAreas() {}
void SCN_ShowTitleMenuItems(int32_t, int32_t) {}
int32_t SCN_GetClearLevel() {
    return 0;
}
uint32_t SCN_TitleClock() {
    return SYS_GetTime();
}
int32_t SCN_AnySaveExists() {
    return 0;
}
void SCN_TitleNop() {}
