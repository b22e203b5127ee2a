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

// Per-channel max(d - s, 0).
inline uint16_t SubH(uint16_t d, uint16_t s) {
    auto ch = [&](uint32_t m) {
        const uint32_t a = d & m, b = s & m;
        return a > b ? a - b : 0u;
    };
    return uint16_t(ch(FmtH.maskR) | ch(FmtH.maskG) | ch(FmtH.maskB));
}

// One light mix of a target pixel with a source given as three 8-bit channels (B, G, R).
inline uint16_t LightH(uint16_t d, const int (&x)[3]) {
    const uint8_t* e = DrwTables->ColorExpandH[d];
    const auto& L = DrwTables->LightTable;
    const ChannelTables& c = DrwTables->ChannelTablesH;
    return uint16_t(c.b[L[x[0]][e[0]]] | c.g[L[x[1]][e[1]]] | c.r[L[x[2]][e[2]]]);
}

inline uint16_t HardLightH(uint16_t d, uint16_t s) {
    const uint8_t* e = DrwTables->ColorExpandH[s];
    const int x[3] = {e[0], e[1], e[2]};
    return LightH(d, x);
}

} // namespace hh
