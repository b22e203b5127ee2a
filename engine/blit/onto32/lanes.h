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

// ---- four pixels ----------------------------------------------------------------------------------------

__attribute__((target("ssse3"))) inline __m128i Select4(__m128i a, __m128i b, __m128i m) {
    return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
}

// The rule on four target pixels d and source pixels s; key holds the colour key in each 32-bit lane, level
// the Blend level in each 16-bit lane.
template <int R, int K>
__attribute__((target("ssse3"))) inline __m128i Apply4(__m128i d, __m128i s, __m128i key, __m128i level) {
    const __m128i z = _mm_setzero_si128();
    const __m128i amask = _mm_set1_epi32(int32_t(0xFF000000u));
    __m128i out;
    if constexpr (R == RULE_COPY) {
        if constexpr (K == KIND_ALPHA) {
            const __m128i bcast = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
            const __m128i na = _mm_xor_si128(_mm_shuffle_epi8(s, bcast), _mm_set1_epi8(-1));
            // ((255 - a) d) >> 8 is the high half of (255 - a) times d << 8.
            const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(z, d), _mm_unpacklo_epi8(na, z));
            const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(z, d), _mm_unpackhi_epi8(na, z));
            const __m128i mix = Select4(_mm_adds_epu8(_mm_packus_epi16(lo, hi), s), d, amask);
            const __m128i sa = _mm_and_si128(s, amask);
            out = Select4(mix, s, _mm_cmpeq_epi32(sa, amask));
        } else {
            out = s;
        }
    } else if constexpr (R == RULE_ADD || R == RULE_SUB) {
        out = Select4(R == RULE_ADD ? _mm_adds_epu8(d, s) : _mm_subs_epu8(d, s), d, amask);
    } else if constexpr (R == RULE_ADD4) {
        out = _mm_adds_epu8(d, s);
    } else if constexpr (R == RULE_SUB4) {
        out = _mm_subs_epu8(d, s);
    } else if constexpr (R == RULE_OVER4) {
        const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), level);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(keep, _mm_unpacklo_epi8(d, z)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(keep, _mm_unpackhi_epi8(d, z)), 8);
        out = _mm_adds_epu8(_mm_packus_epi16(lo, hi), s);
    } else if constexpr (R == RULE_MIX4 || R == RULE_BLEND4) {
        // Both products stay below 2^16, and so does their sum.
        const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), level);
        const __m128i alo = _mm_mullo_epi16(keep, _mm_unpacklo_epi8(d, z));
        const __m128i ahi = _mm_mullo_epi16(keep, _mm_unpackhi_epi8(d, z));
        const __m128i blo = _mm_mullo_epi16(level, _mm_unpacklo_epi8(s, z));
        const __m128i bhi = _mm_mullo_epi16(level, _mm_unpackhi_epi8(s, z));
        if constexpr (R == RULE_MIX4)
            out = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(alo, blo), 8),
                                   _mm_srli_epi16(_mm_add_epi16(ahi, bhi), 8));
        else
            out = _mm_packus_epi16(_mm_add_epi16(_mm_srli_epi16(alo, 8), _mm_srli_epi16(blo, 8)),
                                   _mm_add_epi16(_mm_srli_epi16(ahi, 8), _mm_srli_epi16(bhi, 8)));
    } else {
        const __m128i c255 = _mm_set1_epi16(255);
        __m128i wlo, whi;
        if constexpr (K == KIND_ALPHA) {
            const __m128i bcast = _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
            const __m128i bcastHi =
                _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
            const __m128i alo = _mm_shuffle_epi8(s, bcast), ahi = _mm_shuffle_epi8(s, bcastHi);
            const __m128i opaque = _mm_sub_epi16(_mm_set1_epi16(256), level);
            const __m128i plo = _mm_sub_epi16(c255, _mm_srli_epi16(_mm_mullo_epi16(level, alo), 8));
            const __m128i phi = _mm_sub_epi16(c255, _mm_srli_epi16(_mm_mullo_epi16(level, ahi), 8));
            wlo = Select4(plo, opaque, _mm_cmpeq_epi16(alo, c255));
            whi = Select4(phi, opaque, _mm_cmpeq_epi16(ahi, c255));
        } else {
            wlo = whi = _mm_sub_epi16(_mm_set1_epi16(256), level);
        }
        const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(wlo, _mm_unpacklo_epi8(d, z)), 8),
                                         _mm_srli_epi16(_mm_mullo_epi16(level, _mm_unpacklo_epi8(s, z)), 8));
        const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(whi, _mm_unpackhi_epi8(d, z)), 8),
                                         _mm_srli_epi16(_mm_mullo_epi16(level, _mm_unpackhi_epi8(s, z)), 8));
        out = Select4(_mm_packus_epi16(lo, hi), d, amask);
    }
    if constexpr (K == KIND_ALPHA) {
        out = Select4(out, d, _mm_cmpeq_epi32(_mm_and_si128(s, amask), z));
    } else if constexpr (K == KIND_COLOUR) {
        out = Select4(out, d, _mm_cmpeq_epi32(_mm_and_si128(s, _mm_set1_epi32(0xFFFFFF)), key));
    }
    return out;
}

