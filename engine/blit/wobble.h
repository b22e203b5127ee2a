// The tile geometry of the wobble modes, shared by every family that has them: the rectangle is cut into
// 8 x 8 tiles, each drawn scaled from a source rectangle whose edges sway with the sine (level: low byte
// amplitude, high byte phase). Because 8 x 32 = 256 the outer edges of the grid stay fixed and neighbouring
// tiles share their moving edges.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"
#include "engine/display/tables.h"

// sine(k) * a / 4096, truncated toward zero.
inline int32_t DRW_WobbleSway(int32_t k, int32_t a) {
    return SineTable[k & 255] * a / 4096;
}

// Calls draw(q, tw, th, S0, T0, fx, fy) for each tile of the clipped record p, rows bottom-up under 0x20 and
// columns right to left under 0x10 (the flags mirror each tile in itself). A tile sits at its place from the
// record's destination and source points; q carries the formats given, p's brightness, key and flags and
// the mode word given. Each tile is bounded with DRW_ClipParamZ against p's clip (the target under clip
// none) and the image, keeping its own sizes as the scale; tiles of size 0 or less, or clipped to nothing,
// are skipped. Nothing is drawn when the rectangle is narrower or lower than 8 pixels.
template <class Draw>
void DRW_ForEachWobbleTile(const DrawParam* p, int32_t dstFormat, int32_t srcFormat, uint32_t modeLevel,
                           Draw&& draw) {
    const int32_t tw = p->width / 8, th = p->height / 8;
    if (tw <= 0 || th <= 0) return;
    const int32_t A = p->level & 0xFF, P = p->level >> 8;
    const int32_t ax = A * 40 / 256, ay = A * 30 / 256;
    const int32_t x0 = DRW_WobbleSway(P, ax), y0 = DRW_WobbleSway(P + 64, ay);
    int32_t tgtW = 0, tgtH = 0;
    DRW_ImageSize(dstFormat, p->dst, &tgtW, &tgtH);
    const DrawClip clip = p->clip.kind == DrawClip::None ? DrawClip::Of({0, 0, tgtW, tgtH}) : p->clip;
    const ColourTriple& c = p->colour[0];
    for (int32_t i = 0; i < 8; i++)
        for (int32_t j = 0; j < 8; j++) {
            const int32_t ty = (p->flags & DRW_FLIP_Y) ? 7 - i : i;
            const int32_t tx = (p->flags & DRW_FLIP_X) ? 7 - j : j;
            const int32_t top = DRW_WobbleSway(P + 32 * ty + 64, ay) - y0;
            const int32_t bottom = DRW_WobbleSway(P + 32 * ty + 96, ay) - y0;
            const int32_t left = DRW_WobbleSway(P + 32 * tx, ax) - x0;
            const int32_t right = DRW_WobbleSway(P + 32 * tx + 32, ax) - x0;
            DrawParam q = DRW_MakeParam(dstFormat, p->dst, p->dstPt[0].x + tx * tw, p->dstPt[0].y + ty * th,
                                        tw, th, srcFormat, p->src, p->srcPt[0].x + tx * tw + left,
                                        p->srcPt[0].y + ty * th + top, tw + right - left, th + bottom - top,
                                        0, ImageRef(), 0, 0, 0, 0, c.r, c.g, c.b, p->colourKey, clip,
                                        modeLevel, 0, 0, p->flags);
            const int32_t S0 = q.srcWidth, T0 = q.srcHeight;
            int32_t fx, fy;
            if (S0 <= 0 || T0 <= 0 || !DRW_ClipParamZ(&q, &fx, &fy)) continue;
            draw(&q, tw, th, S0, T0, fx, fy);
        }
}
