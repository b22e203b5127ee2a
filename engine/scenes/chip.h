// Chip scene: the chip background assembled from parts, the chip characters, their sound events and the
// drop effect; also the stage clearing that every background change runs.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

constexpr int CHIP_PARTS = 50;
constexpr int CHIP_CHARS = 8;
constexpr int CHIP_EVENT_CODES = 1000;
// Work graphics 1-50 show the parts' repeats; a part may take all of them.
constexpr int CHIP_WORK_GRAPHICS = 50;

// ChipScene.scrollKind: the scroll running
constexpr int32_t CHR_SCROLL_NONE = 0;
constexpr int32_t CHR_SCROLL_LINEAR = 1;
constexpr int32_t CHR_SCROLL_EASE_IN = 2;
constexpr int32_t CHR_SCROLL_EASE_OUT = 3;
constexpr int32_t CHR_SCROLL_SPEED = 4; // at a speed that itself moves toward a target

struct ChipScene {
    int32_t chipMode = 0; // 1 from CHR_SetChipBack until the stage is cleared
    int32_t map = 0;
    float x = 0, y = 0;
    float value4 = 0, value5 = 0; // kept, not read
    int32_t scrollKind = 0;       // CHR_SCROLL_*
    float speedX = 0, speedY = 0;
    float startX = 0, startY = 0;
    float targetX = 0, targetY = 0;
    int32_t counter = 0;
    int32_t duration = 0; // 30-fps frames
};
struct ChipPart {
    int32_t used = 0;
    int32_t x = 0, y = 0;
    int32_t loaderValue = 0;
    int32_t w = 0, h = 0;
    int32_t step = 0;     // spacing of repeats, 0 none
    int32_t count = 0;    // repeats; 0 never drawn
    int32_t parallax = 0; // percent of the horizontal scroll
    int32_t mode = 0;
    uint8_t graphics[CHIP_WORK_GRAPHICS] = {}; // work graphic index (0-49) of each drawn repeat
    int32_t graphicCount = 0;                  // entries of graphics in use
};
struct ChipChar {
    int32_t used = 0;
    float x = 0, y = 0;
    int32_t graphic = 0; // 68-75, 0 when none of the eight was free
    int32_t motion = 0;  // bit 0 timed move, bit 2 speed mode
    int32_t mirror = 0;
    float speedX = 0, speedY = 0;
    float targetX = 0, targetY = 0;
    float startX = 0, startY = 0;
    int32_t duration = 0, counter = 0;
    int32_t number = 0; // 0-99
    int32_t animeFlag = 0, loopValue = 0, repeatValue = 0;
    int32_t mode = 0;
    int32_t r = 128, g = 128, b = 128;
    int16_t sounds[CHIP_EVENT_CODES][4] = {}; // -1 none, 0 the event code itself
    uint8_t volumes[CHIP_EVENT_CODES][4] = {};
    int32_t random = 0, cycle = 0, entries = 0;
};
// ChipDrop.state
constexpr int32_t CHR_DROP_IDLE = 0;
constexpr int32_t CHR_DROP_STARTED = 1; // the drop pictures are loaded
constexpr int32_t CHR_DROP_DROPPING = 2;
constexpr int32_t CHR_DROP_ENDING = 3; // the last drop is made; the next call clears them
struct ChipDrop {
    int32_t state = CHR_DROP_IDLE; // CHR_DROP_*
    int32_t next = 0;              // 0-99
    int32_t made = 0;
};
extern ChipScene Chip;
extern int32_t ChipPaused;
extern ChipPart ChipParts[CHIP_PARTS];
extern uint8_t ChipPartMap[100];  // part number -> ChipParts index, 255 none
extern uint8_t ChipWorkFlags[58]; // 0-49 graphics 1-50, 50-57 graphics 68-75
extern ChipChar ChipChars[CHIP_CHARS];
extern uint8_t ChipCharMap[100]; // character number -> ChipChars index, 255 none
extern ChipDrop ChipDropState;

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

// file is the decimal text of the chip character's file number ("tc<number>0<file>.ani"); any other text is
// refused as a file that does not load.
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
// Picks the sound of an animation event of a chip character and plays it once: the SE number played (the
// event code itself for an entry 0), or -1 when nothing plays. volume (may be null) gets the entry's volume.
int32_t CHR_PlayChipCharEvent(int32_t number, int32_t event, int32_t* volume);

// Drop effect; 1 when it has ended.
int32_t CHR_SetPotaPota(int32_t kind, int32_t interval, int32_t count);

// Tests: the chip records cleared, the chip background off, not paused, no drop effect, the matrix value 0.
SYS_TEST_RESET(SYS_RESET_STORY + 4, CHR_ResetChipForTests);