// ---- eight pixels ---------------------------------------------------------------------------------------

template <int R, int K>
__attribute__((target("avx2"))) inline __m256i Apply8(__m256i d, __m256i s, __m256i key, __m256i level) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i amask = _mm256_set1_epi32(int32_t(0xFF000000u));
    __m256i out;
    if constexpr (R == RULE_COPY) {
        if constexpr (K == KIND_ALPHA) {
            const __m256i bcast = _mm256_broadcastsi128_si256(
                _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15));
            const __m256i na = _mm256_xor_si256(_mm256_shuffle_epi8(s, bcast), _mm256_set1_epi8(-1));
            const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, d), _mm256_unpacklo_epi8(na, z));
            const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, d), _mm256_unpackhi_epi8(na, z));
            const __m256i mix =
                _mm256_blendv_epi8(_mm256_adds_epu8(_mm256_packus_epi16(lo, hi), s), d, amask);
            const __m256i sa = _mm256_and_si256(s, amask);
            out = _mm256_blendv_epi8(mix, s, _mm256_cmpeq_epi32(sa, amask));
        } else {
            out = s;
        }
    } else if constexpr (R == RULE_ADD || R == RULE_SUB) {
        out = _mm256_blendv_epi8(R == RULE_ADD ? _mm256_adds_epu8(d, s) : _mm256_subs_epu8(d, s), d, amask);
    } else if constexpr (R == RULE_ADD4) {
        out = _mm256_adds_epu8(d, s);
    } else if constexpr (R == RULE_SUB4) {
        out = _mm256_subs_epu8(d, s);
    } else if constexpr (R == RULE_OVER4) {
        const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), level);
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(keep, _mm256_unpacklo_epi8(d, z)), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(keep, _mm256_unpackhi_epi8(d, z)), 8);
        out = _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), s);
    } else if constexpr (R == RULE_MIX4 || R == RULE_BLEND4) {
        const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), level);
        const __m256i alo = _mm256_mullo_epi16(keep, _mm256_unpacklo_epi8(d, z));
        const __m256i ahi = _mm256_mullo_epi16(keep, _mm256_unpackhi_epi8(d, z));
        const __m256i blo = _mm256_mullo_epi16(level, _mm256_unpacklo_epi8(s, z));
        const __m256i bhi = _mm256_mullo_epi16(level, _mm256_unpackhi_epi8(s, z));
        if constexpr (R == RULE_MIX4)
            out = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(alo, blo), 8),
                                      _mm256_srli_epi16(_mm256_add_epi16(ahi, bhi), 8));
        else
            out = _mm256_packus_epi16(_mm256_add_epi16(_mm256_srli_epi16(alo, 8), _mm256_srli_epi16(blo, 8)),
                                      _mm256_add_epi16(_mm256_srli_epi16(ahi, 8), _mm256_srli_epi16(bhi, 8)));
    } else {
        const __m256i c255 = _mm256_set1_epi16(255);
        const __m256i opaque = _mm256_sub_epi16(_mm256_set1_epi16(256), level);
        __m256i wlo = opaque, whi = opaque;
        if constexpr (K == KIND_ALPHA) {
            const __m256i bcast = _mm256_broadcastsi128_si256(
                _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
            const __m256i bcastHi = _mm256_broadcastsi128_si256(
                _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
            const __m256i alo = _mm256_shuffle_epi8(s, bcast), ahi = _mm256_shuffle_epi8(s, bcastHi);
            const __m256i plo = _mm256_sub_epi16(c255, _mm256_srli_epi16(_mm256_mullo_epi16(level, alo), 8));
            const __m256i phi = _mm256_sub_epi16(c255, _mm256_srli_epi16(_mm256_mullo_epi16(level, ahi), 8));
            wlo = _mm256_blendv_epi8(plo, opaque, _mm256_cmpeq_epi16(alo, c255));
            whi = _mm256_blendv_epi8(phi, opaque, _mm256_cmpeq_epi16(ahi, c255));
        }
        const __m256i lo =
            _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(wlo, _mm256_unpacklo_epi8(d, z)), 8),
                             _mm256_srli_epi16(_mm256_mullo_epi16(level, _mm256_unpacklo_epi8(s, z)), 8));
        const __m256i hi =
            _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(whi, _mm256_unpackhi_epi8(d, z)), 8),
                             _mm256_srli_epi16(_mm256_mullo_epi16(level, _mm256_unpackhi_epi8(s, z)), 8));
        out = _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), d, amask);
    }
    if constexpr (K == KIND_ALPHA) {
        out = _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(_mm256_and_si256(s, amask), z));
    } else if constexpr (K == KIND_COLOUR) {
        out = _mm256_blendv_epi8(out, d,
                                 _mm256_cmpeq_epi32(_mm256_and_si256(s, _mm256_set1_epi32(0xFFFFFF)), key));
    }
    return out;
}

