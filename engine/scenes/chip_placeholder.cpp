// Placeholder bodies until the chip scene lands: each does nothing and answers as an idle module does.
#include "engine/display/dsp.h"
#include "engine/display/dsp_sprite_stub.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"

// ---- chip scene ----
// Until the chip scene lands: the frees of the stage and the background's shown flag; chip mode stays off.
void CHR_ClearStage(int32_t all) {
    // Covers the chip work graphics 1-50 and the chip characters' 68-75, and also the standing
    // characters' copy graphics 52-59. It stops below 76, where the standing characters' own
    // graphics start.
    for (int32_t g = 0; g <= 75; g++) DSP_ResetGraphic(g);
    // Image 0 is the background picture that the standing characters are painted into. The range
    // ends at 19 because the standing characters' pose images begin at slot 20, so those stay
    // loaded.
    for (int32_t s = 0; s <= 19; s++) DSP_ResetBmp(s);
    for (int32_t g = 423; g <= 522; g++) DSP_ResetGraphic(g);
    if (all) {
        for (int32_t g = 523; g <= 554; g++) DSP_ResetGraphic(g);
        for (int32_t g = 133; g <= 142; g++) DSP_ResetGraphic(g);
        DSP_ResetGraphic(51);
    }
    DSP_ResetSpriteAll();
    for (int32_t a = 0; a <= 57; a++) DSP_ResetSprite(a);
    // While this is 0, CHR_UpdateChars skips its repainting into the background but still advances
    // the characters' transitions.
    SceneBack.shown = 0;
}
void CHR_SetChipBack(int32_t, int32_t, int32_t, int32_t, int32_t) {}
// Answers 1, the success value, although no entry of ChipParts is filled.
int32_t CHR_SetChipParts(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         int32_t, int32_t, int32_t) {
    return 1;
}
void CHR_ShowChipBack(int32_t, int32_t) {}
// Reports the transition as ended on the first call, so a loop waiting for it does not hang.
int32_t CHR_UpdateChipBackShow() {
    return 1;
}
void CHR_PoseChipBack() {}
void CHR_PlayChipBack() {}
void CHR_SetChipScroll(int32_t, int32_t, int32_t, int32_t) {}
void CHR_SetChipScroll2(int32_t, int32_t, int32_t, int32_t) {}
void CHR_SetChipScrollSpeed(int32_t, int32_t, int32_t) {}
int32_t CHR_IsChipScrolling() {
    return 0;
}
int32_t CHR_IsChipScrollMoving() {
    return 0;
}
void CHR_UpdateChipBack() {}
int32_t CHR_SetChipChar(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 1;
}
int32_t CHR_SetChipCharAni(int32_t, const char*, int32_t, int32_t) {
    return 1;
}
void CHR_SetChipCharCash(int32_t, const char*) {}
void CHR_ResetChipCharCash() {}
void CHR_ResetChipChar(int32_t) {}
void CHR_SetChipCharPos(int32_t, int32_t, int32_t) {}
void CHR_SetChipCharRev(int32_t, int32_t) {}
void CHR_SetChipCharParam(int32_t, int32_t) {}
void CHR_SetChipCharBright(int32_t, int32_t, int32_t, int32_t) {}
void CHR_SetChipCharMove(int32_t, int32_t, int32_t, int32_t) {}
void CHR_SetChipCharMove2(int32_t, int32_t, int32_t, int32_t) {}
void CHR_SetChipCharMoveSpeed(int32_t, int32_t, int32_t, int32_t) {}
// Both outputs get 0 so that a caller does not read an uninitialized variable; a null pointer is
// skipped.
void CHR_GetChipCharMove(int32_t, int32_t* x, int32_t* y) {
    if (x) *x = 0;
    if (y) *y = 0;
}
// Speeds read as 0 on both axes, matching CHR_IsChipCharMoving, which reports no movement.
void CHR_GetChipCharMoveSpeed(int32_t, int32_t* sx, int32_t* sy) {
    if (sx) *sx = 0;
    if (sy) *sy = 0;
}
void CHR_CopyChipCharPos(int32_t, int32_t) {}
void CHR_ThroughChipCharAni(int32_t) {}
void CHR_StartChipCharAniLoopWait(int32_t) {}
void CHR_StartChipCharRepeatWait(int32_t) {}
int32_t CHR_IsChipCharRepeating(int32_t) {
    return 0;
}
int32_t CHR_GetChipCharAniState(int32_t) {
    return 1;
}
int32_t CHR_IsChipCharMoving(int32_t) {
    return 0;
}
int32_t CHR_LoadChipCharAnime(int32_t, const char*) {
    return 1;
}
void CHR_UpdateChipChars() {}
void CHR_SetSoundEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void CHR_SetSoundEventVolume(int32_t, int32_t, int32_t, int32_t) {}
// 1 means that the drop effect has ended, so a caller repeating the call until then stops after
// the first one.
int32_t CHR_SetPotaPota(int32_t, int32_t, int32_t) {
    return 1;
}

