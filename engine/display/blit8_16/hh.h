// The 16-bit two-image blitter (two premultiplied BmpH images with alpha planes onto a 16-bit target) with
// its overlap spans, and the two spans of the 16-bit blitter it draws the one-image bands with: Blend and
// the Copy that Blend hands over to at full weight.
//
// Pixel arithmetic works on packed pixels through the masks of the current FormatH: mix weighs two pixels in
// 32 steps, scale weighs one, unpremul removes the premultiplication of a pixel stored under alpha a5.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"
#include "engine/shell/services/test_reset.h"

uint16_t DRW_MixH(uint16_t d, uint32_t a, uint16_t s, uint32_t b);
uint16_t DRW_ScaleH(uint16_t p, uint32_t t);
uint16_t DRW_UnpremulH(uint16_t s, uint32_t a5);

// 1 when drawn, 0 when an image has no pixels or clipping leaves nothing.
int32_t DRW_DrawBMP_HHH(DrawParam p);
void DRW_DrawBMP_HHH_Blend(DrawParam* p);
void DRW_DrawBMP_HHH_Mesh(DrawParam* p);
void DRW_DrawBMP_HHH_Blinds(DrawParam* p);

// The 16-bit blitter: checks both images, clips its copy (clip none is still held to both images, a mirrored
// axis keeps its unclipped mapping), applies the levels of Blend and Mesh (0 draws nothing, 256 and above is
// Copy) and draws the span of the mode (Copy for every mode without one). 0 after a debug line when an
// image has no pixels, 0 when clipping leaves nothing, else 1.
int32_t DRW_DrawBMP_HH(DrawParam p);

// Spans of the 16-bit blitter over a clipped one-image record that lies inside both images. Keys: -1 draws
// every pixel; -2 draws through the source's alpha plane where a mode has an alpha rule and the source has
// a plane; any other value leaves out the pixels whose raw value equals it (values outside 0..65535, and
// -2 elsewhere, match nothing). Levels above 256 count as 256.
void DRW_DrawBMP_HH_Copy(DrawParam* p);
void DRW_DrawBMP_HH_Blend(DrawParam* p);
void DRW_DrawBMP_HH_Add(DrawParam* p);
void DRW_DrawBMP_HH_Sub(DrawParam* p);
void DRW_DrawBMP_HH_HardLight(DrawParam* p);
void DRW_DrawBMP_HH_Mesh(DrawParam* p);
void DRW_DrawBMP_HH_Nega(DrawParam* p);
// Moving and revealing modes: the wipes take the level as a progress 0..256 (29-34 soft edge, 35-40
// blinds, 41-46 tiles, the mode picking the direction) and read the screen size DSP_InitSprite stored; the
// waves and wobbles take the amplitude from the level's low byte and the phase from its high byte.
void DRW_DrawBMP_HH_SoftWipe(DrawParam* p);
void DRW_DrawBMP_HH_Blinds(DrawParam* p);
void DRW_DrawBMP_HH_TileWipe(DrawParam* p);
void DRW_DrawBMP_HH_WaveH(DrawParam* p);
void DRW_DrawBMP_HH_WaveHBlend(DrawParam* p);
// 8 x 8 tiles of w / 8 by h / 8 pixels drawn scaled from swaying source rectangles, the grid at point (0, 0)
// of the target and of the image (the record's points are not used); a level of 0 copies the rectangle.
void DRW_DrawBMP_HH_Wobble(DrawParam* p);
// The same tiles blended at level 32.
void DRW_DrawBMP_HH_WobbleBlend(DrawParam* p);

using DRW_HHSpan = void (*)(DrawParam*);
// The span of any mode number (Copy for the modes without one).
DRW_HHSpan DRW_HHSpanOf(int32_t mode);

// The carry-method add of two packed pixels: the lowest green and red bits of both are dropped, a channel
// that overflows becomes all ones (in 5-5-5 a red overflow also sets bit 15).
uint16_t DRW_AddH(uint16_t d, uint16_t s);

// Block copies of whole rows (on by default). Off, every pixel is written singly; the bytes are the same.
void DRW_SetFastPathsH(bool on);
bool DRW_FastPathsH();
// The fast paths on, as the process starts.
SYS_TEST_RESET(SYS_RESET_BLIT + 50, DRW_ResetFastPathsHForTests);
