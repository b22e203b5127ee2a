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
// of pixel k / 3; -128 picks nothing. The pair rows keep each channel's bytes as the even pixels then the
// odd ones (0, 2, ..., 14, 1, 3, ..., 15), the packed rows in order.
struct Interleave24 {
    alignas(16) int8_t pick[3][3][16]; // [output block][channel][byte]
};
constexpr Interleave24 MakeInterleave24(bool evenOdd) {
    Interleave24 t{};
    for (int blk = 0; blk < 3; ++blk)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 16; ++k) {
                const int at = 16 * blk + k, pixel = at / 3;
                const int from = evenOdd ? (pixel & 1) * 8 + pixel / 2 : pixel;
                t.pick[blk][c][k] = int8_t(at % 3 == c ? from : -128);
            }
    return t;
}
constexpr Interleave24 kInterleave24 = MakeInterleave24(false);
constexpr Interleave24 kInterleave24EvenOdd = MakeInterleave24(true);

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

// Blue, green and red bytes of 16 pixels written in a form: in pixel order, or (EO, the 24-bit form only)
// the even pixels' bytes then the odd ones'.
template <RgbForm F, bool EO = false>
__attribute__((target("ssse3"))) inline void StoreRgb16(uint8_t* d, __m128i b, __m128i g, __m128i r) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (F == RgbForm::kBgr24) {
        const Interleave24& t = EO ? kInterleave24EvenOdd : kInterleave24;
        for (int blk = 0; blk < 3; ++blk) {
            const __m128i* p = reinterpret_cast<const __m128i*>(t.pick[blk]);
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, _mm_load_si128(p)),
                                                        _mm_shuffle_epi8(g, _mm_load_si128(p + 1))),
                                           _mm_shuffle_epi8(r, _mm_load_si128(p + 2)));
            Store16(d + 16 * blk, v);
        }
    } else if constexpr (F == RgbForm::kBgr32) {
        static_assert(!EO);
        const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
        const __m128i rxLo = _mm_unpacklo_epi8(r, zero), rxHi = _mm_unpackhi_epi8(r, zero);
        Store16(d, _mm_unpacklo_epi16(bgLo, rxLo));
        Store16(d + 16, _mm_unpackhi_epi16(bgLo, rxLo));
        Store16(d + 32, _mm_unpacklo_epi16(bgHi, rxHi));
        Store16(d + 48, _mm_unpackhi_epi16(bgHi, rxHi));
    } else {
        static_assert(!EO);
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

// The 16-bit forms keep the sums as words: a channel's sum y + chroma held to 0..8191 (its byte times 32
// and the fraction below it) by adding the chroma words with a bias of kClampBias at saturation, then taking
// the bias off at unsigned saturation (every chroma word lies within +-8900, so the biased ones stay
// positive words); each channel's top bits are then a shift and a mask of it.
constexpr int32_t kClampBias = 0x7FFF - ((256 << kFraction) - 1);

// Eight 16-bit pixels from their luma words and the biased chroma words.
template <RgbForm F>
__attribute__((target("ssse3"))) inline __m128i Words16(__m128i l, __m128i bu, __m128i guv, __m128i rv) {
    const __m128i bias = _mm_set1_epi16(kClampBias);
    const __m128i b = _mm_subs_epu16(_mm_adds_epi16(l, bu), bias);
    const __m128i g = _mm_subs_epu16(_mm_adds_epi16(l, guv), bias);
    const __m128i r = _mm_subs_epu16(_mm_adds_epi16(l, rv), bias);
    if constexpr (F == RgbForm::kRgb565)
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(r, 3), _mm_set1_epi16(int16_t(0xF800))),
                                         _mm_and_si128(_mm_srli_epi16(g, 2), _mm_set1_epi16(0x07E0))),
                            _mm_srli_epi16(b, 8));
    else
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(r, 2), _mm_set1_epi16(0x7C00)),
                                         _mm_and_si128(_mm_srli_epi16(g, 3), _mm_set1_epi16(0x03E0))),
                            _mm_srli_epi16(b, 8));
}

