#include "platform/media/yuv_rows.h"

#include <cstring>

#include "platform/system/vector_level.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_X86_ROWS 1
#endif

namespace plat::media {
namespace {

// The rule's constants: luma scale and offset, the four chroma weights, the fraction bits.
constexpr int32_t kLuma = 9535, kLumaOffset = 580;
constexpr int32_t kBlueU = 16531, kGreenU = 3203, kGreenV = 6660, kRedV = 13074;
constexpr int kFraction = 5;

inline uint8_t Clamp(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Floor of a x b / 256 for a chroma difference a (as the vector rows' high halves of 16-bit products).
inline int32_t Weigh(int32_t a, int32_t b) {
    return (a * 256 * b) >> 16;
}

template <RgbForm F> inline void Put(uint8_t* d, uint8_t b, uint8_t g, uint8_t r) {
    if constexpr (F == RgbForm::kBgr24) {
        d[0] = b, d[1] = g, d[2] = r;
    } else if constexpr (F == RgbForm::kBgr32) {
        d[0] = b, d[1] = g, d[2] = r, d[3] = 0;
    } else {
        const uint32_t v = F == RgbForm::kRgb565
                               ? (uint32_t(r >> 3) << 11) | (uint32_t(g >> 2) << 5) | (b >> 3)
                               : (uint32_t(r >> 3) << 10) | (uint32_t(g >> 3) << 5) | (b >> 3);
        d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
    }
}

constexpr int32_t Bytes(RgbForm f) {
    return f == RgbForm::kBgr24 ? 3 : f == RgbForm::kBgr32 ? 4 : 2;
}

// Pixels from..width of one or two rows sharing a chroma row.
template <RgbForm F>
void PlainPair(const uint8_t* const* y, int rows, const uint8_t* u, const uint8_t* v, uint8_t* const* out,
               int32_t from, int32_t width) {
    for (int32_t x = from; x < width; ++x) {
        const int32_t cu = int32_t(u[x >> 1]) - 128, cv = int32_t(v[x >> 1]) - 128;
        const int32_t bu = Weigh(cu, kBlueU) - kLumaOffset;
        const int32_t guv = -kLumaOffset - Weigh(cu, kGreenU) - Weigh(cv, kGreenV);
        const int32_t rv = Weigh(cv, kRedV) - kLumaOffset;
        for (int r = 0; r < rows; ++r) {
            const int32_t l = (int32_t(y[r][x]) * kLuma) >> 8;
            Put<F>(out[r] + size_t(x) * Bytes(F), Clamp((l + bu) >> kFraction), Clamp((l + guv) >> kFraction),
                   Clamp((l + rv) >> kFraction));
        }
    }
}

template <RgbForm F> void PlainBgr32(const uint8_t* s, uint8_t* d, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i)
        Put<F>(d + size_t(i) * Bytes(F), s[4 * i], s[4 * i + 1], s[4 * i + 2]);
}
template <RgbForm F> void PlainBgr24(const uint8_t* s, uint8_t* d, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i)
        Put<F>(d + size_t(i) * Bytes(F), s[3 * i], s[3 * i + 1], s[3 * i + 2]);
}

#ifdef ORR_X86_ROWS

// ---- 16 pixels a step (SSSE3) ----

// Byte picks of a 48-byte B, G, R run from 16 blue, green and red bytes: output byte k takes channel k % 3
// of pixel k / 3; -128 picks nothing.
struct Interleave24 {
    alignas(16) int8_t pick[3][3][16]; // [output block][channel][byte]
};
constexpr Interleave24 MakeInterleave24() {
    Interleave24 t{};
    for (int blk = 0; blk < 3; ++blk)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 16; ++k) {
                const int at = 16 * blk + k;
                t.pick[blk][c][k] = int8_t(at % 3 == c ? at / 3 : -128);
            }
    return t;
}
constexpr Interleave24 kInterleave24 = MakeInterleave24();

// The inverse: 16 pixels of B, G, R bytes in three 16-byte blocks gathered into blue, green and red.
struct Deinterleave24 {
    alignas(16) int8_t pick[3][3][16]; // [channel][input block][byte]
};
constexpr Deinterleave24 MakeDeinterleave24() {
    Deinterleave24 t{};
    for (int c = 0; c < 3; ++c)
        for (int blk = 0; blk < 3; ++blk)
            for (int k = 0; k < 16; ++k) {
                const int at = 3 * k + c;
                t.pick[c][blk][k] = int8_t(at / 16 == blk ? at % 16 : -128);
            }
    return t;
}
constexpr Deinterleave24 kDeinterleave24 = MakeDeinterleave24();

// Chroma words for 8 pixels: the sample (its top bit flipped, so signed it is U - 128) in the high byte of
// each word, the pixel pair j sharing sample j; low: samples 0-3, high: samples 4-7.
alignas(16) constexpr int8_t kChromaLo[16] = {-128, 0, -128, 0, -128, 1, -128, 1,
                                              -128, 2, -128, 2, -128, 3, -128, 3};
alignas(16) constexpr int8_t kChromaHi[16] = {-128, 4, -128, 4, -128, 5, -128, 5,
                                              -128, 6, -128, 6, -128, 7, -128, 7};

__attribute__((target("ssse3"))) inline __m128i Load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
__attribute__((target("ssse3"))) inline void Store16(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// Blue, green and red bytes of 16 pixels written in a form.
template <RgbForm F>
__attribute__((target("ssse3"))) inline void StoreRgb16(uint8_t* d, __m128i b, __m128i g, __m128i r) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (F == RgbForm::kBgr24) {
        for (int blk = 0; blk < 3; ++blk) {
            const __m128i* p = reinterpret_cast<const __m128i*>(kInterleave24.pick[blk]);
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, _mm_load_si128(p)),
                                                        _mm_shuffle_epi8(g, _mm_load_si128(p + 1))),
                                           _mm_shuffle_epi8(r, _mm_load_si128(p + 2)));
            Store16(d + 16 * blk, v);
        }
    } else if constexpr (F == RgbForm::kBgr32) {
        const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
        const __m128i rxLo = _mm_unpacklo_epi8(r, zero), rxHi = _mm_unpackhi_epi8(r, zero);
        Store16(d, _mm_unpacklo_epi16(bgLo, rxLo));
        Store16(d + 16, _mm_unpackhi_epi16(bgLo, rxLo));
        Store16(d + 32, _mm_unpacklo_epi16(bgHi, rxHi));
        Store16(d + 48, _mm_unpackhi_epi16(bgHi, rxHi));
    } else {
        // Words of red in the high byte and green in the low, and of blue alone.
        const __m128i rg[2] = {_mm_unpacklo_epi8(g, r), _mm_unpackhi_epi8(g, r)};
        const __m128i bw[2] = {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
        for (int h = 0; h < 2; ++h) {
            const __m128i blue = _mm_srli_epi16(bw[h], 3);
            __m128i v;
            if constexpr (F == RgbForm::kRgb565)
                v = _mm_or_si128(_mm_and_si128(rg[h], _mm_set1_epi16(int16_t(0xF800))),
                                 _mm_slli_epi16(_mm_and_si128(rg[h], _mm_set1_epi16(0xFC)), 3));
            else
                v = _mm_or_si128(_mm_srli_epi16(_mm_and_si128(rg[h], _mm_set1_epi16(int16_t(0xF800))), 1),
                                 _mm_slli_epi16(_mm_and_si128(rg[h], _mm_set1_epi16(0xF8)), 2));
            Store16(d + 16 * h, _mm_or_si128(v, blue));
        }
    }
}

