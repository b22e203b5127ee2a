// Two-image transitions onto 24-bit targets.
#include "engine/blit/onto24/two_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_TWO_VECTOR 1
#endif

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/from32.h"
#include "engine/blit/onto24/kept_colours.h"
#include "engine/blit/onto24/kept_rows.h"
#include "engine/blit/onto24/pair_tables.h"
#include "engine/blit/prim/pixel_rules.h"
#include "platform/simd/widths.h"
#include "engine/display/interlace.h"
#include "platform/simd/rgb_lanes.h"
#include "engine/display/simd.h"
#include "engine/display/split.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

enum KeyKind { KEY_OPAQUE, KEY_ALPHA, KEY_HALF, KEY_COLOUR };

KeyKind KindOf(int32_t key, bool halfKey) {
    if (key == -1) return KEY_OPAQUE;
    if (key == -2) return KEY_ALPHA;
    if (key == -4 && halfKey) return KEY_HALF;
    return KEY_COLOUR;
}

inline int32_t ValueOf(const uint8_t* s) {
    return int32_t(s[0]) | (int32_t(s[1]) << 8) | (int32_t(s[2]) << 16);
}

// The alpha a pixel counts with under a key kind.
template <int K> inline int AlphaOf(const uint8_t* s, int32_t key) {
    if constexpr (K == KEY_OPAQUE) return 255;
    if constexpr (K == KEY_ALPHA) return s[3];
    if constexpr (K == KEY_HALF) return s[3] > 128 ? 255 : 0;
    return ValueOf(s) == key ? 0 : 255;
}

bool Neutral(const ColourTriple& c) {
    return c.r == 128 && c.g == 128 && c.b == 128;
}

int Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

// The walk of the target and both images over an overlap record; bpp1 and bpp2 are the images' pixel
// sizes.
struct Walk2 {
    uint8_t* dst;
    ptrdiff_t dstRow;
    const uint8_t *s1, *s2;
    ptrdiff_t step1, row1, step2, row2;
};

Walk2 WalkOf(const DrawParam* p, const uint8_t* px1, int32_t W1, int bpp1, const uint8_t* px2, int32_t W2,
             int bpp2) {
    BmpF* d = p->dst.F();
    Walk2 g;
    g.dst = d->pixels + (ptrdiff_t(p->dstPt[0].y) * d->width + p->dstPt[0].x) * 3;
    g.dstRow = ptrdiff_t(d->width) * 3;
    const bool fx = p->flags & DRW_FLIP_X, fy = p->flags & DRW_FLIP_Y;
    g.s1 = px1 + ptrdiff_t(DRW_SrcStartIndex(p)) * bpp1;
    g.step1 = fx ? -bpp1 : bpp1;
    g.row1 = ptrdiff_t(fy ? -W1 : W1) * bpp1;
    g.s2 = px2 + ptrdiff_t(DRW_Src2StartIndex(p)) * bpp2;
    g.step2 = fx ? -bpp2 : bpp2;
    g.row2 = ptrdiff_t(fy ? -W2 : W2) * bpp2;
    return g;
}

// Calls row(i, target row, image 1 row, image 2 row) for each row i the interlace step draws.
template <class Row> inline void ForRows(const DrawParam* p, const Walk2& g, int32_t interlace, Row&& row) {
    for (int32_t i = 0; i < p->height; i++) {
        if (DRW_InterlaceSkipsRow(interlace, p->dstPt[0].y + i)) continue;
        row(i, g.dst + i * g.dstRow, g.s1 + i * g.row1, g.s2 + i * g.row2);
    }
}

// The weights of the cross-fade's two images: P and 256 - P, under the graphic's own Blend (branch 0) scaled
// by its level.
struct FadeWeights {
    int w1, w2;
};
FadeWeights FadeOf(const DrawParam* p, int Branch) {
    const int P = DRW_TwoProgress(p), Q = 256 - P, M = DRW_LevelIndex(p->level);
    return Branch == 0 ? FadeWeights{(M * P) >> 8, (M * Q) >> 8} : FadeWeights{P, Q};
}

// The checks every two-image entry makes first: the target, then image 1, then image 2 have pixels; at the
// first that has none, a debug line naming the entry and false.
bool HasAll(const char* entry, bool target, bool first, bool second) {
    const char* missing = !target ? "描画領域" : !first ? "画像領域1" : !second ? "画像領域2" : nullptr;
    if (missing) DBG_Print("%sがありません[%s]\n", missing, entry);
    return !missing;
}

// One record's walk of one axis stays inside an image (the source rectangle mirrored within itself).
bool WalkInside(int64_t s, int64_t n, int64_t sn, bool mirrored, int64_t image) {
    const int64_t first = mirrored ? s + sn - n : s;
    return first >= 0 && first + n <= image;
}

// The second image's walk (mirrored about the whole image) stays inside it.
bool Walk2Inside(int64_t s, int64_t n, int64_t image) {
    return s >= 0 && s + n <= image;
}

bool DestInside(const DrawParam& p, const BmpF* d) {
    return p.dstPt[0].x >= 0 && p.dstPt[0].y >= 0 && int64_t(p.dstPt[0].x) + p.width <= d->width &&
           int64_t(p.dstPt[0].y) + p.height <= d->height;
}

// A one-image part of FTT: clipped like a plain draw; unclipped only when it lies inside both images.
bool PreparePart(DrawParam* q, const BmpF* dst) {
    if (q->width <= 0 || q->height <= 0) return false;
    if (q->clip.kind == DrawClip::None) {
        const BmpT* s = q->src.T();
        const bool inside =
            s && DestInside(*q, dst) &&
            WalkInside(q->srcPt[0].x, q->width, q->srcWidth, q->flags & DRW_FLIP_X, s->width) &&
            WalkInside(q->srcPt[0].y, q->height, q->srcHeight, q->flags & DRW_FLIP_Y, s->height);
        if (inside) return true;
        q->clip = DrawClip::Of({0, 0, dst->width, dst->height});
    }
    return DRW_ClipParam(q) != 0;
}

// Clips a two-image record: ClipRectS2 unless unclipped, and an unclipped record that reaches outside the
// target or an image is clipped to the target instead. The draw size becomes the smaller of the two
// source sizes.
bool ClipTwo(DrawParam* p, const BmpF* dst, int32_t W1, int32_t H1, int32_t W2, int32_t H2, bool keepSize) {
    if (p->clip.kind == DrawClip::None) {
        const int32_t w = std::min(p->width, std::min(p->srcWidth, p->src2Width));
        const int32_t h = std::min(p->height, std::min(p->srcHeight, p->src2Height));
        DrawParam q = *p;
        q.width = keepSize ? p->width : w;
        q.height = keepSize ? p->height : h;
        const bool inside =
            DestInside(q, dst) && WalkInside(q.srcPt[0].x, q.width, q.srcWidth, q.flags & DRW_FLIP_X, W1) &&
            WalkInside(q.srcPt[0].y, q.height, q.srcHeight, q.flags & DRW_FLIP_Y, H1) &&
            Walk2Inside(q.src2Pt[0].x, q.width, W2) && Walk2Inside(q.src2Pt[0].y, q.height, H2) &&
            q.width <= q.srcWidth && q.height <= q.srcHeight;
        if (inside) {
            *p = q;
            return q.width > 0 && q.height > 0;
        }
        p->clip = DrawClip::Of({0, 0, dst->width, dst->height});
    }
    if (!ClipRectS2(&p->dstPt[0].x, &p->dstPt[0].y, dst->width, dst->height, &p->srcPt[0].x, &p->srcPt[0].y,
                    W1, H1, &p->srcWidth, &p->srcHeight, &p->src2Pt[0].x, &p->src2Pt[0].y, W2, H2,
                    &p->src2Width, &p->src2Height, p->clip.Ptr()))
        return false;
    p->width = std::min(p->srcWidth, p->src2Width);
    p->height = std::min(p->srcHeight, p->src2Height);
    return true;
}

