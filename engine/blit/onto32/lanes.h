// Vector forms of the neutral pixel rules onto 32-bit targets, giving exactly the bytes of the table
// arithmetic, four pixels to a 16-byte register or eight to a 32-byte one.
//
// The tables reduce to integer formulas inside the ranges these rules reach: WeightTable[w][v] is
// (w * v) >> 8 for w, v in 0..255 (the 255 cap only bites at 256 x 256), AddClampTable[d + s] is the
// saturating byte sum and SubClampTable[d - s + 255] the saturating difference. The table test checks the
// three over every input pair.
//
// Rules (d the target pixel, s the source pixel, a its fourth byte; B, G and R change, the target's fourth
// byte stays, except where a whole pixel is written):
// - Copy: the key -1 or colour pixel whole; under -2 a = 255 whole, 1..254 min(255, mul(255 - a, d) + s).
// - Add and Sub: the saturating sum and difference of B, G and R.
// - Blend at L (1..255): mul(256 - L, d) + mul(L, s); under -2 a partial pixel takes
//   min(255, mul(255 - mul(L, a), d) + mul(L, s)).
// Pixels the key leaves out (a = 0 under -2, a colour pixel equal to the key in its low 24 bits) keep d.
//
// The packed rules of engine/blit/packed.h work on all four bytes (RULE_ADD4, RULE_SUB4, RULE_MIX4,
// RULE_BLEND4, RULE_OVER4) and give exactly the bytes of its per-pixel forms; they have no alpha key.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/simd/widths.h"
#include "engine/display/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_TT_LANES 1
#endif

namespace tt_lanes {

enum Rule {
    RULE_NONE = -1,
    RULE_COPY,
    RULE_ADD,
    RULE_SUB,
    RULE_BLEND,
    RULE_ADD4,
    RULE_SUB4,
    RULE_MIX4,
    RULE_BLEND4,
    RULE_OVER4,
};
// The key kinds, numbered as tt::KeyKind.
enum Kind { KIND_OPAQUE, KIND_ALPHA, KIND_COLOUR };

#if defined(ORR_TT_LANES)

// Copy of one colour sv from d on, the widths' own way; returns the pixels done.
__attribute__((target("ssse3"))) inline int32_t SolidFill(uint8_t* d, __m128i sv, int32_t w) {
    int32_t j = 0;
    for (; j + 4 <= w; j += 4, d += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sv);
    return j;
}
__attribute__((target("avx2"))) inline int32_t SolidFill(uint8_t* d, __m256i sv, int32_t w) {
    // One unaligned store, then aligned ones from the next 32-byte boundary (the pixels in between written
    // twice with the same bytes).
    if (w < 8) return 0;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
    const int32_t head = int32_t(((32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31) / 4);
    if ((reinterpret_cast<uintptr_t>(d) & 3) != 0) return 8;
    int32_t j = head;
    for (; j + 8 <= w; j += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(d + 4 * j), sv);
    return j;
}

#define ORR_WIDTH_ROWS "engine/blit/onto32/lanes_w.h"
#include "platform/simd/at_both_widths.h"

// The widest rows the vector level allows; returns the pixels done.
template <int R, int K>
inline int32_t Row(int32_t simd, uint8_t* d, const uint8_t* s, int32_t w, uint32_t key, int L) {
    int32_t j = 0;
    if (simd >= DRW_SIMD_AVX2) j = w32::Row<R, K>(d, s, w, key, L);
    if (simd >= DRW_SIMD_SSSE3) j += w16::Row<R, K>(d + 4 * j, s + 4 * j, w - j, key, L);
    return j;
}

// The widest rows of one colour px the vector level allows; returns the pixels done.
template <int R> inline int32_t SolidRow(int32_t simd, uint8_t* d, uint32_t px, int32_t w, int L) {
    int32_t j = 0;
    if (simd >= DRW_SIMD_AVX2) j = w32::SolidRow<R>(d, px, w, L);
    if (simd >= DRW_SIMD_SSSE3) j += w16::SolidRow<R>(d + 4 * j, px, w - j, L);
    return j;
}

// The widest sampled rows the vector level allows; returns the pixels done.
template <int R, int K>
inline int32_t GatherRow(int32_t simd, uint8_t* d, const uint8_t* base, const int32_t* off, int32_t w,
                         uint32_t key, int L) {
    int32_t j = 0;
    if (simd >= DRW_SIMD_AVX2) j = w32::GatherRow<R, K>(d, base, off, w, key, L);
    if (simd >= DRW_SIMD_SSSE3) j += w16::GatherRow<R, K>(d + 4 * j, base, off + j, w - j, key, L);
    return j;
}

// The widest rows of palette indices the vector level allows; returns the pixels done.
template <int R>
inline int32_t PaletteRow(int32_t simd, uint8_t* d, const uint8_t* px, const uint8_t* pal, int32_t w,
                          int32_t key, int L) {
    int32_t j = 0;
    if (simd >= DRW_SIMD_AVX2) j = w32::PaletteRow<R>(d, px, pal, w, key, L);
    if (simd >= DRW_SIMD_SSSE3) j += w16::PaletteRow<R>(d + 4 * j, px + j, pal, w - j, key, L);
    return j;
}

#endif

} // namespace tt_lanes
