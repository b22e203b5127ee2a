// Four-corner warps onto 16-bit targets: the row steps and the row spans.
#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/display/blit8_16/hh_walk.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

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

template <class F> void Span(uint16_t* dst, Sampler s, int32_t count, F f) {
    if (s.W <= 0 || s.H <= 0 || s.len <= 0) return;
    for (int32_t k = 0; k < count; k++, s.Step()) f(dst[k], s.Index());
}

struct RowSetup {
    int32_t x0, count, len, u, v, ustep, vstep, urem, vrem, udir, vdir;
};

// The span of a row between its entries inside box; false when the row draws nothing.
bool SetupRow(const QuadEdge& left, const QuadEdge& right, const ClipBox& box, RowSetup* r) {
    const int32_t len = right.x - left.x;
    if (left.x == ScreenSpanWidth || len <= 0) return false;
    const int32_t x0 = std::max(left.x, box.left), x1 = std::min(right.x, box.right);
    if (x1 - x0 <= 0) return false;
    const int64_t skip = int64_t(x0) - left.x;
    auto axis = [&](int32_t a, int32_t b, int32_t* start, int32_t* step, int32_t* rem, int32_t* dir) {
        const int64_t d = int64_t(b) - a;
        *step = int32_t(d / len);
        *dir = d < 0 ? -1 : 1;
        *rem = int32_t((d < 0 ? -d : d) % len);
        *start = int32_t(a + d * skip / len - (d < 0 ? 1 : 0));
    };
    axis(left.tex.u, right.tex.u, &r->u, &r->ustep, &r->urem, &r->udir);
    axis(left.tex.v, right.tex.v, &r->v, &r->vstep, &r->vrem, &r->vdir);
    r->x0 = x0;
    r->count = x1 - x0;
    r->len = len;
    return true;
}

// The box of the screen and the target, and the outline 0-1, 1-3, 3-2, 2-0 walked into the shared tables.
bool WalkOutline(const DrawParam& p, int32_t tw, int32_t th, ClipBox* box, QuadEdgeTables* t) {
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
        DRW_WalkEdgeUV(a.x, a.y, ua.x, ua.y, b.x, b.y, ub.x, ub.y, box, t->left, t->right, t->rows);
    }
    return true;
}

// The level rules both dispatchers share: false when nothing is drawn, else the mode to draw.
bool LevelMode(const DrawParam& p, int32_t* mode) {
    *mode = p.mode;
    if (p.mode == DRAW_BLEND || p.mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(p.level);
        if (L == 0) return false;
        if (L == 256) *mode = DRAW_COPY;
    }
    return true;
}

} // namespace

#define ORR_QUAD_PARAMS                                                                                      \
    int32_t u, int32_t v, int32_t ustep, int32_t vstep, int32_t urem, int32_t vrem, int32_t udir,            \
        int32_t vdir, int32_t count, int32_t len, int32_t colourKey

void DRW_DrawQUAD_HH_Span(uint16_t* dst, const BmpH* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const Sampler s{u, v, ustep, vstep, urem, vrem, udir, vdir, len, src->width, src->height};
    const uint16_t* px = src->pixels;
    if (r == 128 && g == 128 && b == 128) {
        Span(dst, s, count, [&](uint16_t& d, int64_t i) {
            if (!hh::Keyed(colourKey, px[i])) d = px[i];
        });
        return;
    }
    auto c = [](int32_t x) { return std::clamp<int32_t>(x, 0, 255); };
    const uint16_t* T = DRW_GetToneTableH(c(r), c(g), c(b));
    Span(dst, s, count, [&](uint16_t& d, int64_t i) {
        if (!hh::Keyed(colourKey, px[i])) d = T[px[i]];
    });
}

void DRW_DrawQUAD_HB_Span(uint16_t* dst, const BmpBView* src, ORR_QUAD_PARAMS) {
    const Sampler s{u, v, ustep, vstep, urem, vrem, udir, vdir, len, src->width, src->height};
    Span(dst, s, count, [&](uint16_t& d, int64_t i) {
        const uint8_t k = src->pixels[i];
        if (colourKey == -1 || int32_t(k) != colourKey) d = src->table[k];
    });
}
#undef ORR_QUAD_PARAMS

void DRW_DrawQUAD_HH_Row(uint16_t* row, int32_t, const BmpH* src, const QuadEdge& left, const QuadEdge& right,
                         int32_t colourKey, const ClipBox& box, int32_t r, int32_t g, int32_t b, int32_t mode,
                         int32_t) {
    RowSetup s;
    if (mode == DRAW_NEGA || mode == DRAW_MONO || !SetupRow(left, right, box, &s)) return;
    DRW_DrawQUAD_HH_Span(row + s.x0, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count,
                         s.len, colourKey, r, g, b);
}

void DRW_DrawQUAD_HB_Row(uint16_t* row, int32_t, const BmpBView* src, const QuadEdge& left,
                         const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t, int32_t) {
    RowSetup s;
    if (!SetupRow(left, right, box, &s)) return;
    DRW_DrawQUAD_HB_Span(row + s.x0, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count,
                         s.len, colourKey);
}

int32_t DRW_DrawQUAD_HH(DrawParam p) {
    BmpH* dst = p.dst.H();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpH* src = p.src.H();
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    int32_t mode;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t) || !LevelMode(p, &mode)) return 1;
    const ColourTriple& c = p.colour[0];
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++)
        DRW_DrawQUAD_HH_Row(dst->pixels + int64_t(y) * dst->width, y, src, t.left[y], t.right[y], p.colourKey,
                            box, c.r, c.g, c.b, mode, p.level);
    return 1;
}

int32_t DRW_DrawQUAD_HB(DrawParam p) {
    BmpH* dst = p.dst.H();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpB* img = p.src.B();
    if (!img || !img->pixels || !img->palette) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    int32_t mode;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t) || !LevelMode(p, &mode)) return 1;
    uint16_t table[256];
    DRW_ColourTableH(img->palette, mode, p.level, p.colour[0], table);
    const BmpBView view = DRW_ViewB(*img, table);
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++)
        DRW_DrawQUAD_HB_Row(dst->pixels + int64_t(y) * dst->width, y, &view, t.left[y], t.right[y],
                            p.colourKey, box, mode, p.level);
    return 1;
}