// ---- FTT overlap spans --------------------------------------------------------------------------------

// Branch 0: the graphic itself blended (shared level, no brightness); 1: neutral; 2: with brightness.
template <int K, int Branch> void BlendCells(const DrawParam* p, int32_t step) {
    const DrawTables* t = DrwTables;
    const BmpT *i1 = p->src.T(), *i2 = p->src2.T();
    const Walk2 g = WalkOf(p, i1->pixels, i1->width, 4, i2->pixels, i2->width, 4);
    const FadeWeights fade = FadeOf(p, Branch);
    const int w1 = fade.w1, w2 = fade.w2; // not a structured binding: clang 14 cannot capture one
    int l1[3], l2[3];
    for (int ch = 0; ch < 3; ch++) {
        const ColourTriple& c0 = p->colour[0];
        const ColourTriple& c1 = p->colour[1];
        l1[ch] = Clamp255(ch == 0 ? c0.b : ch == 1 ? c0.g : c0.r);
        l2[ch] = Clamp255(ch == 0 ? c1.b : ch == 1 ? c1.g : c1.r);
    }
    auto mul = [t](int k, int x) { return int(t->WeightTable[k][x]); };
    ForRows(p, g, step, [&](int32_t, uint8_t* d, const uint8_t* a, const uint8_t* b) {
        for (int32_t j = 0; j < p->width; j++, d += 3, a += g.step1, b += g.step2) {
            const int A1 = AlphaOf<K>(a, p->colourKey), A2 = AlphaOf<K>(b, p->colourKey);
            if ((A1 | A2) == 0) continue;
            const int e1 = A1 == 0 ? 0 : A1 == 255 ? w1 : mul(w1, A1);
            const int e2 = A2 == 0 ? 0 : A2 == 255 ? w2 : mul(w2, A2);
            // 255 when one image alone shows, partly transparent; 256 otherwise.
            const int base = ((A1 == 0 && A2 != 255) || (A2 == 0 && A1 != 255)) ? 255 : 256;
            const int dw = std::max(0, base - e1 - e2);
            for (int ch = 0; ch < 3; ch++) {
                int s1 = a[ch], s2 = b[ch];
                if constexpr (Branch == 2) {
                    s1 = t->LightTable[l1[ch]][s1];
                    s2 = t->LightTable[l2[ch]][s2];
                }
                const int v = mul(dw, d[ch]) + (A1 ? mul(w1, s1) : 0) + (A2 ? mul(w2, s2) : 0);
                d[ch] = uint8_t(std::min(v, 255));
            }
        }
    });
}

// ---- vector rows of the cross-fade and the neutral rule wipe ----------------------------------------------

#define ORR_WIDTH_ROWS "engine/blit/onto24/two_image_w.h"
#include "platform/simd/at_both_widths.h"

// The cross-fade of two opaque images (key -1, no brightness) walking left to right: the vector rows
// where the level allows, the plain rule for the rest of each row. False when the record is not one.
bool FadeRows(const DrawParam* p, int32_t step, int Branch) {
#if defined(ORR_TWO_VECTOR)
    const int32_t level = DRW_SimdLevel();
    if (level < DRW_SIMD_SSSE3 || Branch == 2 || p->colourKey != -1 || (p->flags & DRW_FLIP_X)) return false;
    const DrawTables* t = DrwTables;
    const BmpT *i1 = p->src.T(), *i2 = p->src2.T();
    const Walk2 g = WalkOf(p, i1->pixels, i1->width, 4, i2->pixels, i2->width, 4);
    const FadeWeights fade = FadeOf(p, Branch);
    const int w1 = fade.w1, w2 = fade.w2; // not a structured binding: clang 14 cannot capture one
    const int dw = std::max(0, 256 - w1 - w2);
    auto mul = [t](int k, int x) { return int(t->WeightTable[k][x]); };
    ForRows(p, g, step, [&](int32_t, uint8_t* d, const uint8_t* a, const uint8_t* b) {
        int32_t j = level >= DRW_SIMD_AVX2 ? w32::WovenFadeRow(d, a, b, p->width, dw, w1, w2) : 0;
        j += w16::WovenFadeRow(d + 3 * j, a + 4 * j, b + 4 * j, p->width - j, dw, w1, w2);
        if (level >= DRW_SIMD_AVX2)
            j += w32::FadeRow(d + 3 * j, a + 4 * j, b + 4 * j, p->width - j, dw, w1, w2);
        j += w16::FadeRow(d + 3 * j, a + 4 * j, b + 4 * j, p->width - j, dw, w1, w2);
        for (d += 3 * j, a += 4 * j, b += 4 * j; j < p->width; j++, d += 3, a += 4, b += 4)
            for (int ch = 0; ch < 3; ch++)
                d[ch] = uint8_t(std::min(mul(dw, d[ch]) + mul(w1, a[ch]) + mul(w2, b[ch]), 255));
    });
    return true;
#else
    (void)p, (void)step, (void)Branch;
    return false;
#endif
}

// Calls f.template operator()<K>() for the key kind.
template <class F> void WithKind(KeyKind kind, F&& f) {
    PRM_WithValue<KEY_OPAQUE, KEY_ALPHA, KEY_HALF, KEY_COLOUR>(kind, f);
}

template <int Branch> void BlendKind(const DrawParam* p, int32_t step) {
    if (FadeRows(p, step, Branch)) return;
    WithKind(KindOf(p->colourKey, true), [&]<int K>() { BlendCells<K, Branch>(p, step); });
}

// Mesh and Blinds: each cell takes one of the two pixels, chosen by pick(i, j) (true: image 1).
template <int K, class Pick> void ChooseCells(const DrawParam* p, int32_t step, const Pick& pick) {
    const DrawTables* t = DrwTables;
    const BmpT *i1 = p->src.T(), *i2 = p->src2.T();
    const Walk2 g = WalkOf(p, i1->pixels, i1->width, 4, i2->pixels, i2->width, 4);
    ForRows(p, g, step, [&](int32_t i, uint8_t* d, const uint8_t* a, const uint8_t* b) {
        for (int32_t j = 0; j < p->width; j++, d += 3, a += g.step1, b += g.step2) {
            const uint8_t* s = pick(i, j) ? a : b;
            if constexpr (K == KEY_OPAQUE) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
            } else if constexpr (K == KEY_ALPHA) {
                const int A = s[3];
                if (A == 0) continue;
                if (A == 255) {
                    d[0] = s[0], d[1] = s[1], d[2] = s[2];
                } else {
                    for (int ch = 0; ch < 3; ch++)
                        d[ch] = t->AddClampTable[t->WeightTable[256 - A][d[ch]] + s[ch]];
                }
            } else {
                if (ValueOf(s) == p->colourKey) continue;
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
            }
        }
    });
}

