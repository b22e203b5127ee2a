// Scaled spans onto 32-bit targets from 32-bit and palette sources, and their dispatchers.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/packed.h"
#include "engine/blit/onto32/lanes.h"
#include "engine/blit/onto32/walk.h"
#include "engine/blit/onto32/zoom.h"
#include "platform/simd/widths.h"
#include "engine/blit/zoom_walk.h"
#include "engine/display/simd.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

using tt::Value32;
using zoom::KEY_NONE;

// ---- 32-bit sources -----------------------------------------------------------------------------------

bool Prepare(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
             bool alphaKey, zoom::Sampled* c) {
    // alphaKey tells whether the routine has a rule for partial alpha. Those that pass false hand
    // NoBlend to Run as their blended rule.
    const int kind = zoom::KindOf32(p->colourKey, alphaKey);
    return zoom::Prepare(p, W0, H0, S0, T0, fx, fy, p->src.T(), p->dst.T(), kind, c);
}

// zoom::Rows with the vector rows of rule R (onto32/lanes.h) drawing the start of every row, at most the
// columns before column upTo of the clipped rectangle, and px the rest; Reuse copies a row that samples the
// source row of the last one.
template <int R, int K, bool Reuse, class Px>
void VectorRows(const zoom::Sampled& c, int32_t simd, int L, Px px, int32_t upTo = INT32_MAX) {
    const zoom::Walk& g = c.g;
    const int32_t n = g.jHi - g.jLo;
    // upTo is a column of the whole rectangle, while vn counts from the first visible one: upTo 10
    // with jLo 4 leaves 6 columns to the vector rows, and a clip that starts past upTo leaves 0.
    const int32_t vn = std::clamp(upTo - g.jLo, 0, n);
    const zoom::Columns<int32_t> cols(g);
    // Offsets in pixels, one for each visible column, added to the row's own index srow; they
    // become bytes only when multiplied by 4.
    const int32_t* off = cols.off;
    zoom::RowWalk(g, 0, Reuse, [&](uint8_t* drow, int64_t srow, int32_t i) {
        int32_t k = 0;
#if defined(ORR_TT_LANES)
        // GatherRow returns how many columns it drew and the loop below goes on from there. Where
        // no lanes are built k stays 0 and px draws the whole row.
        k = tt_lanes::GatherRow<R, K>(simd, drow, c.sp + srow * 4, off, vn, c.key, L);
#endif
        // px gets the source as a pixel index and the column as counted in the unclipped
        // rectangle, so a rule that depends on the column draws the same under any clip.
        for (uint8_t* d = drow + 4 * k; k < n; k++, d += 4) px(d, srow + off[k], i, g.jLo + k);
    });
    (void)simd, (void)L, (void)vn;
}

// The fast paths' vector level, plain while they are off.
int32_t FastSimd() {
    return DRW_FastPathsZOOM() ? DRW_SimdLevel() : DRW_SIMD_PLAIN;
}

// Runs opaque<N>(d, q, i, j) for the pixels drawn opaque and blended<N>(d, q, a, i, j) for alpha 1..254
// under key -2 (zoom::Run). Pure spans write whole pixels that depend on the source only (neutral), so a
// row sampling the source row of the last one is copied from it. Neutral spans with a vector rule R (at
// level L) draw their rows through it while the fast paths are on.
template <bool Pure, int R = tt_lanes::RULE_NONE, class Opaque, class Blended>
void Run(const zoom::Sampled& c, const Opaque& opaque, const Blended& blended, int L = 0) {
    // The vector rows are handed a key and a level but no brightness rows, so a toned span has to
    // take the plain path.
    const int32_t simd = R != tt_lanes::RULE_NONE && c.neutral ? FastSimd() : DRW_SIMD_PLAIN;
    if (simd == DRW_SIMD_PLAIN) {
        zoom::Run<4, Pure, false>(c, 0, opaque, blended);
        return;
    }
    // Rows are reused only without a key. With one, the target shows through the left-out pixels,
    // and a copied row would bring along the target of the row above.
    zoom::ChooseKey(true, c.kind, [&]<bool, int K>() {
        VectorRows<R, K, Pure && K == KEY_NONE>(c, simd, L, zoom::PixelOf<4, true, K>(c, opaque, blended));
    });
}

