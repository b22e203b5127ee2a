// Scaled spans from 24-bit sources, the box reduction and the 2x doubler.
#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/blit/zoom_walk.h"
#include "engine/display/tables.h"

namespace {

using FFSpan = zoom::Sampled;
using zoom::Tone;

// Fills c from the clipped parameters and the unclipped scale. Each span here returns at once on
// false and reads c only after a true result.
bool Prepare(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
             FFSpan* c) {
    // The key is the raw value B + 256 G + 65536 R; negative keys and larger values match no pixel.
    const bool keyed = p->colourKey >= 0 && p->colourKey <= 0xFFFFFF;
    // Key -2 acts like -1 here, because a 24-bit pixel has no alpha to test.
    const int kind = keyed ? zoom::KEY_VALUE : zoom::KEY_NONE;
    return zoom::Prepare(p, W0, H0, S0, T0, fx, fy, p->src.F(), p->dst.F(), kind, c);
}

// Runs px<N>(d, q, i, j) over the walk with q the sampled source pixel, one loop per brightness and key
// kind. Pure pixel rules read only the source.
template <bool Pure, class Px> void Run(const FFSpan& c, int32_t step, const Px& px) {
    // 3 is the source pixel size in bytes, and NoBlend fills the slot of the alpha rule. Pass Pure
    // as true only for a rule that reads neither the old target nor i and j, since a reused row
    // would otherwise carry another row's result.
    zoom::Run<3, Pure>(c, step, px, zoom::NoBlend);
}

// The toned source pixel as it is.
template <bool N> inline void Put(const FFSpan& c, uint8_t* d, const uint8_t* q) {
    for (int k = 0; k < 3; k++) d[k] = Tone<N>(c, q, k);
}

// The shared shape of the per-channel spans: d = f(d, s) with s the toned source byte.
template <class F> void RunChannels(const FFSpan& c, int32_t step, F f) {
    // Not pure: f reads the old target byte, which differs from row to row even where the source
    // row repeats.
    Run<false>(c, step, zoom::Channels(c, f));
}

} // namespace

int32_t DRW_DrawZOOM_FF_Copy(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, int32_t interlace) {
    // Tested here because the key -3 branch goes round Prepare.
    if (W0 <= 0 || H0 <= 0 || S0 <= 0 || T0 <= 0 || p->width <= 0 || p->height <= 0) return 1;
    if (p->colourKey == -3) {
        const ColourTriple& t = p->colour[0];
        // The factor comes from the clipped widths in p, not from W0 and S0. When the source is
        // narrower than the destination, Reduce draws nothing and its 0 is dropped.
        DRW_DrawZOOM_FF_Reduce(p->dst.F(), p->dstPt[0].x, p->dstPt[0].y, p->width, p->height, p->src.F(),
                               p->srcPt[0].x, p->srcPt[0].y, p->srcWidth, p->srcHeight, p->colourKey, t.r,
                               t.g, t.b);
        return 1;
    }
    FFSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    Run<true>(c, interlace, [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) { Put<N>(c, d, q); });
    return 1;
}

namespace {
// Add and Sub: nothing to draw at black.
template <class F>
int32_t Arith(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
              F f) {
    FFSpan c;
    // Prepare has to run first, as it sets c.black. Black toning turns each source byte into 0,
    // and adding or subtracting 0 leaves the target as it was.
    if (Prepare(p, W0, H0, S0, T0, fx, fy, &c) && !c.black) RunChannels(c, 0, f);
    return 1;
}
} // namespace

int32_t DRW_DrawZOOM_FF_Add(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy) {
    return Arith(p, W0, H0, S0, T0, fx, fy, DRW_AddRule());
}

int32_t DRW_DrawZOOM_FF_Sub(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy) {
    return Arith(p, W0, H0, S0, T0, fx, fy, DRW_SubRule());
}

int32_t DRW_DrawZOOM_FF_DstMix(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                               int32_t fy, int32_t interlace) {
    FFSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    const auto& mix = DrwTables->DstMixTable;
    // The target byte picks the table row and the toned source byte the column, so keep this
    // order.
    RunChannels(c, interlace, [&mix](uint8_t d, uint8_t s) { return mix[d][s]; });
    return 1;
}

int32_t DRW_DrawZOOM_FF_HardLight(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0,
                                  int32_t fx, int32_t fy) {
    FFSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    // No early exit at black, unlike Add and Sub: a source byte of 0 can still darken the target.
    RunChannels(c, 0, DRW_HardLightRule());
    return 1;
}

int32_t DRW_DrawZOOM_FF_Nega(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    FFSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    // Toning comes before the inversion; at neutral brightness a source byte of 200 is written as
    // 55.
    Run<true>(c, 0, [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        for (int k = 0; k < 3; k++) d[k] = uint8_t(255 - Tone<N>(c, q, k));
    });
    return 1;
}

int32_t DRW_DrawZOOM_FF_Blend(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                              int32_t fy, int32_t interlace) {
    FFSpan c;
    const int32_t L = zoom::PrepareLevel(p, [&] { return Prepare(p, W0, H0, S0, T0, fx, fy, &c); });
    // c may be unfilled when L is 0, so it is read only past this test.
    if (L == 0) return 1;
    const zoom::Weights weights = zoom::WeightsOf(L);
    const uint8_t* wd = weights.inverse;
    const uint8_t* ws = weights.level;
    // Rows are interlaced only on the neutral, unkeyed path.
    const int32_t step = c.neutral && p->colourKey == -1 ? interlace : 0;
    RunChannels(c, step, [wd, ws](uint8_t d, uint8_t s) { return uint8_t(wd[d] + ws[s]); });
    return 1;
}