// Mesh and Blinds know no half key: it counts as a colour key.
template <class Pick> void ChooseKind(const DrawParam* p, int32_t step, const Pick& pick) {
    WithKind(KindOf(p->colourKey, false), [&]<int K>() { ChooseCells<K>(p, step, pick); });
}

// A byte table of 256 entries, and the same entries shifted into the high byte of 16-bit words, so that two
// look-ups make one 16-bit store with an or. A large draw also takes the table as its 65536 pairs (entry
// i + 256 k holds table[i] | table[k] << 8), one load two pixels: the pairs (128 KB, built in a few
// microseconds) come from the second-level cache, faster than two loads and an or from the first.
struct PairedBytes {
    uint16_t low[256], high[256];
    const uint16_t* pairs = nullptr;
    explicit PairedBytes(const uint8_t* table, bool large) {
        for (int k = 0; k < 256; k++) low[k] = table[k], high[k] = uint16_t(table[k] << 8);
        if (!large) return;
        thread_local std::vector<uint16_t> made(65536);
        uint16_t* at = made.data();
        for (int k = 0; k < 256; k++, at += 256) {
            const __m128i h = _mm_set1_epi16(int16_t(high[k]));
            for (int i = 0; i < 256; i += 8)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i),
                                 _mm_or_si128(h, _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + i))));
        }
        pairs = made.data();
    }
};

// The draws of at least this many pixels take the pairs.
constexpr int64_t kPairsFrom = 65536;

// out[j] = table[in[j * step]] for j < n; where the step is 1, eight indexes from one load, two by two.
inline void LookUpRow(uint8_t* out, const uint8_t* in, ptrdiff_t step, int32_t n, const PairedBytes& table) {
    int32_t j = 0;
    if (step == 1 && table.pairs)
        for (; j + 8 <= n; j += 8) {
            uint64_t x;
            std::memcpy(&x, in + j, 8);
            const uint16_t* t = table.pairs;
            const uint64_t w = uint64_t(t[uint16_t(x)]) | uint64_t(t[uint16_t(x >> 16)]) << 16 |
                               uint64_t(t[uint16_t(x >> 32)]) << 32 | uint64_t(t[uint16_t(x >> 48)]) << 48;
            std::memcpy(out + j, &w, 8);
        }
    else if (step == 1)
        for (; j + 8 <= n; j += 8) {
            uint64_t x;
            std::memcpy(&x, in + j, 8);
            for (int k = 0; k < 8; k += 2, x = pair_tables::Next16(x)) {
                const uint16_t w = uint16_t(table.low[uint8_t(x)] | table.high[uint8_t(x >> 8)]);
                // The place hidden from the compiler, so that it does not join the four stores into one
                // through shifts.
                uint8_t* at = out + j + k;
                asm("" : "+r"(at));
                std::memcpy(at, &w, 2);
            }
        }
    for (; j < n; j++) out[j] = uint8_t(table.low[in[j * step]]);
}

// One row of the neutral rule wipe through the vector rows: the weights looked up through the rule's
// palette and the ramp (weight, one entry an index), then blended; false when the level has none.
bool RuleRowVector(uint8_t* d, const uint8_t* s, const uint8_t* r, ptrdiff_t rStep, int32_t w,
                   const PairedBytes& weight, std::vector<uint8_t>& D) {
#if defined(ORR_TWO_VECTOR)
    const int32_t level = DRW_SimdLevel();
    if (level < DRW_SIMD_SSSE3) return false;
    LookUpRow(D.data(), r, rStep, w, weight);
    int32_t j = level >= DRW_SIMD_AVX2 ? w32::WovenRuleRow(d, s, D.data(), w) : 0;
    j += w16::WovenRuleRow(d + 3 * j, s + 3 * j, D.data() + j, w - j);
    if (level >= DRW_SIMD_AVX2) j += w32::RuleRow(d + 3 * j, s + 3 * j, D.data() + j, w - j);
    j += w16::RuleRow(d + 3 * j, s + 3 * j, D.data() + j, w - j);
    for (d += 3 * j, s += 3 * j; j < w; j++, d += 3, s += 3) {
        const int v = D[size_t(j)];
        if (!v) continue;
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t((((255 - v) * d[ch]) >> 8) + ((v * s[ch]) >> 8));
    }
    return true;
#else
    (void)d, (void)s, (void)r, (void)rStep, (void)w, (void)weight, (void)D;
    return false;
#endif
}

// ---- vector rows of the neutral full-size mask transition -------------------------------------------------

#if defined(ORR_TWO_VECTOR)
// Per 8-byte group g of a 16-pixel run (48 target bytes), the 16-bit weights of its bytes' pixels taken
// from a register of eight per-pixel 16-bit weights: pixels 0..7 serve groups 0..2, pixels 8..15 groups 3..5.
struct GroupSpreads {
    alignas(16) uint8_t at[6][16];
    constexpr GroupSpreads() : at() {
        for (int g = 0; g < 6; g++)
            for (int i = 0; i < 8; i++) {
                const int px = (8 * g + i) / 3 - (g < 3 ? 0 : 8);
                at[g][2 * i] = uint8_t(2 * px);
                at[g][2 * i + 1] = uint8_t(2 * px + 1);
            }
    }
};
inline constexpr GroupSpreads kGroupSpread;

// The ramp values of 16 mask bytes at a time where the ramp is a clamped line: v(m) = min(255, (x M) >> 8)
// for x = m + b held to 0..255, worked in 16-bit lanes; returns the bytes done.
__attribute__((target("ssse3"))) int32_t RampLine16(uint8_t* v, const uint8_t* m, int32_t n, int b, int M) {
    const __m128i z = _mm_setzero_si128(), shift = _mm_set1_epi16(int16_t(b)), top = _mm_set1_epi16(255);
    const __m128i slope = _mm_set1_epi16(int16_t(uint16_t(M)));
    auto line = [&](__m128i x) {
        x = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(x, shift), z), top);
        return _mm_mulhi_epu16(_mm_slli_epi16(x, 8), slope);
    };
    int32_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + j),
                         _mm_packus_epi16(line(_mm_unpacklo_epi8(x, z)), line(_mm_unpackhi_epi8(x, z))));
    }
    return j;
}

