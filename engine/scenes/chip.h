// Chip scene: the chip background assembled from parts, the chip characters, their sound events and the
// drop effect; also the stage clearing that every background change runs.
#pragma once

#include <cstdint>

// Clears the stage; all 1 also frees what the standing characters keep.
void CHR_ClearStage(int32_t all);
void CHR_SetChipBack(int32_t map, int32_t x, int32_t y, int32_t value4, int32_t value5);
// 1, or 0 on failure.
int32_t CHR_SetChipParts(int32_t number, int32_t x, int32_t y, int32_t w, int32_t h, int32_t step,
                         int32_t count, int32_t parallax, int32_t loaderValue, int32_t layerSel,
                         int32_t param, int32_t modeWord);
void CHR_ShowChipBack(int32_t kind, int32_t frames);
// One frame of the chip background's transition; 1 on the frame it ended.
int32_t CHR_UpdateChipBackShow();
void CHR_PoseChipBack();
void CHR_PlayChipBack();
void CHR_SetChipScroll(int32_t x, int32_t y, int32_t frames, int32_t easing);
void CHR_SetChipScroll2(int32_t dx, int32_t dy, int32_t frames, int32_t easing);
void CHR_SetChipScrollSpeed(int32_t sx, int32_t sy, int32_t frames);
int32_t CHR_IsChipScrolling();
int32_t CHR_IsChipScrollMoving();
void CHR_UpdateChipBack();

int32_t CHR_SetChipChar(int32_t number, const char* file, int32_t x, int32_t y, int32_t loop, int32_t repeat,
                        int32_t layer);
int32_t CHR_SetChipCharAni(int32_t number, const char* file, int32_t animation, int32_t loop);
void CHR_SetChipCharCash(int32_t number, const char* file);
void CHR_ResetChipCharCash();
void CHR_ResetChipChar(int32_t number);
void CHR_SetChipCharPos(int32_t number, int32_t x, int32_t y);
void CHR_SetChipCharRev(int32_t number, int32_t v);
void CHR_SetChipCharParam(int32_t number, int32_t modeWord);
void CHR_SetChipCharBright(int32_t number, int32_t r, int32_t g, int32_t b);
void CHR_SetChipCharMove(int32_t number, int32_t x, int32_t y, int32_t frames);
void CHR_SetChipCharMove2(int32_t number, int32_t dx, int32_t dy, int32_t frames);
void CHR_SetChipCharMoveSpeed(int32_t number, int32_t sx, int32_t sy, int32_t frames);
void CHR_GetChipCharMove(int32_t number, int32_t* x, int32_t* y);
void CHR_GetChipCharMoveSpeed(int32_t number, int32_t* sx, int32_t* sy);
void CHR_CopyChipCharPos(int32_t dst, int32_t src);
void CHR_ThroughChipCharAni(int32_t number);
void CHR_StartChipCharAniLoopWait(int32_t number);
void CHR_StartChipCharRepeatWait(int32_t number);
int32_t CHR_IsChipCharRepeating(int32_t number);
int32_t CHR_GetChipCharAniState(int32_t number);
int32_t CHR_IsChipCharMoving(int32_t number);
int32_t CHR_LoadChipCharAnime(int32_t number, const char* file);
void CHR_UpdateChipChars();
void CHR_SetSoundEvent(int32_t number, int32_t event, int32_t s1, int32_t s2, int32_t s3, int32_t s4,
                       int32_t random);
void CHR_SetSoundEventVolume(int32_t number, int32_t event, int32_t channel, int32_t volume);

// Drop effect; 1 when it has ended.
int32_t CHR_SetPotaPota(int32_t kind, int32_t interval, int32_t count);
