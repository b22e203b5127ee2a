// The palette-image blitter onto 16-bit targets: an 8-bit image drawn through a 256-entry table of 16-bit
// pixels in the current layout, the table holding the brightness and the colour modes (negative, grey, the
// blend level) once for the whole call.
#pragma once

#include <cstdint>

#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/drawparam.h"

// Checks both images (the source needs pixels and a palette), clips its copy (clip none is still held to
// both images, a mirrored axis keeps its unclipped mapping), applies the levels of Blend and Mesh (0 draws
// nothing, 256 and above is Copy), builds the colour table with DRW_ColourTableH and draws the span of the
// mode. 0 after a debug line when an image has no pixels, 0 when clipping leaves nothing, else 1.
int32_t DRW_DrawBMP_HB(DrawParam p);

// Spans over a clipped record that lies inside both images, drawing from the view. A colour key other than
// -1 and -2 leaves out the source indices equal to it; -2 draws through the alpha plane in Copy (with a
// plane: the colours are straight, so mix(d, 32 - a/8, C[s], a/8)) and matches nothing elsewhere.
void DRW_DrawBMP_HB_Copy(DrawParam* p, const BmpBView* v);
// Level 128: ((d AND M) >> 1) + C[s], M clearing each channel's lowest bit; other levels
// scale(d, 32 - level / 8) + C[s] with the table weighted by the level. 0 nothing, 256 and above Copy.
void DRW_DrawBMP_HB_Blend(DrawParam* p, const BmpBView* v);
void DRW_DrawBMP_HB_Add(DrawParam* p, const BmpBView* v);
void DRW_DrawBMP_HB_Sub(DrawParam* p, const BmpBView* v);
void DRW_DrawBMP_HB_HardLight(DrawParam* p, const BmpBView* v);
void DRW_DrawBMP_HB_Mesh(DrawParam* p, const BmpBView* v);
// 8 x 8 tiles of w / 8 by h / 8 pixels drawn scaled from swaying source rectangles through the view, the
// grid at point (0, 0) of the target and of the image (the record's points are not used); an amplitude byte
// of 0 copies the rectangle.
void DRW_DrawBMP_HB_Wobble(DrawParam* p, const BmpBView* v);
// The same tiles blended at level 128 over a halved table (target / 2 + colour / 2); an amplitude byte of 0
// copies the rectangle through the halved table.
void DRW_DrawBMP_HB_WobbleBlend(DrawParam* p, const BmpBView* v);

using DRW_HBSpan = void (*)(DrawParam*, const BmpBView*);
// The span of any mode number (Copy for the modes without one, Nega and Mono included).
DRW_HBSpan DRW_HBSpanOf(int32_t mode);