// The slope M (0..65535) with which RampLine16 gives the 256 ramp values for x = m + b, or -1 where no line
// does. The ramp tables are such lines (the start-up ramp and every softness of the rule wipe); the slope is
// the least one that reaches every value, and the line is then checked against all of them.
int RampSlope(const uint8_t* ramp, int b) {
    int64_t M = 0;
    for (int k = 0; k < 256; k++) {
        const int x = std::min(k + b, 255);
        if (x > 0) M = std::max<int64_t>(M, (256 * int64_t(ramp[k]) + x - 1) / x);
    }
    if (M > 65535) return -1;
    uint8_t all[256], line[256];
    for (int k = 0; k < 256; k++) all[k] = uint8_t(k);
    RampLine16(line, all, 256, b, int(M));
    return std::memcmp(line, ramp, 256) == 0 ? int(M) : -1;
}

// ---- the full-size mask transition at the 16-byte level, in one pass -------------------------------------
//
// Each step of 16 pixels works its ramp values out of the mask in registers and takes image 2's colours as
// 16-bit lanes (c << 8, three to a pixel) that the same loop gathered two steps earlier: the scalar gather
// and the vector blend of different steps overlap, and the blend needs no unpacking of image 2. Two steps of
// distance leave the gather's 8-byte stores time to reach the cache before the 16-byte loads read them.

// Image 2's palette as the lanes of one pixel: B, G, R each in the high byte of a 16-bit lane, the fourth
// lane zero (overwritten by the next pixel's store). The gather stays in the scalar registers, so that it
// takes nothing from the vector blend it runs beside.
struct ColourLanes {
    uint64_t at[256];
};
void ColourLanesOf(const uint8_t* palette, ColourLanes* t) {
    for (int i = 0; i < 256; i++) {
        const uint8_t* e = palette + 4 * i;
        t->at[i] = uint64_t(e[0]) << 8 | uint64_t(e[1]) << 24 | uint64_t(e[2]) << 40;
    }
}

// The 96 lane bytes at out of the 16 pixels whose indexes are at idx; the last store reaches 2 bytes past
// them.
inline void GatherLanes16(uint8_t* out, const uint8_t* idx, const ColourLanes& t) {
    uint64_t lo, hi;
    std::memcpy(&lo, idx, 8);
    std::memcpy(&hi, idx + 8, 8);
    for (int n = 0; n < 8; n += 2, lo = pair_tables::Next16(lo)) {
        std::memcpy(out + 6 * n, &t.at[uint8_t(lo)], 8);
        std::memcpy(out + 6 * n + 6, &t.at[uint8_t(lo >> 8)], 8);
    }
    for (int n = 8; n < 16; n += 2, hi = pair_tables::Next16(hi)) {
        std::memcpy(out + 6 * n, &t.at[uint8_t(hi)], 8);
        std::memcpy(out + 6 * n + 6, &t.at[uint8_t(hi >> 8)], 8);
    }
}

// The ramp of a draw as the clamped line of RampLine16, v(m) = min(255, (x M) >> 8) for x = m + b held to
// 0..255, in registers.
struct RampLine {
    __m128i up, down;          // slope 512: b and -b held to 0..255, as bytes
    __m128i shift, top, slope; // otherwise: b, 255 and M, as 16-bit lanes
};
__attribute__((target("ssse3"))) RampLine RampLineOf(int b, int M) {
    return {_mm_set1_epi8(char(std::clamp(b, 0, 255))), _mm_set1_epi8(char(std::clamp(-b, 0, 255))),
            _mm_set1_epi16(int16_t(b)), _mm_set1_epi16(255), _mm_set1_epi16(int16_t(uint16_t(M)))};
}

// The ramp values of 16 mask bytes; Double: the line of slope 512 (the start-up ramp and a softness of
// 128), min(255, 2x) in saturating byte steps.
template <bool Double>
__attribute__((target("ssse3"))) inline __m128i RampOf16(__m128i m, const RampLine& r) {
    if constexpr (Double) {
        const __m128i x = _mm_subs_epu8(_mm_adds_epu8(m, r.up), r.down);
        return _mm_adds_epu8(x, x);
    } else {
        const __m128i z = _mm_setzero_si128();
        auto line = [&](__m128i x) {
            x = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(x, r.shift), z), r.top);
            return _mm_mulhi_epu16(_mm_slli_epi16(x, 8), r.slope);
        };
        return _mm_packus_epi16(line(_mm_unpacklo_epi8(m, z)), line(_mm_unpackhi_epi8(m, z)));
    }
}

// One step of 16 pixels of the full-size mask transition from their ramp values vs, image 2's colours as
// the 16-bit lanes lane(0) .. lane(5) (c << 8, B, G, R a pixel, pixels 0..15 in order). With t = 2v (mod
// 256), a ramp value below 128 weighs the target against image 2, one above it image 2 against image 1,
// both by 255 - t and t; t = 0 (v = 0 or 128) takes the first of the pair whole and v = 255 takes image 1.
template <class Lanes>
__attribute__((target("ssse3"))) inline void MaskStep16(uint8_t* d, const uint8_t* s1, __m128i vs,
                                                        Lanes&& lane) {
    using namespace rgb_lanes;
    const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi8(-1), low = _mm_set1_epi16(0x00FF);
    // Per pixel, once for the sixteen: the pair's other image x (the target below 128, image 1 above it)
    // and image 2's weight y (t below 128, 255 - t above it).
    const __m128i upper = _mm_cmplt_epi8(vs, z);
    const __m128i y = _mm_add_epi8(_mm_xor_si128(_mm_add_epi8(vs, vs), upper), _mm_cmpeq_epi8(vs, full));
    __m128i x[3];
    for (int r = 0; r < 3; r++) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * r));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 16 * r));
        x[r] = Select(_mm_shuffle_epi8(upper, Mask16(kWeave.spread[r])), sv, dv);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(y, z)) == 0xFFFF) {
        // Every pixel takes x: the target left where all sixteen are 0.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(vs, z)) != 0xFFFF) Store48(d, x);
        return;
    }
    // The weights of image 2 and of x in 16-bit lanes, pixels 0..7 and 8..15: y and 255 - y, each 256
    // where it takes its image whole (y = 255 for image 2, y = 0 for x).
    __m128i wx[2], wc[2];
    for (int h = 0; h < 2; h++) {
        const __m128i y16 = h ? _mm_unpackhi_epi8(y, z) : _mm_unpacklo_epi8(y, z);
        wc[h] = _mm_sub_epi16(y16, _mm_cmpeq_epi16(y16, low));
        wx[h] = _mm_sub_epi16(_mm_xor_si128(y16, low), _mm_cmpeq_epi16(y16, z));
    }
    for (int r = 0; r < 3; r++) {
        __m128i half[2];
        for (int h = 0; h < 2; h++) {
            const int g = 2 * r + h;
            const __m128i spread = Mask16(kGroupSpread.at[g]);
            const __m128i kx = _mm_shuffle_epi8(wx[g / 3], spread), kc = _mm_shuffle_epi8(wc[g / 3], spread);
            const __m128i xs = h ? _mm_unpackhi_epi8(z, x[r]) : _mm_unpacklo_epi8(z, x[r]);
            // (x << 8) k >> 16 = (x k) >> 8 for a weight k of 0..256; the two stay within 255.
            half[h] = _mm_add_epi16(_mm_mulhi_epu16(xs, kx), _mm_mulhi_epu16(lane(g), kc));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * r), _mm_packus_epi16(half[0], half[1]));
    }
}