// One channel's bytes of 16 pixels: the luma words plus the channel's chroma words, scaled down and clamped.
__attribute__((target("ssse3"))) inline __m128i Channel16(const __m128i* l, const __m128i* c) {
    return _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(l[0], c[0]), kFraction),
                            _mm_srai_epi16(_mm_add_epi16(l[1], c[1]), kFraction));
}

// Pixels 0..(width & ~15) of one or two rows; returns the pixels done.
template <RgbForm F>
__attribute__((target("ssse3"))) int32_t Ssse3Pair(const uint8_t* const* y, int rows, const uint8_t* u,
                                                   const uint8_t* v, uint8_t* const* out, int32_t width) {
    const __m128i flip = _mm_set1_epi8(int8_t(0x80)), zero = _mm_setzero_si128();
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(kChromaLo));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(kChromaHi));
    const __m128i kBu = _mm_set1_epi16(kBlueU), kGu = _mm_set1_epi16(kGreenU), kGv = _mm_set1_epi16(kGreenV);
    const __m128i kRv = _mm_set1_epi16(kRedV), kOff = _mm_set1_epi16(kLumaOffset);
    const __m128i kNegOff = _mm_set1_epi16(-kLumaOffset), kL = _mm_set1_epi16(kLuma);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i cu = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)), flip);
        const __m128i cv = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)), flip);
        __m128i bu[2], guv[2], rv[2];
        const __m128i pick[2] = {lo, hi};
        for (int h = 0; h < 2; ++h) {
            const __m128i su = _mm_shuffle_epi8(cu, pick[h]), sv = _mm_shuffle_epi8(cv, pick[h]);
            bu[h] = _mm_sub_epi16(_mm_mulhi_epi16(su, kBu), kOff);
            guv[h] =
                _mm_sub_epi16(_mm_sub_epi16(kNegOff, _mm_mulhi_epi16(su, kGu)), _mm_mulhi_epi16(sv, kGv));
            rv[h] = _mm_sub_epi16(_mm_mulhi_epi16(sv, kRv), kOff);
        }
        for (int r = 0; r < rows; ++r) {
            const __m128i luma = Load16(y[r] + x);
            const __m128i l[2] = {_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, luma), kL),
                                  _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, luma), kL)};
            StoreRgb16<F>(out[r] + size_t(x) * Bytes(F), Channel16(l, bu), Channel16(l, guv),
                          Channel16(l, rv));
        }
    }
    return x;
}

