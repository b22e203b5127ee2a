// Packed 24-bit pixels (B, G, R) moved between a row and vector registers: four pixels to a 16-byte lane
// (twelve bytes used, the top four zero on load and ignored on store), or whole runs of 16, 32 or 64 pixels
// with 4-byte source pixels woven into the target's own byte order. Only the step's own bytes are read and
// written, so a row's neighbours are never touched.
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

// ---- woven rows: the target's packed bytes as they lie -------------------------------------------------
//
// A run of 16 pixels is 48 target bytes, three 16-byte registers; 32 pixels are 96 bytes, three 32-byte
// registers. The source's 4-byte pixels (B, G, R, fourth byte) are woven into that layout: Colours puts each
// pixel's first three bytes where its target bytes lie, Fourths puts its fourth byte on all three. Byte o
// of the run belongs to pixel o / 3, so each target register draws on two neighbouring 16-byte source
// registers: register r of a 16-pixel group on source registers r and r + 1.
struct WeaveMasks {
    // [r][0]: bytes from source register r, [r][1]: from register r + 1 (0x80 where the other one serves).
    alignas(16) uint8_t colour[3][2][16], fourth[3][2][16];
    // Per-pixel bytes (one a pixel, 16 in a register) spread over the pixel's three bytes.
    alignas(16) uint8_t spread[3][16];
    // The same for the 32-byte registers, whose halves are 16-byte steps 2R and 2R + 1 of the run (below).
    alignas(32) uint8_t colour32[3][2][32], fourth32[3][2][32], spread32[3][32];
    constexpr WeaveMasks() : colour(), fourth(), spread(), colour32(), fourth32(), spread32() {
        for (int r = 0; r < 3; r++)
            for (int b = 0; b < 16; b++) {
                const int o = 16 * r + b, px = o / 3, ch = o % 3, reg = px / 4, at = 4 * (px % 4);
                for (int k = 0; k < 2; k++) {
                    colour[r][k][b] = uint8_t(reg == r + k ? at + ch : 0x80);
                    fourth[r][k][b] = uint8_t(reg == r + k ? at + 3 : 0x80);
                }
                spread[r][b] = uint8_t(px);
            }
        for (int R = 0; R < 3; R++)
            for (int b = 0; b < 32; b++) {
                const int r = (2 * R + b / 16) % 3;
                for (int k = 0; k < 2; k++) {
                    colour32[R][k][b] = colour[r][k][b % 16];
                    fourth32[R][k][b] = fourth[r][k][b % 16];
                }
                spread32[R][b] = spread[r][b % 16];
            }
    }
};
inline constexpr WeaveMasks kWeave;

struct Woven16 {
    __m128i colour[3], fourth[3];
};
struct Woven32 {
    __m256i colour[3], fourth[3];
};

__attribute__((target("ssse3"))) inline __m128i Mask16(const uint8_t* m) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
}

// Sixteen 4-byte pixels held in four registers of four.
__attribute__((target("ssse3"))) inline Woven16 WeaveRegs16(const __m128i (&px)[4]) {
    Woven16 w;
    for (int r = 0; r < 3; r++) {
        w.colour[r] = _mm_or_si128(_mm_shuffle_epi8(px[r], Mask16(kWeave.colour[r][0])),
                                   _mm_shuffle_epi8(px[r + 1], Mask16(kWeave.colour[r][1])));
        w.fourth[r] = _mm_or_si128(_mm_shuffle_epi8(px[r], Mask16(kWeave.fourth[r][0])),
                                   _mm_shuffle_epi8(px[r + 1], Mask16(kWeave.fourth[r][1])));
    }
    return w;
}

// Sixteen 4-byte pixels at s (64 bytes).
__attribute__((target("ssse3"))) inline Woven16 Weave16(const uint8_t* s) {
    __m128i px[4];
    for (int k = 0; k < 4; k++) px[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
    return WeaveRegs16(px);
}

// Sixteen one-byte values at v spread over their pixels' three bytes.
__attribute__((target("ssse3"))) inline void Spread16(const uint8_t* v, __m128i out[3]) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    for (int r = 0; r < 3; r++) out[r] = _mm_shuffle_epi8(x, Mask16(kWeave.spread[r]));
}