int32_t DRW_DrawZOOM_FF_Mono(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, int32_t) {
    FFSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    // The level mixes grey with colour, not source with target, so there is no exit at a low
    // level.
    const zoom::Weights weights = zoom::WeightsOf(DRW_LevelIndex(p->level));
    const uint8_t* wg = weights.inverse;
    const uint8_t* wc = weights.level;
    Run<true>(c, 0, [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        // Green counts twice: bytes 40, 100, 80 give (40 + 200 + 80) >> 2 = 80. The largest result
        // is 255, so the index stays inside the weight row.
        const uint8_t g = wg[(q[0] + 2 * q[1] + q[2]) >> 2];
        // Brightness acts on the finished mix. Off neutral, the sum indexes a light row, so the
        // two weights together must not exceed 255.
        for (int k = 0; k < 3; k++) d[k] = N ? uint8_t(g + wc[q[k]]) : c.c.light[k][g + wc[q[k]]];
    });
    return 1;
}

int32_t DRW_DrawZOOM_FF_Mesh(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, int32_t) {
    FFSpan c;
    const int32_t L = zoom::PrepareLevel(p, [&] { return Prepare(p, W0, H0, S0, T0, fx, fy, &c); });
    if (L == 0) return 1;
    // Not pure: the pattern depends on i and j, and pixels outside it keep their old colour.
    Run<false>(c, 0, [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t i, int32_t j) {
        if (DRW_MeshBit(L, i, j)) Put<N>(c, d, q);
    });
    return 1;
}

int32_t DRW_DrawZOOM_FF_Reduce(BmpF* dst, int32_t dx, int32_t dy, int32_t w, int32_t h, const BmpF* src,
                               int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t, int32_t r, int32_t g,
                               int32_t b) {
    if (w <= 0) return 0;
    // Truncated, so 100 source columns onto 30 give f = 3. The 64-bit type carries over to the
    // offsets and the area below.
    const int64_t f = sw / w;
    if (f <= 0) return 0;
    if (r != 128 || g != 128 || b != 128) return 1;
    if (!dst || !dst->pixels || !src || !src->pixels || h <= 0 || sh <= 0) return 1;
    // The block grid, limited to the destination rectangle, the target and whole blocks of the image.
    auto range = [f](int64_t d, int64_t n, int64_t target, int64_t s, int64_t image, int64_t* lo,
                     int64_t* hi) {
        *lo = std::max<int64_t>({0, -d, s < 0 ? (-s + f - 1) / f : 0});
        *hi = std::min<int64_t>({n, target - d, s + f <= image ? (image - s - f) / f + 1 : 0});
        return *lo < *hi;
    };
    // With f = 3, a source start of -5 skips two blocks, and the third starts at column 1. An
    // image 100 wide read from column 0 holds (100 - 3) / 3 + 1 = 33 whole blocks.
    int64_t j0, j1, i0, i1;
    if (!range(dx, std::min<int64_t>(sw / f, w), dst->width, sx, src->width, &j0, &j1)) return 1;
    // The height uses the factor taken from the widths. If sh / f is less than h, the remaining
    // rows of the rectangle stay unchanged.
    if (!range(dy, std::min<int64_t>(sh / f, h), dst->height, sy, src->height, &i0, &i1)) return 1;
    const int64_t area = f * f, sstride = int64_t(src->width) * 3;
    for (int64_t i = i0; i < i1; i++) {
        uint8_t* d = dst->pixels + ((dy + i) * dst->width + dx + j0) * 3;
        const uint8_t* block = src->pixels + (sy + i * f) * sstride + (sx + j0 * f) * 3;
        for (int64_t j = j0; j < j1; j++, d += 3, block += f * 3) {
            // 32-bit sums could overflow from f = 4105 on.
            uint64_t sb = 0, sg = 0, sr = 0;
            const uint8_t* row = block;
            for (int64_t y = 0; y < f; y++, row += sstride) {
                const uint8_t* q = row;
                for (int64_t x = 0; x < f; x++, q += 3) sb += q[0], sg += q[1], sr += q[2];
            }
            // Division truncates: for f = 2, bytes 10, 11, 11, 11 sum to 43 and give 10.
            d[0] = uint8_t(sb / area), d[1] = uint8_t(sg / area), d[2] = uint8_t(sr / area);
        }
    }
    return 1;
}

int32_t DRW_DrawZOOM_FF_Double(BmpF* dst, int32_t dx, int32_t dy, const BmpF* src, int32_t sx, int32_t sy,
                               int32_t sw, int32_t sh, int32_t colourKey, int32_t r, int32_t g, int32_t b) {
    if (!dst || !dst->pixels || !src || !src->pixels || sw <= 0 || sh <= 0) return 1;
    // Clamping keeps each brightness inside the table's rows.
    const uint8_t* lb = DrwTables->LightTable[tt::Clamp255(b)];
    const uint8_t* lg = DrwTables->LightTable[tt::Clamp255(g)];
    const uint8_t* lr = DrwTables->LightTable[tt::Clamp255(r)];
    // Makes no bounds check, so x and y must already lie inside the image.
    auto at = [src](int64_t x, int64_t y) { return src->pixels + (y * src->width + x) * 3; };
    // Toning comes last, on the filled or smoothed value, which must be 0 to 255 to index the
    // light row.
    auto put = [&](uint8_t* d, int cb, int cg, int cr) { d[0] = lb[cb], d[1] = lg[cg], d[2] = lr[cr]; };
    // Any key other than -3 takes the block fill, and put leaves out no pixel by colour.
    zoom::DoubleWalk(dst, dx, dy, sx, sy, sw, sh, src->width, src->height, colourKey == -3, at, put);
    return 1;
}