template <RgbForm F>
__attribute__((target("ssse3"))) int32_t Ssse3Bgr32(const uint8_t* s, uint8_t* d, int32_t n) {
    // Each block of four pixels becomes its blue, green and red bytes in columns 0, 1 and 2.
    const __m128i split = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, -128, -128, -128, -128);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_shuffle_epi8(Load16(s + 4 * i), split);
        const __m128i b = _mm_shuffle_epi8(Load16(s + 4 * i + 16), split);
        const __m128i c = _mm_shuffle_epi8(Load16(s + 4 * i + 32), split);
        const __m128i e = _mm_shuffle_epi8(Load16(s + 4 * i + 48), split);
        const __m128i abLo = _mm_unpacklo_epi32(a, b), abHi = _mm_unpackhi_epi32(a, b);
        const __m128i ceLo = _mm_unpacklo_epi32(c, e), ceHi = _mm_unpackhi_epi32(c, e);
        StoreRgb16<F>(d + size_t(i) * Bytes(F), _mm_unpacklo_epi64(abLo, ceLo),
                      _mm_unpackhi_epi64(abLo, ceLo), _mm_unpacklo_epi64(abHi, ceHi));
    }
    return i;
}

template <RgbForm F>
__attribute__((target("ssse3"))) int32_t Ssse3Bgr24(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i in[3] = {Load16(s + 3 * i), Load16(s + 3 * i + 16), Load16(s + 3 * i + 32)};
        __m128i ch[3];
        for (int c = 0; c < 3; ++c) {
            const __m128i* p = reinterpret_cast<const __m128i*>(kDeinterleave24.pick[c]);
            ch[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], _mm_load_si128(p)),
                                              _mm_shuffle_epi8(in[1], _mm_load_si128(p + 1))),
                                 _mm_shuffle_epi8(in[2], _mm_load_si128(p + 2)));
        }
        StoreRgb16<F>(d + size_t(i) * Bytes(F), ch[0], ch[1], ch[2]);
    }
    return i;
}

