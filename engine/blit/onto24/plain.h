// The plain 24-bit blitter: a 24-bit source image drawn onto a 24-bit target, one span routine per draw
// mode, with brightness, colour key, mirroring and interlace.
//
// The dispatcher takes its DrawParam by value and the interlace step (0: every row; n > 0: row y of the
// target only when y mod (n + 1) equals the interlace phase; a negative step counts as 0). Spans take the
// clipped record and the step and return 1 (Copy returns the fill's result when it fills).
//
// Brightness applies LightTable[level] to each source byte (byte 0 level B, 1 G, 2 R); the colour key is
// compared on the raw source value B + 256 G + 65536 R, so the negative keys match no pixel.
#pragma once

#include <cstdint>
#include <span>

#include "engine/display/drawparam.h"
#include "engine/shell/services/test_reset.h"

// 1 when handled (also when the level leaves nothing to draw); 0 after a debug line when the target or the
// source has no pixels, or when clipping leaves nothing. With clip none the rectangle is still bounded by
// the target and the source image.
int32_t DRW_DrawBMP_FF(DrawParam p, int32_t interlace);

using SpanFF = int32_t (*)(const DrawParam* p, int32_t interlace);
using RippleSpanFF = int32_t (*)(const DrawParam* p);

// Copy: block copies without brightness, key and mirror; one light row when the three levels are equal;
// a flat fill through PRM_DrawRect_F (clip NULL, every row) when no key is set and the levels are 0 or 255
// but not all equal.
int32_t DRW_DrawBMP_FF_Copy(const DrawParam* p, int32_t interlace);
// Add, Dodge and Sub draw nothing when the three levels are 0.
int32_t DRW_DrawBMP_FF_Add(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_Dodge(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_Sub(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_DstMix(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_HardLight(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_Overlay(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_Lighten(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_Darken(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_Nega(const DrawParam* p, int32_t interlace);
// Level 0 draws nothing; 256 and above is Copy. Each weighted term is truncated on its own.
int32_t DRW_DrawBMP_FF_Blend(const DrawParam* p, int32_t interlace);
// Grey (B + 2G + R) >> 2 of the raw pixel mixed with the raw colour by level (0 grey, 256 and above Copy),
// then brightness.
int32_t DRW_DrawBMP_FF_Mono(const DrawParam* p, int32_t interlace);
// The level's 4x4 pattern anchored at the clipped rectangle; 0 draws nothing, 256 and above is Copy.
int32_t DRW_DrawBMP_FF_Mesh(const DrawParam* p, int32_t interlace);
// Rows shifted by a sine wave: level low byte the amplitude, high byte the phase. A row whose read would
// leave the rows below the rectangle's first row (the last row when the width equals the image's), or the
// source image, is left unchanged. WaveH negates the shift under 0x10.
int32_t DRW_DrawBMP_FF_WaveH(const DrawParam* p, int32_t interlace);
// As WaveH with d = mul(A, d) + mul(256 - A, s); amplitude 0 is Copy, 255 draws nothing.
int32_t DRW_DrawBMP_FF_WaveHBlend(const DrawParam* p, int32_t interlace);
// The water ripple (no interlace step) and the ring wave: engine/blit/ripple.h.
int32_t DRW_DrawBMP_FF_Ripple(const DrawParam* p);
int32_t DRW_DrawBMP_FF_RingWave(const DrawParam* p, int32_t interlace);

// Dissolve: one random value per pixel of a drawn row (key pixels included); the pixel is drawn when its
// low byte is below the level. 0 draws nothing, 256 and above is Copy.
int32_t DRW_DrawBMP_FF_Dissolve(const DrawParam* p, int32_t interlace);
// Blocks of level + 1 pixels centred on the rectangle, each the copy of its first source pixel; no
// brightness, key or mirror.
int32_t DRW_DrawBMP_FF_Mosaic(const DrawParam* p, int32_t interlace);
// Each source pixel blended at a random nearby place of the whole target, the level the target's weight.
int32_t DRW_DrawBMP_FF_Scatter(const DrawParam* p, int32_t interlace);
// A random darkening of each pixel between 128 - level / 2 and 128 (levels above 256 count as 256).
int32_t DRW_DrawBMP_FF_Noise(const DrawParam* p, int32_t interlace);
// Rows displaced vertically by a sine (level low byte amplitude, high byte phase); rows read from beyond the
// rectangle are filled.
int32_t DRW_DrawBMP_FF_WaveV(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_WaveVBlend(const DrawParam* p, int32_t interlace);
// 8 x 8 tiles scaled from swaying source rectangles, copied or blended half and half.
int32_t DRW_DrawBMP_FF_Wobble(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_WobbleBlend(const DrawParam* p, int32_t interlace);
// The lens pulse: 25 cells of a grid around destination point 1, scaled (or warped under two-image mode 1)
// and blended at the progress field.
int32_t DRW_DrawBMP_FF_Perspective(const DrawParam* p, int32_t interlace);
// The wipes by progress 0..256, the direction from the mode number: soft edges timed by the wipe screen
// (29-34), 16-pixel blinds (35-40) and tile wipes (41-46). No brightness or key.
int32_t DRW_DrawBMP_FF_SoftWipe(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_Blinds(const DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FF_TileWipe(const DrawParam* p, int32_t interlace);

// The span slot of a mode (any 16-bit number; unlisted ones give Copy): exactly one of the two is set.
struct SpanSlotFF {
    SpanFF span = nullptr;
    RippleSpanFF ripple = nullptr;
    bool operator==(const SpanSlotFF&) const = default;
};
SpanSlotFF DRW_SpanFF(int32_t mode);
// Modes the family supports whose slot is still a stand-in drawing as Copy.
std::span<const int32_t> DRW_PendingModesFF();

// Vector fast paths (same bytes as the plain loops); on by default. Tests force them off and on.
void DRW_SetFastPathsFF(bool on);
bool DRW_FastPathsFF();
// The fast paths on, as the process starts.
SYS_TEST_RESET(SYS_RESET_BLIT, DRW_ResetFastPathsFFForTests);
