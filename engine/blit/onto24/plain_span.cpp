// Span routines of the plain 24-bit blitter: the shared walk, the arithmetic, blend and pattern modes, and
// the horizontal waves.
#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/prim/rect.h"
#include "engine/display/interlace.h"
#include "engine/display/simd.h"
#include "engine/display/tables.h"

namespace {

// Brightness of a call: each level limited to the light table's rows.
struct Levels {
    // Channel levels, each within 0..255 after LevelsOf, so they can index the light table
    // directly.
    int32_t r, g, b;
    bool neutral;
    bool allZero;
};

Levels LevelsOf(const DrawParam* p) {
    Levels l;
    l.r = std::clamp<int32_t>(p->colour[0].r, 0, 255);
    l.g = std::clamp<int32_t>(p->colour[0].g, 0, 255);
    l.b = std::clamp<int32_t>(p->colour[0].b, 0, 255);
    // Neutral needs all three channels at 128; 128, 128, 127 already sends every channel through
    // its table row.
    l.neutral = l.r == 128 && l.g == 128 && l.b == 128;
    l.allZero = l.r == 0 && l.g == 0 && l.b == 0;
    return l;
}

// Source bytes as they are, or through one light-table row per channel.
struct Raw {
    uint8_t b(uint8_t v) const { return v; }
    uint8_t g(uint8_t v) const { return v; }
    uint8_t r(uint8_t v) const { return v; }
};
struct Lit {
    const uint8_t *lb, *lg, *lr;
    // Keeps pointers into the shared tables, not copies. The levels must already be limited, since
    // they select rows without a check here.
    explicit Lit(const Levels& l)
        : lb(DrwTables->LightTable[l.b]), lg(DrwTables->LightTable[l.g]), lr(DrwTables->LightTable[l.r]) {}
    uint8_t b(uint8_t v) const { return lb[v]; }
    uint8_t g(uint8_t v) const { return lg[v]; }
    uint8_t r(uint8_t v) const { return lr[v]; }
};

// The walk of a clipped rectangle: row i of the target starts at d + i * dStride, the matching source row at
// s + i * sStride, and the source moves sPix bytes a pixel (mirrored inside the source rectangle).
struct Walk {
    uint8_t* d;
    const uint8_t* s;
    int32_t w, h;
    // Byte distances between rows. sStride is negative for a vertical flip, so the source is then
    // walked upwards while the target still goes down.
    int64_t dStride, sStride;
    int32_t sPix;
    int32_t dy;
    int32_t step;
    bool flipX, flipY;
};

Walk MakeWalk(const DrawParam* p, int32_t step) {
    BmpF* dst = p->dst.F();
    const BmpF* src = p->src.F();
    Walk k;
    k.flipX = p->flags & DRW_FLIP_X;
    k.flipY = p->flags & DRW_FLIP_Y;
    // Widened to 64 bits before the multiplication so that large images cannot overflow the
    // offset. No bounds are tested here; the rectangle must already be clipped.
    k.d = dst->pixels + (int64_t(p->dstPt[0].y) * dst->width + p->dstPt[0].x) * 3;
    // The start index must name the source pixel that lands on the first target pixel. With a
    // horizontal mirror the walk runs left from it, with a vertical one upwards.
    k.s = src->pixels + int64_t(DRW_SrcStartIndex(p)) * 3;
    k.w = p->width;
    k.h = p->height;
    k.dStride = int64_t(dst->width) * 3;
    k.sStride = int64_t(k.flipY ? -src->width : src->width) * 3;
    k.sPix = k.flipX ? -3 : 3;
    // The interlace test needs the row's place in the target, so rows are chosen by target line
    // and not by their number within the rectangle.
    k.dy = p->dstPt[0].y;
    k.step = std::max(step, 0);
    return k;
}

// Packs the three bytes with the first one lowest: bytes 10, 20, 30 in hex give 0x302010. The
// result lies in 0..0xFFFFFF, so a key of -1 can match no pixel.
inline int32_t RawValue(const uint8_t* q) {
    return int32_t(q[0]) | int32_t(q[1]) << 8 | int32_t(q[2]) << 16;
}

// One row of w pixels: px(target pixel, source pixel, column) for every pixel not equal to the key.
template <bool kKey, class Px>
inline void Row(uint8_t* d, const uint8_t* s, int32_t w, int32_t sPix, int32_t key, Px&& px) {
    for (int32_t j = 0; j < w; j++) {
        // Addressed from the column number, so a pixel skipped by the key still takes up its place
        // in both rows.
        const uint8_t* q = s + ptrdiff_t(j) * sPix;
        if constexpr (kKey) {
            // The key is compared with the untouched source bytes, before any brightness is
            // applied.
            if (RawValue(q) == key) continue;
        }
        px(d + ptrdiff_t(j) * 3, q, j);
    }
}

// Every row of the rectangle the interlace rule draws: px(target pixel, source pixel, row, column).
template <bool kKey, class Px> void Rows(const Walk& k, int32_t key, Px&& px) {
    for (int32_t i = 0; i < k.h; i++) {
        // A skipped row still counts in i, so the source rows after it keep their alignment with
        // the target.
        if (DRW_InterlaceSkipsRow(k.step, k.dy + i)) continue;
        Row<kKey>(k.d + i * k.dStride, k.s + i * k.sStride, k.w, k.sPix, key,
                  [&](uint8_t* d, const uint8_t* q, int32_t j) { px(d, q, i, j); });
    }
}

// Runs body(tone, keyed) with one of the four combinations of brightness and key, chosen once per call.
template <class Body> void FourLoops(const DrawParam* p, const Levels& l, Body&& body) {
    // A key of -1 means no key. The answer travels as a type, so the unkeyed loops are compiled
    // without a comparison per pixel.
    const bool keyed = p->colourKey != -1;
    if (l.neutral) {
        if (keyed)
            body(Raw{}, std::true_type{});
        else
            body(Raw{}, std::false_type{});
    } else {
        if (keyed)
            body(Lit(l), std::true_type{});
        else
            body(Lit(l), std::false_type{});
    }
}

// The modes whose result byte is rule(target byte, toned source byte), the same for each channel.
template <class Rule> int32_t ByteSpan(const DrawParam* p, int32_t step, const Levels& l, Rule rule) {
    const Walk k = MakeWalk(p, step);
    // The body is instantiated once per combination of tone and key, which keeps both choices out
    // of the pixel loop.
    FourLoops(p, l, [&](auto tone, auto keyed) {
        Rows<decltype(keyed)::value>(k, p->colourKey, [&](uint8_t* d, const uint8_t* s, int32_t, int32_t) {
            // The rule takes the target byte first and the toned source byte second; table modes
            // depend on that order.
            d[0] = rule(d[0], tone.b(s[0]));
            d[1] = rule(d[1], tone.g(s[1]));
            d[2] = rule(d[2], tone.r(s[2]));
        });
    });
    return 1;
}

// ---- vector rows: exactly the plain rules' bytes ----------------------------------------------------

bool g_fast = true;

// Whether a call may take the vector rows: no brightness, no key, no mirror.
bool FastRows(const DrawParam* p, const Levels& l) {
    // The vector rows treat a row as a plain run of bytes and cannot decide anything per pixel, so
    // a key, a mirror or a brightness needs the pixel walk.
    return g_fast && l.neutral && p->colourKey == -1 && !(p->flags & (DRW_FLIP_X | DRW_FLIP_Y));
}

// Runs row(target row, source row, bytes) over the rows the interlace rule draws (no mirror).
template <class RowFn> void ByteRows(const Walk& k, RowFn&& row) {
    for (int32_t i = 0; i < k.h; i++) {
        if (DRW_InterlaceSkipsRow(k.step, k.dy + i)) continue;
        // The length is in bytes, three per pixel. A vector step may cut through a pixel, which is
        // harmless because the row functions handle each byte alike.
        row(k.d + i * k.dStride, k.s + i * k.sStride, int64_t(k.w) * 3);
    }
}

#if defined(__SSE2__)
// 32 bytes a step: the saturating sum, difference, or the two-weight blend of AddBytes, SubBytes and
// BlendBytes; returns the bytes done.
template <int Op>
__attribute__((target("avx2"))) int64_t Bytes32(uint8_t* d, const uint8_t* s, int64_t n, int32_t L) {
    // Used by the blend only. For L in 1..255 the largest product is 255 * 255 = 65025, which fits
    // an unsigned 16-bit lane, so the low half of the multiplication is exact.
    const __m256i wd = _mm256_set1_epi16(int16_t(256 - L)), ws = _mm256_set1_epi16(int16_t(L));
    const __m256i z = _mm256_setzero_si256();
    int64_t i = 0;
    // Only full blocks are handled; the caller finishes the remaining bytes.
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i out;
        if constexpr (Op == 0) {
            out = _mm256_adds_epu8(a, b);
        } else if constexpr (Op == 1) {
            out = _mm256_subs_epu8(a, b);
        } else {
            // Each product is shifted before the sum, as the two table terms are rounded down
            // separately. With L = 128 and both bytes 1 this gives 0 + 0, while shifting the sum
            // would give 1.
            const __m256i lo =
                _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, z), wd), 8),
                                 _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(b, z), ws), 8));
            const __m256i hi =
                _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, z), wd), 8),
                                 _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(b, z), ws), 8));
            // Unpacking and packing both work within 128-bit halves, so the bytes return to their
            // original order without a permutation. The sums stay within 255, so nothing is
            // clipped.
            out = _mm256_packus_epi16(lo, hi);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    return i;
}
#endif