// ---- 32 pixels a step (AVX2): each 128-bit lane works as the 16-pixel step on half the pixels ----

__attribute__((target("avx2"))) inline __m256i Dup(const void* p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(p)));
}
__attribute__((target("avx2"))) inline void Store32(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Blue, green and red bytes of 32 pixels (lane 0 pixels 0-15, lane 1 pixels 16-31) written in a form.
template <RgbForm F>
__attribute__((target("avx2"))) inline void StoreRgb32(uint8_t* d, __m256i b, __m256i g, __m256i r) {
    const __m256i zero = _mm256_setzero_si256();
    if constexpr (F == RgbForm::kBgr24) {
        __m256i o[3];
        for (int blk = 0; blk < 3; ++blk) {
            const int8_t(*p)[16] = kInterleave24.pick[blk];
            o[blk] = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(b, Dup(p[0])), _mm256_shuffle_epi8(g, Dup(p[1]))),
                _mm256_shuffle_epi8(r, Dup(p[2])));
        }
        Store32(d, _mm256_permute2x128_si256(o[0], o[1], 0x20));
        Store32(d + 32, _mm256_permute2x128_si256(o[2], o[0], 0x30));
        Store32(d + 64, _mm256_permute2x128_si256(o[1], o[2], 0x31));
    } else if constexpr (F == RgbForm::kBgr32) {
        const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
        const __m256i rxLo = _mm256_unpacklo_epi8(r, zero), rxHi = _mm256_unpackhi_epi8(r, zero);
        const __m256i p0 = _mm256_unpacklo_epi16(bgLo, rxLo), p1 = _mm256_unpackhi_epi16(bgLo, rxLo);
        const __m256i p2 = _mm256_unpacklo_epi16(bgHi, rxHi), p3 = _mm256_unpackhi_epi16(bgHi, rxHi);
        Store32(d, _mm256_permute2x128_si256(p0, p1, 0x20));
        Store32(d + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
        Store32(d + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
        Store32(d + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
    } else {
        const __m256i rg[2] = {_mm256_unpacklo_epi8(g, r), _mm256_unpackhi_epi8(g, r)};
        const __m256i bw[2] = {_mm256_unpacklo_epi8(b, zero), _mm256_unpackhi_epi8(b, zero)};
        __m256i w[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i blue = _mm256_srli_epi16(bw[h], 3);
            __m256i v;
            if constexpr (F == RgbForm::kRgb565)
                v = _mm256_or_si256(_mm256_and_si256(rg[h], _mm256_set1_epi16(int16_t(0xF800))),
                                    _mm256_slli_epi16(_mm256_and_si256(rg[h], _mm256_set1_epi16(0xFC)), 3));
            else
                v = _mm256_or_si256(
                    _mm256_srli_epi16(_mm256_and_si256(rg[h], _mm256_set1_epi16(int16_t(0xF800))), 1),
                    _mm256_slli_epi16(_mm256_and_si256(rg[h], _mm256_set1_epi16(0xF8)), 2));
            w[h] = _mm256_or_si256(v, blue);
        }
        // Lane 0 of each holds pixels 0-7 and 8-15, lane 1 pixels 16-23 and 24-31.
        Store32(d, _mm256_permute2x128_si256(w[0], w[1], 0x20));
        Store32(d + 32, _mm256_permute2x128_si256(w[0], w[1], 0x31));
    }
}

__attribute__((target("avx2"))) inline __m256i Channel32(const __m256i* l, const __m256i* c) {
    return _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(l[0], c[0]), kFraction),
                               _mm256_srai_epi16(_mm256_add_epi16(l[1], c[1]), kFraction));
}

