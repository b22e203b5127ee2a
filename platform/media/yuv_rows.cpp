#include "platform/media/yuv_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/simd/widths.h"
#include "platform/system/vector_level.h"

namespace plat::media {
namespace {

// The rule's constants: luma scale and offset, the four chroma weights, the fraction bits.
constexpr int32_t kLuma = 9535, kLumaOffset = 580;
constexpr int32_t kBlueU = 16531, kGreenU = 3203, kGreenV = 6660, kRedV = 13074;
constexpr int kFraction = 5;

constexpr uint8_t Clamp(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Floor of a x b / 256 for a chroma difference a (as the vector rows' high halves of 16-bit products).
constexpr int32_t Weigh(int32_t a, int32_t b) {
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

// The rule's terms a sample at a time, so that the plain rows add and look up: the luma term of each Y, the
// chroma terms of each U and V (with the luma offset where it applies), and the clamp of a sum >> kFraction
// for every sum the terms can make (kLow below zero to kHigh).
struct Terms {
    static constexpr int32_t kLow = 288, kHigh = 544;
    int16_t luma[256], blue[256], greenU[256], greenV[256], red[256];
    uint8_t clamp[kLow + kHigh];
    constexpr Terms() : luma(), blue(), greenU(), greenV(), red(), clamp() {
        for (int32_t i = 0; i < 256; ++i) {
            const int32_t c = i - 128;
            luma[i] = int16_t((i * kLuma) >> 8);
            blue[i] = int16_t(Weigh(c, kBlueU) - kLumaOffset);
            greenU[i] = int16_t(-kLumaOffset - Weigh(c, kGreenU));
            greenV[i] = int16_t(-Weigh(c, kGreenV));
            red[i] = int16_t(Weigh(c, kRedV) - kLumaOffset);
        }
        for (int32_t k = 0; k < kLow + kHigh; ++k) clamp[k] = Clamp(k - kLow);
    }
    // Whether the lowest and the highest sum of a luma term and a channel's chroma terms, shifted, fall
    // inside the clamp.
    constexpr bool Covers() const {
        int32_t low = 0, high = 0;
        for (const int16_t* terms : {blue, red}) {
            low = std::min<int32_t>(low, *std::min_element(terms, terms + 256));
            high = std::max<int32_t>(high, *std::max_element(terms, terms + 256));
        }
        low = std::min<int32_t>(low, *std::min_element(greenU, greenU + 256) +
                                         *std::min_element(greenV, greenV + 256));
        high = std::max<int32_t>(high, *std::max_element(greenU, greenU + 256) +
                                           *std::max_element(greenV, greenV + 256));
        return ((luma[0] + low) >> kFraction) >= -kLow && ((luma[255] + high) >> kFraction) < kHigh;
    }
};
constexpr Terms kTerms;
static_assert(kTerms.Covers());

// Pixels from..width of Rows rows (one or two) sharing a chroma row.
template <RgbForm F, int Rows>
void PlainPair(const uint8_t* const* y, const uint8_t* u, const uint8_t* v, uint8_t* const* out, int32_t from,
               int32_t width) {
    const uint8_t* const luma[2] = {y[0], y[1]};
    uint8_t* const rgb[2] = {out[0], out[1]};
    const uint8_t* clamp = kTerms.clamp + Terms::kLow;
    for (int32_t x = from; x < width; ++x) {
        const int32_t bu = kTerms.blue[u[x >> 1]], rv = kTerms.red[v[x >> 1]];
        const int32_t guv = kTerms.greenU[u[x >> 1]] + kTerms.greenV[v[x >> 1]];
        for (int r = 0; r < Rows; ++r) {
            const int32_t l = kTerms.luma[luma[r][x]];
            Put<F>(rgb[r] + size_t(x) * Bytes(F), clamp[(l + bu) >> kFraction], clamp[(l + guv) >> kFraction],
                   clamp[(l + rv) >> kFraction]);
        }
    }
}

// Pixels from..count of B, G, R, x (Src 4) or B, G, R (Src 3).
template <RgbForm F, int Src> void PlainPacked(const uint8_t* s, uint8_t* d, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i)
        Put<F>(d + size_t(i) * Bytes(F), s[Src * i], s[Src * i + 1], s[Src * i + 2]);
}

#ifdef ORR_WIDTHS

// ---- the vector rows: 16 pixels to each 16-byte half of a register ----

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

// The eight samples in the low bytes of a 16-byte half, each into the high byte of a word (the low byte 0).
alignas(16) constexpr int8_t kSpread[16] = {-128, 0, -128, 1, -128, 2, -128, 3,
                                            -128, 4, -128, 5, -128, 6, -128, 7};

// The 16-bit forms keep the sums as words: a channel's sum y + chroma held to 0..8191 (its byte times 32
// and the fraction below it) by adding the chroma words with a bias of kClampBias at saturation, then taking
// the bias off at unsigned saturation (every chroma word lies within +-8900, so the biased ones stay
// positive words); each channel's top bits are then a shift and a mask of it.
constexpr int32_t kClampBias = 0x7FFF - ((256 << kFraction) - 1);

// ---- what differs between the widths: where each 16-byte half's bytes lie in memory ----

namespace w16 {
// N registers of 16 bytes at s, and back.
template <int N> __attribute__((target("ssse3"))) inline void LoadHalves(const uint8_t* s, __m128i (&v)[N]) {
    for (int k = 0; k < N; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
}
template <int N> __attribute__((target("ssse3"))) inline void StoreHalves(uint8_t* d, const __m128i (&v)[N]) {
    for (int k = 0; k < N; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), v[k]);
}
// The eight chroma samples at c in the low half.
__attribute__((target("ssse3"))) inline __m128i HalfSamples(const uint8_t* c) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
}
} // namespace w16

namespace w32 {
// N registers whose low halves take the 16 N bytes at s and whose high halves the 16 N bytes after them
// (half h of register k: bytes 16 (N h + k) to 16 (N h + k) + 15), and back.
template <int N> __attribute__((target("avx2"))) inline void LoadHalves(const uint8_t* s, __m256i (&v)[N]) {
    for (int k = 0; k < N; ++k)
        v[k] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * (N + k))), 1);
}
template <int N> __attribute__((target("avx2"))) inline void StoreHalves(uint8_t* d, const __m256i (&v)[N]) {
    auto* p = reinterpret_cast<__m256i*>(d);
    if constexpr (N == 3) {
        _mm256_storeu_si256(p, _mm256_permute2x128_si256(v[0], v[1], 0x20));
        _mm256_storeu_si256(p + 1, _mm256_permute2x128_si256(v[2], v[0], 0x30));
        _mm256_storeu_si256(p + 2, _mm256_permute2x128_si256(v[1], v[2], 0x31));
    } else {
        for (int k = 0; k < N; k += 2) {
            _mm256_storeu_si256(p + k / 2, _mm256_permute2x128_si256(v[k], v[k + 1], 0x20));
            _mm256_storeu_si256(p + (N + k) / 2, _mm256_permute2x128_si256(v[k], v[k + 1], 0x31));
        }
    }
}
// Chroma samples 0-7 at c in the low half's low bytes, 8-15 in the high half's.
__attribute__((target("avx2"))) inline __m256i HalfSamples(const uint8_t* c) {
    const __m256i s = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    return _mm256_permute4x64_epi64(s, 0x50);
}
} // namespace w32

