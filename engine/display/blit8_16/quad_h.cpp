// Four-corner warps onto 16-bit targets: the row steps and the row spans.
#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/quad_walk.h"
#include "engine/display/blit8_16/hh_walk.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/tables.h"

namespace {

using quad::RowSetup;
using quad::Sampler;
using quad::SetupRow;

template <class F> void Span(uint16_t* dst, Sampler s, int32_t count, F f) {
    // An empty image or a zero length ends the span before an index is formed, so the callers need
    // no check of their own.
    if (s.W <= 0 || s.H <= 0 || s.len <= 0) return;
    // The sampler steps on each pixel, even one that f leaves out by key, so the pixels after it
    // keep their place in the source. It is passed by value and the caller's stays at the start.
    for (int32_t k = 0; k < count; k++, s.Step()) f(dst[k], s.Index());
}

} // namespace

void DRW_DrawQUAD_HH_Span(uint16_t* dst, const BmpH* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const Sampler s{u, v, ustep, vstep, urem, vrem, udir, vdir, len, src->width, src->height};
    const uint16_t* px = src->pixels;
    // Neutral tone writes the raw pixels and skips the table lookup.
    if (r == 128 && g == 128 && b == 128) {
        Span(dst, s, count, [&](uint16_t& d, int64_t i) {
            if (!hh::Keyed(colourKey, px[i])) d = px[i];
        });
        return;
    }
    // The channels are held to 0..255 before the table is fetched, as in ToneOf.
    auto c = [](int32_t x) { return std::clamp<int32_t>(x, 0, 255); };
    const uint16_t* T = DRW_GetToneTableH(c(r), c(g), c(b));
    Span(dst, s, count, [&](uint16_t& d, int64_t i) {
        if (!hh::Keyed(colourKey, px[i])) d = T[px[i]];
    });
}

void DRW_DrawQUAD_HB_Span(uint16_t* dst, const BmpBView* src, ORR_QUAD_PARAMS) {
    const Sampler s{u, v, ustep, vstep, urem, vrem, udir, vdir, len, src->width, src->height};
    Span(dst, s, count, [&](uint16_t& d, int64_t i) {
        // The key is compared with the palette index, not with the colour it maps to, so two
        // entries of equal colour can still be told apart. A negative key other than -1 matches no
        // index.
        const uint8_t k = src->pixels[i];
        if (colourKey == -1 || int32_t(k) != colourKey) d = src->table[k];
    });
}

void DRW_DrawQUAD_HH_Row(uint16_t* row, int32_t, const BmpH* src, const QuadEdge& left, const QuadEdge& right,
                         int32_t colourKey, const ClipBox& box, int32_t r, int32_t g, int32_t b, int32_t mode,
                         int32_t) {
    RowSetup s;
    // s is only used once StartRow reports a drawn row; x0 is then the first target column, added
    // to the row's start.
    if (quad::StartRow(left, right, box, mode, &s) != DRW_QUAD_ROW_DRAWN) return;
    DRW_DrawQUAD_HH_Span(row + s.x0, src, ORR_QUAD_ROW_PASS(s), colourKey, r, g, b);
}

void DRW_DrawQUAD_HB_Row(uint16_t* row, int32_t, const BmpBView* src, const QuadEdge& left,
                         const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t, int32_t) {
    RowSetup s;
    // No mode is needed here, as its effect on colour is already in the table behind src.
    if (!SetupRow(left, right, box, &s)) return;
    DRW_DrawQUAD_HB_Span(row + s.x0, src, ORR_QUAD_ROW_PASS(s), colourKey);
}

int32_t DRW_DrawQUAD_HH(DrawParam p) {
    BmpH* dst = p.dst.H();
    const BmpH* src = p.src.H();
    const ColourTriple& c = p.colour[0];
    // The prepare step is empty because the tone is looked up in each row's span.
    return quad::Warp(
        p, dst && dst->pixels ? dst : nullptr, src && src->pixels, 0, [](int32_t) {},
        [&](uint16_t* row, int32_t y, const QuadEdge& l, const QuadEdge& r, const ClipBox& box,
            int32_t mode) {
            DRW_DrawQUAD_HH_Row(row, y, src, l, r, p.colourKey, box, c.r, c.g, c.b, mode, p.level);
        });
}

int32_t DRW_DrawQUAD_HB(DrawParam p) {
    BmpH* dst = p.dst.H();
    const BmpB* img = p.src.B();
    // The table and the view live in this frame and are filled by prepare, so prepare has to run
    // before the first row. The rows then read the palette's colours already converted for the
    // mode, level and tone.
    uint16_t table[256];
    BmpBView view;
    const auto prepare = [&](int32_t mode) {
        DRW_ColourTableH(img->palette, mode, p.level, p.colour[0], table);
        view = DRW_ViewB(*img, table);
    };
    // The palette counts among the source's requirements, since prepare reads it to build the
    // table.
    return quad::Warp(
        p, dst && dst->pixels ? dst : nullptr, img && img->pixels && img->palette, 0, prepare,
        [&](uint16_t* row, int32_t y, const QuadEdge& l, const QuadEdge& r, const ClipBox& box,
            int32_t mode) { DRW_DrawQUAD_HB_Row(row, y, &view, l, r, p.colourKey, box, mode, p.level); });
}