// Chroma samples 0-7 in lane 0 and 8-15 in lane 1 (for pixels 0-15 and 16-31), top bits flipped.
__attribute__((target("avx2"))) inline __m256i Samples32(const uint8_t* c, __m256i flip) {
    const __m256i s = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    return _mm256_xor_si256(_mm256_permute4x64_epi64(s, 0x50), flip);
}

template <RgbForm F>
__attribute__((target("avx2"))) int32_t Avx2Pair(const uint8_t* const* y, int rows, const uint8_t* u,
                                                 const uint8_t* v, uint8_t* const* out, int32_t width) {
    const __m256i flip = _mm256_set1_epi8(int8_t(0x80)), zero = _mm256_setzero_si256();
    const __m256i lo = Dup(kChromaLo), hi = Dup(kChromaHi);
    const __m256i kBu = _mm256_set1_epi16(kBlueU), kGu = _mm256_set1_epi16(kGreenU);
    const __m256i kGv = _mm256_set1_epi16(kGreenV), kRv = _mm256_set1_epi16(kRedV);
    const __m256i kOff = _mm256_set1_epi16(kLumaOffset), kNegOff = _mm256_set1_epi16(-kLumaOffset);
    const __m256i kL = _mm256_set1_epi16(kLuma);
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i cu = Samples32(u + x / 2, flip), cv = Samples32(v + x / 2, flip);
        __m256i bu[2], guv[2], rv[2];
        const __m256i pick[2] = {lo, hi};
        for (int h = 0; h < 2; ++h) {
            const __m256i su = _mm256_shuffle_epi8(cu, pick[h]), sv = _mm256_shuffle_epi8(cv, pick[h]);
            bu[h] = _mm256_sub_epi16(_mm256_mulhi_epi16(su, kBu), kOff);
            guv[h] = _mm256_sub_epi16(_mm256_sub_epi16(kNegOff, _mm256_mulhi_epi16(su, kGu)),
                                      _mm256_mulhi_epi16(sv, kGv));
            rv[h] = _mm256_sub_epi16(_mm256_mulhi_epi16(sv, kRv), kOff);
        }
        for (int r = 0; r < rows; ++r) {
            // The luma's unpacking splits each lane's 16 pixels into 0-7 and 8-15, as the chroma picks do;
            // the packing joins them again.
            const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y[r] + x));
            const __m256i l[2] = {_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, luma), kL),
                                  _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, luma), kL)};
            StoreRgb32<F>(out[r] + size_t(x) * Bytes(F), Channel32(l, bu), Channel32(l, guv),
                          Channel32(l, rv));
        }
    }
    return x;
}

template <RgbForm F>
__attribute__((target("avx2"))) int32_t Avx2Bgr24(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // Lane 0 takes pixels 0-15 (bytes 0-47), lane 1 pixels 16-31 (bytes 48-95).
        __m256i in[3];
        for (int blk = 0; blk < 3; ++blk)
            in[blk] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 16 * blk))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 48 + 16 * blk)), 1);
        __m256i ch[3];
        for (int c = 0; c < 3; ++c) {
            const int8_t(*p)[16] = kDeinterleave24.pick[c];
            ch[c] = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(in[0], Dup(p[0])), _mm256_shuffle_epi8(in[1], Dup(p[1]))),
                _mm256_shuffle_epi8(in[2], Dup(p[2])));
        }
        StoreRgb32<F>(d + size_t(i) * Bytes(F), ch[0], ch[1], ch[2]);
    }
    return i;
}

#endif