void AddBytes(uint8_t* d, const uint8_t* s, int64_t n) {
    // The count is carried through the 32-byte, 16-byte and single-byte stages. For 60 bytes on
    // AVX2 they do 32, then 16, then 12.
    int64_t i = 0;
#if defined(__SSE2__)
    // Tested at run time because Bytes32 is compiled for AVX2 whatever the rest of the build
    // targets; calling it on a processor without AVX2 would fault.
    const int32_t level = DRW_SimdLevel();
    if (level >= DRW_SIMD_AVX2) i = Bytes32<0>(d, s, n, 0);
    if (level >= DRW_SIMD_SSSE3)
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(a, b));
        }
#endif
    const uint8_t* add = DrwTables->AddClampTable;
    // The sum indexes the table directly, from 0 to 510. The table must hold the sum limited to
    // 255 for the tail to match the vector stages.
    for (; i < n; i++) d[i] = add[d[i] + s[i]];
}

void SubBytes(uint8_t* d, const uint8_t* s, int64_t n) {
    int64_t i = 0;
#if defined(__SSE2__)
    const int32_t level = DRW_SimdLevel();
    if (level >= DRW_SIMD_AVX2) i = Bytes32<1>(d, s, n, 0);
    if (level >= DRW_SIMD_SSSE3)
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_subs_epu8(a, b));
        }
