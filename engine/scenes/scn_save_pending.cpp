// Placeholder bodies of the scene modules still to be built: each does nothing and answers as an idle module
// does (activity tests 0, "done" tests 1, finders none), so that no caller waits on them for ever. The
// system menu's step hands an opened screen straight back to the game, and the screen-fade colour setter
// is already whole.
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn_extras.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_movie.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/scenes/scn_staff.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/scn_testmode.h"
#include "engine/scenes/scn_title.h"
#include "engine/script/text/fnt.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/sysutil.h"

// ---- save slots ----
void SCN_SaveSlot(int32_t) {}
void SCN_RequestLoad(int32_t) {}
void SCN_RunLoadSequence() {}
void SCN_BuildSaveHeader() {}
void SCN_CaptureScriptState() {}
void SCN_RestoreScriptState() {}
void SCN_CaptureGameState(SaveState& state) {
    CHR_CaptureChars(state);
}
void SCN_RestoreGameState(const SaveState&) {}
int32_t SCN_WriteSaveSlot(int32_t) {
    return 0;
}
int32_t SCN_ReadSaveSlot(int32_t) {
    return 0;
}
int32_t SCN_ReadSaveSlotTime(int32_t, uint8_t*) {
    return 0;
}
int32_t SCN_ReadSaveSlotHeader(int32_t, char*, uint8_t*, BmpSlot*, int32_t*) {
    return 0;
}
void SCN_WriteErrorSave(const char*) {}

// ---- title ----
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

// ---- title extras ----
void SCN_OpenCgGallery(int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_RunCgGallery() {
    return 1;
}
void SCN_OpenReplaySelect(int32_t, int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_RunReplaySelect() {
    return 1;
}
void SCN_OpenMusicRoom(int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_RunMusicRoom() {
    return 1;
}
void SCN_SetGalleryAreas() {}
void SCN_SetReplayAreas() {}
void SCN_SetMusicAreas() {}
void SCN_ClearGalleryAreas() {}
void SCN_ClearExtrasAreas() {}
void SCN_BuildSeenList() {}
void SCN_ShowGalleryPage(int32_t) {}
void SCN_ShowReplayCells() {}
void SCN_FreeThumbnails() {}
int32_t SCN_CountSeen(int32_t) {
    return 0;
}

// ---- test mode ----
void SCN_CommitTestModes() {}
void SCN_SetTestMode(int32_t, int32_t) {}
int32_t SCN_SetTestModeAfter(int32_t, int32_t, int32_t) {
    return 1;
}
void SCN_LoadTestSamples() {}
int32_t SCN_RunTextDemo() {
    return 1;
}
void SCN_TestRipple(int32_t) {}
void SCN_TestStartHook() {}
void SCN_TestEndHook() {}
void SCN_AddTestGraphic(int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_GetTestStep() {
    return 0;
}
void SCN_TestNop() {}

// ---- staff roll ----
void SCN_StartStaffRoll(int32_t, uint32_t) {}
void SCN_ClearStaffRoll() {}
int32_t SCN_IsStaffRollOff() {
    return 1;
}
void SCN_UpdateStaffRoll() {}

// ---- system menu, side option, save and load lists ----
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
// The screen-fade colour set at once: current, start and target, and the frozen screen's brightness.
void BAK_SetScreenColor(int32_t r, int32_t g, int32_t b) {
    ScreenFade& f = ScreenFadeState;
    f.r = f.startR = f.targetR = r;
    f.g = f.startG = f.targetG = g;
    f.b = f.startB = f.targetB = b;
    DSP_SetGraphicBright(615, r, g, b);
}
void BAK_GetScreenColor(int32_t* r, int32_t* g, int32_t* b) {
    if (r) *r = ScreenFadeState.r;
    if (g) *g = ScreenFadeState.g;
    if (b) *b = ScreenFadeState.b;
}
void SCN_FreeScreenGraphics(int32_t graphic, int32_t slot) {
    for (int32_t g = graphic; g <= graphic + 3; g++) DSP_ResetGraphic(g);
    DSP_ResetBmp(slot);
}
void SCN_OpenSaveList(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void SCN_DrawSaveList() {}
int32_t SCN_PickSaveSlot(int32_t) {
    return 0;
}
void SCN_CloseSaveConfirm() {}
void SCN_CloseSaveList() {}
int32_t SCN_RunSaveList() {
    return -1;
}
