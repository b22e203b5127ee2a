// Scaled and four-corner blitters onto 16-bit targets, from 16-bit images (HH) and from palette images seen
// through a 16-bit colour table (HB).
//
// The scaled dispatchers take their DrawParam by value, check both images, clip their copy with
// DRW_ClipParamZ (clip none is still held to the target; a mirrored axis keeps its unclipped mapping), apply
// the levels of Blend and Mesh and hand the record to the span of the mode. The four-corner dispatchers walk
// the outline of the four destination corners into the shared edge tables and fill each screen row inside
// the screen clip box and the target, whatever the record's clip and mirror flags say; every sample is held
// inside the image. All four return 0 after a debug line only when an image has no pixels, else 1.
#pragma once

#include <cstdint>

#include "engine/blit/quad_edges.h"
#include "engine/display/drawparam.h"

// An 8-bit image seen through a 256-entry table of 16-bit pixels in the current layout.
struct BmpBView {
    const uint8_t* pixels = nullptr;
    const uint8_t* alpha = nullptr; // null when the image has no plane
    const uint16_t* table = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// Fills table with the image palette's colours for a draw in this mode and brightness: packed as they are
// when the brightness is neutral and the mode none of 9, 11, 12, 23; Mono greyed by 256 - level first, then
// toned; otherwise toned, then Nega complemented, Blend scaled by level / 256 and WobbleBlend halved.
// Levels above 256 count as 256. palette: 256 entries of B, G, R and a spare byte.
void DRW_ColourTableH(const uint8_t* palette, int32_t mode, int32_t level, const ColourTriple& tone,
                      uint16_t (&table)[256]);
// The view of img through table.
BmpBView DRW_ViewB(const BmpB& img, const uint16_t* table);

int32_t DRW_DrawZOOM_HH(DrawParam p);
int32_t DRW_DrawZOOM_HB(DrawParam p);
int32_t DRW_DrawQUAD_HH(DrawParam p);
int32_t DRW_DrawQUAD_HB(DrawParam p);

// Scaled spans: the clipped record, the unclipped destination size W0 x H0 and source size S0 x T0 (they fix
// the scale) and the start remainders fx, fy. Destination pixel j of row i samples source column
// floor((fx + j*S0)/W0) and row floor((fy + i*T0)/H0) from the start pixel, in the mirrored directions. A
// size of 0 or less draws nothing; reads stay in the image and writes in the target. No alpha plane is read;
// keys compare the raw pixel (the palette index for HB) and -2 matches nothing.
#define ORR_ZOOM_H_ARGS DrawParam *p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy
void DRW_DrawZOOM_HH_Copy(ORR_ZOOM_H_ARGS);
void DRW_DrawZOOM_HH_Blend(ORR_ZOOM_H_ARGS);
void DRW_DrawZOOM_HH_Mesh(ORR_ZOOM_H_ARGS);
void DRW_DrawZOOM_HB_Copy(ORR_ZOOM_H_ARGS, const BmpBView* src);
// d = scale(d, 32 - level / 8) + C[s]: the table is already weighted by the level.
void DRW_DrawZOOM_HB_Blend(ORR_ZOOM_H_ARGS, const BmpBView* src);
void DRW_DrawZOOM_HB_Add(ORR_ZOOM_H_ARGS, const BmpBView* src);
#undef ORR_ZOOM_H_ARGS

using DRW_ZoomSpanHH = void (*)(DrawParam*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using DRW_ZoomSpanHB = void (*)(DrawParam*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                const BmpBView*);
DRW_ZoomSpanHH DRW_ZoomSpanHHOf(int32_t mode);
DRW_ZoomSpanHB DRW_ZoomSpanHBOf(int32_t mode);

// One screen row of a four-corner draw between its edge entries; box bounds the columns. The HH row draws
// nothing in modes 9 and 12 and copies (toned by r, g, b) in every other; the HB row copies through the view.
void DRW_DrawQUAD_HH_Row(uint16_t* row, int32_t y, const BmpH* src, const QuadEdge& left,
                         const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t r, int32_t g,
                         int32_t b, int32_t mode, int32_t level);
void DRW_DrawQUAD_HB_Row(uint16_t* row, int32_t y, const BmpBView* src, const QuadEdge& left,
                         const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t mode,
                         int32_t level);
// Row spans: count target pixels from dst, the source from (u, v) stepped per pixel by ustep, vstep and one
// more pixel (row) in the direction udir (vdir) whenever the remainder urem (vrem) accumulated reaches len.
#define ORR_QUAD_H_ARGS                                                                                      \
    int32_t u, int32_t v, int32_t ustep, int32_t vstep, int32_t urem, int32_t vrem, int32_t udir,            \
        int32_t vdir, int32_t count, int32_t len, int32_t colourKey
void DRW_DrawQUAD_HH_Span(uint16_t* dst, const BmpH* src, ORR_QUAD_H_ARGS, int32_t r, int32_t g, int32_t b);
void DRW_DrawQUAD_HB_Span(uint16_t* dst, const BmpBView* src, ORR_QUAD_H_ARGS);
#undef ORR_QUAD_H_ARGS