#endif
    const uint8_t* sub = DrwTables->SubClampTable;
    // The offset of 255 keeps the index in 0..510: target 10 minus source 30 reads entry 235,
    // which has to be 0 to match the saturating difference.
    for (; i < n; i++) d[i] = sub[d[i] - s[i] + 255];
}

// Blend at level L in 1..255: ((256 - L) d >> 8) + (L s >> 8), which is the two weight-table terms.
void BlendBytes(uint8_t* d, const uint8_t* s, int64_t n, int32_t L) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i wd = _mm_set1_epi16(int16_t(256 - L)), ws = _mm_set1_epi16(int16_t(L));
    const __m128i z = _mm_setzero_si128();
    // Weights eight bytes widened to 16 bits. The shift must be the logical one, because products
    // above 32767 would count as negative in an arithmetic shift.
    auto half = [&](__m128i a, __m128i b) {
        const __m128i x = _mm_srli_epi16(_mm_mullo_epi16(a, wd), 8);
        const __m128i y = _mm_srli_epi16(_mm_mullo_epi16(b, ws), 8);
        return _mm_add_epi16(x, y);
    };
    const int32_t level = DRW_SimdLevel();
    if (level >= DRW_SIMD_AVX2) i = Bytes32<2>(d, s, n, L);
    if (level >= DRW_SIMD_SSSE3)
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i lo = half(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
            const __m128i hi = half(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
#endif
    // Rows for the tail. With L = 64, target 200 and source 100 give 150 + 25 = 175, as in the
    // vector stages.
    const uint8_t* wdT = DrwTables->WeightTable[256 - L];
    const uint8_t* wsT = DrwTables->WeightTable[L];
    for (; i < n; i++) d[i] = uint8_t(wdT[d[i]] + wsT[s[i]]);
}

// ---- the horizontal waves ---------------------------------------------------------------------------

// Shared walk of WaveH and WaveHBlend: for every drawn row that passes the read tests, row(target row,
// first source pixel, source step) over the w pixels read from the shifted start.
template <class RowFn>
void WaveRows(const DrawParam* p, int32_t step, int32_t amp, int32_t phase, bool negate, RowFn&& row) {
    const BmpF* src = p->src.F();
    BmpF* dst = p->dst.F();
    const int64_t W = src->width, imagePixels = int64_t(src->width) * src->height;
    const int32_t w = p->width, h = p->height, dy = p->dstPt[0].y;
    const bool flipX = p->flags & DRW_FLIP_X;
    const int64_t start = DRW_SrcStartIndex(p);
    // Counted in pixels, not bytes, unlike the strides of Walk.
    const int64_t rowStep = (p->flags & DRW_FLIP_Y) ? -W : W;
    step = std::max(step, 0);
    for (int32_t i = 0; i < h; i++) {
        if (DRW_InterlaceSkipsRow(step, dy + i)) continue;
        // Over the full height the index advances by 480 entries, 1.875 rounds of 256, whatever h
        // is. With h = 100, i = 50 and phase 0 it is 240 + 64 = 304, masked to 48. The mask also
        // wraps negative sums.
        const int32_t angle = (int32_t(int64_t(i) * 480 / h) + phase + 64) & 255;
        // A table value of 4096 shifts by the full amplitude. The division rounds towards zero, so
        // positive and negative swings are treated alike.
        int32_t shift = SineTable[angle] * amp / 4096;
        if (negate) shift = -shift;
        // The read must lie below the rectangle's first row, as counted downward from it...
        const int64_t t = int64_t(i) * W + shift;
        // A rejected row leaves the target untouched: in row 0 a shift of -3 gives t = -3 and
        // nothing is drawn. Further down the same shift may pass and read from the end of the
        // previous source row.
        if (t < 0 || t + w >= int64_t(h) * W) continue;
        // ...and inside the source image's pixels, whatever the rectangle's place and the row order.
        const int64_t first = start + int64_t(i) * rowStep + shift;
        // First and last pixel read. A mirrored row runs left from its start: with first = 100 and
        // w = 10 it covers 91..100 instead of 100..109.
        const int64_t lo = flipX ? first - w + 1 : first, hi = flipX ? first : first + w - 1;
        // The row is dropped whole, not trimmed.
        if (lo < 0 || hi >= imagePixels) continue;
        row(dst->pixels + (int64_t(dy + i) * dst->width + p->dstPt[0].x) * 3, src->pixels + first * 3,
            flipX ? -3 : 3);
    }
}

// A wave row of pixels: px(target pixel, source pixel) for each of the w pixels not equal to the key.
template <bool kKey, class Px> auto WavePixels(const DrawParam* p, Px px) {
    // px is copied into the returned function, but p is kept as a pointer, so the parameters must
    // outlive it.
    return [p, px](uint8_t* d, const uint8_t* s, int32_t sPix) {
        Row<kKey>(d, s, p->width, sPix, p->colourKey,
                  [&](uint8_t* dd, const uint8_t* q, int32_t) { px(dd, q); });
    };
}

// Amplitude of the wave in pixels.
int32_t WaveAmplitude(const DrawParam* p) {
    // The low byte of the level scales with the drawn width: 32 gives 32 pixels at width 640 and
    // 16 at width 320. Small products round down to 0, a wave without movement.
    return p->width * int32_t(p->level & 0xFF) / 640;
}

} // namespace

