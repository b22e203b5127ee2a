// The 16-bit two-image blitter (two premultiplied BmpH images with alpha planes onto a 16-bit target) with
// its overlap spans, and the two spans of the 16-bit blitter it draws the one-image bands with: Blend and
// the Copy that Blend hands over to at full weight.
//
// Pixel arithmetic works on packed pixels through the masks of the current FormatH: mix weighs two pixels in
// 32 steps, scale weighs one, unpremul removes the premultiplication of a pixel stored under alpha a5.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"

uint16_t DRW_MixH(uint16_t d, uint32_t a, uint16_t s, uint32_t b);
uint16_t DRW_ScaleH(uint16_t p, uint32_t t);
uint16_t DRW_UnpremulH(uint16_t s, uint32_t a5);

// 1 when drawn, 0 when an image has no pixels or clipping leaves nothing.
int32_t DRW_DrawBMP_HHH(DrawParam p);
void DRW_DrawBMP_HHH_Blend(DrawParam* p);
void DRW_DrawBMP_HHH_Mesh(DrawParam* p);
void DRW_DrawBMP_HHH_Blinds(DrawParam* p);

// Spans of the 16-bit blitter over a clipped one-image record.
void DRW_DrawBMP_HH_Copy(DrawParam* p);
void DRW_DrawBMP_HH_Blend(DrawParam* p);