// The three target registers of 16 pixels at d.
__attribute__((target("ssse3"))) inline void Load48(const uint8_t* d, __m128i out[3]) {
    for (int r = 0; r < 3; r++) out[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * r));
}
__attribute__((target("ssse3"))) inline void Store48(uint8_t* d, const __m128i v[3]) {
    for (int r = 0; r < 3; r++) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * r), v[r]);
}

// (x * y) >> 8 of every byte pair: the even bytes as (x << 8) * y >> 16, the odd ones as the high byte of
// (x & 0xFF00) * (y & 0xFF00) >> 16. The masks are taken with the value first, so that the two-operand
// forms need no copies of the constants.
__attribute__((target("ssse3"))) inline __m128i MulHi8(__m128i x, __m128i y) {
    const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(int16_t(0xFF00));
    const __m128i even = _mm_mulhi_epu16(_mm_slli_epi16(x, 8), _mm_and_si128(y, low));
    const __m128i odd = _mm_mulhi_epu16(_mm_and_si128(x, high), _mm_and_si128(y, high));
    return _mm_or_si128(even, _mm_and_si128(odd, high));
}
// ((255 - a) x >> 8) + (a y >> 8) of every byte, at most 254: each byte's weight is taken once in its
// 16-bit lane for both products (the even bytes' in the low byte where they lie, the odd bytes' shifted down
// to it), and the two sums are joined after.
__attribute__((target("ssse3"))) inline __m128i Mix8(__m128i x, __m128i y, __m128i a) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i ae = _mm_and_si128(a, low), ao = _mm_srli_epi16(a, 8);
    const __m128i even = _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(x, 8), _mm_xor_si128(ae, low)),
                                       _mm_mulhi_epu16(_mm_slli_epi16(y, 8), ae));
    const __m128i odd = _mm_add_epi16(_mm_mulhi_epu16(_mm_andnot_si128(low, x), _mm_xor_si128(ao, low)),
                                      _mm_mulhi_epu16(_mm_andnot_si128(low, y), ao));
    return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}
// (x * (255 - a)) >> 8 of every byte pair, 255 - a taken with the masks.
__attribute__((target("ssse3"))) inline __m128i MulHiNot8(__m128i x, __m128i a) {
    const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(int16_t(0xFF00));
    const __m128i even = _mm_mulhi_epu16(_mm_slli_epi16(x, 8), _mm_andnot_si128(a, low));
    const __m128i odd = _mm_mulhi_epu16(_mm_and_si128(x, high), _mm_andnot_si128(a, high));
    return _mm_or_si128(even, _mm_and_si128(odd, high));
}
// (x * k) >> 8 of every byte, k (0..256) the same for all.
__attribute__((target("ssse3"))) inline __m128i MulHi8(__m128i x, int k) {
    const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(int16_t(0xFF00));
    const __m128i kk = _mm_set1_epi16(int16_t(k));
    const __m128i even = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(x, low), kk), 8);
    const __m128i odd = _mm_mullo_epi16(_mm_srli_epi16(x, 8), kk);
    return _mm_or_si128(even, _mm_and_si128(odd, high));
}
// keep ? a : b, bytewise.
__attribute__((target("ssse3"))) inline __m128i Select(__m128i keep, __m128i a, __m128i b) {
    return _mm_xor_si128(b, _mm_and_si128(_mm_xor_si128(b, a), keep));
}

// The two 16-byte halves of a 32-byte register from two places.
__attribute__((target("avx2"))) inline __m256i Load2x16(const uint8_t* lo, const uint8_t* hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}
__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
__attribute__((target("avx2"))) inline __m256i Mask32(const uint8_t* m) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// Thirty-two 4-byte pixels at s (128 bytes). Target register R holds, in its halves, registers 2R and
// 2R + 1 of the run counted in 16-byte steps; step q is register q % 3 of 16-pixel group q / 3, which draws
// on that group's source registers q % 3 and q % 3 + 1, at s + 64 (q / 3) + 16 (q % 3) and 16 bytes on.
__attribute__((target("avx2"))) inline Woven32 Weave32(const uint8_t* s) {
    Woven32 w;
    // Steps 0, 1 and 4, 5 read 32 bytes in a row; steps 2 and 3 lie in different groups.
    const __m256i firsts[3] = {Load32(s), Load2x16(s + 32, s + 64), Load32(s + 80)};
    const __m256i seconds[3] = {Load32(s + 16), Load2x16(s + 48, s + 80), Load32(s + 96)};
    for (int R = 0; R < 3; R++) {
        const __m256i first = firsts[R], second = seconds[R];
        w.colour[R] = _mm256_or_si256(_mm256_shuffle_epi8(first, Mask32(kWeave.colour32[R][0])),
                                      _mm256_shuffle_epi8(second, Mask32(kWeave.colour32[R][1])));
        w.fourth[R] = _mm256_or_si256(_mm256_shuffle_epi8(first, Mask32(kWeave.fourth32[R][0])),
                                      _mm256_shuffle_epi8(second, Mask32(kWeave.fourth32[R][1])));
    }
    return w;
}