void DRW_SetFastPathsFF(bool on) {
    // Governs the vector rows of Add, Sub and Blend through FastRows. The block copies of Copy and
    // WaveH do not consult it.
    g_fast = on;
}
void DRW_ResetFastPathsFFForTests() {
    g_fast = true;
}
bool DRW_FastPathsFF() {
    return g_fast;
}

int32_t DRW_DrawBMP_FF_Copy(const DrawParam* p, int32_t interlace) {
    const Levels l = LevelsOf(p);
    const bool keyed = p->colourKey != -1;
    const Walk k = MakeWalk(p, interlace);
    // Without brightness and key the bytes go over unchanged, so unmirrored rows can be moved as
    // blocks.
    if (l.neutral && !keyed) {
        // A block move cannot reverse pixels, so a horizontal mirror goes pixel by pixel.
        if (k.flipX) {
            Rows<false>(k, -1, [](uint8_t* d, const uint8_t* s, int32_t, int32_t) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            });
            return 1;
        }
        // memmove: a draw from an image onto itself must not be undefined.
        const BmpF* dst = p->dst.F();
        const BmpF* src = p->src.F();
        // One move for the whole rectangle works only if its rows touch in both images, in the
        // same order and with none left out by interlacing.
        if (!k.flipY && k.step == 0 && k.w == dst->width && k.w == src->width) {
            std::memmove(k.d, k.s, size_t(k.w) * size_t(k.h) * 3);
            return 1;
        }
        // A vertical flip can come here too: it only makes the source stride negative, and the
        // bytes within a row still run forward.
        ByteRows(k, [](uint8_t* d, const uint8_t* s, int64_t n) { std::memmove(d, s, size_t(n)); });
        return 1;
    }
    if (!keyed && !l.neutral) {
        if (l.r == l.g && l.g == l.b) {
            // Equal levels share one table row, so a single pointer serves all three channels.
            const uint8_t* light = DrwTables->LightTable[l.r];
            Rows<false>(k, -1, [light](uint8_t* d, const uint8_t* s, int32_t, int32_t) {
                d[0] = light[s[0]];
                d[1] = light[s[1]];
                d[2] = light[s[2]];
            });
            return 1;
        }
        auto extreme = [](int32_t v) { return v == 0 || v == 255; };
        // With each level at 0 or 255 the source is not read; the levels themselves become the
        // fill colour, so 255, 0, 0 fills with pure red.
        if (extreme(l.r) && extreme(l.g) && extreme(l.b))
            return PRM_DrawRect_F(p->dst.F(), p->dstPt[0].x, p->dstPt[0].y, p->width, p->height, nullptr, l.r,
                                  l.g, l.b, 0);
    }
    // What remains is keyed drawing and unequal levels. The rule ignores the target byte.
    return ByteSpan(p, interlace, l, [](uint8_t, uint8_t s) { return s; });
}