// One row, 16 pixels a step, image 2 read left to right; lanes (16-byte aligned) holds 96 bytes a step and
// 2 more. Returns the pixels done.
template <bool Double>
__attribute__((target("ssse3"))) int32_t MaskRowFused16(uint8_t* d, const uint8_t* s1, const uint8_t* idx,
                                                        const uint8_t* mr, int32_t w, const RampLine& ramp,
                                                        const ColourLanes& colours, uint8_t* lanes) {
    const int32_t steps = w / 16;
    for (int32_t k = 0; k < std::min(steps, 2); k++) GatherLanes16(lanes + 96 * k, idx + 16 * k, colours);
    uint8_t* ahead = lanes + 192;
    const uint8_t* aheadIdx = idx + 32;
    const uint8_t* c16 = lanes;
    for (int32_t k = 0; k < steps; k++, d += 48, s1 += 48, mr += 16, c16 += 96) {
        if (k + 2 < steps) GatherLanes16(ahead, aheadIdx, colours);
        ahead += 96, aheadIdx += 16;
        MaskStep16(d, s1, RampOf16<Double>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mr)), ramp),
                   [c16](int g) { return _mm_load_si128(reinterpret_cast<const __m128i*>(c16 + 16 * g)); });
    }
    return 16 * steps;
}

// Image 2's colours of a step packed as the target's bytes (48 at c), as MaskStep16's lanes.
struct PackedLanes {
    __m128i packed[3];
    explicit PackedLanes(const uint8_t* c) {
        for (int r = 0; r < 3; r++) packed[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * r));
    }
    __m128i operator()(int g) const {
        const __m128i z = _mm_setzero_si128();
        return g & 1 ? _mm_unpackhi_epi8(z, packed[g / 2]) : _mm_unpacklo_epi8(z, packed[g / 2]);
    }
};

// The row with image 2's colours packed at c2 (kept colours, brought up to date), the ramp a line.
template <bool Double>
__attribute__((target("ssse3"))) int32_t MaskRowPacked16(uint8_t* d, const uint8_t* s1, const uint8_t* c2,
                                                         const uint8_t* mr, int32_t w, const RampLine& ramp) {
    const int32_t steps = w / 16;
    for (int32_t k = 0; k < steps; k++, d += 48, s1 += 48, mr += 16, c2 += 48)
        MaskStep16(d, s1, RampOf16<Double>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mr)), ramp),
                   PackedLanes(c2));
    return 16 * steps;
}

// The row from the ramp values at v, image 2's colours packed at c2: any ramp.
__attribute__((target("ssse3"))) int32_t MaskRow16(uint8_t* d, const uint8_t* s1, const uint8_t* c2,
                                                   const uint8_t* v, int32_t w) {
    int32_t j = 0;
    for (; j + 16 <= w; j += 16, d += 48, s1 += 48, c2 += 48)
        MaskStep16(d, s1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j)), PackedLanes(c2));
    return j;
}

// Thirty-two pixels at AVX2 from their ramp values v and image 2's colours c2 packed as the target's bytes.
__attribute__((target("avx2"))) inline void MaskStep32(uint8_t* d, const uint8_t* s1, const uint8_t* c2,
                                                       const uint8_t* v) {
    using namespace rgb_lanes;
    const __m256i z = _mm256_setzero_si256(), full = _mm256_set1_epi8(-1);
    __m256i vv[3], t[3], sc[3];
    Spread32(v, vv);
    Load96(d, t);
    Load96(s1, sc);
    __m256i cc[3];
    Load96(c2, cc);
    for (int r = 0; r < 3; r++) {
        const __m256i upper = _mm256_cmpgt_epi8(z, vv[r]), tt = _mm256_add_epi8(vv[r], vv[r]);
        const __m256i a = _mm256_blendv_epi8(t[r], cc[r], upper);
        const __m256i b = _mm256_blendv_epi8(cc[r], sc[r], upper);
        __m256i out = _mm256_blendv_epi8(Mix8(a, b, tt), a, _mm256_cmpeq_epi8(tt, z));
        t[r] = _mm256_blendv_epi8(out, sc[r], _mm256_cmpeq_epi8(vv[r], full));
    }
    Store96(d, t);
}

__attribute__((target("avx2"))) int32_t MaskRow32(uint8_t* d, const uint8_t* s1, const uint8_t* c2,
                                                  const uint8_t* v, int32_t w) {
    int32_t j = 0;
    for (; j + 32 <= w; j += 32, d += 96, s1 += 96, c2 += 96) MaskStep32(d, s1, c2, v + j);
    return j;
}

// The ramp values of the 32 mask bytes at mr into v.
template <bool Double>
__attribute__((target("avx2"))) inline void RampOf32(uint8_t* v, const uint8_t* mr, const RampLine& ramp) {
    for (int q = 0; q < 2; q++) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mr + 16 * q));
        _mm_store_si128(reinterpret_cast<__m128i*>(v + 16 * q), RampOf16<Double>(m, ramp));
    }
}

// The one-pass row at AVX2, 32 pixels a step: the ramp values worked out in registers, image 2's colours
// packed through the pair tables two steps ahead into colours (96 bytes a step), as MaskRowFused16 does.
template <bool Double>
__attribute__((target("avx2"))) int32_t
MaskRowFused32(uint8_t* d, const uint8_t* s1, const uint8_t* idx, const uint8_t* mr, int32_t w,
               const RampLine& ramp, const pair_tables::PairTables& pairs, uint8_t* colours) {
    auto gather = [&](int32_t k) {
        for (int q = 0; q < 2; q++) {
            uint64_t lo, hi;
            std::memcpy(&lo, idx + 32 * k + 16 * q, 8);
            std::memcpy(&hi, idx + 32 * k + 16 * q + 8, 8);
            pair_tables::Pack16(colours + 96 * k + 48 * q, lo, hi, pairs);
        }
    };
    const int32_t steps = w / 32;
    for (int32_t k = 0; k < std::min(steps, 2); k++) gather(k);
    for (int32_t k = 0; k < steps; k++, d += 96, s1 += 96) {
        if (k + 2 < steps) gather(k + 2);
        alignas(32) uint8_t v[32];
        RampOf32<Double>(v, mr + 32 * k, ramp);
        MaskStep32(d, s1, colours + 96 * k, v);
    }
    return 32 * steps;
}

// The same row at AVX2 with image 2's colours packed at c2 (kept colours, brought up to date).
template <bool Double>
__attribute__((target("avx2"))) int32_t MaskRowPacked32(uint8_t* d, const uint8_t* s1, const uint8_t* c2,
                                                        const uint8_t* mr, int32_t w, const RampLine& ramp) {
    const int32_t steps = w / 32;
    for (int32_t k = 0; k < steps; k++, d += 96, s1 += 96, c2 += 96) {
        alignas(32) uint8_t v[32];
        RampOf32<Double>(v, mr + 32 * k, ramp);
        MaskStep32(d, s1, c2, v);
    }
    return 32 * steps;
}

