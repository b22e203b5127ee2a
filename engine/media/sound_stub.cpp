// Stand-in until the sound manager lands: start-up and shutdown are only recorded in the trace.
#include "engine/media/sound.h"
#include "engine/shell/trace.h"

void AVG_InitSound() {
    APP_Trace("AVG_InitSound");
}
void AVG_ReleaseSound() {
    APP_Trace("AVG_ReleaseSound");
}
