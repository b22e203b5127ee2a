// The two register widths of the vector rows behind one set of names, so that a row's rule is written once
// and compiled at both: widths::W16 (16-byte registers, SSSE3) and widths::W32 (32-byte registers, AVX2).
// Each name does at both widths what its comment says, lane by lane; where a 32-byte instruction works in
// two 16-byte halves (shuffles, unpacks, packs) so does the name, so that a row written for one 16-byte
// register works on the two halves of a 32-byte one.
//
// A file of rows written over W is compiled once a width by platform/simd/at_both_widths.h; its functions
// carry ORR_WIDTH_TARGET, the width's instruction set, so that these names inline into them.
#pragma once

#include <cstdint>

#include "platform/simd/rgb_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_WIDTHS 1

namespace widths {

#define ORR_W16 __attribute__((target("ssse3"))) static inline
#define ORR_W32 __attribute__((target("avx2"))) static inline

struct W16 {
    using V = __m128i;
    using Woven = rgb_lanes::Woven16;
    static constexpr int kBytes = 16;
    // 4-byte pixels a register, and 3-byte target pixels a woven step (three registers of kBytes).
    static constexpr int kPixels = kBytes / 4;
    static constexpr int kWoven = kBytes;

    ORR_W16 V Zero() { return _mm_setzero_si128(); }
    ORR_W16 V Ones() { return _mm_set1_epi8(-1); }
    ORR_W16 V Set16(int v) { return _mm_set1_epi16(int16_t(v)); }
    // The same 16 bytes in every 16-byte half.
    ORR_W16 V Halves(__m128i x) { return x; }
    ORR_W16 V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    ORR_W16 void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // kPixels 3-byte pixels, four to each 16-byte half (platform/simd/rgb_lanes.h).
    ORR_W16 V LoadRgb(const uint8_t* d) { return rgb_lanes::Load4(d); }
    ORR_W16 void StoreRgb(uint8_t* d, V v) { rgb_lanes::Store4(d, v); }
    // The three registers of a woven step of target bytes, and kWoven 4-byte pixels woven to them.
    ORR_W16 void Load3(const uint8_t* d, V out[3]) { rgb_lanes::Load48(d, out); }
    ORR_W16 void Store3(uint8_t* d, const V v[3]) { rgb_lanes::Store48(d, v); }
    ORR_W16 Woven Weave(const uint8_t* s) { return rgb_lanes::Weave16(s); }

