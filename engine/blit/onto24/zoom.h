// Scaled blitters onto 24-bit targets: a source rectangle stretched or shrunk to a destination rectangle of
// another size, nearest-neighbour by an integer error accumulator, from 32-bit (FT), 24-bit (FF) and 8-bit
// palette (FB) sources.
//
// The dispatchers take their DrawParam by value and the interlace step (only the FF family honours it). They
// return 0 after a debug line when the target or the source has no pixels, else 1 (also when clipping or the
// level leaves nothing to draw).
//
// Spans take the clipped DrawParam and the scale: W0, H0 (destination width and height) and S0, T0 (source
// width and height) as they were before clipping, and the start remainders fx, fy the clipper returned.
// Destination pixel j of row i samples source column floor((fx + j*S0)/W0) and row floor((fy + i*T0)/H0),
// counted from the start pixel in the mirrored directions. Direct callers (the wobble tiles) pass both
// rectangles inside their images; a span given a scale size <= 0 or an empty rectangle draws nothing.
#pragma once

#include <cstdint>

#include "engine/blit/palsrc.h"
#include "engine/display/drawparam.h"
#include "engine/shell/services/test_reset.h"

int32_t DRW_DrawZOOM_FT(DrawParam p, int32_t interlace);
int32_t DRW_DrawZOOM_FF(DrawParam p, int32_t interlace);
int32_t DRW_DrawZOOM_FB(DrawParam p, int32_t interlace);

#define ORR_ZOOM_ARGS                                                                                        \
    const DrawParam *p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy

// ---- 32-bit source spans ------------------------------------------------------------------------------
using ZoomSpanFT = int32_t (*)(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FT_Copy(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FT_Add(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FT_Sub(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FT_HardLight(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FT_Nega(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FT_Blend(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FT_Mono(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FT_Mesh(ORR_ZOOM_ARGS);

// ---- 24-bit source spans ------------------------------------------------------------------------------
// Copy, Blend, DstMix, Mesh and Mono take the interlace step as the eighth argument; the other spans draw
// every row. ZoomSpanFF holds either shape for the span table.
using ZoomSpanFF7 = int32_t (*)(ORR_ZOOM_ARGS);
using ZoomSpanFF8 = int32_t (*)(ORR_ZOOM_ARGS, int32_t interlace);
struct ZoomSpanFF {
    ZoomSpanFF7 plain = nullptr;      // spans without an interlace step
    ZoomSpanFF8 interlaced = nullptr; // spans with one
    bool operator==(const ZoomSpanFF&) const = default;
};
int32_t DRW_DrawZOOM_FF_Copy(ORR_ZOOM_ARGS, int32_t interlace);
int32_t DRW_DrawZOOM_FF_Add(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FF_Sub(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FF_DstMix(ORR_ZOOM_ARGS, int32_t interlace);
int32_t DRW_DrawZOOM_FF_HardLight(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FF_Nega(ORR_ZOOM_ARGS);
int32_t DRW_DrawZOOM_FF_Blend(ORR_ZOOM_ARGS, int32_t interlace);
int32_t DRW_DrawZOOM_FF_Mono(ORR_ZOOM_ARGS, int32_t interlace);
int32_t DRW_DrawZOOM_FF_Mesh(ORR_ZOOM_ARGS, int32_t interlace);

// Box reduction by the whole factor f = sw / w (key -3 of FF Copy): block (j, i) of the grid, limited to the
// w x h destination rectangle, gets the truncated per-channel mean of the f x f source pixels at
// (sx + j*f, sy + i*f). Draws nothing under a non-neutral brightness. 0 when w is 0 or f is 0, else 1.
int32_t DRW_DrawZOOM_FF_Reduce(BmpF* dst, int32_t dx, int32_t dy, int32_t w, int32_t h, const BmpF* src,
                               int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t colourKey, int32_t r,
                               int32_t g, int32_t b);
// 2x doubler of a 24-bit source (no engine flow calls it): key -1 fills 2x2 blocks, key -3 smooths from the
// four neighbours (rows 1..sh-2 only); brightness applied to the result. Neighbours outside the image are the
// edge pixel itself. Always 1.
int32_t DRW_DrawZOOM_FF_Double(BmpF* dst, int32_t dx, int32_t dy, const BmpF* src, int32_t sx, int32_t sy,
                               int32_t sw, int32_t sh, int32_t colourKey, int32_t r, int32_t g, int32_t b);

// ---- palette source spans -----------------------------------------------------------------------------
// s is the colour of the pixel's index in src.palette, which already holds brightness and the mode's colour
// change. Blend expects that palette toned by L >> 1.
#define ORR_ZOOM_B_ARGS ORR_ZOOM_ARGS, const PaletteSource& src
using ZoomSpanFB = int32_t (*)(ORR_ZOOM_B_ARGS);
int32_t DRW_DrawZOOM_FB_Copy(ORR_ZOOM_B_ARGS);
int32_t DRW_DrawZOOM_FB_Add(ORR_ZOOM_B_ARGS);
int32_t DRW_DrawZOOM_FB_Sub(ORR_ZOOM_B_ARGS);
int32_t DRW_DrawZOOM_FB_HardLight(ORR_ZOOM_B_ARGS);
int32_t DRW_DrawZOOM_FB_Blend(ORR_ZOOM_B_ARGS);
int32_t DRW_DrawZOOM_FB_Mesh(ORR_ZOOM_B_ARGS);
#undef ORR_ZOOM_B_ARGS
#undef ORR_ZOOM_ARGS
// Exact 2x of a palette image (FB Copy with key -1 or -3 at twice the size); the mirror flags are not used.
// Key -3 smooths and leaves the first and last two target rows of the rectangle unchanged. Neighbours
// outside the image are the edge pixel itself. Always 1.
int32_t DRW_DrawZOOM_FB_Double(BmpF* dst, int32_t dx, int32_t dy, const PaletteSource& src, int32_t sx,
                               int32_t sy, int32_t sw, int32_t sh, int32_t colourKey);

// Row reuse (a row sampling the same source row as the last drawn one is copied from it, in the spans whose
// pixels depend on the source only): same bytes as the plain walk; on by default. Tests force it off and on.
void DRW_SetFastPathsZOOM(bool on);
bool DRW_FastPathsZOOM();
// The fast paths on, as the process starts.
SYS_TEST_RESET(SYS_RESET_BLIT, DRW_ResetFastPathsZOOMForTests);

// ---- span tables --------------------------------------------------------------------------------------
// The span each dispatcher picks for a mode (any 16-bit mode number; unlisted modes get Copy). For FB the
// palette pre-pass does the colour change of the modes drawn by Copy.
ZoomSpanFT DRW_ZoomSpanFT(int32_t mode);
ZoomSpanFF DRW_ZoomSpanFF(int32_t mode);
ZoomSpanFB DRW_ZoomSpanFB(int32_t mode);