using zoom::Tone;

#if defined(ORR_WIDTHS)
// The register's 32-bit pixels each taken twice, in order, into first and second: a 32-byte register's
// unpacks work in 16-byte halves, so their halves are put back in order.
__attribute__((target("ssse3"))) inline void Doubled(__m128i v, __m128i* first, __m128i* second) {
    *first = _mm_unpacklo_epi32(v, v);
    *second = _mm_unpackhi_epi32(v, v);
}
// Pixels 0..7 unpack to 0 0 1 1 4 4 5 5 and 2 2 3 3 6 6 7 7. Joining the low halves gives 0 0 1 1
// 2 2 3 3, joining the high halves 4 4 5 5 6 6 7 7.
__attribute__((target("avx2"))) inline void Doubled(__m256i v, __m256i* first, __m256i* second) {
    const __m256i lo = _mm256_unpacklo_epi32(v, v), hi = _mm256_unpackhi_epi32(v, v);
    *first = _mm256_permute2x128_si256(lo, hi, 0x20);
    *second = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// w16::DoubleRow and w32::DoubleRow: 4 or 8 pixels a step.
#define ORR_WIDTH_ROWS "engine/blit/onto32/double_rows_w.h"
#include "platform/simd/at_both_widths.h"
#endif

// The doubled rows of the plain neutral double: n source pixels from s into d (and d2); returns the pixels
// done, the rest left to the plain loop.
int64_t DoubleRow(int32_t simd, uint8_t* d, uint8_t* d2, const uint8_t* s, int64_t n) {
    int64_t k = 0;
#if defined(ORR_WIDTHS)
    // The wide rows go first and the narrow ones take what is left: of 13 pixels 8 go through w32
    // and 4 through w16, so 12 is returned and the caller draws the last.
    if (simd >= DRW_SIMD_AVX2) k = w32::DoubleRow(d, d2, s, n);
    // k source pixels are 4 * k source bytes but 8 * k target bytes, as each is written twice. A
    // null d2 is passed on as null, since adding the offset would make it look like a real row.
    if (simd >= DRW_SIMD_SSSE3) k += w16::DoubleRow(d + 8 * k, d2 ? d2 + 8 * k : nullptr, s + 4 * k, n - k);
#endif
    (void)simd, (void)d, (void)d2, (void)s, (void)n;
    return k;
}

using zoom::NoBlend;

// Copy: neutral a whole pixel; toned B, G, R with fourth byte 0. Partial alpha: mul(255 - a, d) + s
// (saturated) or + mul(a, light(div(a, s))).
struct CopyOpaque {
    // Held by reference: the Sampled must outlive the rule, which it does as a local of the
    // routine that calls Run.
    const zoom::Sampled& c;
    template <bool N> void operator()(uint8_t* d, const uint8_t* q, int32_t, int32_t) const {
        if constexpr (N) {
            tt::Put4(d, q);
        } else {
            for (int k = 0; k < 3; k++) d[k] = uint8_t(Tone<N>(c, q, k));
            d[3] = 0;
        }
    }
};
struct CopyBlended {
    const zoom::Sampled& c;
    template <bool N> void operator()(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) const {
        const tt::Ctx& t = c.c;
        for (int k = 0; k < 3; k++) {
            // A toned pixel is divided by its alpha first, so that the brightness table sees the
            // plain colour, and is then multiplied by alpha again. A neutral one is already in its
            // multiplied form.
            const int v = N ? q[k] : t.Mul(a, t.light[k][t.Div(a, q[k])]);
            d[k] = uint8_t(t.Sat(t.Mul(255 - a, d[k]) + v));
        }
    }
};

} // namespace

// ---- 32-bit source routines ---------------------------------------------------------------------------

