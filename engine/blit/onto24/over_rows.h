// Rows of gathered 32-bit pixels laid over a 24-bit target by their fourth byte a: 255 takes the colour c,
// 0 leaves the target, the others mul(255 - a, d) + c for premultiplied colours or mul(255 - a, d) +
// mul(a, c) for straight ones, the byte sum wrapping as the plain rules' does. The scaled 32-bit copy
// (premultiplied) and the palette copy under its alpha (straight) draw their gathered rows through them.
#pragma once

#include <cstdint>

#include "engine/display/rgb_lanes.h"
#include "engine/display/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace over {

// Four pixels a step, twelve target bytes.
template <bool Premul>
__attribute__((target("ssse3"))) int32_t Row4(uint8_t* d, const uint8_t* s, int32_t w) {
    const __m128i colours = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i alphas = _mm_setr_epi8(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, -1, -1, -1, -1);
    const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
    int32_t j = 0;
    for (; j + 4 <= w; j += 4, d += 12, s += 16) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i c = _mm_shuffle_epi8(px, colours), a = _mm_shuffle_epi8(px, alphas);
        const __m128i dc = rgb_lanes::Load4(d);
        const __m128i na = _mm_xor_si128(a, full);
        __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(z, dc), _mm_unpacklo_epi8(na, z));
        __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(z, dc), _mm_unpackhi_epi8(na, z));
        __m128i out;
        if constexpr (Premul) {
            out = _mm_add_epi8(_mm_packus_epi16(lo, hi), c);
        } else {
            lo = _mm_add_epi16(lo, _mm_mulhi_epu16(_mm_unpacklo_epi8(z, c), _mm_unpacklo_epi8(a, z)));
            hi = _mm_add_epi16(hi, _mm_mulhi_epu16(_mm_unpackhi_epi8(z, c), _mm_unpackhi_epi8(a, z)));
            out = _mm_packus_epi16(lo, hi);
        }
        out = rgb_lanes::Select(_mm_cmpeq_epi8(a, full), c, out);
        out = rgb_lanes::Select(_mm_cmpeq_epi8(a, z), dc, out);
        rgb_lanes::Store4(d, out);
    }
    return j;
}

// Eight pixels a step, four to each 128-bit half.
template <bool Premul> __attribute__((target("avx2"))) int32_t Row8(uint8_t* d, const uint8_t* s, int32_t w) {
    const __m256i colours =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m256i alphas =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, -1, -1, -1, -1));
    const __m256i z = _mm256_setzero_si256(), full = _mm256_set1_epi8(-1);
    int32_t j = 0;
    for (; j + 8 <= w; j += 8, d += 24, s += 32) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i c = _mm256_shuffle_epi8(px, colours), a = _mm256_shuffle_epi8(px, alphas);
        const __m256i dc = rgb_lanes::Load8(d);
        const __m256i na = _mm256_xor_si256(a, full);
        __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, dc), _mm256_unpacklo_epi8(na, z));
        __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, dc), _mm256_unpackhi_epi8(na, z));
        __m256i out;
        if constexpr (Premul) {
            out = _mm256_add_epi8(_mm256_packus_epi16(lo, hi), c);
        } else {
            lo = _mm256_add_epi16(lo,
                                  _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, c), _mm256_unpacklo_epi8(a, z)));
            hi = _mm256_add_epi16(hi,
                                  _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, c), _mm256_unpackhi_epi8(a, z)));
            out = _mm256_packus_epi16(lo, hi);
        }
        out = _mm256_blendv_epi8(out, c, _mm256_cmpeq_epi8(a, full));
        out = _mm256_blendv_epi8(out, dc, _mm256_cmpeq_epi8(a, z));
        rgb_lanes::Store8(d, out);
    }
    return j;
}

// One step of 16 or 32 woven pixels (engine/display/rgb_lanes.h), colours c and alphas a in the target's
// byte order, laid over the target at d. A premultiplied colour at alpha 255 meets a target weight of 0, so
// it comes out as it is.
template <bool Premul>
__attribute__((target("ssse3"))) inline void Step16(uint8_t* d, const __m128i (&c)[3],
                                                    const __m128i (&a)[3]) {
    using namespace rgb_lanes;
    const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
    __m128i t[3];
    Load48(d, t);
    for (int r = 0; r < 3; r++) {
        const __m128i kept = MulHi8(t[r], _mm_xor_si128(a[r], full));
        const __m128i out =
            Premul ? _mm_add_epi8(kept, c[r])
                   : Select(_mm_cmpeq_epi8(a[r], full), c[r], _mm_add_epi8(kept, MulHi8(c[r], a[r])));
        t[r] = Select(_mm_cmpeq_epi8(a[r], z), t[r], out);
    }
    Store48(d, t);
}
template <bool Premul>
__attribute__((target("avx2"))) inline void Step32(uint8_t* d, const __m256i (&c)[3], const __m256i (&a)[3]) {
    using namespace rgb_lanes;
    const __m256i z = _mm256_setzero_si256(), full = _mm256_set1_epi8(-1);
    __m256i t[3];
    Load96(d, t);
    for (int r = 0; r < 3; r++) {
        const __m256i kept = MulHi8(t[r], _mm256_xor_si256(a[r], full));
        const __m256i out = Premul ? _mm256_add_epi8(kept, c[r])
                                   : _mm256_blendv_epi8(_mm256_add_epi8(kept, MulHi8(c[r], a[r])), c[r],
                                                        _mm256_cmpeq_epi8(a[r], full));
        t[r] = _mm256_blendv_epi8(out, t[r], _mm256_cmpeq_epi8(a[r], z));
    }
    Store96(d, t);
}

// Rows of 16 or 32 pixels a step, woven from the gathered pixels at s.
template <bool Premul>
__attribute__((target("ssse3"))) int32_t Row16(uint8_t* d, const uint8_t* s, int32_t w) {
    int32_t j = 0;
    for (; j + 16 <= w; j += 16, d += 48, s += 64) {
        const rgb_lanes::Woven16 px = rgb_lanes::Weave16(s);
        Step16<Premul>(d, px.colour, px.fourth);
    }
    return j;
}
template <bool Premul>
__attribute__((target("avx2"))) int32_t Row32(uint8_t* d, const uint8_t* s, int32_t w) {
    int32_t j = 0;
    for (; j + 32 <= w; j += 32, d += 96, s += 128) {
        const rgb_lanes::Woven32 px = rgb_lanes::Weave32(s);
        Step32<Premul>(d, px.colour, px.fourth);
    }
    return j;
}

// The widest rows the vector level allows, 32 pixels a step down to 4; returns the pixels done, the rest
// left to the plain rule.
template <bool Premul> inline int32_t Rows(int32_t level, uint8_t* d, const uint8_t* s, int32_t w) {
    int32_t j = level >= DRW_SIMD_AVX2 ? Row32<Premul>(d, s, w) : 0;
    j += Row16<Premul>(d + 3 * j, s + 4 * j, w - j);
    if (level >= DRW_SIMD_AVX2) j += Row8<Premul>(d + 3 * j, s + 4 * j, w - j);
    j += Row4<Premul>(d + 3 * j, s + 4 * j, w - j);
    return j;
}

} // namespace over

#endif