// Sixty-four pixels a step at AVX-512, the mask's ramp values and image 2's colours looked up in registers
// (image 2 and the mask read left to right); the row's last step is masked to its end.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
MaskRow64(uint8_t* d, const uint8_t* s1, const uint8_t* idx, const uint8_t* mr, int32_t w,
          const __m512i (&ramp)[4], const rgb_lanes::PlaneTables& colours2) {
    using namespace rgb_lanes;
    const __m512i full = _mm512_set1_epi8(-1);
    for (int32_t j = 0; j < w; j += 64, d += 192, s1 += 192) {
        const int32_t n = std::min<int32_t>(64, w - j);
        const __mmask64 valid = FirstBytes(n);
        const __m512i m = _mm512_maskz_loadu_epi8(valid, mr + j);
        const __m512i v =
            _mm512_mask_blend_epi8(_mm512_movepi8_mask(m), _mm512_permutex2var_epi8(ramp[0], m, ramp[1]),
                                   _mm512_permutex2var_epi8(ramp[2], m, ramp[3]));
        __m512i cc[3], vv[3], t[3], sc[3];
        LookUp64(_mm512_maskz_loadu_epi8(valid, idx + j), colours2, cc);
        for (int r = 0; r < 3; r++)
            vv[r] = _mm512_maskz_permutexvar_epi8(~__mmask64(0), Mask64(kWeave64.spread[r]), v);
        Load192(d, t, n);
        Load192(s1, sc, n);
        for (int r = 0; r < 3; r++) {
            const __mmask64 upper = _mm512_movepi8_mask(vv[r]);
            const __m512i tt = _mm512_add_epi8(vv[r], vv[r]);
            const __m512i a = _mm512_mask_blend_epi8(upper, t[r], cc[r]);
            const __m512i b = _mm512_mask_blend_epi8(upper, cc[r], sc[r]);
            __m512i out = _mm512_adds_epu8(MulHi8(a, _mm512_xor_si512(tt, full)), MulHi8(b, tt));
            out = _mm512_mask_mov_epi8(out, _mm512_testn_epi8_mask(tt, tt), a);
            t[r] = _mm512_mask_mov_epi8(out, _mm512_cmpeq_epi8_mask(vv[r], full), sc[r]);
        }
        Store192(d, t, n);
    }
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
MaskRows64(const DrawParam* p, const Walk2& g, const uint8_t* m, const uint8_t* ramp, const uint8_t* palette2,
           int32_t interlace) {
    __m512i table[4];
    for (int q = 0; q < 4; q++) table[q] = _mm512_loadu_si512(ramp + 64 * q);
    const rgb_lanes::PlaneTables colours2 = rgb_lanes::PlaneTablesOf(palette2);
    ForRows(p, g, interlace, [&](int32_t i, uint8_t* d, const uint8_t* s1, const uint8_t* s2) {
        MaskRow64(d, s1, s2, m + ptrdiff_t(i) * p->width, p->width, table, colours2);
    });
}
#endif

// ---- the 8-bit second image ---------------------------------------------------------------------------

bool HasPixelsB(const BmpB* b) {
    return b && b->pixels && b->palette;
}

// The rule and mask transitions' record: a 24-bit target and image and an 8-bit second image, checked as
// HasAll does, then clipped at the draw's own size (false when nothing is left).
bool HasRuleImages(const DrawParam& p, const char* entry) {
    const BmpF *dst = p.dst.F(), *i1 = p.src.F();
    return HasAll(entry, dst && dst->pixels, i1 && i1->pixels, HasPixelsB(p.src2.B()));
}
bool ClipRuleImages(DrawParam* p) {
    const BmpF *dst = p->dst.F(), *i1 = p->src.F();
    const BmpB* i2 = p->src2.B();
    p->dstFormat = DRW_FMT_F;
    p->srcFormat = DRW_FMT_F;
    p->src2Format = DRW_FMT_B;
    return ClipTwo(p, dst, i1->width, i1->height, i2->width, i2->height, true);
}

} // namespace

