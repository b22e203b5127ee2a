// The rectangle walk and the brightness of the plain 24-bit spans that live outside the span skeleton: the
// moving, thinning and wipe modes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/display/drawparam.h"
#include "engine/display/tables.h"

namespace ffw {

// Raw value of a 24-bit pixel as a colour key compares it.
inline int32_t Value(const uint8_t* q) {
    return int32_t(q[0]) | int32_t(q[1]) << 8 | int32_t(q[2]) << 16;
}

// The brightness of a call: levels limited to the light table, one light row per channel.
struct Tone {
    int32_t r, g, b;
    bool neutral;
    const uint8_t *lb, *lg, *lr;
    explicit Tone(const DrawParam* p) {
        r = std::clamp<int32_t>(p->colour[0].r, 0, 255);
        g = std::clamp<int32_t>(p->colour[0].g, 0, 255);
        b = std::clamp<int32_t>(p->colour[0].b, 0, 255);
        neutral = r == 128 && g == 128 && b == 128;
        lb = DrwTables->LightTable[b];
        lg = DrwTables->LightTable[g];
        lr = DrwTables->LightTable[r];
    }
    void Get(uint8_t* q, const uint8_t* s) const {
        if (neutral) {
            q[0] = s[0], q[1] = s[1], q[2] = s[2];
        } else {
            q[0] = lb[s[0]], q[1] = lg[s[1]], q[2] = lr[s[2]];
        }
    }
    void Put(uint8_t* d, const uint8_t* s) const { Get(d, s); }
};

// Row i of the clipped rectangle in the target and, from DRW_SrcStartIndex, in the source (mirrored inside
// the source rectangle); sPix is the source step of a pixel in bytes.
struct Walk {
    uint8_t* d;
    const uint8_t* s;
    int32_t w, h, dy, step;
    ptrdiff_t dStride, sStride;
    int32_t sPix;
    bool flipX, flipY;
    uint8_t* Dst(int32_t i) const { return d + i * dStride; }
    const uint8_t* Src(int32_t i) const { return s + i * sStride; }
};

inline Walk MakeWalk(const DrawParam* p, int32_t step) {
    BmpF* dst = p->dst.F();
    const BmpF* src = p->src.F();
    Walk k;
    k.flipX = p->flags & DRW_FLIP_X;
    k.flipY = p->flags & DRW_FLIP_Y;
    k.d = dst->pixels + (ptrdiff_t(p->dstPt[0].y) * dst->width + p->dstPt[0].x) * 3;
    k.s = src->pixels + ptrdiff_t(DRW_SrcStartIndex(p)) * 3;
    k.w = p->width;
    k.h = p->height;
    k.dy = p->dstPt[0].y;
    k.step = std::max(step, 0);
    k.dStride = ptrdiff_t(dst->width) * 3;
    k.sStride = ptrdiff_t(k.flipY ? -src->width : src->width) * 3;
    k.sPix = k.flipX ? -3 : 3;
    return k;
}

} // namespace ffw