int32_t DRW_DrawBMP_FF_Add(const DrawParam* p, int32_t interlace) {
    const Levels l = LevelsOf(p);
    // Tested on the limited levels, so negative ones count as zero too. The target stays untouched
    // and the call still returns 1.
    if (l.allZero) return 1;
    if (FastRows(p, l)) {
        ByteRows(MakeWalk(p, interlace), AddBytes);
        return 1;
    }
    const uint8_t* add = DrwTables->AddClampTable;
    return ByteSpan(p, interlace, l, [add](uint8_t d, uint8_t s) { return add[d + s]; });
}

int32_t DRW_DrawBMP_FF_Dodge(const DrawParam* p, int32_t interlace) {
    const Levels l = LevelsOf(p);
    if (l.allZero) return 1;
    const auto& dodge = DrwTables->DodgeTable;
    // The target byte selects the row and the toned source byte the column; swapping them would
    // change the mode.
    return ByteSpan(p, interlace, l, [&dodge](uint8_t d, uint8_t s) { return dodge[d][s]; });
}

int32_t DRW_DrawBMP_FF_Sub(const DrawParam* p, int32_t interlace) {
    const Levels l = LevelsOf(p);
    if (l.allZero) return 1;
    if (FastRows(p, l)) {
        ByteRows(MakeWalk(p, interlace), SubBytes);
        return 1;
    }
    const uint8_t* sub = DrwTables->SubClampTable;
    return ByteSpan(p, interlace, l, [sub](uint8_t d, uint8_t s) { return sub[d - s + 255]; });
}