int32_t DRW_DrawBMP_FTT_Blend(DrawParam* p, int32_t interlace) {
    if (p->mode == 11)
        BlendKind<0>(p, interlace);
    else if (Neutral(p->colour[0]))
        BlendKind<1>(p, interlace);
    else
        BlendKind<2>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FTT_Mesh(DrawParam* p, int32_t interlace) {
    const uint16_t pattern = MeshPattern[DRW_TwoProgress(p) >> 4];
    ChooseKind(p, interlace,
               [pattern](int32_t i, int32_t j) { return (pattern >> (15 - 4 * (i & 3) - (j & 3))) & 1; });
    return 1;
}

int32_t DRW_DrawBMP_FTT_Blinds(DrawParam* p, int32_t interlace) {
    const int32_t K = int32_t((int64_t((p->height >> 4) + 16) * (256 - DRW_TwoProgress(p))) / 256);
    ChooseKind(p, interlace, [K](int32_t i, int32_t) { return (i >> 4) + (i & 15) >= K; });
    return 1;
}

int32_t DRW_DrawBMP_FTT(DrawParam p, int32_t interlace) {
    BmpF* dst = p.dst.F();
    BmpT *i1 = p.src.T(), *i2 = p.src2.T();
    if (!HasAll("DRW_DrawBMP_FTT", dst && dst->pixels, i1 && i1->pixels, i2 && i2->pixels)) return 0;
    p.dstFormat = DRW_FMT_F;
    p.srcFormat = p.src2Format = DRW_FMT_T;
    p.progress = uint16_t(DRW_TwoProgress(&p));
    DrawParam parts[4];
    DRW_SplitTwoSourceRect(&p, &parts[0], &parts[1], &parts[2], &parts[3]);
    if (!ClipTwo(&p, dst, i1->width, i1->height, i2->width, i2->height, false)) return 0;
    const int mode2 = p.mode2;
    const DRW_FTSpan partSpan = mode2 == 13                    ? DRW_DrawBMP_FT_Mesh
                                : (mode2 >= 35 && mode2 <= 40) ? DRW_DrawBMP_FT_Blinds
                                                               : DRW_DrawBMP_FT_Blend;
    for (DrawParam& q : parts)
        if (PreparePart(&q, dst)) partSpan(&q, interlace);
    if (mode2 == 13)
        DRW_DrawBMP_FTT_Mesh(&p, interlace);
    else if (mode2 >= 35 && mode2 <= 40)
        DRW_DrawBMP_FTT_Blinds(&p, interlace);
    else
        DRW_DrawBMP_FTT_Blend(&p, interlace);
    return 1;
}

// ---- the rule wipe ------------------------------------------------------------------------------------

int32_t DRW_DrawBMP_FFB_Rule(DrawParam* p, int32_t interlace) {
    DrawTables* t = DrwTables;
    const int len = std::clamp<int>(p->softness, 1, 256);
    for (int e = 0; e <= len + 511; e++)
        t->RuleRampTable[e] = uint8_t(std::clamp(((e - 256) * 256) / len, 0, 255));
    if (p->mode == 11 || p->colourKey != -1) return 1;
    const int offset = DRW_TwoProgress(p) * (len + 256) / 256;
    const BmpF* i1 = p->src.F();
    const BmpB* rule = p->src2.B();
    const Walk2 g = WalkOf(p, i1->pixels, i1->width, 3, rule->pixels, rule->width, 1);
    const bool neutral = Neutral(p->colour[0]);
    const int lv[3] = {Clamp255(p->colour[0].b), Clamp255(p->colour[0].g), Clamp255(p->colour[0].r)};
    const uint8_t* ramp = t->RuleRampTable + offset;
    const uint8_t* pal = rule->palette;
    std::vector<uint8_t> weights(neutral ? size_t(std::max(p->width, 0)) + 32 : 0);
    // The weight of each rule index at this progress.
    uint8_t weightOf[256];
    for (int k = 0; k < 256; k++) weightOf[k] = ramp[pal[k * 4]];
    const PairedBytes weights2(weightOf, neutral && int64_t(p->width) * p->height >= kPairsFrom);
    ForRows(p, g, interlace, [&](int32_t, uint8_t* d, const uint8_t* s, const uint8_t* r) {
        if (neutral) {
            if (g.step1 == 3 && RuleRowVector(d, s, r, g.step2, p->width, weights2, weights)) return;
            // D <= 255 keeps both products below 255 and their sum at most 255; D = 0 leaves the pixel.
            for (int32_t j = 0; j < p->width; j++, d += 3, s += g.step1, r += g.step2) {
                const int D = ramp[pal[*r * 4]];
                for (int ch = 0; ch < 3; ch++) {
                    const int v = (((255 - D) * d[ch]) >> 8) + ((D * s[ch]) >> 8);
                    d[ch] = uint8_t(D ? v : d[ch]);
                }
            }
            return;
        }
        for (int32_t j = 0; j < p->width; j++, d += 3, s += g.step1, r += g.step2) {
            const int D = ramp[*r];
            if (D == 0) continue;
            for (int ch = 0; ch < 3; ch++) {
                const int sv = t->LightTable[lv[ch]][s[ch]];
                d[ch] = t->AddClampTable[t->WeightTable[255 - D][d[ch]] + t->WeightTable[D][sv]];
            }
        }
    });
    return 1;
}

// Its debug lines name DRW_DrawBMP_FTT on purpose: the engine has always printed them so.
int32_t DRW_DrawBMP_FFB(DrawParam p, int32_t interlace) {
    if (!HasRuleImages(p, "DRW_DrawBMP_FTT") || !ClipRuleImages(&p)) return 0;
    DRW_DrawBMP_FFB_Rule(&p, interlace);
    return 1;
}

// ---- the mask transition ------------------------------------------------------------------------------

int32_t DRW_DrawBMP_FFBM_Mask(DrawParam* p, int32_t interlace) {
    const DrawTables* t = DrwTables;
    if (p->colourKey != -1) return 1;
    const BmpB* mask = p->mask.B();
    const bool half = int64_t(mask->width) * 2 == p->width;
    if (!half && !Neutral(p->colour[0])) return 1;
    const int offset = (DRW_TwoProgress(p) * 384) >> 8;
    const uint8_t* ramp = t->RuleRampTable + offset;
    const BmpF* i1 = p->src.F();
    const BmpB* i2 = p->src2.B();
    const Walk2 g = WalkOf(p, i1->pixels, i1->width, 3, i2->pixels, i2->width, 1);
    // Per ramp value, the weights of the target, image 2 and image 1 (at most two of them nonzero; 256
    // copies): 1..127 fade the target into image 2, 128 is image 2, 129..254 fade image 2 into image 1, 255
    // is image 1.
    struct Weights {
        int16_t d, c2, s1;
    } wt[256];
    wt[0] = {256, 0, 0};
    for (int v = 1; v < 256; v++) {
        if (v < 128)
            wt[v] = {int16_t(255 - 2 * v), int16_t(2 * v), 0};
        else if (v == 128)
            wt[v] = {0, 256, 0};
        else if (v < 255)
            wt[v] = {0, int16_t(255 - (2 * v - 256)), int16_t(2 * v - 256)};
        else
            wt[v] = {0, 0, 256};
    }
    const uint8_t* pal2 = i2->palette;
    auto cell = [&](uint8_t* d, const uint8_t* s1, const uint8_t* idx, int v) {
        const uint8_t* c2 = pal2 + *idx * 4;
        const Weights w = wt[v];
        for (int ch = 0; ch < 3; ch++) {
            const int out =
                std::min(255, ((w.d * d[ch]) >> 8) + ((w.c2 * c2[ch]) >> 8) + ((w.s1 * s1[ch]) >> 8));
            d[ch] = uint8_t(v ? out : d[ch]);
        }
    };
    const uint8_t* m = mask->pixels;
#if defined(ORR_TWO_VECTOR)
    const int32_t level = DRW_SimdLevel();
    if (!half && level >= DRW_SIMD_AVX512 && g.step1 == 3 && g.step2 == 1) {
        MaskRows64(p, g, m, ramp, pal2, interlace);
        return 1;
    }
    if (!half && level >= DRW_SIMD_SSSE3 && g.step1 == 3) {
        const size_t n = size_t(std::max(p->width, 0));
        const int slope = RampSlope(ramp, offset - 256);
        // Image 2 read left to right and a ramp that is a line: the one-pass rows.
        if (g.step2 == 1 && slope >= 0) {
            const RampLine line = RampLineOf(offset - 256, slope);
            const bool wide = level >= DRW_SIMD_AVX2;
            const bool twice = slope == 512;
            // Image 2 drawn again through the same palette, as at every step of a transition, takes its
            // colours from those kept of its last draw.
            if (FbKeptPicture* kept = DRW_KeptPicture(DRW_PaletteSourceOf(*i2))) {
                KeptDraw draw(*kept, p->width, p->height);
                ForRows(p, g, interlace, [&](int32_t i, uint8_t* d, const uint8_t* s1, const uint8_t* s2) {
                    const uint8_t* mr = m + ptrdiff_t(i) * p->width;
                    const uint8_t* c2 = draw.Row(int32_t(s2 - i2->pixels));
                    int32_t j = 0;
                    if (wide)
                        j = twice ? MaskRowPacked32<true>(d, s1, c2, mr, p->width, line)
                                  : MaskRowPacked32<false>(d, s1, c2, mr, p->width, line);
                    const int32_t rest = p->width - j;
                    j += twice
                             ? MaskRowPacked16<true>(d + 3 * j, s1 + 3 * j, c2 + 3 * j, mr + j, rest, line)
                             : MaskRowPacked16<false>(d + 3 * j, s1 + 3 * j, c2 + 3 * j, mr + j, rest, line);
                    for (d += 3 * j, s1 += 3 * j, s2 += j; j < p->width; j++, d += 3, s1 += 3, s2++)
                        cell(d, s1, s2, ramp[mr[j]]);
                });
                return 1;
            }
            ColourLanes lanesOf;
            ColourLanesOf(pal2, &lanesOf);
            // 96 bytes a step and 2 more, 16-byte aligned.
            struct alignas(16) Block {
                uint8_t at[16];
            };
            std::vector<Block> laneSteps(6 * (n / 16) + 1);
            uint8_t* lanes = reinterpret_cast<uint8_t*>(laneSteps.data());
            pair_tables::PairTables pairs;
            if (wide) pair_tables::BuildPairTables(pal2, &pairs);
            std::vector<uint8_t> packed(wide ? 3 * n : 0);
            ForRows(p, g, interlace, [&](int32_t i, uint8_t* d, const uint8_t* s1, const uint8_t* s2) {
                const uint8_t* mr = m + ptrdiff_t(i) * p->width;
                int32_t j = 0;
                if (wide)
                    j = twice ? MaskRowFused32<true>(d, s1, s2, mr, p->width, line, pairs, packed.data())
                              : MaskRowFused32<false>(d, s1, s2, mr, p->width, line, pairs, packed.data());
                const int32_t rest = p->width - j;
                j += twice ? MaskRowFused16<true>(d + 3 * j, s1 + 3 * j, s2 + j, mr + j, rest, line, lanesOf,
                                                  lanes)
                           : MaskRowFused16<false>(d + 3 * j, s1 + 3 * j, s2 + j, mr + j, rest, line, lanesOf,
                                                   lanes);
                for (d += 3 * j, s1 += 3 * j, s2 += j; j < p->width; j++, d += 3, s1 += 3, s2++)
                    cell(d, s1, s2, ramp[mr[j]]);
            });
            return 1;
        }
        // The row's ramp values (32 more read by the widest step) and image 2's colours packed three bytes a
        // pixel: sixteen at a time through the pair tables where image 2 walks left to right, the others
        // with each pixel's four palette bytes stored, the fourth overwritten by the next pixel.
        std::vector<uint8_t> vs(n + 32), colours(3 * n + 1);
        pair_tables::PairTables pairs;
        if (g.step2 == 1) pair_tables::BuildPairTables(pal2, &pairs);
        ForRows(p, g, interlace, [&](int32_t i, uint8_t* d, const uint8_t* s1, const uint8_t* s2) {
            const uint8_t* mr = m + ptrdiff_t(i) * p->width;
            uint8_t* v = vs.data();
            uint8_t* c2 = colours.data();
            // The ramp values of eight pixels from one 8-byte load, or sixteen by the line.
            int32_t k = slope >= 0 ? RampLine16(v, mr, p->width, offset - 256, slope) : 0;
            for (; k + 8 <= p->width; k += 8) {
                uint64_t m8, v8 = 0;
                std::memcpy(&m8, mr + k, 8);
                for (int b = 0; b < 8; b++) v8 |= uint64_t(ramp[(m8 >> (8 * b)) & 0xFF]) << (8 * b);
                std::memcpy(v + k, &v8, 8);
            }
            for (; k < p->width; k++) v[k] = ramp[mr[k]];
            k = 0;
            if (g.step2 == 1)
                for (; k + 16 <= p->width; k += 16) {
                    uint64_t lo, hi;
                    std::memcpy(&lo, s2 + k, 8);
                    std::memcpy(&hi, s2 + k + 8, 8);
                    pair_tables::Pack16(c2 + 3 * k, lo, hi, pairs);
                }
            for (; k < p->width; k++) std::memcpy(c2 + 3 * k, pal2 + 4 * s2[k * g.step2], 4);
            int32_t j = level >= DRW_SIMD_AVX2 ? MaskRow32(d, s1, c2, v, p->width) : 0;
            j += MaskRow16(d + 3 * j, s1 + 3 * j, c2 + 3 * j, v + j, p->width - j);
            for (d += 3 * j, s1 += 3 * j, s2 += j * g.step2; j < p->width;
                 j++, d += 3, s1 += 3, s2 += g.step2)
                cell(d, s1, s2, vs[size_t(j)]);
        });
        return 1;
    }
#endif
    if (!half) {
        ForRows(p, g, interlace, [&](int32_t i, uint8_t* d, const uint8_t* s1, const uint8_t* s2) {
            const uint8_t* mr = m + ptrdiff_t(i) * p->width;
            for (int32_t j = 0; j < p->width; j++, d += 3, s1 += g.step1, s2 += g.step2)
                cell(d, s1, s2, ramp[mr[j]]);
        });
        return 1;
    }
    const int32_t bw = p->width / 2, bh = p->height / 2;
    for (int32_t bi = 0; bi < bh; bi++) {
        if (DRW_InterlaceSkipsRow(interlace, p->dstPt[0].y + bi)) continue;
        const uint8_t* mr = m + ptrdiff_t(bi) * bw;
        for (int r = 0; r < 2; r++) {
            const int32_t i = 2 * bi + r;
            uint8_t* d = g.dst + i * g.dstRow;
            const uint8_t* s1 = g.s1 + i * g.row1;
            const uint8_t* s2 = g.s2 + i * g.row2;
            for (int32_t j = 0; j < 2 * bw; j++, d += 3, s1 += g.step1, s2 += g.step2)
                cell(d, s1, s2, ramp[mr[j >> 1]]);
        }
    }
    return 1;
}

int32_t DRW_DrawBMP_FFBM(DrawParam p, int32_t interlace) {
    if (!HasRuleImages(p, "DRW_DrawBMP_FFBM")) return 0;
    const BmpB* mask = p.mask.B();
    auto noMask = [] {
        DBG_Print("マスク領域がありません[DRW_DrawBMP_FFBM]\n");
        return 0;
    };
    if (!mask || !mask->pixels) return noMask();
    if (!ClipRuleImages(&p)) return 0;
    // A mask with fewer bytes than the draw reads counts as missing.
    const bool half = int64_t(mask->width) * 2 == p.width;
    const int64_t need = half ? int64_t(p.width / 2) * (p.height / 2) : int64_t(p.width) * p.height;
    if (int64_t(mask->width) * mask->height < need) return noMask();
    DRW_DrawBMP_FFBM_Mask(&p, interlace);
    return 1;
}

// Its debug lines name DRW_DrawBMP_FTT on purpose: the engine has always printed them so.
int32_t DRW_DrawBMP_FFF(DrawParam p, int32_t interlace) {
    (void)interlace;
    BmpF* dst = p.dst.F();
    BmpF *i1 = p.src.F(), *i2 = p.src2.F();
    if (!HasAll("DRW_DrawBMP_FTT", dst && dst->pixels, i1 && i1->pixels, i2 && i2->pixels)) return 0;
    if (p.clip.kind != DrawClip::None &&
        !ClipRectS2(&p.dstPt[0].x, &p.dstPt[0].y, dst->width, dst->height, &p.srcPt[0].x, &p.srcPt[0].y,
                    i1->width, i1->height, &p.srcWidth, &p.srcHeight, &p.src2Pt[0].x, &p.src2Pt[0].y,
                    i2->width, i2->height, &p.src2Width, &p.src2Height, p.clip.Ptr()))
        return 0;
    return 1;
}
