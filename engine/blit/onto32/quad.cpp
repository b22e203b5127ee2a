// Four-corner warps onto 32-bit targets: the entries, the row steps and the row spans.
//
// With the packed paths (engine/blit/packed.h) Add and Sub work on all four bytes of every pixel they draw,
// whatever the key: from 32-bit sources at neutral brightness, from palette sources always.
#include "engine/blit/onto32/quad.h"

#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/blit/quad_walk.h"
#include "engine/blit/onto32/from32.h"

using namespace quad;

namespace {

// A span wholly inside the image copied pixel for pixel.
struct InsideTT {
    static bool On() { return DRW_FastPathsTT(); }
    static void Copy(uint8_t* d, const BmpT* src, const Sampler& s, int32_t count) {
        const uint32_t* px = reinterpret_cast<const uint32_t*>(src->pixels);
        WalkInside(s, count, [&](int64_t i) {
            std::memcpy(d, px + i, 4);
            d += 4;
        });
    }
};

using SpansTT = ToneSpans<4, InsideTT>;
using SpansTB = PaletteSpans<4>;

} // namespace

ORR_QUAD_DEFINE_FAMILY(DRW_DrawQUAD_TT, const BmpT*, SpansTT, ORR_QUAD_RGB, ORR_QUAD_RGB_PASS);
ORR_QUAD_DEFINE_FAMILY(DRW_DrawQUAD_TB, const PaletteSource&, SpansTB, , );

int32_t DRW_DrawQUAD_TT(DrawParam p) {
    BmpT* dst = p.dst.T();
    const BmpT* src = p.src.T();
    const ColourTriple& c = p.colour[0];
    return Warp(
        p, dst && dst->pixels ? dst : nullptr, src && src->pixels, 0, [](int32_t) {},
        [&](uint8_t* row, int32_t y, const QuadEdge& l, const QuadEdge& r, const ClipBox& box, int32_t mode) {
            DRW_DrawQUAD_TT_Row(row, y, src, l, r, p.colourKey, box, c.r, c.g, c.b, mode, p.level);
        });
}

int32_t DRW_DrawQUAD_TB(DrawParam p) {
    BmpT* dst = p.dst.T();
    const BmpB* img = p.src.B();
    return PaletteWarp(p, dst && dst->pixels ? dst : nullptr,
                       img && img->pixels && img->palette ? img : nullptr, false, 0,
                       [&](uint8_t* row, int32_t y, const PaletteSource& src, const QuadEdge& l,
                           const QuadEdge& r, const ClipBox& box, int32_t mode) {
                           DRW_DrawQUAD_TB_Row(row, y, src, l, r, p.colourKey, box, mode, p.level);
                       });
}