// Thirty-two 4-byte pixels held in four registers of eight, woven as Weave32 weaves them from memory.
__attribute__((target("avx2"))) inline Woven32 WeaveRegs32(const __m256i (&px)[4]) {
    const __m256i firsts[3] = {px[0], _mm256_permute2x128_si256(px[1], px[2], 0x20),
                               _mm256_permute2x128_si256(px[2], px[3], 0x21)};
    const __m256i seconds[3] = {_mm256_permute2x128_si256(px[0], px[1], 0x21),
                                _mm256_permute2x128_si256(px[1], px[2], 0x31), px[3]};
    Woven32 w;
    for (int R = 0; R < 3; R++) {
        w.colour[R] = _mm256_or_si256(_mm256_shuffle_epi8(firsts[R], Mask32(kWeave.colour32[R][0])),
                                      _mm256_shuffle_epi8(seconds[R], Mask32(kWeave.colour32[R][1])));
        w.fourth[R] = _mm256_or_si256(_mm256_shuffle_epi8(firsts[R], Mask32(kWeave.fourth32[R][0])),
                                      _mm256_shuffle_epi8(seconds[R], Mask32(kWeave.fourth32[R][1])));
    }
    return w;
}

// Thirty-two one-byte values at v spread over their pixels' three bytes: step q reads the 16 values of its
// group (v + 16 (q / 3)).
__attribute__((target("avx2"))) inline void Spread32(const uint8_t* v, __m256i out[3]) {
    for (int R = 0; R < 3; R++) {
        const int q0 = 2 * R, q1 = 2 * R + 1;
        out[R] =
            _mm256_shuffle_epi8(Load2x16(v + 16 * (q0 / 3), v + 16 * (q1 / 3)), Mask32(kWeave.spread32[R]));
    }
}

__attribute__((target("avx2"))) inline void Load96(const uint8_t* d, __m256i out[3]) {
    for (int r = 0; r < 3; r++) out[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 32 * r));
}
__attribute__((target("avx2"))) inline void Store96(uint8_t* d, const __m256i v[3]) {
    for (int r = 0; r < 3; r++) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * r), v[r]);
}

__attribute__((target("avx2"))) inline __m256i MulHi8(__m256i x, __m256i y) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i even = _mm256_mulhi_epu16(_mm256_slli_epi16(x, 8), _mm256_and_si256(y, low));
    const __m256i odd = _mm256_mulhi_epu16(_mm256_andnot_si256(low, x), _mm256_andnot_si256(low, y));
    return _mm256_or_si256(even, _mm256_andnot_si256(low, odd));
}
// (x * (255 - a)) >> 8 of every byte pair, 255 - a taken with the masks.
__attribute__((target("avx2"))) inline __m256i MulHiNot8(__m256i x, __m256i a) {
    const __m256i low = _mm256_set1_epi16(0x00FF), high = _mm256_set1_epi16(int16_t(0xFF00));
    const __m256i even = _mm256_mulhi_epu16(_mm256_slli_epi16(x, 8), _mm256_andnot_si256(a, low));
    const __m256i odd = _mm256_mulhi_epu16(_mm256_andnot_si256(low, x), _mm256_andnot_si256(a, high));
    return _mm256_or_si256(even, _mm256_andnot_si256(low, odd));
}
__attribute__((target("avx2"))) inline __m256i Mix8(__m256i x, __m256i y, __m256i a) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i ae = _mm256_and_si256(a, low), ao = _mm256_srli_epi16(a, 8);
    const __m256i even =
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(x, 8), _mm256_xor_si256(ae, low)),
                         _mm256_mulhi_epu16(_mm256_slli_epi16(y, 8), ae));
    const __m256i odd =
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_andnot_si256(low, x), _mm256_xor_si256(ao, low)),
                         _mm256_mulhi_epu16(_mm256_andnot_si256(low, y), ao));
    return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
}
__attribute__((target("avx2"))) inline __m256i MulHi8(__m256i x, int k) {
    const __m256i low = _mm256_set1_epi16(0x00FF), kk = _mm256_set1_epi16(int16_t(k));
    const __m256i even = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(x, low), kk), 8);
    const __m256i odd = _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), kk);
    return _mm256_or_si256(even, _mm256_andnot_si256(low, odd));
}

