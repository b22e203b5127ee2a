// Stand-in until the fonts and the message window land: no font is ever loaded and messages are never
// skipped. Start-up and the first and last frame's calls are recorded in the trace.
#include "engine/script/fnt.h"
#include "engine/script/mes.h"
#include "engine/shell/trace.h"

void FNT_SetFontArchive(const char*) {
    APP_Trace("FNT_SetFontArchive");
}
void FNT_Term() {
    APP_Trace("FNT_Term");
}
void FNT_ReleaseAll() {
    APP_Trace("FNT_ReleaseAll");
}
int32_t MES_IsSkipping() {
    return 0;
}
void MES_SetBacklogVoice(int32_t, int32_t, int32_t, int32_t) {}
int32_t DefaultNameFlag = 1;
