// Four-corner warps onto 16-bit targets: the row steps and the row spans.
#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/quad_walk.h"
#include "engine/display/blit8_16/hh_walk.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

using quad::RowSetup;
using quad::Sampler;
using quad::SetupRow;
using quad::WalkOutline;

template <class F> void Span(uint16_t* dst, Sampler s, int32_t count, F f) {
    if (s.W <= 0 || s.H <= 0 || s.len <= 0) return;
    for (int32_t k = 0; k < count; k++, s.Step()) f(dst[k], s.Index());
}

} // namespace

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
    if (!WalkOutline(p, dst->width, dst->height, &box, &t) || !quad::LevelMode(p.mode, p.level, &mode))
        return 1;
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
    if (!WalkOutline(p, dst->width, dst->height, &box, &t) || !quad::LevelMode(p.mode, p.level, &mode))
        return 1;
    uint16_t table[256];
    DRW_ColourTableH(img->palette, mode, p.level, p.colour[0], table);
    const BmpBView view = DRW_ViewB(*img, table);
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++)
        DRW_DrawQUAD_HB_Row(dst->pixels + int64_t(y) * dst->width, y, &view, t.left[y], t.right[y],
                            p.colourKey, box, mode, p.level);
    return 1;
}