    ORR_W16 V And(V a, V b) { return _mm_and_si128(a, b); }
    ORR_W16 V Or(V a, V b) { return _mm_or_si128(a, b); }
    ORR_W16 V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    ORR_W16 V Add8(V a, V b) { return _mm_add_epi8(a, b); }
    ORR_W16 V AddSat8(V a, V b) { return _mm_adds_epu8(a, b); }
    ORR_W16 V SubSat8(V a, V b) { return _mm_subs_epu8(a, b); }
    ORR_W16 V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    ORR_W16 V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    ORR_W16 V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    // Signed 16-bit words: the high half of the product, the shift in of the sign, the saturated sum; and
    // the difference of unsigned words saturated at 0.
    ORR_W16 V MulHiS16(V a, V b) { return _mm_mulhi_epi16(a, b); }
    template <int N> ORR_W16 V ShiftRightS16(V a) { return _mm_srai_epi16(a, N); }
    ORR_W16 V AddSatS16(V a, V b) { return _mm_adds_epi16(a, b); }
    ORR_W16 V SubSatU16(V a, V b) { return _mm_subs_epu16(a, b); }
    ORR_W16 V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    ORR_W16 V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    ORR_W16 V UnpackLo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    ORR_W16 V UnpackHi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    ORR_W16 V UnpackLo64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    ORR_W16 V UnpackHi64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
    template <int N> ORR_W16 V ShiftLeft16(V a) { return _mm_slli_epi16(a, N); }
    template <int N> ORR_W16 V ShiftRight16(V a) { return _mm_srli_epi16(a, N); }
    ORR_W16 V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    ORR_W16 V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    ORR_W16 V PackUS16(V a, V b) { return _mm_packus_epi16(a, b); }
    ORR_W16 V Shuffle8(V a, V m) { return _mm_shuffle_epi8(a, m); }
    ORR_W16 V CmpEq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    // keep ? a : b, bytewise (keep all ones or all zeros a byte).
    ORR_W16 V Select(V keep, V a, V b) {
        return _mm_or_si128(_mm_and_si128(keep, a), _mm_andnot_si128(keep, b));
    }
    // (x * y) >> 8 of every byte pair.
    ORR_W16 V MulHi8(V x, V y) { return rgb_lanes::MulHi8(x, y); }
    // 32-bit pixels: the rules onto 32-bit targets.
    ORR_W16 V Set32(int32_t v) { return _mm_set1_epi32(v); }
    ORR_W16 V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    ORR_W16 V CmpEq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    ORR_W16 V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    // The 32-bit pixels whose fourth byte is 0 cleared: each pixel's sign taken from its fourth byte alone,
    // which is never negative.
    ORR_W16 V ClearWhereFourthZero32(V px) { return _mm_sign_epi32(px, _mm_srli_epi32(px, 24)); }
    // kPixels 32-bit words at v, and kPixels bytes at p each widened to a 32-bit lane.
    ORR_W16 V FromWords(const uint32_t* v) {
        return _mm_setr_epi32(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]));
    }
    ORR_W16 V WidenBytes32(const uint8_t* p) { return _mm_setr_epi32(p[0], p[1], p[2], p[3]); }
    // The scaled rows: kWoven 4-byte pixels held in four registers, woven as Weave weaves them from memory.
    ORR_W16 Woven WeaveRegs(const V (&px)[4]) { return rgb_lanes::WeaveRegs16(px); }
    // The two-image transitions' and the rectangles' rows.
    // True when every byte is 0.
    ORR_W16 bool AllZero(V a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }
    // The low kPixels bytes of b, each over its pixel's three bytes as LoadRgb lays them out.
    ORR_W16 V SpreadRgb(uint64_t b) {
        return _mm_shuffle_epi8(_mm_cvtsi32_si128(int32_t(b)),
                                _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, -1, -1, -1, -1));
    }
    // kWoven bytes at v, each over its pixel's three bytes of a woven step.
    ORR_W16 void Spread3(const uint8_t* v, V out[3]) { rgb_lanes::Spread16(v, out); }
    // The 32-bit images' rules onto 24-bit targets.
    ORR_W16 V Set8(int v) { return _mm_set1_epi8(char(v)); }
    // ~a & b, bytewise.
    ORR_W16 V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    // (x * k) >> 8 of every byte, k (0..256) the same for all.
    ORR_W16 V MulHi8(V x, int k) { return rgb_lanes::MulHi8(x, k); }
    // (x * (255 - a)) >> 8 of every byte pair, 255 - a taken with the byte masks.
    ORR_W16 V MulHiNot8(V x, V a) { return rgb_lanes::MulHiNot8(x, a); }
    // ((255 - a) x >> 8) + (a y >> 8) of every byte, at most 254.
    ORR_W16 V Mix8(V x, V y, V a) { return rgb_lanes::Mix8(x, y, a); }
    // keep ? a : b as Select, by flips of the bits: one copy fewer than Select in the two-operand forms.
    ORR_W16 V SelectXor(V keep, V a, V b) { return rgb_lanes::Select(keep, a, b); }
    // 16- and 32-bit lanes: the mini-game rasteriser's rows.
    ORR_W16 V Set64(uint64_t v) { return _mm_set1_epi64x(int64_t(v)); }
    ORR_W16 V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    // The unsigned minimum of 16-bit lanes: a less what a exceeds b by.
    ORR_W16 V MinU16(V a, V b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
    ORR_W16 V AddSatU16(V a, V b) { return _mm_adds_epu16(a, b); }
    ORR_W16 V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    ORR_W16 V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    template <int N> ORR_W16 V ShiftLeft32(V a) { return _mm_slli_epi32(a, N); }
    template <int N> ORR_W16 V ShiftRight32(V a) { return _mm_srli_epi32(a, N); }
    ORR_W16 V PackS32(V a, V b) { return _mm_packs_epi32(a, b); }
};

struct W32 {
    using V = __m256i;
    using Woven = rgb_lanes::Woven32;
    static constexpr int kBytes = 32;
    static constexpr int kPixels = kBytes / 4;
    static constexpr int kWoven = kBytes;

    ORR_W32 V Zero() { return _mm256_setzero_si256(); }
    ORR_W32 V Ones() { return _mm256_set1_epi8(-1); }
    ORR_W32 V Set16(int v) { return _mm256_set1_epi16(int16_t(v)); }
    ORR_W32 V Halves(__m128i x) { return _mm256_broadcastsi128_si256(x); }
    ORR_W32 V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    ORR_W32 void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    ORR_W32 V LoadRgb(const uint8_t* d) { return rgb_lanes::Load8(d); }
    ORR_W32 void StoreRgb(uint8_t* d, V v) { rgb_lanes::Store8(d, v); }
    ORR_W32 void Load3(const uint8_t* d, V out[3]) { rgb_lanes::Load96(d, out); }
    ORR_W32 void Store3(uint8_t* d, const V v[3]) { rgb_lanes::Store96(d, v); }
    ORR_W32 Woven Weave(const uint8_t* s) { return rgb_lanes::Weave32(s); }

