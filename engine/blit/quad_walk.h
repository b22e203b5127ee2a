// The row set-up shared by the four-corner warps of every target depth: the edge walk of the outline, the
// quotient-and-remainder stepping of a row, and the source walk held inside the image.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/blit/drawmode.h"
#include "engine/blit/palsrc.h"
#include "engine/blit/quad_edges.h"
#include "engine/display/drawparam.h"
#include "engine/display/tables.h"

namespace quad {

// The source walk of one row span: u and v stepped by quotient and remainder, each sample held inside the
// image (W x H).
struct Sampler {
    int32_t u, v, ustep, vstep, urem, vrem, udir, vdir, len, W, H;
    int32_t ua = 0, va = 0;
    int64_t Index() const { return int64_t(std::clamp(v, 0, H - 1)) * W + std::clamp(u, 0, W - 1); }
    void Step() {
        u += ustep;
        v += vstep;
        ua += urem;
        if (ua >= len) ua -= len, u += udir;
        va += vrem;
        if (va >= len) va -= len, v += vdir;
    }
};

inline bool MeshDrawn(int32_t level, int32_t x, int32_t y) {
    const int32_t L = DRW_LevelIndex(level);
    return (MeshPattern[L >> 4] >> (15 - 4 * (y & 3) - (x & 3))) & 1;
}

// The span set-up of a row: 0 when the row draws nothing.
struct RowSetup {
    int32_t x0, count, len, u, v, ustep, vstep, urem, vrem, udir, vdir;
};
inline bool SetupRow(const QuadEdge& left, const QuadEdge& right, const ClipBox& box, RowSetup* r) {
    const int32_t len = right.x - left.x;
    if (left.x == ScreenSpanWidth || len <= 0) return false;
    const int32_t x0 = std::max(left.x, box.left), x1 = std::min(right.x, box.right);
    if (x1 - x0 <= 0) return false;
    const int64_t skip = int64_t(x0) - left.x;
    auto axis = [&](int32_t a, int32_t b, int32_t* start, int32_t* step, int32_t* rem, int32_t* dir) {
        const int64_t d = int64_t(b) - a;
        *step = int32_t(d / len);
        if (d < 0) {
            *dir = -1;
            *rem = int32_t((-d) % len);
            *start = int32_t(a + d * skip / len - 1);
        } else {
            *dir = 1;
            *rem = int32_t(d % len);
            *start = int32_t(a + d * skip / len);
        }
    };
    axis(left.tex.u, right.tex.u, &r->u, &r->ustep, &r->urem, &r->udir);
    axis(left.tex.v, right.tex.v, &r->v, &r->vstep, &r->vrem, &r->vdir);
    r->x0 = x0;
    r->count = x1 - x0;
    r->len = len;
    return true;
}

// The argument list of the row spans, and the sampler those arguments make for an image of W x H.
#define ORR_QUAD_PARAMS                                                                                      \
    int32_t u, int32_t v, int32_t ustep, int32_t vstep, int32_t urem, int32_t vrem, int32_t udir,            \
        int32_t vdir, int32_t count, int32_t len, int32_t colourKey
#define QUAD_SAMPLER(W, H)                                                                                   \
    quad::Sampler {                                                                                          \
        u, v, ustep, vstep, urem, vrem, udir, vdir, len, (W), (H)                                            \
    }

// Blend and Mesh: level 0 draws nothing and 256 (or more) is Copy. False when nothing is to be drawn;
// otherwise *out is the mode to draw.
inline bool LevelMode(int32_t mode, int32_t level, int32_t* out) {
    *out = mode;
    if (mode == DRAW_BLEND || mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(level);
        if (L == 0) return false;
        if (L == 256) *out = DRAW_COPY;
    }
    return true;
}

// Whether every sample of a span lies inside the image: u and v move one way only, so both ends tell.
inline bool SpanInside(const Sampler& s, int32_t count) {
    const int64_t k = count - 1;
    const int64_t u1 = s.u + k * s.ustep + s.udir * (k * s.urem / s.len);
    const int64_t v1 = s.v + k * s.vstep + s.vdir * (k * s.vrem / s.len);
    return s.u >= 0 && s.u < s.W && s.v >= 0 && s.v < s.H && u1 >= 0 && u1 < s.W && v1 >= 0 && v1 < s.H;
}

// Calls f(d, source pixel index, k) for the count pixels (Bpp bytes each) of a span the key lets through;
// a span wholly inside the image skips the per-sample clamp.
template <int Bpp, class Key, class F> void Span(uint8_t* dst, Sampler s, int32_t count, Key keyed, F f) {
    if (s.W <= 0 || s.H <= 0 || s.len <= 0 || count <= 0) return;
    if (SpanInside(s, count)) {
        for (int32_t k = 0; k < count; k++, dst += Bpp, s.Step()) {
            const int64_t i = int64_t(s.v) * s.W + s.u;
            if (!keyed(i)) f(dst, i, k);
        }
        return;
    }
    for (int32_t k = 0; k < count; k++, dst += Bpp, s.Step()) {
        const int64_t i = s.Index();
        if (!keyed(i)) f(dst, i, k);
    }
}

// A source with the call's brightness (Look: At, Skips, Tone): each channel becomes f(target, toned source).
template <int Bpp, class Look, class F>
void ToneChannels(uint8_t* dst, const Look& t, const Sampler& s, int32_t count, F f) {
    Span<Bpp>(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* q = t.At(i);
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(f(d[ch], t.Tone(q, ch)));
        });
}

// A palette source: the key compares the index (-2 and other values outside 0..255 match nothing).
struct PaletteLook {
    const PaletteSource* src;
    int32_t key;
    bool Skips(int64_t i) const { return key != -1 && src->pixels[i] == key; }
    const uint8_t* Colour(int64_t i) const { return src->palette + src->pixels[i] * 4; }
};
template <int Bpp, class F>
void PaletteChannels(uint8_t* dst, const PaletteLook& t, const Sampler& s, int32_t count, F f) {
    Span<Bpp>(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* c = t.Colour(i);
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(f(d[ch], c[ch]));
        });
}

// The entries' shared steps: the box of the screen and target, and the edge walk of the outline 1, 2, 4, 3.
inline bool WalkOutline(const DrawParam& p, int32_t tw, int32_t th, ClipBox* box, QuadEdgeTables* t) {
    const ClipBox& s = ScreenClipBox;
    *box = {std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, tw), std::min(s.bottom, th)};
    *t = DRW_QuadEdgeTables();
    if (t->rows <= 0 || box->left >= box->right || box->top >= box->bottom) return false;
    DRW_ClearQuadEdges(*t);
    const int order[5] = {0, 1, 3, 2, 0};
    for (int e = 0; e < 4; e++) {
        const DrawPoint& a = p.dstPt[order[e]];
        const DrawPoint& b = p.dstPt[order[e + 1]];
        const DrawPoint& ua = p.srcPt[order[e]];
        const DrawPoint& ub = p.srcPt[order[e + 1]];
        // From the pair's second point toward its first, which is left out.
        DRW_WalkEdgeUV(a.x, a.y, ua.x, ua.y, b.x, b.y, ub.x, ub.y, box, t->left, t->right, t->rows);
    }
    return true;
}

} // namespace quad