// ---- rows -----------------------------------------------------------------------------------------------

// The rule over the first pixels of a row whose source runs forward; returns how many were done (a
// multiple of four, the rest is left to the plain loop).
template <int R, int K>
__attribute__((target("ssse3"))) inline int32_t Row4(uint8_t* d, const uint8_t* s, int32_t w, uint32_t key,
                                                     int L) {
    const __m128i kv = _mm_set1_epi32(int32_t(key & 0xFFFFFF)), lv = _mm_set1_epi16(int16_t(L));
    int32_t j = 0;
    for (; j + 4 <= w; j += 4, d += 16, s += 16) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Apply4<R, K>(dv, sv, kv, lv));
    }
    return j;
}

template <int R, int K>
__attribute__((target("avx2"))) inline int32_t Row8(uint8_t* d, const uint8_t* s, int32_t w, uint32_t key,
                                                    int L) {
    const __m256i kv = _mm256_set1_epi32(int32_t(key & 0xFFFFFF)), lv = _mm256_set1_epi16(int16_t(L));
    int32_t j = 0;
    for (; j + 8 <= w; j += 8, d += 32, s += 32) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), Apply8<R, K>(dv, sv, kv, lv));
    }
    return j;
}

// The widest rows the vector level allows; returns the pixels done.
template <int R, int K>
inline int32_t Row(int32_t simd, uint8_t* d, const uint8_t* s, int32_t w, uint32_t key, int L) {
    int32_t j = 0;
    if (simd >= DRW_SIMD_AVX2) j = Row8<R, K>(d, s, w, key, L);
    if (simd >= DRW_SIMD_SSSE3) j += Row4<R, K>(d + 4 * j, s + 4 * j, w - j, key, L);
    return j;
}

// The rule over the first pixels of a row with every source pixel px (shapes of one colour); returns how many
// were done.
template <int R>
__attribute__((target("ssse3"))) inline int32_t SolidRow4(uint8_t* d, uint32_t px, int32_t w, int L) {
    const __m128i sv = _mm_set1_epi32(int32_t(px)), lv = _mm_set1_epi16(int16_t(L)), z = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 4 <= w; j += 4, d += 16) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Apply4<R, KIND_OPAQUE>(dv, sv, z, lv));
    }
    return j;
}
template <int R>
__attribute__((target("avx2"))) inline int32_t SolidRow8(uint8_t* d, uint32_t px, int32_t w, int L) {
    const __m256i sv = _mm256_set1_epi32(int32_t(px)), lv = _mm256_set1_epi16(int16_t(L));
    const __m256i z = _mm256_setzero_si256();
    int32_t j = 0;
    if constexpr (R == RULE_COPY) {
        // A fill: one unaligned store, then aligned ones from the next 32-byte boundary (the pixels in
        // between written twice with the same bytes).
        if (w < 8) return 0;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
        const int32_t head = int32_t(((32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31) / 4);
        if ((reinterpret_cast<uintptr_t>(d) & 3) != 0) return 8;
        for (j = head; j + 8 <= w; j += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(d + 4 * j), sv);
        return j;
    }
    for (; j + 8 <= w; j += 8, d += 32) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), Apply8<R, KIND_OPAQUE>(dv, sv, z, lv));
    }
    return j;
}
template <int R> inline int32_t SolidRow(int32_t simd, uint8_t* d, uint32_t px, int32_t w, int L) {
    int32_t j = 0;
    if (simd >= DRW_SIMD_AVX2) j = SolidRow8<R>(d, px, w, L);
    if (simd >= DRW_SIMD_SSSE3) j += SolidRow4<R>(d + 4 * j, px, w - j, L);
    return j;
}