    ORR_W32 V And(V a, V b) { return _mm256_and_si256(a, b); }
    ORR_W32 V Or(V a, V b) { return _mm256_or_si256(a, b); }
    ORR_W32 V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    ORR_W32 V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
    ORR_W32 V AddSat8(V a, V b) { return _mm256_adds_epu8(a, b); }
    ORR_W32 V SubSat8(V a, V b) { return _mm256_subs_epu8(a, b); }
    ORR_W32 V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    ORR_W32 V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    ORR_W32 V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    ORR_W32 V MulHiS16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    template <int N> ORR_W32 V ShiftRightS16(V a) { return _mm256_srai_epi16(a, N); }
    ORR_W32 V AddSatS16(V a, V b) { return _mm256_adds_epi16(a, b); }
    ORR_W32 V SubSatU16(V a, V b) { return _mm256_subs_epu16(a, b); }
    ORR_W32 V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    ORR_W32 V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    ORR_W32 V UnpackLo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    ORR_W32 V UnpackHi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    ORR_W32 V UnpackLo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    ORR_W32 V UnpackHi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
    template <int N> ORR_W32 V ShiftLeft16(V a) { return _mm256_slli_epi16(a, N); }
    template <int N> ORR_W32 V ShiftRight16(V a) { return _mm256_srli_epi16(a, N); }
    ORR_W32 V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    ORR_W32 V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    ORR_W32 V PackUS16(V a, V b) { return _mm256_packus_epi16(a, b); }
    ORR_W32 V Shuffle8(V a, V m) { return _mm256_shuffle_epi8(a, m); }
    ORR_W32 V CmpEq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    ORR_W32 V Select(V keep, V a, V b) { return _mm256_blendv_epi8(b, a, keep); }
    ORR_W32 V MulHi8(V x, V y) { return rgb_lanes::MulHi8(x, y); }
    // 32-bit pixels: the rules onto 32-bit targets.
    ORR_W32 V Set32(int32_t v) { return _mm256_set1_epi32(v); }
    ORR_W32 V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    ORR_W32 V CmpEq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    ORR_W32 V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    ORR_W32 V ClearWhereFourthZero32(V px) { return _mm256_sign_epi32(px, _mm256_srli_epi32(px, 24)); }
    ORR_W32 V FromWords(const uint32_t* v) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)); }
    ORR_W32 V WidenBytes32(const uint8_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    // The scaled rows.
    ORR_W32 Woven WeaveRegs(const V (&px)[4]) { return rgb_lanes::WeaveRegs32(px); }
    // The two-image transitions' and the rectangles' rows.
    ORR_W32 bool AllZero(V a) { return _mm256_testz_si256(a, a); }
    ORR_W32 V SpreadRgb(uint64_t b) {
        return _mm256_shuffle_epi8(_mm256_set1_epi64x(int64_t(b)),
                                   _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, -1, -1, -1, -1, 4, 4,
                                                    4, 5, 5, 5, 6, 6, 6, 7, 7, 7, -1, -1, -1, -1));
    }
    ORR_W32 void Spread3(const uint8_t* v, V out[3]) { rgb_lanes::Spread32(v, out); }
    // The 32-bit images' rules onto 24-bit targets.
    ORR_W32 V Set8(int v) { return _mm256_set1_epi8(char(v)); }
    ORR_W32 V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    ORR_W32 V MulHi8(V x, int k) { return rgb_lanes::MulHi8(x, k); }
    ORR_W32 V MulHiNot8(V x, V a) { return rgb_lanes::MulHiNot8(x, a); }
    ORR_W32 V Mix8(V x, V y, V a) { return rgb_lanes::Mix8(x, y, a); }
    ORR_W32 V SelectXor(V keep, V a, V b) { return Select(keep, a, b); }
    // 16- and 32-bit lanes: the mini-game rasteriser's rows.
    ORR_W32 V Set64(uint64_t v) { return _mm256_set1_epi64x(int64_t(v)); }
    ORR_W32 V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    ORR_W32 V MinU16(V a, V b) { return _mm256_min_epu16(a, b); }
    ORR_W32 V AddSatU16(V a, V b) { return _mm256_adds_epu16(a, b); }
    ORR_W32 V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    ORR_W32 V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    template <int N> ORR_W32 V ShiftLeft32(V a) { return _mm256_slli_epi32(a, N); }
    template <int N> ORR_W32 V ShiftRight32(V a) { return _mm256_srli_epi32(a, N); }
    ORR_W32 V PackS32(V a, V b) { return _mm256_packs_epi32(a, b); }
};

#undef ORR_W16
#undef ORR_W32

} // namespace widths

#endif
