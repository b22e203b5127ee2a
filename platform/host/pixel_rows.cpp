#include "platform/host/pixel_rows.h"

#include <cstring>

#include "platform/system/vector_level.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_X86_ROWS 1
#endif

namespace plat::host::detail {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

inline std::uint32_t Pixel(const std::uint8_t* p) {
    return kOpaque | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

#ifdef ORR_X86_ROWS

// Four pixels' twelve bytes at the bottom of a 16-byte lane spread into four words (the fourth byte 0).
#define ORR_SPREAD4 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128

__attribute__((target("ssse3"))) int Ssse3Row(const std::uint8_t* s, std::uint32_t* d, int n) {
    const __m128i spread = _mm_setr_epi8(ORR_SPREAD4);
    const __m128i alpha = _mm_set1_epi32(int32_t(kOpaque));
    int i = 0;
    // Four pixels from each 16-byte load of their 12 bytes, the loads overlapping (the last reaches 4 bytes
    // past the 48, so these stop two pixels before the row's end); no load waits for another.
    for (; i + 18 <= n; i += 16, s += 48, d += 16)
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * k),
                             _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
        }
    // The rest from loads of exactly their 48 bytes.
    for (; i + 16 <= n; i += 16, s += 48, d += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const __m128i p[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8), _mm_srli_si128(c, 4)};
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * k),
                             _mm_or_si128(_mm_shuffle_epi8(p[k], spread), alpha));
    }
    return i;
}

// Eight pixels from a 32-byte load of their 24 bytes (the load reaches 8 bytes further).
__attribute__((target("avx2"))) int Avx2Row(const std::uint8_t* s, std::uint32_t* d, int n) {
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i spread = _mm256_setr_epi8(ORR_SPREAD4, ORR_SPREAD4);
    const __m256i alpha = _mm256_set1_epi32(int32_t(kOpaque));
    int i = 0;
    for (; i + 32 <= n && i + 32 + 3 <= n; i += 32, s += 96, d += 32) {
        for (int k = 0; k < 4; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 24 * k));
            const __m256i p = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, halves), spread);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8 * k), _mm256_or_si256(p, alpha));
        }
    }
    return i;
}

// Sixteen pixels a step, each a byte permute of a 48-byte load into one 64-byte store; the row's last pixels
// through masks of their bytes, so nothing past the row is read or written.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int Avx512Row(const std::uint8_t* s, std::uint32_t* d,
                                                                     int n) {
    // The source byte of each byte of the 16 pixels (the fourth of each is alpha's, from the mask below).
    alignas(64) static constexpr std::uint8_t kSpread[64] = {
        0,  1,  2,  0,  3,  4,  5,  0,  6,  7,  8,  0,  9,  10, 11, 0,  12, 13, 14, 0,  15, 16,
        17, 0,  18, 19, 20, 0,  21, 22, 23, 0,  24, 25, 26, 0,  27, 28, 29, 0,  30, 31, 32, 0,
        33, 34, 35, 0,  36, 37, 38, 0,  39, 40, 41, 0,  42, 43, 44, 0,  45, 46, 47, 0};
    const __m512i spread = _mm512_load_si512(kSpread);
    const __m512i alpha = _mm512_set1_epi32(int32_t(kOpaque));
    const __mmask64 colour = 0x7777777777777777ull;
    int i = 0;
    for (; i + 16 <= n; i += 16, s += 48, d += 16) {
        const __m512i v = _mm512_maskz_loadu_epi8(__mmask64(0xFFFFFFFFFFFFull), s);
        _mm512_storeu_si512(d, _mm512_mask_permutexvar_epi8(alpha, colour, spread, v));
    }
    if (i < n) {
        const int m = n - i;
        const __m512i v = _mm512_maskz_loadu_epi8((__mmask64(1) << (3 * m)) - 1, s);
        _mm512_mask_storeu_epi32(d, __mmask16((1u << m) - 1),
                                 _mm512_mask_permutexvar_epi8(alpha, colour, spread, v));
    }
    return n;
}

// Eight gathered pixels a step; the caller keeps every read of four bytes inside the rows.
__attribute__((target("avx2"))) int Avx2Gather(const std::uint8_t* s, const std::int32_t* offsets,
                                               std::uint32_t* d, int n) {
    const __m256i low = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alpha = _mm256_set1_epi32(int32_t(kOpaque));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + i));
        const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s), at, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_or_si256(_mm256_and_si256(v, low), alpha));
    }
    return i;
}

#undef ORR_SPREAD4

#endif

} // namespace

void Bgr24ToXrgbRows(const std::uint8_t* src, std::int64_t srcStride, std::uint8_t* dst,
                     std::int64_t dstStride, int count, int rows) {
    const int level = CurrentVectorLevel();
    ClearVectorUpperHalves(); // the 16-byte rows and the plain loops are in the older encoding
    for (int y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
        auto* d = reinterpret_cast<std::uint32_t*>(dst);
        int i = 0;
#ifdef ORR_X86_ROWS
        // Each wider row stops where its loads would reach past the row; the narrower ones go on from there.
        if (level >= kVectorAvx512)
            i = Avx512Row(src, d, count);
        else if (level >= kVectorAvx2)
            i = Avx2Row(src, d, count);
        if (level >= kVectorSsse3 && i < count) i += Ssse3Row(src + 3 * i, d + i, count - i);
#else
        (void)level;
#endif
        for (; i < count; ++i) d[i] = Pixel(src + 3 * i);
    }
}

void Bgr24ToXrgbRow(const std::uint8_t* src, std::uint32_t* dst, int count) {
    Bgr24ToXrgbRows(src, 0, reinterpret_cast<std::uint8_t*>(dst), 0, count, 1);
}

void GatherBgr24ToXrgbRow(const std::uint8_t* src, const std::int32_t* offsets, std::uint32_t* dst, int count,
                          std::int64_t readable) {
    // The pixels whose four-byte reads stay inside the rows: a prefix, as the offsets rise.
    int safe = count;
    while (safe > 0 && offsets[safe - 1] + 4 > readable) --safe;
    int i = 0;
    ClearVectorUpperHalves();
#ifdef ORR_X86_ROWS
    if (CurrentVectorLevel() >= kVectorAvx2) i = Avx2Gather(src, offsets, dst, safe);
#endif
    for (; i < safe; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + offsets[i], 4);
        dst[i] = kOpaque | (v & 0x00FFFFFFu);
    }
    for (; i < count; ++i) dst[i] = Pixel(src + offsets[i]);
}

} // namespace plat::host::detail
