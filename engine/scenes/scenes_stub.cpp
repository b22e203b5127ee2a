// Stand-in until the title, the main game, the test mode and the chip scene land: the title stays on the
// title, the main game stays in the main game, the test mode does nothing, a movie may always be cut short,
// and the chip background is never active. Each mode's frame is recorded in the trace.
#include "engine/media/sound.h"
#include "engine/scenes/scn.h"
#include "engine/shell/trace.h"

int32_t ChipBackActive = 0;
float ChipBackX = 0.0f;
float ChipBackY = 0.0f;
int32_t MatrixValue = 0;

int32_t SCN_RunTitle() {
    APP_Trace("SCN_RunTitle");
    return 1;
}
int32_t SCN_RunMainGame(int32_t) {
    APP_Trace("SCN_RunMainGame");
    AVG_UpdateSound(); // once a frame, as the main game does
    return 3;
}
void SCN_RunTestMode() {
    APP_Trace("SCN_RunTestMode");
}
int32_t SCN_CanSkipMovie() {
    return 1;
}
void SCN_GameEnd() {
    APP_Trace("SCN_GameEnd");
}