// w16:: and w32::Pair, FromBgr32 and FromBgr24: the planes' rows of one or two luma rows, and the packed
// depth conversions, 16 or 32 pixels a step.
#define ORR_WIDTH_ROWS "platform/media/yuv_rows_w.h"
#include "platform/simd/at_both_widths.h"

// The vector rows of the level in force: the pixels they did.
template <RgbForm F, int Rows>
int32_t VectorPair(int32_t level, const uint8_t* const* y, const uint8_t* u, const uint8_t* v,
                   uint8_t* const* out, int32_t width) {
    if (level >= kVectorAvx2) return w32::Pair<F, Rows>(y, u, v, out, width);
    if (level >= kVectorSsse3) return w16::Pair<F, Rows>(y, u, v, out, width);
    return 0;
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
#ifdef ORR_WIDTHS
        x = rows == 2 ? VectorPair<F, 2>(level, y, u, v, o, width)
                      : VectorPair<F, 1>(level, y, u, v, o, width);
#else
        (void)level;
#endif
        if (rows == 2)
            PlainPair<F, 2>(y, u, v, o, x, width);
        else
            PlainPair<F, 1>(y, u, v, o, x, width);
    }
}

template <RgbForm F, int Src> void PackedRow(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
#ifdef ORR_WIDTHS
    const int32_t level = CurrentVectorLevel();
    if (level >= kVectorAvx2)
        i = Src == 4 ? w32::FromBgr32<F>(s, d, n) : w32::FromBgr24<F>(s, d, n);
    else if (level >= kVectorSsse3)
        i = Src == 4 ? w16::FromBgr32<F>(s, d, n) : w16::FromBgr24<F>(s, d, n);
#endif
    PlainPacked<F, Src>(s, d, i, n);
}

template <int Src> void PackedRowOf(const uint8_t* s, uint8_t* d, int32_t n, RgbForm form) {
    switch (form) {
    case RgbForm::kBgr24:
        return PackedRow<RgbForm::kBgr24, Src>(s, d, n);
    case RgbForm::kBgr32:
        return PackedRow<RgbForm::kBgr32, Src>(s, d, n);
    case RgbForm::kRgb565:
        return PackedRow<RgbForm::kRgb565, Src>(s, d, n);
    case RgbForm::kRgb555:
        return PackedRow<RgbForm::kRgb555, Src>(s, d, n);
    }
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
    if (count > 0) PackedRowOf<4>(src, dst, count, form);
}

void ConvertBgr24Row(const uint8_t* src, uint8_t* dst, int32_t count, RgbForm form) {
    if (count <= 0) return;
    if (form == RgbForm::kBgr24)
        std::memcpy(dst, src, size_t(count) * 3);
    else
        PackedRowOf<3>(src, dst, count, form);
}

} // namespace plat::media
