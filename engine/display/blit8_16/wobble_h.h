// The wobble tiles of the 16-bit blitters (16-bit and palette images). The clipped w x h rectangle is cut
// into 8 x 8 tiles of w / 8 by h / 8 pixels whose grid sits at point (0, 0) of the target and of the image,
// whatever the record's points, so the effect covers a whole image drawn at the origin. Tile (i, j) covers
// the target from (i tw, j th) and is read, scaled, from the source rectangle at (i tw + left, j th + top) of
// (tw + right - left) x (th + bottom - top) pixels, the edges swaying with the sine (DRW_WobbleSway). The
// tiles are drawn unclipped from remainder 0: the scaled walk keeps each tile's mapping and leaves out what
// falls outside the target or the image.
#pragma once

#include <cstdint>

#include "engine/blit/wobble.h"
#include "engine/display/drawparam.h"

// draw(q, tw, th, sw, sh) for each tile: q carries the formats given, p's brightness, key, clip (not
// applied) and flags and the mode word given; tw x th is the tile, sw x sh its source size (0 or less draws
// nothing). Rows go bottom-up under 0x20 and columns right to left under 0x10 (the flags mirror each tile
// in itself). Nothing is drawn when the rectangle is narrower or lower than 8 pixels.
template <class Draw>
void DRW_WobbleTilesH(const DrawParam* p, int32_t srcFormat, uint32_t modeLevel, Draw&& draw) {
    const int32_t tw = p->width / 8, th = p->height / 8;
    if (tw <= 0 || th <= 0) return;
    const int32_t A = p->level & 0xFF, P = (p->level >> 8) & 0xFF;
    const int32_t ax = A * 40 >> 8, ay = A * 30 >> 8;
    const int32_t x0 = DRW_WobbleSway(P, ax), y0 = DRW_WobbleSway(P + 64, ay);
    const ColourTriple& c = p->colour[0];
    for (int32_t n = 0; n < 8; n++) {
        const int32_t j = (p->flags & DRW_FLIP_Y) ? 7 - n : n;
        const int32_t top = DRW_WobbleSway(P + 64 + 32 * j, ay) - y0;
        const int32_t bottom = DRW_WobbleSway(P + 64 + 32 * (j + 1), ay) - y0;
        for (int32_t m = 0; m < 8; m++) {
            const int32_t i = (p->flags & DRW_FLIP_X) ? 7 - m : m;
            const int32_t left = DRW_WobbleSway(32 * i + P, ax) - x0;
            const int32_t right = DRW_WobbleSway(32 * (i + 1) + P, ax) - x0;
            DrawParam q =
                DRW_MakeParam(DRW_FMT_H, p->dst, i * tw, j * th, tw, th, srcFormat, p->src, i * tw + left,
                              j * th + top, tw + right - left, th + bottom - top, 0, ImageRef(), 0, 0, 0, 0,
                              c.r, c.g, c.b, p->colourKey, p->clip, modeLevel, 0, 0, p->flags);
            draw(&q, tw, th, q.srcWidth, q.srcHeight);
        }
    }
}