int32_t DRW_DrawZOOM_TT_Copy(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    const int32_t key = p->colourKey;
    // An exact doubling without flips, such as 40 x 30 drawn at 80 x 60, needs no stepping and
    // goes to the doubling routine, which also does the smoothing for key -3. The products are
    // 64-bit so that large sizes cannot overflow.
    if ((key == -1 || key == -3) && !(p->flags & (DRW_FLIP_X | DRW_FLIP_Y)) && p->srcWidth > 0 &&
        p->srcHeight > 0 && int64_t(p->width) == 2 * int64_t(p->srcWidth) &&
        int64_t(p->height) == 2 * int64_t(p->srcHeight)) {
        const ColourTriple& t = p->colour[0];
        return DRW_DrawZOOM_TT_Double(p->dst.T(), p->dstPt[0].x, p->dstPt[0].y, p->src.T(), p->srcPt[0].x,
                                      p->srcPt[0].y, p->srcWidth, p->srcHeight, key, t.r, t.g, t.b);
    }
    zoom::Sampled c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, true, &c)) return 1;
    // Pure holds because a neutral CopyOpaque writes all four bytes from the source alone, which
    // lets Run copy repeated rows.
    Run<true, tt_lanes::RULE_COPY>(c, CopyOpaque{c}, CopyBlended{c});
    return 1;
}

namespace {
// zoom::PrepareLevel with Copy at level 256.
int32_t PrepareLevel(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                     int32_t fy, bool alphaKey, zoom::Sampled* c) {
    // The callers take 0 as finished, whether Copy has drawn the whole span or there was nothing
    // to draw, and return at once.
    return zoom::PrepareLevel(
        p, [&] { return Prepare(p, W0, H0, S0, T0, fx, fy, alphaKey, c); },
        [&] { DRW_DrawZOOM_TT_Copy(p, W0, H0, S0, T0, fx, fy); });
}
} // namespace

// Mixes source and target by the level, through the packed rows where they apply and otherwise
// through Run. Outside the packed rows the target's fourth byte is kept.
int32_t DRW_DrawZOOM_TT_Blend(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                              int32_t fy) {
    zoom::Sampled c;
    const int32_t L = PrepareLevel(p, W0, H0, S0, T0, fx, fy, true, &c);
    if (L == 0) return 1;
    const tt::Ctx& t = c.c;
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        // The two weight rows add up to 256: level 64 takes row 192 for the target and row 64 for
        // the source.
        for (int k = 0; k < 3; k++) d[k] = uint8_t(t.Mul(256 - L, d[k]) + t.Mul(L, Tone<N>(c, q, k)));
    };
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        // a1 is the pixel's alpha scaled by the level, and the target keeps 255 - a1.
        const int a1 = t.Mul(L, a);
        for (int k = 0; k < 3; k++) {
            // Alpha must count once. The neutral source already contains it and is weighted by L
            // alone; the toned one has it divided out and gets it back through a1.
            const int v = N ? t.Mul(L, q[k]) : t.Mul(a1, t.light[k][t.Div(a, q[k])]);
            d[k] = uint8_t(t.Sat(t.Mul(255 - a1, d[k]) + v));
        }
    };
    // The packed rows have no handling for brightness, keys or flips, so a single one of these
    // sends the span to Run.
    if (c.neutral && c.kind == KEY_NONE && p->flags == 0 && DRW_PackedPaths()) {
        // The packed rows: the pairs of each row blend all four bytes, an odd last pixel B, G and R.
        const int32_t pairs = packed::PairedColumns(p->width);
        auto px = [&](uint8_t* d, int64_t s, int32_t i, int32_t j) {
            const uint8_t* q = c.sp + s * 4;
            // j is a column of the unclipped rectangle, so the odd last pixel is the same one
            // wherever the clip cuts the row.
            if (j < pairs)
                packed::Blend4(d, q, L);
            else
                opaque.template operator()<true>(d, q, i, j);
        };
        // The limit pairs keeps the four-byte vector rule off the odd last column. Reuse is false
        // because each result depends on the target under it.
        VectorRows<tt_lanes::RULE_BLEND4, tt_lanes::KIND_OPAQUE, false>(c, FastSimd(), L, px, pairs);
        return 1;
    }
    Run<false, tt_lanes::RULE_BLEND>(c, opaque, blended, L);
    return 1;
}