// ---- 64-pixel woven rows (AVX-512 BW and VBMI) ----------------------------------------------------------
//
// 64 pixels are 192 target bytes, three 64-byte registers. Target register r holds pixels 64r / 3 to
// (64r + 63) / 3, which lie in source registers r and r + 1 (16 four-byte pixels each), so one
// two-register byte permute weaves each of them. A step of n < 64 pixels reads and writes only its own
// 4n source and 3n target bytes (masked loads and stores); the source bytes past n read as 0.
struct WeaveMasks64 {
    // Bytes of source registers r (0..63) and r + 1 (64..127); spread: the pixel of each byte (0..63).
    alignas(64) uint8_t colour[3][64], fourth[3][64], spread[3][64];
    constexpr WeaveMasks64() : colour(), fourth(), spread() {
        for (int r = 0; r < 3; r++)
            for (int b = 0; b < 64; b++) {
                const int o = 64 * r + b, px = o / 3, ch = o % 3;
                colour[r][b] = uint8_t(4 * px + ch - 64 * r);
                fourth[r][b] = uint8_t(4 * px + 3 - 64 * r);
                spread[r][b] = uint8_t(px);
            }
    }
};
inline constexpr WeaveMasks64 kWeave64;

struct Woven64 {
    __m512i colour[3], fourth[3];
};

// The first n bytes of a 64-byte register (none for n <= 0, all for n >= 64).
inline __mmask64 FirstBytes(int64_t n) {
    return n >= 64 ? ~__mmask64(0) : n <= 0 ? __mmask64(0) : (__mmask64(1) << n) - 1;
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline __m512i Mask64(const uint8_t* m) {
    return _mm512_load_si512(m);
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline Woven64
WeaveRegs64(const __m512i (&px)[4]) {
    Woven64 w;
    for (int r = 0; r < 3; r++) {
        w.colour[r] = _mm512_permutex2var_epi8(px[r], Mask64(kWeave64.colour[r]), px[r + 1]);
        w.fourth[r] = _mm512_permutex2var_epi8(px[r], Mask64(kWeave64.fourth[r]), px[r + 1]);
    }
    return w;
}

// The n (1..64) four-byte pixels at s.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline Woven64 Weave64(const uint8_t* s,
                                                                                       int32_t n = 64) {
    __m512i px[4];
    for (int k = 0; k < 4; k++)
        px[k] = n == 64 ? _mm512_loadu_si512(s + 64 * k)
                        : _mm512_maskz_loadu_epi8(FirstBytes(4 * n - 64 * k), s + 64 * k);
    return WeaveRegs64(px);
}

// The three target registers of n (1..64) pixels at d.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline void
Load192(const uint8_t* d, __m512i out[3], int32_t n = 64) {
    for (int r = 0; r < 3; r++)
        out[r] = n == 64 ? _mm512_loadu_si512(d + 64 * r)
                         : _mm512_maskz_loadu_epi8(FirstBytes(3 * n - 64 * r), d + 64 * r);
}
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline void
Store192(uint8_t* d, const __m512i v[3], int32_t n = 64) {
    for (int r = 0; r < 3; r++) {
        if (n == 64)
            _mm512_storeu_si512(d + 64 * r, v[r]);
        else
            _mm512_mask_storeu_epi8(d + 64 * r, FirstBytes(3 * n - 64 * r), v[r]);
    }
}

// The odd bytes of a register.
constexpr __mmask64 kOddBytes = 0xAAAAAAAAAAAAAAAAull;

// (x * y) >> 8 of every byte pair, as the 16-byte form.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline __m512i MulHi8(__m512i x, __m512i y) {
    const __m512i low = _mm512_set1_epi16(0x00FF), high = _mm512_set1_epi16(int16_t(0xFF00));
    const __m512i even = _mm512_mulhi_epu16(_mm512_slli_epi16(x, 8), _mm512_and_si512(y, low));
    const __m512i odd = _mm512_mulhi_epu16(_mm512_and_si512(x, high), _mm512_and_si512(y, high));
    return _mm512_mask_mov_epi8(even, kOddBytes, odd);
}
// (x * k) >> 8 of every byte, k (0..256) the same for all.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline __m512i MulHi8(__m512i x, int k) {
    const __m512i low = _mm512_set1_epi16(0x00FF), kk = _mm512_set1_epi16(int16_t(k));
    const __m512i even = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_and_si512(x, low), kk), 8);
    const __m512i odd = _mm512_mullo_epi16(_mm512_srli_epi16(x, 8), kk);
    return _mm512_mask_mov_epi8(even, kOddBytes, odd);
}

