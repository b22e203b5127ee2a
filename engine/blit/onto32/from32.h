// Blitters onto 32-bit targets (BmpT, colour premultiplied by the fourth byte) from 32-bit images (TT) and
// from palette images (TB).
//
// The dispatchers take their DrawParam by value, check both images, clip their copy (a mirrored axis keeps
// its unclipped mapping; clip none is still bounded by the target and the source), apply the level rules of
// Blend and Mesh and hand the record to the span of its draw mode. They return 0 after a debug line when an
// image has no pixels, 0 when clipping leaves nothing, else 1.
//
// Spans draw an already clipped record that lies inside both images and return 1. The two-image transitions
// call TT Blend, Mesh and Blinds directly, so those spans apply their own level rules. A whole pixel writes
// all four bytes; the other rules change B, G and R and keep the target's fourth byte, except on the packed
// paths (engine/blit/packed.h), which TT and TB Add, Sub and Blend take while the processor's MMX flag is
// set.
#pragma once

#include <cstdint>

#include "engine/blit/palsrc.h"
#include "engine/display/drawparam.h"
#include "engine/shell/services/test_reset.h"

int32_t DRW_DrawBMP_TT(DrawParam p);
int32_t DRW_DrawBMP_TB(DrawParam p);

// ---- 32-bit sources -----------------------------------------------------------------------------------
// Keys: -1 draws every pixel, -2 weights by the fourth byte, any other value leaves out the pixels whose low
// 24 bits equal it. Brightness goes through LightTable per channel. Sums of the partial-alpha rules that a
// source breaking premultiplication could push past 255 saturate.
int32_t DRW_DrawBMP_TT_Copy(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Add(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Dodge(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Sub(const DrawParam* p);
int32_t DRW_DrawBMP_TT_HardLight(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Nega(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Blend(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Mono(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Mesh(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Dissolve(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Scatter(const DrawParam* p);
// Moving and transition modes (level: waves and wobbles amplitude low byte, phase high byte; the wipes a
// progress 0..256).
int32_t DRW_DrawBMP_TT_Wobble(const DrawParam* p);
int32_t DRW_DrawBMP_TT_WobbleBlend(const DrawParam* p);
int32_t DRW_DrawBMP_TT_WaveV(const DrawParam* p);
int32_t DRW_DrawBMP_TT_WaveVBlend(const DrawParam* p);
int32_t DRW_DrawBMP_TT_WaveH(const DrawParam* p);
int32_t DRW_DrawBMP_TT_WaveHBlend(const DrawParam* p);
int32_t DRW_DrawBMP_TT_SoftWipe(const DrawParam* p);
int32_t DRW_DrawBMP_TT_Blinds(const DrawParam* p);
int32_t DRW_DrawBMP_TT_TileWipe(const DrawParam* p);

// The vector rows of the neutral Copy, Add, Sub and Blend spans (and of the packed paths), of the four-corner
// copies and of the one-colour shapes onto 32-bit targets give the plain loops' bytes; tests turn them off
// to compare both (on at start). The scaled spans follow DRW_SetFastPathsZOOM.
void DRW_SetFastPathsTT(bool on);
bool DRW_FastPathsTT();
// The fast paths on, as the process starts.
SYS_TEST_RESET(SYS_RESET_BLIT, DRW_ResetFastPathsTTForTests);

using DRW_TTSpan = int32_t (*)(const DrawParam*);
// The span of any mode number (Copy for the modes without one).
DRW_TTSpan DRW_TTSpanOf(int32_t mode);

// ---- palette sources ----------------------------------------------------------------------------------
// src is the image's view with the palette the dispatcher prepared (brightness and the colour change of
// Nega, Mono, Blend and WobbleBlend folded in). Keys compare the index: -2 and -4 use the alpha plane in
// Copy (and -2 in Blend) when the image has one; otherwise a key outside 0..255 matches nothing.
int32_t DRW_DrawBMP_TB_Copy(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_TB_Add(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_TB_Dodge(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_TB_Sub(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_TB_HardLight(const DrawParam* p, const PaletteSource& src);
// own: the image's own palette, whose colours the semi-transparent pixels take.
int32_t DRW_DrawBMP_TB_Blend(const DrawParam* p, const PaletteSource& src, const uint8_t* own);
int32_t DRW_DrawBMP_TB_Mesh(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_TB_Scatter(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_TB_Wobble(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_TB_WobbleBlend(const DrawParam* p, const PaletteSource& src);