// Adds the source to the target with saturation. A black tone adds nothing, so the routine leaves
// before it walks any row.
int32_t DRW_DrawZOOM_TT_Add(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy) {
    zoom::Sampled c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, true, &c) || c.black) return 1;
    const tt::Ctx& t = c.c;
    const auto opaque = zoom::Channels(c, DRW_AddRule());
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        // The target is not reduced by 255 - a as it is in Copy, so only the saturation bounds the
        // sum. The fourth byte is not written.
        for (int k = 0; k < 3; k++) d[k] = uint8_t(t.Sat(d[k] + (N ? q[k] : t.Mul(a, Tone<N>(c, q, k)))));
    };
    Run<false, tt_lanes::RULE_ADD>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_TT_Sub(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy) {
    zoom::Sampled c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, false, &c) || c.black) return 1;
    // Not Pure, since the result depends on the target; neutral rows can still go through the
    // subtracting vector rule.
    Run<false, tt_lanes::RULE_SUB>(c, zoom::Channels(c, DRW_SubRule()), NoBlend);
    return 1;
}

int32_t DRW_DrawZOOM_TT_HardLight(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0,
                                  int32_t fx, int32_t fy) {
    zoom::Sampled c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, false, &c)) return 1;
    // No vector rule is named, so Run takes the plain path at any processor level.
    Run<false>(c, zoom::Channels(c, DRW_HardLightRule()), NoBlend);
    return 1;
}

int32_t DRW_DrawZOOM_TT_Nega(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    zoom::Sampled c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, false, &c)) return 1;
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        if constexpr (N) {
            // A neutral pixel has its fourth byte inverted too: 0, 0, 0, 255 becomes 255, 255,
            // 255, 0. A toned one leaves the target's fourth byte alone.
            for (int k = 0; k < 4; k++) d[k] = uint8_t(255 - q[k]);
        } else {
            for (int k = 0; k < 3; k++) d[k] = uint8_t(255 - Tone<N>(c, q, k));
        }
    };
    Run<true>(c, opaque, NoBlend);
    return 1;
}

int32_t DRW_DrawZOOM_TT_Mono(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    const int32_t C = DRW_LevelIndex(p->level);
    // At full level no grey is mixed in, so Copy draws the span, with its own handling of alpha
    // keys and exact doubling.
    if (C == 256) return DRW_DrawZOOM_TT_Copy(p, W0, H0, S0, T0, fx, fy);
    zoom::Sampled c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, false, &c)) return 1;
    const tt::Ctx& t = c.c;
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        // Green counts twice: B 40, G 100, R 60 give (40 + 200 + 60) >> 2 = 75.
        const int g = (q[0] + 2 * q[1] + q[2]) >> 2;
        for (int k = 0; k < 3; k++) {
            // C is the share of the original colour that stays. The brightness is applied after
            // the mix, so grey and colour are toned alike.
            const int v = C == 0 ? g : t.Mul(256 - C, g) + t.Mul(C, q[k]);
            d[k] = uint8_t(N ? v : t.light[k][v]);
        }
    };
    Run<false>(c, opaque, NoBlend);
    return 1;
}

int32_t DRW_DrawZOOM_TT_Mesh(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    zoom::Sampled c;
    const int32_t L = PrepareLevel(p, W0, H0, S0, T0, fx, fy, false, &c);
    if (L == 0) return 1;
    const CopyOpaque copy{c};
    // Not Pure: the cells the pattern leaves out keep the target, so a row cannot be copied from
    // the one above even when both sample the same source row.
    Run<false>(c, zoom::Meshed(L, copy), NoBlend);
    return 1;
}