// Pixels 0..(width & ~15) of Rows rows (one or two); returns the pixels done. Except for the 32-bit form,
// the luma is taken as the even pixels and the odd ones apart (each in the high byte of a word, by a shift
// and a mask), so the chroma sample of a pixel pair is the same word in both and is never spread; the
// stores put the pixels back in order. (The 32-bit form's store gains nothing from the split: it spreads
// the chroma instead.)
template <RgbForm F, int Rows>
__attribute__((target("ssse3"))) int32_t Ssse3Pair(const uint8_t* const* y, const uint8_t* u,
                                                   const uint8_t* v, uint8_t* const* out, int32_t width) {
    constexpr bool kEO = F != RgbForm::kBgr32;
    constexpr bool kWords = F == RgbForm::kRgb565 || F == RgbForm::kRgb555;
    constexpr int16_t kOffset = int16_t(kWords ? kLumaOffset - kClampBias : kLumaOffset);
    const __m128i flip = _mm_set1_epi8(int8_t(0x80)), zero = _mm_setzero_si128();
    const __m128i kBu = _mm_set1_epi16(kBlueU), kGu = _mm_set1_epi16(kGreenU), kGv = _mm_set1_epi16(kGreenV);
    const __m128i kRv = _mm_set1_epi16(kRedV), kOff = _mm_set1_epi16(kOffset);
    const __m128i kNegOff = _mm_set1_epi16(int16_t(-kOffset)), kL = _mm_set1_epi16(kLuma);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        // Samples 0-7, each (its top bit flipped, so signed it is U - 128) in the high byte of a word.
        const __m128i cu = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)), flip);
        const __m128i cv = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)), flip);
        // The words of each half: the samples 0-7 (kEO), or samples 0-3 and 4-7 each for both pixels of its
        // pair.
        __m128i su[2], sv[2];
        if constexpr (kEO) {
            su[0] = su[1] = _mm_unpacklo_epi8(zero, cu);
            sv[0] = sv[1] = _mm_unpacklo_epi8(zero, cv);
        } else {
            const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(kChromaLo));
            const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(kChromaHi));
            su[0] = _mm_shuffle_epi8(cu, lo), su[1] = _mm_shuffle_epi8(cu, hi);
            sv[0] = _mm_shuffle_epi8(cv, lo), sv[1] = _mm_shuffle_epi8(cv, hi);
        }
        __m128i bu[2], guv[2], rv[2];
        for (int h = 0; h < (kEO ? 1 : 2); ++h) {
            bu[h] = _mm_sub_epi16(_mm_mulhi_epi16(su[h], kBu), kOff);
            guv[h] = _mm_sub_epi16(_mm_sub_epi16(kNegOff, _mm_mulhi_epi16(su[h], kGu)),
                                   _mm_mulhi_epi16(sv[h], kGv));
            rv[h] = _mm_sub_epi16(_mm_mulhi_epi16(sv[h], kRv), kOff);
        }
        if constexpr (kEO) bu[1] = bu[0], guv[1] = guv[0], rv[1] = rv[0];
        for (int r = 0; r < Rows; ++r) {
            const __m128i luma = Load16(y[r] + x);
            __m128i l[2];
            if constexpr (kEO) {
                l[0] = _mm_mulhi_epu16(_mm_slli_epi16(luma, 8), kL);
                l[1] = _mm_mulhi_epu16(_mm_and_si128(luma, _mm_set1_epi16(int16_t(0xFF00))), kL);
            } else {
                l[0] = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, luma), kL);
                l[1] = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, luma), kL);
            }
            uint8_t* d = out[r] + size_t(x) * Bytes(F);
            if constexpr (kWords) {
                const __m128i even = Words16<F>(l[0], bu[0], guv[0], rv[0]);
                const __m128i odd = Words16<F>(l[1], bu[0], guv[0], rv[0]);
                Store16(d, _mm_unpacklo_epi16(even, odd));
                Store16(d + 16, _mm_unpackhi_epi16(even, odd));
            } else {
                StoreRgb16<F, kEO>(d, Channel16(l, bu), Channel16(l, guv), Channel16(l, rv));
            }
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