template <RgbForm F>
void ConvertPlanes(const YuvPlanes& p, int32_t width, int32_t height, uint8_t* out, int32_t stride) {
    const int32_t level = CurrentVectorLevel();
    for (int32_t row = 0; row < height; row += 2) {
        const int rows = row + 1 < height ? 2 : 1;
        const uint8_t* y[2] = {p.y + size_t(row) * p.yStride, p.y + size_t(row + rows - 1) * p.yStride};
        uint8_t* o[2] = {out + size_t(row) * stride, out + size_t(row + rows - 1) * stride};
        const uint8_t* u = p.u + size_t(row / 2) * p.uStride;
        const uint8_t* v = p.v + size_t(row / 2) * p.vStride;
        int32_t x = 0;
#ifdef ORR_X86_ROWS
        if (level >= kVectorAvx2)
            x = Avx2Pair<F>(y, rows, u, v, o, width);
        else if (level >= kVectorSsse3)
            x = Ssse3Pair<F>(y, rows, u, v, o, width);
#else
        (void)level;
#endif
        PlainPair<F>(y, rows, u, v, o, x, width);
    }
}

template <RgbForm F> void Bgr32Row(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
#ifdef ORR_X86_ROWS
    if (CurrentVectorLevel() >= kVectorSsse3) i = Ssse3Bgr32<F>(s, d, n);
#endif
    PlainBgr32<F>(s, d, i, n);
}

template <RgbForm F> void Bgr24Row(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
#ifdef ORR_X86_ROWS
    const int32_t level = CurrentVectorLevel();
    if (level >= kVectorAvx2)
        i = Avx2Bgr24<F>(s, d, n);
    else if (level >= kVectorSsse3)
        i = Ssse3Bgr24<F>(s, d, n);
#endif
    PlainBgr24<F>(s, d, i, n);
}

} // namespace

int32_t RgbFormBytes(RgbForm form) {
    return Bytes(form);
}

void ConvertYuv420(const YuvPlanes& planes, int32_t width, int32_t height, uint8_t* out, int32_t stride,
                   RgbForm form) {
    if (!out || width <= 0 || height <= 0) return;
    switch (form) {
    case RgbForm::kBgr24:
        return ConvertPlanes<RgbForm::kBgr24>(planes, width, height, out, stride);
    case RgbForm::kBgr32:
        return ConvertPlanes<RgbForm::kBgr32>(planes, width, height, out, stride);
    case RgbForm::kRgb565:
        return ConvertPlanes<RgbForm::kRgb565>(planes, width, height, out, stride);
    case RgbForm::kRgb555:
        return ConvertPlanes<RgbForm::kRgb555>(planes, width, height, out, stride);
    }
}

void ConvertBgr32Row(const uint8_t* src, uint8_t* dst, int32_t count, RgbForm form) {
    if (count <= 0) return;
    switch (form) {
    case RgbForm::kBgr24:
        return Bgr32Row<RgbForm::kBgr24>(src, dst, count);
    case RgbForm::kBgr32:
        return Bgr32Row<RgbForm::kBgr32>(src, dst, count);
    case RgbForm::kRgb565:
        return Bgr32Row<RgbForm::kRgb565>(src, dst, count);
    case RgbForm::kRgb555:
        return Bgr32Row<RgbForm::kRgb555>(src, dst, count);
    }
}

void ConvertBgr24Row(const uint8_t* src, uint8_t* dst, int32_t count, RgbForm form) {
    if (count <= 0) return;
    switch (form) {
    case RgbForm::kBgr24:
        std::memcpy(dst, src, size_t(count) * 3);
        return;
    case RgbForm::kBgr32:
        return Bgr24Row<RgbForm::kBgr32>(src, dst, count);
    case RgbForm::kRgb565:
        return Bgr24Row<RgbForm::kRgb565>(src, dst, count);
    case RgbForm::kRgb555:
        return Bgr24Row<RgbForm::kRgb555>(src, dst, count);
    }
}

} // namespace plat::media