// Writes each source pixel as a 2 x 2 block, either unchanged or, for key -3, smoothed towards its
// neighbours. It works from plain positions and bounds itself by the two images, with no record
// and no clip box.
int32_t DRW_DrawZOOM_TT_Double(BmpT* dst, int32_t dx, int32_t dy, const BmpT* src, int32_t sx, int32_t sy,
                               int32_t sw, int32_t sh, int32_t colourKey, int32_t r, int32_t g, int32_t b) {
    if (!dst || !dst->pixels || !src || !src->pixels || sw <= 0 || sh <= 0) return 1;
    const int64_t total = int64_t(src->width) * src->height;
    if (total <= 0) return 1;
    const bool neutral = r == 128 && g == 128 && b == 128;
    // The rows are ordered B, G, R to match the bytes of a pixel, so the channel index picks both.
    const uint8_t* light[3] = {DrwTables->LightTable[tt::Clamp255(b)], DrwTables->LightTable[tt::Clamp255(g)],
                               DrwTables->LightTable[tt::Clamp255(r)]};
    // A pixel by its index in memory, held inside the image.
    auto at = [&](int64_t k) { return src->pixels + std::clamp<int64_t>(k, 0, total - 1) * 4; };
    auto put = [&](int64_t x, int64_t y, const uint8_t* v) {
        // Tested for each target pixel, so a block that straddles an edge of the target still
        // draws its visible part.
        if (x < 0 || y < 0 || x >= dst->width || y >= dst->height) return;
        uint8_t* d = dst->pixels + (y * dst->width + x) * 4;
        if (neutral) {
            tt::Put4(d, v);
        } else {
            for (int k = 0; k < 3; k++) d[k] = light[k][v[k]];
            d[3] = 0;
        }
    };
    const bool smooth = colourKey == -3;
    // Source columns and rows inside the image.
    const int64_t j0 = std::max<int64_t>(0, -int64_t(sx)),
                  j1 = std::min<int64_t>(sw, int64_t(src->width) - sx);
    // Smoothing leaves out the first and last row of the source rectangle: with sh = 10 rows 1..8
    // are drawn, and the target rows dy + 2 to dy + 17 are written.
    const int64_t i0 = std::max<int64_t>(smooth ? 1 : 0, -int64_t(sy));
    const int64_t i1 = std::min<int64_t>(smooth ? int64_t(sh) - 1 : sh, int64_t(src->height) - sy);
    const int64_t W = src->width;
    const int32_t simd = !smooth && neutral && DRW_FastPathsZOOM() ? DRW_SimdLevel() : DRW_SIMD_PLAIN;
    if (simd > DRW_SIMD_PLAIN) {
        // Columns whose two target pixels both lie inside the target go through the vector rows, into
        // both target rows at once; the columns at the edges are put one by one.
        const int64_t TW = dst->width, TH = dst->height;
        // The shifts round down, also for negative values. With dx = -3 and a target 10 wide, ja
        // is 2 (target column 1) and jb is 6, as column 5 fills 7 and 8 while column 6 would need
        // 9 and 10.
        const int64_t ja = std::max(j0, -(int64_t(dx) >> 1)), jb = std::min(j1, ((TW - 2 - dx) >> 1) + 1);
        for (int64_t i = i0; i < i1; i++) {
            const int64_t ty = int64_t(dy) + 2 * i;
            // A source row is skipped only when both of its target rows are outside; at ty = -1
            // the lower one still lands on row 0.
            if (ty + 1 < 0 || ty >= TH) continue;
            const uint8_t* row = src->pixels + ((int64_t(sy) + i) * W + sx) * 4;
            auto edge = [&](int64_t j) {
                // Bit 0 of q picks the column of the 2 x 2 block and bit 1 its row.
                for (int q = 0; q < 4; q++) put(int64_t(dx) + 2 * j + (q & 1), ty + (q >> 1), row + j * 4);
            };
            // No block fits wholly across the target, as when it is one pixel wide, so all columns
            // go through the tested put.
            if (ja >= jb) {
                for (int64_t j = j0; j < j1; j++) edge(j);
                continue;
            }
            for (int64_t j = j0; j < ja; j++) edge(j);
            // Either pointer is null when its row is outside the target. If the upper one is, the
            // lower takes its place as the first row passed to DoubleRow.
            uint8_t* top = ty >= 0 ? dst->pixels + (ty * TW + dx + 2 * ja) * 4 : nullptr;
            uint8_t* bottom = ty + 1 < TH ? dst->pixels + ((ty + 1) * TW + dx + 2 * ja) * 4 : nullptr;
            const int64_t done =
                DoubleRow(simd, top ? top : bottom, top ? bottom : nullptr, row + ja * 4, jb - ja);
            // Finishes the columns the vector rows left over, which may be all of them.
            for (int64_t j = ja + done; j < jb; j++) edge(j);
            for (int64_t j = jb; j < j1; j++) edge(j);
        }
        return 1;
    }
    for (int64_t i = i0; i < i1; i++) {
        const int64_t ty = int64_t(dy) + 2 * i;
        if (ty + 1 < 0 || ty >= dst->height) continue;
        for (int64_t j = j0; j < j1; j++) {
            const int64_t tx = int64_t(dx) + 2 * j, k = (int64_t(sy) + i) * W + sx + j;
            const uint8_t* c = at(k);
            if (!smooth) {
                for (int q = 0; q < 4; q++) put(tx + (q & 1), ty + (q >> 1), c);
                continue;
            }
            // The neighbours are fetched by memory index through at, so the first and last pixels
            // of the image do not lead to reads outside it.
            const uint8_t *u = at(k - W), *dn = at(k + W), *lf = at(k - 1), *rt = at(k + 1);
            uint8_t out[4][4];
            for (int q = 0; q < 4; q++) {
                // Each quarter is half the pixel itself and a quarter each of the two neighbours
                // on its side: 100 with 60 above and 40 to the left gives (200 + 60 + 40) >> 2 =
                // 75.
                out[0][q] = uint8_t((2 * c[q] + u[q] + lf[q]) >> 2);
                out[1][q] = uint8_t((2 * c[q] + u[q] + rt[q]) >> 2);
                out[2][q] = uint8_t((2 * c[q] + dn[q] + lf[q]) >> 2);
                out[3][q] = uint8_t((2 * c[q] + dn[q] + rt[q]) >> 2);
            }
            for (int q = 0; q < 4; q++) put(tx + (q & 1), ty + (q >> 1), out[q]);
        }
    }
    return 1;
}