// ---- palette colours looked up 64 at a time (AVX-512 BW and VBMI) ---------------------------------------

// Where each byte of three 64-byte output registers comes from, for 64 pixels laid out as three planes B,
// G, R: byte o = 3p + c of the output is byte p of plane c. pair[r] picks B (0..63) or G (64..127) with
// one two-register permute; red[r] picks from R for the bytes redMask[r] marks.
struct PlaneWeave64 {
    alignas(64) uint8_t pair[3][64], red[3][64];
    uint64_t redMask[3];
    constexpr PlaneWeave64() : pair(), red(), redMask() {
        for (int r = 0; r < 3; r++)
            for (int b = 0; b < 64; b++) {
                const int o = 64 * r + b, px = o / 3, c = o % 3;
                pair[r][b] = uint8_t(c == 1 ? 64 + px : px);
                red[r][b] = uint8_t(px);
                if (c == 2) redMask[r] |= uint64_t(1) << b;
            }
    }
};
inline constexpr PlaneWeave64 kPlanes64;

// The palette's channels B, G, R as four 64-byte registers each (entries 64q to 64q + 63 in register q).
struct PlaneTables {
    __m512i t[3][4];
};

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline PlaneTables
PlaneTablesOf(const uint8_t* palette) {
    alignas(64) uint8_t plane[3][256];
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) plane[c][i] = palette[4 * i + c];
    PlaneTables p;
    for (int c = 0; c < 3; c++)
        for (int q = 0; q < 4; q++) p.t[c][q] = _mm512_load_si512(plane[c] + 64 * q);
    return p;
}

// The colours of 64 indexes woven into the packed bytes of their pixels (three target registers): each
// channel looked up by two 128-entry byte permutes and the index's top bit, the three channel planes then
// woven by two permutes a register.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline void
LookUp64(__m512i x, const PlaneTables& tables, __m512i out[3]) {
    const __mmask64 high = _mm512_movepi8_mask(x);
    __m512i plane[3];
    for (int c = 0; c < 3; c++) {
        const __m512i lo = _mm512_permutex2var_epi8(tables.t[c][0], x, tables.t[c][1]);
        const __m512i hi = _mm512_permutex2var_epi8(tables.t[c][2], x, tables.t[c][3]);
        plane[c] = _mm512_mask_blend_epi8(high, lo, hi);
    }
    for (int r = 0; r < 3; r++)
        out[r] = _mm512_mask_permutexvar_epi8(
            _mm512_permutex2var_epi8(plane[0], _mm512_loadu_si512(kPlanes64.pair[r]), plane[1]),
            kPlanes64.redMask[r], _mm512_loadu_si512(kPlanes64.red[r]), plane[2]);
}

// The bytes of the three target registers whose pixels a 64-pixel mask marks.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline void PixelBytes(__mmask64 pixels,
                                                                                       __mmask64 out[3]) {
    const __m512i marks = _mm512_movm_epi8(pixels);
    for (int r = 0; r < 3; r++)
        out[r] = _mm512_movepi8_mask(
            _mm512_maskz_permutexvar_epi8(~__mmask64(0), Mask64(kWeave64.spread[r]), marks));
}

} // namespace rgb_lanes

#endif