int32_t DRW_DrawBMP_FF_DstMix(const DrawParam* p, int32_t interlace) {
    const auto& mix = DrwTables->DstMixTable;
    // Zero brightness is no shortcut here: the toned source still goes through the table with the
    // target.
    return ByteSpan(p, interlace, LevelsOf(p), [&mix](uint8_t d, uint8_t s) { return mix[d][s]; });
}

int32_t DRW_DrawBMP_FF_HardLight(const DrawParam* p, int32_t interlace) {
    const auto& light = DrwTables->LightTable;
    // The toned source picks the light row and the target byte is looked up in it. Overlay uses
    // the same table with the two roles exchanged.
    return ByteSpan(p, interlace, LevelsOf(p), [&light](uint8_t d, uint8_t s) { return light[s][d]; });
}

int32_t DRW_DrawBMP_FF_Overlay(const DrawParam* p, int32_t interlace) {
    const auto& light = DrwTables->LightTable;
    return ByteSpan(p, interlace, LevelsOf(p), [&light](uint8_t d, uint8_t s) { return light[d][s]; });
}

int32_t DRW_DrawBMP_FF_Lighten(const DrawParam* p, int32_t interlace) {
    // Decided per channel, not per pixel: target 10, 200, 30 and source 50, 100, 30 give 50, 200,
    // 30, a colour found in neither.
    return ByteSpan(p, interlace, LevelsOf(p), [](uint8_t d, uint8_t s) { return std::max(d, s); });
}

int32_t DRW_DrawBMP_FF_Darken(const DrawParam* p, int32_t interlace) {
    return ByteSpan(p, interlace, LevelsOf(p), [](uint8_t d, uint8_t s) { return std::min(d, s); });
}

int32_t DRW_DrawBMP_FF_Nega(const DrawParam* p, int32_t interlace) {
    // Brightness comes before the inversion, so it is the toned byte that is subtracted from 255.
    return ByteSpan(p, interlace, LevelsOf(p), [](uint8_t, uint8_t s) { return uint8_t(255 - s); });
}

int32_t DRW_DrawBMP_FF_Blend(const DrawParam* p, int32_t interlace) {
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    // At full weight the target no longer contributes, so Copy with its block moves takes over.
    if (L == 256) return DRW_DrawBMP_FF_Copy(p, interlace);
    const Levels l = LevelsOf(p);
    if (FastRows(p, l)) {
        ByteRows(MakeWalk(p, interlace),
                 [L](uint8_t* d, const uint8_t* s, int64_t n) { BlendBytes(d, s, n, L); });
        return 1;
    }
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    const uint8_t* ws = DrwTables->WeightTable[L];
    // Brightness affects only the source term; the target is weighted as it stands.
    return ByteSpan(p, interlace, l, [wd, ws](uint8_t d, uint8_t s) { return uint8_t(wd[d] + ws[s]); });
}

int32_t DRW_DrawBMP_FF_Mono(const DrawParam* p, int32_t interlace) {
    const int32_t L = DRW_LevelIndex(p->level);
    // Level 0 has no early return: the colour weight is then zero and the image is drawn fully
    // grey.
    if (L == 256) return DRW_DrawBMP_FF_Copy(p, interlace);
    const uint8_t* wg = DrwTables->WeightTable[256 - L];
    const uint8_t* wc = DrwTables->WeightTable[L];
    const Walk k = MakeWalk(p, interlace);
    FourLoops(p, LevelsOf(p), [&](auto tone, auto keyed) {
        Rows<decltype(keyed)::value>(k, p->colourKey, [&](uint8_t* d, const uint8_t* s, int32_t, int32_t) {
            // Green counts twice: bytes 40, 100, 80 give 320 >> 2 = 80. The largest sum, 1020,
            // gives 255, so the index stays inside the row.
            const uint8_t* grey = wg + ((s[0] + 2 * s[1] + s[2]) >> 2);
            // Grey and colour are mixed first and the tone is applied to the result. At L = 128
            // grey 80 and byte 40 give 40 + 20 = 60 before the tone.
            d[0] = tone.b(uint8_t(*grey + wc[s[0]]));
            d[1] = tone.g(uint8_t(*grey + wc[s[1]]));
            d[2] = tone.r(uint8_t(*grey + wc[s[2]]));
        });
    });
    return 1;
}