// ---- palette source routines --------------------------------------------------------------------------

namespace {
bool PrepareTB(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
               const PaletteSource& src, zoom::Indexed* c) {
    return zoom::Prepare(p, W0, H0, S0, T0, fx, fy, src, p->dst.T(), false, c);
}
} // namespace

int32_t DRW_DrawZOOM_TB_Copy(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, const PaletteSource& src) {
    zoom::Indexed c;
    if (!PrepareTB(p, W0, H0, S0, T0, fx, fy, src, &c)) return 1;
    // s is the 32-bit colour already looked up, and it is written whole without reading the
    // target, so the span is Pure.
    zoom::Run<true>(
        c, [](uint8_t* d, const uint8_t* s, int32_t, int32_t) { tt::Put4(d, s); }, NoBlend);
    return 1;
}

int32_t DRW_DrawZOOM_TB_Half(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, const PaletteSource& src) {
    zoom::Indexed c;
    if (!PrepareTB(p, W0, H0, S0, T0, fx, fy, src, &c)) return 1;
    auto half = [](uint8_t* d, const uint8_t* s, int32_t, int32_t) {
        // Halves all four bytes at once; the mask drops the bit that each byte would shift into
        // the one below. A halved byte is at most 127, so no sum carries over while the bytes of s
        // stay at 128 or less.
        const uint32_t v = ((Value32(d) >> 1) & 0x7F7F7F7Fu) + Value32(s);
        d[0] = uint8_t(v), d[1] = uint8_t(v >> 8), d[2] = uint8_t(v >> 16), d[3] = uint8_t(v >> 24);
    };
    zoom::Run<false>(c, half, NoBlend);
    return 1;
}

int32_t DRW_DrawZOOM_TB_Blend(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                              int32_t fy, const PaletteSource& src) {
    // Tested before anything is prepared, since Half prepares the span itself.
    if (DRW_LevelIndex(p->level) == 128) return DRW_DrawZOOM_TB_Half(p, W0, H0, S0, T0, fx, fy, src);
    zoom::Indexed c;
    const int32_t L = zoom::PrepareLevel(p, W0, H0, S0, T0, fx, fy, src, p->dst.T(), false, &c,
                                         [&] { DRW_DrawZOOM_TB_Copy(p, W0, H0, S0, T0, fx, fy, src); });
    if (L == 0) return 1;
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    // Only the target is weighted here, so the palette colours must already carry the level's
    // share.
    zoom::RunChannels(c, [wd](int d, int s) { return wd[d] + s; });
    return 1;
}

