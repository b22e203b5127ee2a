// Stand-ins until the title and the test mode land. The title starts a new game at once (no title screens,
// no name dialog): it clears the per-command progress bytes as the start of a main script does, and the
// main game's first frame resets the scene and lets the calendar start the first event. The test mode does
// nothing. Each mode's frame is recorded in the trace.
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/shell/services/trace.h"

int32_t SCN_RunTitle() {
    APP_Trace("SCN_RunTitle");
    LNG_ClearOpFlags(); // the title's "new game"
    return 3;
}

void SCN_RunTestMode() {
    APP_Trace("SCN_RunTestMode");
}
