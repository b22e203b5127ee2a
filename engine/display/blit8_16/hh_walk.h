// The walk the plain 16-bit spans share: the target from destination point 0, the source (and its alpha
// plane) from the mirrored start index, one pixel left per pixel under 0x10 and one row up per row under
// 0x20.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/display/drawparam.h"
#include "engine/display/tables.h"

namespace hh {

inline bool Neutral(const ColourTriple& c) {
    return c.r == 128 && c.g == 128 && c.b == 128;
}

struct WalkH {
    uint16_t* dst;
    ptrdiff_t dstRow;
    const uint16_t* src;
    const uint8_t* alpha; // null without a plane
    ptrdiff_t step, row;
};

inline int32_t StartIndexH(const DrawParam* p) {
    DrawParam q = *p;
    q.srcFormat = DRW_FMT_H;
    return DRW_SrcStartIndex(&q);
}

inline WalkH WalkOf(const DrawParam* p) {
    const BmpH* s = p->src.H();
    const int32_t start = StartIndexH(p);
    BmpH* d = p->dst.H();
    WalkH g;
    g.dst = d->pixels + ptrdiff_t(p->dstPt[0].y) * d->width + p->dstPt[0].x;
    g.dstRow = d->width;
    g.src = s->pixels + start;
    g.alpha = s->alpha ? s->alpha + start : nullptr;
    g.step = (p->flags & DRW_FLIP_X) ? -1 : 1;
    g.row = (p->flags & DRW_FLIP_Y) ? -ptrdiff_t(s->width) : s->width;
    return g;
}

inline const uint16_t* ToneOf(const DrawParam* p) {
    auto c = [](int32_t v) { return std::clamp<int32_t>(v, 0, 255); };
    return DRW_GetToneTableH(c(p->colour[0].r), c(p->colour[0].g), c(p->colour[0].b));
}

// Runs f(d, s, a, step, i) over every row i; d, s and a point at the row's first pixel (a is null without
// a plane), step is the source step of one pixel.
template <class F> void Rows(const DrawParam* p, F&& f) {
    const WalkH g = WalkOf(p);
    for (int32_t i = 0; i < p->height; i++)
        f(g.dst + i * g.dstRow, g.src + i * g.row, g.alpha ? g.alpha + i * g.row : nullptr, g.step, i);
}

// True when a key value other than -1 leaves out this raw pixel (keys outside 0..65535 never match).
inline bool Keyed(int32_t key, uint16_t s) {
    return key != -1 && int32_t(s) == key;
}

} // namespace hh
