// Packed 24-bit pixels (B, G, R) moved between a row and vector registers, four pixels to a 16-byte lane
// (twelve bytes used, the top four zero on load and ignored on store). Only the step's own bytes are read
// and written, so a row's neighbours are never touched.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace rgb_lanes {

// Four pixels: the twelve bytes at d.
__attribute__((target("ssse3"))) inline __m128i Load4(const uint8_t* d) {
    uint32_t tail;
    std::memcpy(&tail, d + 8, 4);
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)),
                              _mm_cvtsi32_si128(int32_t(tail)));
}
__attribute__((target("ssse3"))) inline void Store4(uint8_t* d, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    const uint32_t tail = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    std::memcpy(d + 8, &tail, 4);
}

// Eight pixels: the 24 bytes at d, four to each 128-bit half.
__attribute__((target("avx2"))) inline __m256i Load8(const uint8_t* d) {
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i d1 = _mm_alignr_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 16)), d0, 12);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(d0), d1, 1);
}
__attribute__((target("avx2"))) inline void Store8(uint8_t* d, __m256i v) {
    const __m256i packed = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(packed, 1));
}

} // namespace rgb_lanes

#endif
