// Replaced by the system menu and the side-option screen.
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/shell/services/mode.h"

// Until then no menu opens, and the side option closes at once.
void SCN_OpenSystemMenu(int32_t) {}
void SCN_UpdateSystemMenu() {}
void SCN_StartSystemMenuClose(int32_t) {}
void SCN_ShowSystemMenu() {}
void SCN_CloseSystemMenu() {}
// No screen to show yet: a screen opened over the game closes again at once.
void SCN_RunSystemMenu() {
    if (ModeTable[0].mode >= 4 && ModeTable[0].mode <= 7) SCN_CloseSystemScreen();
}
void SCN_OpenSideOption(int32_t, int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_RunSideOption() {
    return -1;
}
void SCN_CloseSideOption() {}