// Blue, green and red bytes of 32 pixels (lane 0 pixels 0-15, lane 1 pixels 16-31, each lane in order or
// (EO, the 24-bit form only) its even pixels' bytes then its odd ones') written in a form.
template <RgbForm F, bool EO = false>
__attribute__((target("avx2"))) inline void StoreRgb32(uint8_t* d, __m256i b, __m256i g, __m256i r) {
    const __m256i zero = _mm256_setzero_si256();
    if constexpr (F == RgbForm::kBgr24) {
        __m256i o[3];
        for (int blk = 0; blk < 3; ++blk) {
            const int8_t(*p)[16] = (EO ? kInterleave24EvenOdd : kInterleave24).pick[blk];
            o[blk] = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(b, Dup(p[0])), _mm256_shuffle_epi8(g, Dup(p[1]))),
                _mm256_shuffle_epi8(r, Dup(p[2])));
        }
        Store32(d, _mm256_permute2x128_si256(o[0], o[1], 0x20));
        Store32(d + 32, _mm256_permute2x128_si256(o[2], o[0], 0x30));
        Store32(d + 64, _mm256_permute2x128_si256(o[1], o[2], 0x31));
    } else if constexpr (F == RgbForm::kBgr32) {
        static_assert(!EO);
        const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
        const __m256i rxLo = _mm256_unpacklo_epi8(r, zero), rxHi = _mm256_unpackhi_epi8(r, zero);
        const __m256i p0 = _mm256_unpacklo_epi16(bgLo, rxLo), p1 = _mm256_unpackhi_epi16(bgLo, rxLo);
        const __m256i p2 = _mm256_unpacklo_epi16(bgHi, rxHi), p3 = _mm256_unpackhi_epi16(bgHi, rxHi);
        Store32(d, _mm256_permute2x128_si256(p0, p1, 0x20));
        Store32(d + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
        Store32(d + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
        Store32(d + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
    } else {
        static_assert(!EO);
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

// Chroma samples 0-15 as words in order (0-7 in lane 0), each in the high byte with its top bit flipped.
__attribute__((target("avx2"))) inline __m256i SampleWords32(const uint8_t* c) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    return _mm256_xor_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(s), 8),
                            _mm256_set1_epi16(int16_t(0x8000)));
}

// As Words16, for 16 pixels.
template <RgbForm F>
__attribute__((target("avx2"))) inline __m256i Words32(__m256i l, __m256i bu, __m256i guv, __m256i rv) {
    const __m256i bias = _mm256_set1_epi16(kClampBias);
    const __m256i b = _mm256_subs_epu16(_mm256_adds_epi16(l, bu), bias);
    const __m256i g = _mm256_subs_epu16(_mm256_adds_epi16(l, guv), bias);
    const __m256i r = _mm256_subs_epu16(_mm256_adds_epi16(l, rv), bias);
    if constexpr (F == RgbForm::kRgb565)
        return _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(r, 3), _mm256_set1_epi16(int16_t(0xF800))),
                            _mm256_and_si256(_mm256_srli_epi16(g, 2), _mm256_set1_epi16(0x07E0))),
            _mm256_srli_epi16(b, 8));
    else
        return _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(r, 2), _mm256_set1_epi16(0x7C00)),
                            _mm256_and_si256(_mm256_srli_epi16(g, 3), _mm256_set1_epi16(0x03E0))),
            _mm256_srli_epi16(b, 8));
}

