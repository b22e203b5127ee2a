// Stand-in until the title, the main game, the test mode and the chip scene land. The title starts a new game
// at once (no title screens, no name dialog); the main game resets the game's messages and fonts on its first
// frame, then runs every frame as a running event does, without the event schedule and the system screens,
// and stays in the main game; the test mode does nothing; a movie may always be cut short; the chip
// background is never active. Each mode's frame is recorded in the trace.
#include "engine/media/sound.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/scn.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_save.h"
#include "engine/shell/app.h"
#include "engine/shell/input.h"
#include "engine/shell/mode.h"
#include "engine/shell/trace.h"

int32_t SCN_RunTitle() {
    APP_Trace("SCN_RunTitle");
    APP_StartFirstScript(); // the title's "new game"
    return 3;
}

int32_t SCN_RunMainGame(int32_t) {
    APP_Trace("SCN_RunMainGame");
    SYS_UpdateGameInput();
    // The first frame in the main game (state 0) resets the game, then goes on as a running event.
    if (ModeTable[0].mode < 1 || ModeTable[0].mode > 8) {
        SCN_InitGame();
        AVG_SetMode(0, 1);
    }
    SCN_RunEventFrame();
    // What the main game runs every frame, whatever its state.
    AVG_UpdateSound();
    SCN_RunLoadSequence();
    SCN_RunGameEnd();
    BAK_UpdateScreenFade();
    SCN_CommitGameModes();
    return 3;
}

void SCN_RunTestMode() {
    APP_Trace("SCN_RunTestMode");
}
void SCN_GameEnd() {
    APP_Trace("SCN_GameEnd");
}