// The same over sampled source pixels: pixel k of the row reads base[off[k]] (offsets in pixels). key is
// compared over all 32 bits when whole is set (the scaled family's rule), else over the low 24.
template <int R, int K>
__attribute__((target("ssse3"))) inline int32_t
GatherRow4(uint8_t* d, const uint8_t* base, const int32_t* off, int32_t w, uint32_t key, int L) {
    const __m128i lv = _mm_set1_epi16(int16_t(L));
    int32_t j = 0;
    for (; j + 4 <= w; j += 4, d += 16) {
        uint32_t v[4];
        for (int k = 0; k < 4; k++) std::memcpy(&v[k], base + int64_t(off[j + k]) * 4, 4);
        const __m128i sv = _mm_setr_epi32(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        if constexpr (K == KIND_COLOUR) {
            const __m128i out = Apply4<R, KIND_OPAQUE>(dv, sv, _mm_setzero_si128(), lv);
            const __m128i m = _mm_cmpeq_epi32(sv, _mm_set1_epi32(int32_t(key)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Select4(out, dv, m));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Apply4<R, K>(dv, sv, _mm_setzero_si128(), lv));
        }
    }
    return j;
}

template <int R, int K>
__attribute__((target("avx2"))) inline int32_t GatherRow8(uint8_t* d, const uint8_t* base, const int32_t* off,
                                                          int32_t w, uint32_t key, int L) {
    const __m256i lv = _mm256_set1_epi16(int16_t(L));
    int32_t j = 0;
    for (; j + 8 <= w; j += 8, d += 32) {
        // Eight plain loads: faster than the gather instruction on some processors, and never slower.
        uint32_t v[8];
        for (int k = 0; k < 8; k++) std::memcpy(&v[k], base + int64_t(off[j + k]) * 4, 4);
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        if constexpr (K == KIND_COLOUR) {
            // A whole-value key: the rule as opaque, then the matching pixels kept.
            const __m256i out = Apply8<R, KIND_OPAQUE>(dv, sv, _mm256_setzero_si256(), lv);
            const __m256i m = _mm256_cmpeq_epi32(sv, _mm256_set1_epi32(int32_t(key)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_blendv_epi8(out, dv, m));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                Apply8<R, K>(dv, sv, _mm256_setzero_si256(), lv));
        }
    }
    return j;
}

// The widest sampled rows the vector level allows; returns the pixels done.
template <int R, int K>
inline int32_t GatherRow(int32_t simd, uint8_t* d, const uint8_t* base, const int32_t* off, int32_t w,
                         uint32_t key, int L) {
    int32_t j = 0;
    if (simd >= DRW_SIMD_AVX2) j = GatherRow8<R, K>(d, base, off, w, key, L);
    if (simd >= DRW_SIMD_SSSE3) j += GatherRow4<R, K>(d + 4 * j, base, off + j, w - j, key, L);
    return j;
}

// The rule over the first pixels of a row of palette indices px (read forward) through the 256-entry palette
// pal; an index equal to key (0..255; 256 for none) leaves its pixel. Returns the pixels done.
template <int R>
__attribute__((target("ssse3"))) inline int32_t PaletteRow4(uint8_t* d, const uint8_t* px, const uint8_t* pal,
                                                            int32_t w, int32_t key, int L) {
    const __m128i lv = _mm_set1_epi16(int16_t(L)), z = _mm_setzero_si128();
    const __m128i kv = _mm_set1_epi32(key);
    int32_t j = 0;
    for (; j + 4 <= w; j += 4, d += 16, px += 4) {
        uint32_t v[4];
        for (int k = 0; k < 4; k++) std::memcpy(&v[k], pal + 4 * px[k], 4);
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i iv = _mm_setr_epi32(px[0], px[1], px[2], px[3]);
        const __m128i out = Apply4<R, KIND_OPAQUE>(dv, sv, z, lv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Select4(out, dv, _mm_cmpeq_epi32(iv, kv)));
    }
    return j;
}
template <int R>
__attribute__((target("avx2"))) inline int32_t PaletteRow8(uint8_t* d, const uint8_t* px, const uint8_t* pal,
                                                           int32_t w, int32_t key, int L) {
    const __m256i lv = _mm256_set1_epi16(int16_t(L)), z = _mm256_setzero_si256();
    const __m256i kv = _mm256_set1_epi32(key);
    int32_t j = 0;
    for (; j + 8 <= w; j += 8, d += 32, px += 8) {
        uint32_t v[8];
        for (int k = 0; k < 8; k++) std::memcpy(&v[k], pal + 4 * px[k], 4);
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i iv = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(px)));
        const __m256i out = Apply8<R, KIND_OPAQUE>(dv, sv, z, lv);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi32(iv, kv)));
    }
    return j;
}
template <int R>
inline int32_t PaletteRow(int32_t simd, uint8_t* d, const uint8_t* px, const uint8_t* pal, int32_t w,
                          int32_t key, int L) {
    int32_t j = 0;
    if (simd >= DRW_SIMD_AVX2) j = PaletteRow8<R>(d, px, pal, w, key, L);
    if (simd >= DRW_SIMD_SSSE3) j += PaletteRow4<R>(d + 4 * j, px + j, pal, w - j, key, L);
    return j;
}

#endif

} // namespace tt_lanes