int32_t DRW_DrawBMP_FF_Mesh(const DrawParam* p, int32_t interlace) {
    const int32_t level = p->level;
    if (level == 0) return 1;
    if (level >= 256) return DRW_DrawBMP_FF_Copy(p, interlace);
    // Sixteen neighbouring levels share a pattern, so 1..15 all look at entry 0. An empty pattern
    // would set no pixel, and the walk is spared.
    if (MeshPattern[level >> 4] == 0) return 1;
    const Walk k = MakeWalk(p, interlace);
    FourLoops(p, LevelsOf(p), [&](auto tone, auto keyed) {
        Rows<decltype(keyed)::value>(k, p->colourKey,
                                     [&](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
                                         // Row and column count from the rectangle's corner, so
                                         // the mesh moves with the image. The return leaves just
                                         // this pixel; chosen pixels are drawn whole, without
                                         // mixing.
                                         if (!DRW_MeshBit(level, i, j)) return;
                                         d[0] = tone.b(s[0]);
                                         d[1] = tone.g(s[1]);
                                         d[2] = tone.r(s[2]);
                                     });
    });
    return 1;
}

int32_t DRW_DrawBMP_FF_WaveH(const DrawParam* p, int32_t interlace) {
    // The level carries two values: the low byte sets the amplitude, the bits above it the phase.
    const int32_t amp = WaveAmplitude(p), phase = p->level >> 8;
    // A mirrored row reads leftwards, so the shift changes sign to move the picture the same way
    // on the target as in an unmirrored draw.
    const bool negate = p->flags & DRW_FLIP_X;
    const Levels l = LevelsOf(p);
    if (l.neutral && p->colourKey == -1 && !(p->flags & DRW_FLIP_X)) {
        // Every row that passes the tests reads exactly the drawn width, so one length serves all
        // of them.
        const size_t bytes = size_t(p->width) * 3;
        WaveRows(p, interlace, amp, phase, negate,
                 [bytes](uint8_t* d, const uint8_t* s, int32_t) { std::memmove(d, s, bytes); });
        return 1;
    }
    FourLoops(p, l, [&](auto tone, auto keyed) {
        WaveRows(p, interlace, amp, phase, negate,
                 WavePixels<decltype(keyed)::value>(p, [tone](uint8_t* d, const uint8_t* s) {
                     d[0] = tone.b(s[0]);
                     d[1] = tone.g(s[1]);
                     d[2] = tone.r(s[2]);
                 }));
    });
    return 1;
}

int32_t DRW_DrawBMP_FF_WaveHBlend(const DrawParam* p, int32_t interlace) {
    // The low byte drives both the swing and the fade: as it rises the wave widens and the image
    // gives way to the target. At 0 it is a plain copy, at 255 nothing is drawn.
    const int32_t A = p->level & 0xFF;
    if (A == 0) return DRW_DrawBMP_FF_Copy(p, interlace);
    if (A == 255) return 1;
    // The target takes A and the image the rest: with A = 64, target 100 and source 200 give 25 +
    // 150 = 175.
    const uint8_t* wd = DrwTables->WeightTable[A];
    const uint8_t* ws = DrwTables->WeightTable[256 - A];
    FourLoops(p, LevelsOf(p), [&](auto tone, auto keyed) {
        WaveRows(p, interlace, WaveAmplitude(p), p->level >> 8, false,
                 WavePixels<decltype(keyed)::value>(p, [tone, wd, ws](uint8_t* d, const uint8_t* s) {
                     // The source byte is toned before it is weighted, so brightness leaves the
                     // target's share alone.
                     d[0] = uint8_t(wd[d[0]] + ws[tone.b(s[0])]);
                     d[1] = uint8_t(wd[d[1]] + ws[tone.g(s[1])]);
                     d[2] = uint8_t(wd[d[2]] + ws[tone.r(s[2])]);
                 }));
    });
    return 1;
}