// As Ssse3Pair, each 128-bit lane on 16 of the 32 pixels.
template <RgbForm F, int Rows>
__attribute__((target("avx2"))) int32_t Avx2Pair(const uint8_t* const* y, const uint8_t* u, const uint8_t* v,
                                                 uint8_t* const* out, int32_t width) {
    constexpr bool kEO = F != RgbForm::kBgr32;
    constexpr bool kWords = F == RgbForm::kRgb565 || F == RgbForm::kRgb555;
    constexpr int16_t kOffset = int16_t(kWords ? kLumaOffset - kClampBias : kLumaOffset);
    const __m256i flip = _mm256_set1_epi8(int8_t(0x80)), zero = _mm256_setzero_si256();
    const __m256i kBu = _mm256_set1_epi16(kBlueU), kGu = _mm256_set1_epi16(kGreenU);
    const __m256i kGv = _mm256_set1_epi16(kGreenV), kRv = _mm256_set1_epi16(kRedV);
    const __m256i kOff = _mm256_set1_epi16(kOffset), kNegOff = _mm256_set1_epi16(int16_t(-kOffset));
    const __m256i kL = _mm256_set1_epi16(kLuma);
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i su[2], sv[2];
        if constexpr (kEO) {
            su[0] = su[1] = SampleWords32(u + x / 2);
            sv[0] = sv[1] = SampleWords32(v + x / 2);
        } else {
            const __m256i cu = Samples32(u + x / 2, flip), cv = Samples32(v + x / 2, flip);
            const __m256i lo = Dup(kChromaLo), hi = Dup(kChromaHi);
            su[0] = _mm256_shuffle_epi8(cu, lo), su[1] = _mm256_shuffle_epi8(cu, hi);
            sv[0] = _mm256_shuffle_epi8(cv, lo), sv[1] = _mm256_shuffle_epi8(cv, hi);
        }
        __m256i bu[2], guv[2], rv[2];
        for (int h = 0; h < (kEO ? 1 : 2); ++h) {
            bu[h] = _mm256_sub_epi16(_mm256_mulhi_epi16(su[h], kBu), kOff);
            guv[h] = _mm256_sub_epi16(_mm256_sub_epi16(kNegOff, _mm256_mulhi_epi16(su[h], kGu)),
                                      _mm256_mulhi_epi16(sv[h], kGv));
            rv[h] = _mm256_sub_epi16(_mm256_mulhi_epi16(sv[h], kRv), kOff);
        }
        if constexpr (kEO) bu[1] = bu[0], guv[1] = guv[0], rv[1] = rv[0];
        for (int r = 0; r < Rows; ++r) {
            // Each lane's 16 pixels split into its even and odd ones, or into 0-7 and 8-15 as the chroma
            // picks are; the packing joins the halves again.
            const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y[r] + x));
            __m256i l[2];
            if constexpr (kEO) {
                l[0] = _mm256_mulhi_epu16(_mm256_slli_epi16(luma, 8), kL);
                l[1] = _mm256_mulhi_epu16(_mm256_and_si256(luma, _mm256_set1_epi16(int16_t(0xFF00))), kL);
            } else {
                l[0] = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, luma), kL);
                l[1] = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, luma), kL);
            }
            uint8_t* d = out[r] + size_t(x) * Bytes(F);
            if constexpr (kWords) {
                const __m256i even = Words32<F>(l[0], bu[0], guv[0], rv[0]);
                const __m256i odd = Words32<F>(l[1], bu[0], guv[0], rv[0]);
                // Lane 0 of each holds pixels 0-7 and 8-15, lane 1 pixels 16-23 and 24-31.
                const __m256i lo = _mm256_unpacklo_epi16(even, odd), hi = _mm256_unpackhi_epi16(even, odd);
                Store32(d, _mm256_permute2x128_si256(lo, hi, 0x20));
                Store32(d + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
            } else {
                StoreRgb32<F, kEO>(d, Channel32(l, bu), Channel32(l, guv), Channel32(l, rv));
            }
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
            x = rows == 2 ? Avx2Pair<F, 2>(y, u, v, o, width) : Avx2Pair<F, 1>(y, u, v, o, width);
        else if (level >= kVectorSsse3)
            x = rows == 2 ? Ssse3Pair<F, 2>(y, u, v, o, width) : Ssse3Pair<F, 1>(y, u, v, o, width);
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
