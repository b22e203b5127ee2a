// Reference models of the blitters onto 32-bit targets: TT (with the wave, wobble and wipe modes), TB, and
// the scaled ZOOM_TT and ZOOM_TB. Plain formulas (no lookup tables but the random dither cube and noise
// offsets), one pixel at a time, every image access bounds-checked (std::out_of_range). While the processor
// description's MMX flag (g_CpuInfo.mmx) is set they give the packed results: TT Add, Sub and Blend and TB
// Add, Sub and Blend on all four bytes of the pixels in pairs from the left of each row, ZOOM_TT Blend's
// fourth byte on the pairs, and the warps' Add and Sub on all four bytes.
#pragma once

#include <cstdint>

#include "engine/shell/images/img.h"
#include "testkit/draw/blit_reference.h"
#include "testkit/draw/blit_ref_zoom.h"

namespace tk {

// A plain draw onto a 32-bit target as the dispatcher receives it. The source rectangle is w x h at
// (sx, sy). key: -1 none, -2 alpha (TT; TB with an alpha plane, also -4), else a value not drawn (TT: the
// low 24 bits; TB: an index).
struct RefBlitT {
    int dx = 0, dy = 0, w = 0, h = 0;
    int sx = 0, sy = 0;
    RefTone tone = {128, 128, 128};
    int32_t key = -1;
    int clipKind = 0; // 0 the screen clip box, 1 none (still bounded by both images), 2 box
    ClipBox box = {0, 0, 0, 0};
    int mode = 0, level = 0;
    uint32_t flags = 0;
};

// The draw as the dispatcher makes it: destination (dx + j, dy + i) shows source column sx + j (sx + w - 1
// - j under 0x10) of row sy + i (sy + h - 1 - i under 0x20), masked by the clip box, the target and the
// image; WaveV takes the unmirrored mask and mirrors about the whole image. The soft wipes read the screen
// span size. Wobble tiles are bounded by the drawing core's scaled clipper.
void RefDrawTT(BmpT& dst, const BmpT& src, const RefBlitT& p);
void RefDrawTB(BmpT& dst, const BmpB& src, const RefBlitT& p);

// The scaled families, taking the draw as the spans receive it (see RefZoom; step and phase unused).
// Destination pixels outside the target, or whose sample lies outside the source image, stay.
void RefDrawZoomTT(BmpT& dst, const BmpT& src, const RefZoom& z);
void RefDrawZoomTB(BmpT& dst, const BmpB& src, const RefZoom& z);

// The palette the 32-bit palette families draw through (the fourth byte complemented under Nega).
void RefPaletteT(const uint8_t* palette, int mode, int level, RefTone tone, uint8_t* out);

} // namespace tk

namespace tk {

// A four-corner warp: destination corners (x, y) and source corners (u, v) in the order top-left,
// top-right, bottom-left, bottom-right of the source part.
struct RefQuad {
    int x[4] = {}, y[4] = {}, u[4] = {}, v[4] = {};
    RefTone tone = {128, 128, 128};
    int32_t key = -1;
    int mode = 0, level = 0;
};

// The warps: the outline 1, 2, 4, 3 walked into the drawing core's edge tables (bounded by the screen clip
// box and the target), then each row's samples by their closed form: pixel k of the visible part, which
// starts skip pixels into the row, samples u0 + floor(k |du| / len) in du's direction from u0 = left u +
// du skip / len (less 1 when du < 0), likewise v, each held inside the image.
void RefDrawQuadTT(BmpT& dst, const BmpT& src, const RefQuad& q);
void RefDrawQuadTB(BmpT& dst, const BmpB& src, const RefQuad& q);

} // namespace tk
