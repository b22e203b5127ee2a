// Four-corner warps onto 24-bit targets: the dispatchers, the row steps and the row spans.
#include "engine/blit/onto24/quad.h"

#include <algorithm>
#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/quad_walk.h"

using namespace quad;

namespace {

// A span wholly inside the image copied pixel for pixel. Each pixel but the last is written as four bytes,
// the fourth overwritten by the next pixel; the four bytes read stay inside the image unless the span
// reaches its last pixel, which the span's ends tell (u and v move one way only).
template <bool kMayReachLast>
void InsideCopyRun(uint8_t* d, const uint8_t* px, int64_t last, const Sampler& s, int32_t count) {
    const int64_t lastSample = WalkInside(s, count - 1, [&](int64_t i) {
        if (!kMayReachLast || i < last)
            std::memcpy(d, px + i * 3, 4);
        else
            std::memcpy(d, px + i * 3, 3);
        d += 3;
    });
    std::memcpy(d, px + lastSample * 3, 3);
}

struct InsideFF {
    static bool On() { return DRW_FastPathsFF(); }
    static void Copy(uint8_t* d, const BmpF* src, const Sampler& s, int32_t count) {
        const int64_t k = count - 1;
        const int64_t u1 = s.u + k * s.ustep + s.udir * (k * s.urem / s.len);
        const int64_t v1 = s.v + k * s.vstep + s.vdir * (k * s.vrem / s.len);
        const bool reachesLast =
            std::max<int64_t>(s.u, u1) == s.W - 1 && std::max<int64_t>(s.v, v1) == s.H - 1;
        const int64_t last = int64_t(s.W) * s.H - 1;
        if (reachesLast)
            InsideCopyRun<true>(d, src->pixels, last, s, count);
        else
            InsideCopyRun<false>(d, src->pixels, last, s, count);
    }
};

using SpansFF = ToneSpans<3, InsideFF>;
using SpansFB = PaletteSpans<3>;

} // namespace

ORR_QUAD_DEFINE_FAMILY(DRW_DrawQUAD_FF, const BmpF*, SpansFF, ORR_QUAD_RGB, ORR_QUAD_RGB_PASS);
ORR_QUAD_DEFINE_FAMILY(DRW_DrawQUAD_FB, const PaletteSource&, SpansFB, , );

int32_t DRW_DrawQUAD_FF(DrawParam p, int32_t interlace) {
    BmpF* dst = p.dstFormat == DRW_FMT_F ? p.dst.F() : nullptr;
    const BmpF* src = p.srcFormat == DRW_FMT_F ? p.src.F() : nullptr;
    const ColourTriple& c = p.colour[0];
    return Warp(
        p, dst && DRW_ImageHasPixels(DRW_FMT_F, p.dst) ? dst : nullptr,
        src && DRW_ImageHasPixels(DRW_FMT_F, p.src), interlace, [](int32_t) {},
        [&](uint8_t* row, int32_t y, const QuadEdge& l, const QuadEdge& r, const ClipBox& box, int32_t mode) {
            DRW_DrawQUAD_FF_Row(row, y, src, l, r, p.colourKey, box, c.r, c.g, c.b, mode, p.level);
        });
}

int32_t DRW_DrawQUAD_FB(DrawParam p, int32_t interlace) {
    BmpF* dst = p.dstFormat == DRW_FMT_F ? p.dst.F() : nullptr;
    const BmpB* img = p.srcFormat == DRW_FMT_B ? p.src.B() : nullptr;
    const bool drawable = img && DRW_ImageHasPixels(DRW_FMT_B, p.src) && img->palette;
    return PaletteWarp(p, dst && DRW_ImageHasPixels(DRW_FMT_F, p.dst) ? dst : nullptr,
                       drawable ? img : nullptr, true, interlace,
                       [&](uint8_t* row, int32_t y, const PaletteSource& src, const QuadEdge& l,
                           const QuadEdge& r, const ClipBox& box, int32_t mode) {
                           DRW_DrawQUAD_FB_Row(row, y, src, l, r, p.colourKey, box, mode, p.level);
                       });
}