int32_t DRW_DrawZOOM_TB_Add(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy, const PaletteSource& src) {
    return zoom::ChannelSpan(p, W0, H0, S0, T0, fx, fy, src, p->dst.T(), true, DRW_AddRule());
}

int32_t DRW_DrawZOOM_TB_Sub(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy, const PaletteSource& src) {
    return zoom::ChannelSpan(p, W0, H0, S0, T0, fx, fy, src, p->dst.T(), true, DRW_SubRule());
}

int32_t DRW_DrawZOOM_TB_HardLight(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0,
                                  int32_t fx, int32_t fy, const PaletteSource& src) {
    return zoom::ChannelSpan(p, W0, H0, S0, T0, fx, fy, src, p->dst.T(), false, DRW_HardLightRule());
}

int32_t DRW_DrawZOOM_TB_Mesh(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, const PaletteSource& src) {
    zoom::Indexed c;
    const int32_t L = zoom::PrepareLevel(p, W0, H0, S0, T0, fx, fy, src, p->dst.T(), false, &c,
                                         [&] { DRW_DrawZOOM_TB_Copy(p, W0, H0, S0, T0, fx, fy, src); });
    if (L == 0) return 1;
    auto mesh = [L](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
        // The pattern depends on the level and the position in the rectangle; where its bit is
        // clear the target stays.
        if (DRW_MeshBit(L, i, j)) tt::Put4(d, s);
    };
    zoom::Run<false>(c, mesh, NoBlend);
    return 1;
}

// ---- dispatchers --------------------------------------------------------------------------------------

namespace {
// The designated initialisers have to follow the order in which SpanSet declares its members, or
// the table does not compile.
constexpr zoom::SpanSet<ZoomSpanTT> kSpansTT{.copy = DRW_DrawZOOM_TT_Copy,
                                             .add = DRW_DrawZOOM_TT_Add,
                                             .sub = DRW_DrawZOOM_TT_Sub,
                                             .hardLight = DRW_DrawZOOM_TT_HardLight,
                                             .nega = DRW_DrawZOOM_TT_Nega,
                                             .blend = DRW_DrawZOOM_TT_Blend,
                                             .mono = DRW_DrawZOOM_TT_Mono,
                                             .mesh = DRW_DrawZOOM_TT_Mesh};
// Nega, Mono and the half-bright copy draw by Copy, through the palette.
constexpr zoom::SpanSet<ZoomSpanTB> kSpansTB{.copy = DRW_DrawZOOM_TB_Copy,
                                             .add = DRW_DrawZOOM_TB_Add,
                                             .sub = DRW_DrawZOOM_TB_Sub,
                                             .hardLight = DRW_DrawZOOM_TB_HardLight,
                                             .blend = DRW_DrawZOOM_TB_Blend,
                                             .mesh = DRW_DrawZOOM_TB_Mesh};
} // namespace

ZoomSpanTT DRW_ZoomSpanTT(int32_t mode) {
    return zoom::SpanFor(kSpansTT, mode);
}

ZoomSpanTB DRW_ZoomSpanTB(int32_t mode) {
    return zoom::SpanFor(kSpansTB, mode);
}

// The record is taken by value, so whatever Dispatch changes through the pointer stays local. The
// span is chosen from p.mode inside the callback, once Dispatch has worked on the record.
int32_t DRW_DrawZOOM_TT(DrawParam p) {
    return zoom::Dispatch(&p, DRW_FMT_T, DRW_FMT_T, true, "DRW_DrawZOOM_TT", [&](const zoom::Scale& s) {
        DRW_ZoomSpanTT(p.mode)(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy);
    });
}

int32_t DRW_DrawZOOM_TB(DrawParam p) {
    return zoom::Dispatch(&p, DRW_FMT_T, DRW_FMT_B, true, "DRW_DrawZOOM_TB", [&](const zoom::Scale& s) {
        // The palette spans need a PaletteSource besides the scale, so they are called through
        // zoom::Paletted and not directly as the 32-bit ones are.
        zoom::Paletted(&p, s, false, DRW_ZoomSpanTB(p.mode));
    });
}
