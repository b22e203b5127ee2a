// Standing characters: up to eight full-screen character pictures with alpha over the background, with
// their appear, remove, pose, move, brightness and opacity transitions. Idle characters are painted into
// the background picture so that a still scene draws one picture a frame.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

class SaveState;

// CharSlot.state: the transition a character is in
constexpr int32_t CHR_IDLE = 0;
constexpr int32_t CHR_APPEARING = 1;
constexpr int32_t CHR_DISAPPEARING = 2;
constexpr int32_t CHR_CHANGING_POSE = 3;
constexpr int32_t CHR_MOVING = 4;
constexpr int32_t CHR_CHANGING_BRIGHTNESS = 5;
constexpr int32_t CHR_CHANGING_OPACITY = 6;
constexpr int32_t CHR_AWAITING_BACK = 7; // shown with the next background
// CharSlot.backState: how an idle character is drawn
constexpr int32_t CHR_BACK_TO_PAINT = 0; // to be painted into the background
constexpr int32_t CHR_BACK_PAINTED = 1;  // painted into the background
constexpr int32_t CHR_BACK_LIVE = 2;     // drawn as a graphic of its own

// CharSlot.kind: the transition of a show (CHR_SetChar) or a remove (CHR_ResetChar)
constexpr int32_t CHR_KIND_AT_ONCE = -1;
constexpr int32_t CHR_KIND_FADE = 0;
constexpr int32_t CHR_KIND_SLIDE_LEFT = 1;  // in from and out to x = -600
constexpr int32_t CHR_KIND_SLIDE_RIGHT = 2; // in from and out to x = 600
// Shown with the next background change that carries the characters; a remove of this kind stores
// CHR_KIND_GOES_WITH_BACK.
constexpr int32_t CHR_KIND_WITH_BACK = 3;
constexpr int32_t CHR_KIND_GOES_WITH_BACK = 4; // removed at the next background change
constexpr int32_t CHR_KIND_FADE_INTO_BACK = 5; // a fade drawn into the background picture every frame

// One standing character; every field signed 32-bit, in this order.
struct CharSlot {
    int32_t used;
    int32_t image;    // 0 or 1: which of the slot's two image slots holds the shown pose
    int32_t state;    // CHR_IDLE ... CHR_AWAITING_BACK
    int32_t kind;     // CHR_KIND_* of the last show or remove
    int32_t chr;      // character number 0-99
    int32_t keptLive; // idle but drawn above a character in transition
    int32_t counter;
    int32_t frames; // 60-per-second frames (-1 = 15, -2 = 30)
    int32_t pose;
    int32_t locate; // 0-9
    int32_t prevLocate;
    int32_t layer; // 0-4: display layer 18 + layer
    int32_t bright;
    int32_t prevBright;
    int32_t alpha; // 0-256
    int32_t prevAlpha;
    int32_t backState; // CHR_BACK_*
};

constexpr int32_t CHR_SLOTS = 8;
extern CharSlot CharSlots[CHR_SLOTS];
extern const int32_t CharLocateX[10];
// Set when a character transition hid the message window.
extern int32_t CharWindowHidden;
// Set after characters are re-created from a save; the next update repaints them.
extern int32_t CharRedrawRequest;

void CHR_SetChar(int32_t chr, int32_t pose, int32_t locate, int32_t layer, int32_t kind, int32_t bright,
                 int32_t alpha, int32_t frames);
void CHR_ResetChar(int32_t chr, int32_t kind, int32_t frames);
void CHR_SetCharPose(int32_t chr, int32_t pose, int32_t kind, int32_t frames);
void CHR_SetCharLocate(int32_t chr, int32_t locate, int32_t frames);
void CHR_SetCharLayer(int32_t chr, int32_t layer);
void CHR_SetCharBright(int32_t chr, int32_t bright, int32_t frames);
void CHR_SetCharAlpha(int32_t chr, int32_t alpha, int32_t frames);
int32_t CHR_IsCharBusy(int32_t chr);
int32_t CHR_IsCharsIdle();
int32_t CHR_GetCharLocate(int32_t chr);
// The lowest slot with that character / the lowest free slot; 8 when none.
int32_t CHR_FindChar(int32_t chr);
int32_t CHR_FindFreeChar();
void CHR_FreeChar(int32_t i);
void CHR_ClearChars();
void CHR_LoadCharImage(int32_t i, int32_t chr, int32_t pose, int32_t timeMode, int32_t kind);
void CHR_SetCharX(int32_t i, int32_t x);
void CHR_SetCharsOffset(int32_t dx, int32_t dy, int32_t mode);
void CHR_SetCharsColor(int32_t r, int32_t g, int32_t b);
void CHR_SetCharsState(int32_t flag);
void CHR_HideChars();
void CHR_ShowChars();
void CHR_ResetMarkedChars();
void CHR_DrawCharsIntoBack(int32_t dx, int32_t dy, int32_t mode);
void CHR_UpdateChars();
void CHR_UpdateCharCopies();
void CHR_CaptureChars(SaveState& state);

// Tests: no characters, the character window shown and no redraw requested.
SYS_TEST_RESET(SYS_RESET_STORY + 3, CHR_ResetModuleForTests);
