// The row set-up shared by the four-corner warps of every target depth: the edge walk of the outline, the
// quotient-and-remainder stepping of a row, and the source walk held inside the image.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/blit/drawmode.h"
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
