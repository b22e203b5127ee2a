// Bitmap fonts: slots, loading, the glyph blenders and the plain string drawer.
#include "engine/script/text/fnt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/simd/rgb_lanes.h"
#include "engine/display/simd.h"
#include "engine/display/tables.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/img.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/trace.h"
#include "platform/codepage/codepage.h"
#include "platform/host/textraster.h"

namespace {

FontSlot g_slots[FNT_SLOT_COUNT];
std::string g_folder = "fon";
std::function<void(const FntDrawCall&)> g_recorder;

void ClearSlot(FontSlot& s) {
    s.glyphs.Free();
    s.outlined.Free();
    s.variant = 0;
    s.size = 0;
    s.outline = 0;
}

int32_t ReadI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// ---- the common blender frame ----------------------------------------------------------------------

// Walks the clipped glyph cell and calls put(target x, target y, coverage 1-15) for every non-zero nibble.
// imageW is the glyph width the cell is clipped by; rowBytes the stored row length. An odd width left
// after clipping drops the last column unless wholePair, which keeps its left nibble (the pair's right one
// lies outside the clipped cell).
template <class Put>
void WalkGlyph(int32_t targetW, int32_t targetH, int32_t x, int32_t y, const uint8_t* glyph, int32_t imageW,
               int32_t imageH, int32_t rowBytes, bool wholePair, const ClipBox* clip, Put put) {
    int32_t dx = x, dy = y, sx = 0, sy = 0, w = imageW, h = imageH;
    if (!ClipRect(&dx, &dy, targetW, targetH, &sx, &sy, imageW, imageH, &w, &h, clip)) return;
    if (sx & 1) {
        ++sx;
        ++dx;
        --w;
    }
    if (w <= 0) return;
    const int32_t pairs = w / 2;
    for (int32_t row = 0; row < h; ++row) {
        const uint8_t* src = glyph + int64_t(sy + row) * rowBytes + sx / 2;
        const int32_t ty = dy + row;
        for (int32_t i = 0; i < pairs; ++i) {
            const int lo = src[i] & 15, hi = src[i] >> 4;
            if (lo) put(dx + 2 * i, ty, lo);
            if (hi) put(dx + 2 * i + 1, ty, hi);
        }
        if ((w & 1) && wholePair) {
            const int lo = src[pairs] & 15;
            if (lo) put(dx + 2 * pairs, ty, lo);
        }
    }
}

int32_t GlyphWidth(int32_t d, int32_t half) {
    return half ? d / 2 : d;
}

// 24-bit blend of one channel, colour or darkening.
struct Blend24 {
    const DrawTables& t = *DrwTables;
    int32_t alpha;
    uint8_t k[3];
    bool dark;
    void operator()(uint8_t* px, int c) const {
        if (alpha >= 256) {
            for (int ch = 0; ch < 3; ++ch)
                px[ch] =
                    uint8_t(t.GlyphAlphaTable[15 - c][px[ch]] + (dark ? 0 : t.GlyphAlphaTable[c][k[ch]]));
        } else {
            const int a = t.GlyphAlphaTable[c][alpha];
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = uint8_t(
                    std::min(255, t.WeightTable[255 - a][px[ch]] + (dark ? 0 : t.WeightTable[a][k[ch]])));
        }
    }
};

Blend24 MakeBlend24(int32_t red, int32_t green, int32_t blue, int32_t alpha, bool dark) {
    Blend24 b{.alpha = alpha, .k = {uint8_t(blue), uint8_t(green), uint8_t(red)}, .dark = dark};
    return b;
}

// The blend of one call spread over the sixteen coverages: each coverage's weight of the target and its
// colour term per channel. Opaque: target * weight / 15 + term, weight 15 - c. Translucent: the weight
// table's (target * weight) >> 8 + term, saturated, weight 255 - a; coverage 0 keeps the target.
struct RowBlend24 {
    bool opaque;
    int32_t level; // the vector level the rows take
    uint8_t weight[16];
    uint8_t term[3][16]; // B, G, R
    // How the terms fall: none (a shadow or rim), one for all three channels (a grey), or one a channel.
    enum Terms { TERMS_NONE, TERMS_ONE, TERMS_THREE } terms;
};

RowBlend24 MakeRowBlend24(const Blend24& b) {
    RowBlend24 r{};
    r.opaque = b.alpha >= 256;
    r.level = DRW_SimdLevel();
    for (int c = 0; c < 16; ++c) {
        const int a = r.opaque ? c : b.t.GlyphAlphaTable[c][b.alpha];
        r.weight[c] = uint8_t(r.opaque ? 15 - c : 255 - a);
        for (int ch = 0; ch < 3; ++ch)
            r.term[ch][c] = b.dark     ? 0
                            : r.opaque ? b.t.GlyphAlphaTable[c][b.k[ch]]
                                       : b.t.WeightTable[a][b.k[ch]];
    }
    const bool grey =
        std::memcmp(r.term[0], r.term[1], 16) == 0 && std::memcmp(r.term[0], r.term[2], 16) == 0;
    const bool none = grey && std::all_of(r.term[0], r.term[0] + 16, [](uint8_t v) { return v == 0; });
    r.terms = none ? RowBlend24::TERMS_NONE : grey ? RowBlend24::TERMS_ONE : RowBlend24::TERMS_THREE;
    return r;
}

// One pixel of a row; coverage 0 leaves it.
inline void BlendPixel24(const RowBlend24& r, uint8_t* px, int c) {
    if (!c) return;
    const DrawTables& t = *DrwTables;
    if (r.opaque) {
        for (int ch = 0; ch < 3; ++ch) px[ch] = uint8_t(t.GlyphAlphaTable[15 - c][px[ch]] + r.term[ch][c]);
    } else {
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = uint8_t(std::min(255, t.WeightTable[r.weight[c]][px[ch]] + r.term[ch][c]));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels at a time: the coverages spread over the twelve target bytes and looked up as weights and
// colour terms, the blend worked in 16-bit lanes. x / 15 for x <= 3825 is (x * 4370) >> 16.
template <bool Opaque>
__attribute__((target("ssse3"))) int32_t BlendRow24Vector(const RowBlend24& r, uint8_t* d, const uint8_t* cov,
                                                          int32_t n) {
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, -1, -1, -1, -1);
    const __m128i laneB = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0);
    const __m128i laneG = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0);
    const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.weight));
    const __m128i tB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.term[0]));
    const __m128i tG = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.term[1]));
    const __m128i tR = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.term[2]));
    const __m128i z = _mm_setzero_si128(), div15 = _mm_set1_epi16(4370);
    int32_t j = 0;
    for (; j + 4 <= n; j += 4, d += 12) {
        int32_t four;
        std::memcpy(&four, cov + j, 4);
        if (four == 0) continue;
        const __m128i c = _mm_shuffle_epi8(_mm_cvtsi32_si128(four), spread);
        const __m128i w = _mm_shuffle_epi8(weights, c);
        const __m128i term =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(laneB, _mm_shuffle_epi8(tB, c)),
                                      _mm_and_si128(laneG, _mm_shuffle_epi8(tG, c))),
                         _mm_andnot_si128(_mm_or_si128(laneB, laneG), _mm_shuffle_epi8(tR, c)));
        const __m128i dc = rgb_lanes::Load4(d);
        auto half = [&](__m128i dv, __m128i wv, __m128i tv) {
            const __m128i m = _mm_mullo_epi16(dv, wv);
            const __m128i x = Opaque ? _mm_mulhi_epu16(m, div15) : _mm_srli_epi16(m, 8);
            return _mm_add_epi16(x, tv);
        };
        const __m128i lo =
            half(_mm_unpacklo_epi8(dc, z), _mm_unpacklo_epi8(w, z), _mm_unpacklo_epi8(term, z));
        const __m128i hi =
            half(_mm_unpackhi_epi8(dc, z), _mm_unpackhi_epi8(w, z), _mm_unpackhi_epi8(term, z));
        __m128i out = _mm_packus_epi16(lo, hi);
        if constexpr (!Opaque) {
            const __m128i keep = _mm_cmpeq_epi8(c, z);
            out = _mm_or_si128(_mm_and_si128(keep, dc), _mm_andnot_si128(keep, out));
        }
        rgb_lanes::Store4(d, out);
    }
    return j;
}
// A 16-entry table in both lanes.
__attribute__((target("avx2"))) inline __m256i Table8(const uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

// ---- woven rows: 16 or 32 pixels a step in the target's own byte order (platform/simd/rgb_lanes.h) ----

// Channel masks of a woven register: byte o of a 16-byte step is channel o % 3 of its pixel, so register r
// of a 16-pixel group starts at channel (16 r) % 3.
struct ChannelMasks {
    alignas(16) uint8_t b[3][16], g[3][16];
    alignas(32) uint8_t b32[3][32], g32[3][32];
    constexpr ChannelMasks() : b(), g(), b32(), g32() {
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 16; k++) {
                b[r][k] = (16 * r + k) % 3 == 0 ? 0xFF : 0;
                g[r][k] = (16 * r + k) % 3 == 1 ? 0xFF : 0;
            }
        for (int R = 0; R < 3; R++)
            for (int k = 0; k < 32; k++) {
                b32[R][k] = b[(2 * R + k / 16) % 3][k % 16];
                g32[R][k] = g[(2 * R + k / 16) % 3][k % 16];
            }
    }
};
constexpr ChannelMasks kChannels;

// x / 15 for x <= 3825 (it holds to 4693) is (x * 4370) >> 16, the high half of one multiply: the opaque
// blend's (d * w) / 15 of every byte pair, the products (w is at most 15) taken for the even and the odd
// bytes by multiply-adds with the other byte's weight cleared; each quotient fits its byte.
// The masks are taken with the value first, so that the two-operand forms need no copies of the constants.
__attribute__((target("ssse3"))) inline __m128i MulDiv15(__m128i d, __m128i w) {
    const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(int16_t(0xFF00));
    const __m128i div = _mm_set1_epi16(4370);
    const __m128i even = _mm_mulhi_epu16(_mm_maddubs_epi16(d, _mm_and_si128(w, low)), div);
    const __m128i odd = _mm_mulhi_epu16(_mm_maddubs_epi16(d, _mm_and_si128(w, high)), div);
    return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}
__attribute__((target("avx2"))) inline __m256i MulDiv15(__m256i d, __m256i w) {
    const __m256i low = _mm256_set1_epi16(0x00FF), div = _mm256_set1_epi16(4370);
    const __m256i even = _mm256_mulhi_epu16(_mm256_maddubs_epi16(d, _mm256_and_si256(w, low)), div);
    const __m256i odd = _mm256_mulhi_epu16(_mm256_maddubs_epi16(d, _mm256_andnot_si256(low, w)), div);
    return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
}

// The coverages of the 16 pixels from j of a row straight from its nibbles at src (low nibble left), 0 from
// pixel n on.
__attribute__((target("ssse3"))) inline __m128i Nibbles16(const uint8_t* src, int32_t j, int32_t n) {
    const __m128i low = _mm_set1_epi8(15);
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j / 2));
    const __m128i all = _mm_unpacklo_epi8(_mm_and_si128(b, low), _mm_and_si128(_mm_srli_epi16(b, 4), low));
    const __m128i at = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_and_si128(all, _mm_cmpgt_epi8(_mm_set1_epi8(char(std::min(n - j, 16))), at));
}

// Steps of 16 pixels up to n; the coverages from the unpacked row at cov, or with Nibbles from the row's
// nibbles at cov, the pixels from last on left as they are.
template <bool Opaque, int Terms, bool Nibbles = false>
__attribute__((target("ssse3"))) int32_t WovenGlyph16(const RowBlend24& r, uint8_t* d, const uint8_t* cov,
                                                      int32_t n, int32_t last = 0) {
    using namespace rgb_lanes;
    const __m128i weights = Mask16(r.weight), z = _mm_setzero_si128();
    const __m128i tB = Mask16(r.term[0]), tG = Mask16(r.term[1]), tR = Mask16(r.term[2]);
    int32_t j = 0;
    for (; j + 16 <= n; j += 16, d += 48) {
        const __m128i all =
            Nibbles ? Nibbles16(cov, j, last) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + j));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, z)) == 0xFFFF) continue;
        __m128i c[3], t[3];
        for (int k = 0; k < 3; k++) c[k] = _mm_shuffle_epi8(all, Mask16(kWeave.spread[k]));
        Load48(d, t);
        for (int k = 0; k < 3; k++) {
            const __m128i w = _mm_shuffle_epi8(weights, c[k]);
            __m128i out = Opaque ? MulDiv15(t[k], w) : MulHi8(t[k], w);
            if constexpr (Terms == RowBlend24::TERMS_ONE) {
                out = _mm_adds_epu8(out, _mm_shuffle_epi8(tB, c[k]));
            } else if constexpr (Terms == RowBlend24::TERMS_THREE) {
                const __m128i mb = Mask16(kChannels.b[k]), mg = Mask16(kChannels.g[k]);
                const __m128i term =
                    _mm_or_si128(_mm_or_si128(_mm_and_si128(mb, _mm_shuffle_epi8(tB, c[k])),
                                              _mm_and_si128(mg, _mm_shuffle_epi8(tG, c[k]))),
                                 _mm_andnot_si128(_mm_or_si128(mb, mg), _mm_shuffle_epi8(tR, c[k])));
                out = _mm_adds_epu8(out, term);
            }
            if constexpr (!Opaque) out = Select(_mm_cmpeq_epi8(c[k], z), t[k], out);
            t[k] = out;
        }
        Store48(d, t);
    }
    return j;
}

// The coverages of the 32 pixels from j of a row straight from its nibbles at src, 0 from pixel n on.
__attribute__((target("avx2"))) inline __m256i Nibbles32(const uint8_t* src, int32_t j, int32_t n) {
    const __m128i low = _mm_set1_epi8(15);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j / 2));
    const __m128i lo = _mm_and_si128(b, low), hi = _mm_and_si128(_mm_srli_epi16(b, 4), low);
    const __m256i all = _mm256_set_m128i(_mm_unpackhi_epi8(lo, hi), _mm_unpacklo_epi8(lo, hi));
    const __m256i at = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    return _mm256_and_si256(all, _mm256_cmpgt_epi8(_mm256_set1_epi8(char(std::min(n - j, 32))), at));
}

// As WovenGlyph16, 32 pixels a step.
template <bool Opaque, int Terms, bool Nibbles = false>
__attribute__((target("avx2"))) int32_t WovenGlyph32(const RowBlend24& r, uint8_t* d, const uint8_t* cov,
                                                     int32_t n, int32_t last = 0) {
    using namespace rgb_lanes;
    const __m256i weights = Table8(r.weight), z = _mm256_setzero_si256();
    const __m256i tB = Table8(r.term[0]), tG = Table8(r.term[1]), tR = Table8(r.term[2]);
    int32_t j = 0;
    for (; j + 32 <= n; j += 32, d += 96) {
        const __m256i all =
            Nibbles ? Nibbles32(cov, j, last) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + j));
        if (_mm256_testz_si256(all, all)) continue;
        // Register R of the step holds the coverages of its 16-byte runs 2R and 2R + 1 (rgb_lanes.h).
        const __m256i first = _mm256_permute2x128_si256(all, all, 0x00);
        const __m256i second = _mm256_permute2x128_si256(all, all, 0x11);
        __m256i c[3] = {first, all, second}, t[3];
        for (int k = 0; k < 3; k++) c[k] = _mm256_shuffle_epi8(c[k], Mask32(kWeave.spread32[k]));
        Load96(d, t);
        for (int k = 0; k < 3; k++) {
            const __m256i w = _mm256_shuffle_epi8(weights, c[k]);
            __m256i out = Opaque ? MulDiv15(t[k], w) : MulHi8(t[k], w);
            if constexpr (Terms == RowBlend24::TERMS_ONE) {
                out = _mm256_adds_epu8(out, _mm256_shuffle_epi8(tB, c[k]));
            } else if constexpr (Terms == RowBlend24::TERMS_THREE) {
                const __m256i term = _mm256_blendv_epi8(
                    _mm256_blendv_epi8(_mm256_shuffle_epi8(tR, c[k]), _mm256_shuffle_epi8(tG, c[k]),
                                       Mask32(kChannels.g32[k])),
                    _mm256_shuffle_epi8(tB, c[k]), Mask32(kChannels.b32[k]));
                out = _mm256_adds_epu8(out, term);
            }
            if constexpr (!Opaque) out = _mm256_blendv_epi8(out, t[k], _mm256_cmpeq_epi8(c[k], z));
            t[k] = out;
        }
        Store96(d, t);
    }
    return j;
}

#endif

// A clipped glyph cell: its first target pixel and row stride, the rows, the pixels drawn of a row (with a
// last left nibble when odd), the pixels of the target row from the cell's left edge, and the coverages of
// every row, one byte a pixel with 32 zeros behind them. The first nibbleRows rows are drawn in whole wide
// steps straight from their nibbles (src, srcStride apart), the rest from coverages unpacked before the
// first row is blended, so that the blend's wide loads never wait on the narrower stores that wrote them.
struct GlyphCell {
    uint8_t* d;
    int64_t stride;
    int32_t h, n, room;
    const uint8_t* cov; // the rows' coverages, covStride apart
    int64_t covStride;
    const uint8_t* src;
    int64_t srcStride;
    int32_t nibbleRows;
};

// One row's coverages, one byte a pixel, from its nibbles.
inline void UnpackNibbles(uint8_t* cov, const uint8_t* src, int32_t pairs, int32_t n, bool wide) {
    int32_t i = 0;
#if defined(__SSE2__)
    if (wide) {
        const __m128i low = _mm_set1_epi8(15);
        auto unpack = [&](int32_t at) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at));
            const __m128i lo = _mm_and_si128(b, low), hi = _mm_and_si128(_mm_srli_epi16(b, 4), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cov + 2 * at), _mm_unpacklo_epi8(lo, hi));
        };
        for (; i + 8 <= pairs; i += 8) unpack(i);
        // The last pairs from a step that ends with the row's, again over some done already.
        if (i < pairs && pairs >= 8) {
            unpack(pairs - 8);
            i = pairs;
        }
    }
#else
    (void)wide;
#endif
    for (; i < pairs; ++i) {
        cov[2 * i] = src[i] & 15;
        cov[2 * i + 1] = uint8_t(src[i] >> 4);
    }
    if (n & 1) cov[n - 1] = src[pairs] & 15;
}

// The coverages past n are 0, which gives the target's own bytes: where the target row has room, the last
// step of m pixels runs whole instead of pixel by pixel.
inline int32_t WholeSteps(int32_t n, int32_t room, int32_t m) {
    const int32_t up = (n + m - 1) & ~(m - 1);
    return room >= up ? up : n;
}

// Every row of a cell, one instance for each level, blend and colour terms, chosen once a glyph; each
// row's widest steps first, then the narrower ones and the plain rule for the rest.
template <bool Opaque, int Terms> void GlyphCellPlain(const RowBlend24& r, const GlyphCell& c) {
    for (int32_t row = 0; row < c.h; ++row) {
        const uint8_t* cov = c.cov + (row - c.nibbleRows) * c.covStride;
        uint8_t* d = c.d + row * c.stride;
        for (int32_t j = 0; j < c.n; ++j, d += 3) BlendPixel24(r, d, cov[j]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
template <bool Opaque, int Terms>
__attribute__((target("ssse3"))) void GlyphCell16(const RowBlend24& r, const GlyphCell& c) {
    for (int32_t row = 0; row < c.h; ++row) {
        uint8_t* d = c.d + row * c.stride;
        if (row < c.nibbleRows) {
            WovenGlyph16<Opaque, Terms, true>(r, d, c.src + row * c.srcStride, WholeSteps(c.n, c.room, 16),
                                              c.n);
            continue;
        }
        const uint8_t* cov = c.cov + (row - c.nibbleRows) * c.covStride;
        int32_t j = WovenGlyph16<Opaque, Terms>(r, d, cov, WholeSteps(c.n, c.room, 16));
        if (j < c.n) j += BlendRow24Vector<Opaque>(r, d + 3 * j, cov + j, WholeSteps(c.n, c.room, 4) - j);
        for (d += 3 * j; j < c.n; ++j, d += 3) BlendPixel24(r, d, cov[j]);
    }
}

template <bool Opaque, int Terms>
__attribute__((target("avx2"))) void GlyphCell32(const RowBlend24& r, const GlyphCell& c) {
    for (int32_t row = 0; row < c.h; ++row) {
        uint8_t* d = c.d + row * c.stride;
        if (row < c.nibbleRows) {
            WovenGlyph32<Opaque, Terms, true>(r, d, c.src + row * c.srcStride, WholeSteps(c.n, c.room, 32),
                                              c.n);
            continue;
        }
        const uint8_t* cov = c.cov + (row - c.nibbleRows) * c.covStride;
        int32_t j = WovenGlyph32<Opaque, Terms>(r, d, cov, WholeSteps(c.n, c.room, 32));
        if (j < c.n) j += WovenGlyph16<Opaque, Terms>(r, d + 3 * j, cov + j, WholeSteps(c.n, c.room, 16) - j);
        if (j < c.n) j += BlendRow24Vector<Opaque>(r, d + 3 * j, cov + j, WholeSteps(c.n, c.room, 4) - j);
        for (d += 3 * j; j < c.n; ++j, d += 3) BlendPixel24(r, d, cov[j]);
    }
}
#endif

using GlyphCellFn = void (*)(const RowBlend24&, const GlyphCell&);

template <int Level, bool Opaque, int Terms> constexpr GlyphCellFn CellFn() {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (Level >= DRW_SIMD_AVX2) return GlyphCell32<Opaque, Terms>;
    if constexpr (Level >= DRW_SIMD_SSSE3) return GlyphCell16<Opaque, Terms>;
#endif
    return GlyphCellPlain<Opaque, Terms>;
}

template <int Level> GlyphCellFn CellFnAt(const RowBlend24& r) {
    auto pick = [&](auto opaque) -> GlyphCellFn {
        constexpr bool O = decltype(opaque)::value;
        switch (r.terms) {
        case RowBlend24::TERMS_NONE:
            return CellFn<Level, O, RowBlend24::TERMS_NONE>();
        case RowBlend24::TERMS_ONE:
            return CellFn<Level, O, RowBlend24::TERMS_ONE>();
        default:
            return CellFn<Level, O, RowBlend24::TERMS_THREE>();
        }
    };
    return r.opaque ? pick(std::true_type{}) : pick(std::false_type{});
}

// Clips the glyph cell as WalkGlyph does and blends it row by row at the level in force.
void BlendGlyphCell(const RowBlend24& blend, BmpF* target, int32_t x, int32_t y, const uint8_t* glyph,
                    int32_t imageW, int32_t imageH, int32_t rowBytes, bool wholePair, const ClipBox* clip) {
    int32_t dx = x, dy = y, sx = 0, sy = 0, w = imageW, h = imageH;
    if (!ClipRect(&dx, &dy, target->width, target->height, &sx, &sy, imageW, imageH, &w, &h, clip)) return;
    if (sx & 1) {
        ++sx;
        ++dx;
        --w;
    }
    if (w <= 0) return;
    GlyphCell c;
    const int32_t pairs = w / 2;
    c.n = 2 * pairs + ((w & 1) && wholePair ? 1 : 0);
    c.stride = int64_t(target->width) * 3;
    c.d = target->pixels + dy * c.stride + int64_t(dx) * 3;
    c.h = h;
    c.room = target->width - dx;
    c.covStride = (int64_t(c.n) + 32 + 31) & ~int64_t(31);
    const uint8_t* src = glyph + int64_t(sy) * rowBytes + sx / 2;
    c.src = src;
    c.srcStride = rowBytes;
    c.nibbleRows = 0;
    GlyphCellFn fn = CellFnAt<DRW_SIMD_PLAIN>(blend);
#if defined(__x86_64__) || defined(__i386__)
    int32_t step = 0;
    if (blend.level >= DRW_SIMD_AVX2)
        fn = CellFnAt<DRW_SIMD_AVX2>(blend), step = 32;
    else if (blend.level >= DRW_SIMD_SSSE3)
        fn = CellFnAt<DRW_SIMD_SSSE3>(blend), step = 16;
    // The rows whose whole steps fit the target row and read their nibbles from inside the cell.
    if (step) {
        const int32_t up = (c.n + step - 1) & ~(step - 1);
        const int64_t spare = int64_t(rowBytes) * imageH - (src - glyph) - up / 2;
        if (c.room >= up && spare >= 0) c.nibbleRows = int32_t(std::min<int64_t>(h, spare / rowBytes + 1));
    }
#endif
    // The other rows' coverages, from row nibbleRows on.
    const int32_t rest = h - c.nibbleRows;
    alignas(32) uint8_t local[8192];
    std::vector<uint8_t> large;
    uint8_t* cov = local;
    if (c.covStride * rest > int64_t(sizeof local)) {
        large.resize(size_t(c.covStride * rest));
        cov = large.data();
    }
    const bool wide = blend.level >= DRW_SIMD_SSSE3;
    for (int32_t row = 0; row < rest; ++row) {
        uint8_t* line = cov + row * c.covStride;
        UnpackNibbles(line, src + int64_t(c.nibbleRows + row) * rowBytes, pairs, c.n, wide);
        std::memset(line + c.n, 0, 32);
    }
    c.cov = cov;
    fn(blend, c);
}

// Scales a 16-bit pixel by w / 16 (w 0-16) over the two interleaved channel groups.
inline uint32_t Scale16(uint32_t px, uint32_t w) {
    const uint32_t rb = FmtH.maskRB, g = FmtH.maskG;
    return (((px & rb) * w >> 4) & rb) | (((px & g) * w >> 4) & g);
}

} // namespace

void FNT_SetDrawRecorder(std::function<void(const FntDrawCall&)> recorder) {
    g_recorder = std::move(recorder);
}

const FontSlot& FNT_Slot(int index) {
    return g_slots[std::clamp(index, 0, FNT_SLOT_COUNT - 1)];
}

void FNT_SetFontArchive(const char* folder) {
    APP_Trace("FNT_SetFontArchive");
    g_folder = folder ? folder : "";
}

void FNT_LoadFont(int32_t size, int32_t variant) {
    if (size <= 0) return;
    FontSlot* slot = nullptr;
    for (FontSlot& s : g_slots)
        if (s.size == size || s.size == 0) {
            slot = &s;
            break;
        }
    if (!slot) return;
    char name[48];
    std::snprintf(name, sizeof name, "font%02d.fd%d", size, variant);
    FilBuffer fd;
    const int got = FIL_LoadData(g_folder.c_str(), name, fd);
    if (got <= 0 || int64_t(fd.size()) < FNT_GlyphBlockBytes(size, 0)) {
        DBG_Print("フォントファイルの読み込みに失敗しました\n");
        return;
    }
    FilBuffer fk;
    int32_t outline = 0;
    std::snprintf(name, sizeof name, "font%02d.fk%d", size, variant);
    if (FIL_DataExists(g_folder.c_str(), name)) {
        bool ok = FIL_LoadData(g_folder.c_str(), name, fk) > 0 && int64_t(fk.size()) >= FNT_OUTLINE_HEADER;
        if (ok) {
            outline = ReadI32(fk.data());
            const int64_t need = FNT_GlyphBlockBytes(size, outline);
            ok = outline >= 0 && need != INT64_MAX && int64_t(fk.size()) - FNT_OUTLINE_HEADER >= need;
        }
        if (!ok) {
            DBG_Print("太字フォントファイルの読み込みに失敗しました\n");
            fk.Free();
            outline = 0;
        }
    }
    slot->glyphs = std::move(fd);
    slot->outlined = std::move(fk);
    slot->outline = outline;
    slot->size = size;
    slot->variant = variant;
}

void FNT_ReloadVariant(int32_t variant) {
    for (FontSlot& s : g_slots) {
        if (s.size == 0 || s.variant == variant) continue;
        const int32_t size = s.size;
        FNT_FreeSize(size);
        FNT_LoadFont(size, variant);
    }
}

void FNT_FreeSize(int32_t size) {
    if (size == 0) return;
    for (FontSlot& s : g_slots)
        if (s.size == size) ClearSlot(s);
}

void FNT_ReleaseAll() {
    APP_Trace("FNT_ReleaseAll");
    for (FontSlot& s : g_slots) ClearSlot(s);
}

void FNT_Term() {
    APP_Trace("FNT_Term");
    for (FontSlot& s : g_slots) ClearSlot(s);
}

void FNT_ResetModuleForTests() {
    for (FontSlot& s : g_slots) ClearSlot(s);
    g_folder = "fon";
    g_recorder = nullptr;
}

// ---- blenders -------------------------------------------------------------------------------------------

void FNT_DrawGlyphPlain_F(BmpF* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t red,
                          int32_t green, int32_t blue, int32_t alpha, int32_t dark, int32_t half,
                          const ClipBox* clip) {
    if (!target || !target->pixels || !glyph || alpha <= 0 || d <= 0) return;
    const int32_t w = GlyphWidth(d, half);
    const RowBlend24 blend = MakeRowBlend24(MakeBlend24(red, green, blue, alpha, dark != 0));
    BlendGlyphCell(blend, target, x, y, glyph, w, d, (w + 1) / 2, false, clip);
}

void FNT_DrawGlyphOutline_F(BmpF* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t o,
                            int32_t alpha, int32_t half, const ClipBox* clip) {
    if (!target || !target->pixels || !glyph || alpha <= 0 || d <= 0 || o < 0) return;
    const int32_t w = GlyphWidth(d, half) + 2 * o, h = d + 2 * o;
    const int32_t rowBytes = (w + 1) / 2;
    const RowBlend24 blend = MakeRowBlend24(MakeBlend24(0, 0, 0, alpha, true));
    // The padding nibble of an odd row belongs to the rim: clip the cell at its stored width.
    BlendGlyphCell(blend, target, x, y, glyph, rowBytes * 2, h, rowBytes, true, clip);
}

void FNT_DrawGlyph_F(BmpF* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t red,
                     int32_t green, int32_t blue, int32_t alpha, int32_t dark, int32_t half,
                     const ClipBox* clip) {
    if (!target || !target->pixels || !glyph || alpha <= 0 || d <= 0) return;
    const int32_t w = GlyphWidth(d, half);
    const int32_t rowBytes = (w + 1) / 2;
    const int32_t drawn = w & ~1; // an odd last column is left out
    int32_t dx = x, dy = y, sx = 0, sy = 0, cw = 2 * drawn, ch = 2 * d;
    if (!ClipRect(&dx, &dy, target->width, target->height, &sx, &sy, 2 * drawn, 2 * d, &cw, &ch, clip))
        return;
    // An odd glyph column at the clipped start is skipped, as in the other blenders.
    if ((sx / 2) & 1) {
        const int32_t skip = 2 * (sx / 2 + 1) - sx;
        sx += skip;
        dx += skip;
        cw -= skip;
    }
    if (cw <= 0) return;
    const Blend24 blend = MakeBlend24(red, green, blue, alpha, dark != 0);
    const int64_t stride = int64_t(target->width) * 3;
    for (int32_t row = 0; row < ch; ++row) {
        const uint8_t* src = glyph + int64_t((sy + row) / 2) * rowBytes;
        uint8_t* line = target->pixels + (dy + row) * stride;
        for (int32_t i = 0; i < cw; ++i) {
            const int32_t gx = (sx + i) / 2;
            const int c = (src[gx / 2] >> ((gx & 1) * 4)) & 15;
            if (c) blend(line + int64_t(dx + i) * 3, c);
        }
    }
}

void FNT_DrawGlyph_H(BmpH* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t red,
                     int32_t green, int32_t blue, int32_t alpha, int32_t dark, int32_t half,
                     const ClipBox* clip) {
    if (!target || !target->pixels || !glyph || alpha <= 0 || d <= 0) return;
    const int32_t w = GlyphWidth(d, half);
    // Colour term t / 16 of the colour, t = 0..16 (the opaque blend takes entry c + 1).
    uint16_t colour[17];
    const ChannelTables& ct = DrwTables->ChannelTablesH;
    red = std::clamp(red, 0, 255), green = std::clamp(green, 0, 255), blue = std::clamp(blue, 0, 255);
    for (int t = 0; t <= 16; ++t)
        colour[t] = dark ? 0 : uint16_t(ct.r[red * t / 16] | ct.g[green * t / 16] | ct.b[blue * t / 16]);
    const bool opaque = alpha >= 256;
    uint16_t* pixels = target->pixels;
    const int64_t stride = target->width;
    WalkGlyph(target->width, target->height, x, y, glyph, w, d, (w + 1) / 2, false, clip,
              [&](int32_t tx, int32_t ty, int c) {
                  uint16_t& px = pixels[ty * stride + tx];
                  if (opaque) {
                      px = uint16_t(Scale16(px, uint32_t(15 - c)) + colour[c + 1]);
                  } else {
                      const int i = (c + 1) * alpha / 256;
                      px = uint16_t(Scale16(px, uint32_t(16 - i)) + colour[i]);
                  }
              });
}

void FNT_DrawGlyph_T(BmpT* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t red,
                     int32_t green, int32_t blue, int32_t alpha, int32_t dark, int32_t half,
                     const ClipBox* clip) {
    if (!target || !target->pixels || !glyph || alpha <= 0 || d <= 0) return;
    const int32_t w = GlyphWidth(d, half);
    const int k[3] = {dark ? 0 : std::clamp(blue, 0, 255), dark ? 0 : std::clamp(green, 0, 255),
                      dark ? 0 : std::clamp(red, 0, 255)};
    const bool opaque = alpha >= 256;
    uint8_t* pixels = target->pixels;
    const int64_t stride = int64_t(target->width) * 4;
    WalkGlyph(target->width, target->height, x, y, glyph, w, d, (w + 1) / 2, false, clip,
              [&](int32_t tx, int32_t ty, int c) {
                  uint8_t* px = pixels + ty * stride + int64_t(tx) * 4;
                  const int e = 16 * c;
                  if (opaque) {
                      for (int ch = 0; ch < 3; ++ch)
                          px[ch] = uint8_t(std::min(255, (255 - e) * px[ch] / 256 + k[ch] * c / 16));
                  } else {
                      const int e2 = alpha * e / 256;
                      for (int ch = 0; ch < 3; ++ch)
                          px[ch] =
                              uint8_t(std::min(255, (255 - e2) * px[ch] / 256 + k[ch] * c * alpha / 4096));
                  }
              });
}

// ---- characters and strings ----------------------------------------------------------------------------

int32_t FNT_DrawChar(void* target, int32_t depth, int32_t x, int32_t y, int32_t code, int32_t size,
                     const ClipBox* clip, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                     int32_t shadow, int32_t half) {
    if (g_recorder) g_recorder({depth, x, y, code, size, red, green, blue, alpha, shadow, half});
    if (!target) return 0;
    const FontSlot* slot = nullptr;
    bool fallback = false;
    int32_t d = size;
    if (d > 0) {
        for (const FontSlot& s : g_slots)
            if (s.size == d) {
                slot = &s;
                break;
            }
        if (!slot && d / 2 > 0)
            for (const FontSlot& s : g_slots)
                if (s.size == d / 2) {
                    slot = &s;
                    fallback = true;
                    d /= 2;
                    break;
                }
    }
    if (!slot) {
        DBG_Print("そのサイズのフォントは読みこまれていません[%d]\n", size);
        return 0;
    }
    int glyph = -1;
    if (half) {
        if (code == 0x20) return 1;
        if (code >= 0 && code <= 0xFF) glyph = FNT_HalfGlyphNo(uint8_t(code));
    } else {
        const uint16_t swapped = uint16_t((code & 0xFF) << 8 | ((code >> 8) & 0xFF));
        glyph = FNT_FullGlyphNo(swapped);
    }
    if (glyph < 0) {
        DBG_Print("描画できない文字が含まれています。\n");
        return 0;
    }
    if ((depth != 16 && depth != 24 && depth != 32) || alpha <= 0) return 1;
    half = half ? 1 : 0;
    const uint8_t* fd = slot->glyphs.data() + FNT_GlyphPosition(d, 0, half, glyph);
    const uint8_t* fk = slot->outlined.empty() ? nullptr
                                               : slot->outlined.data() + FNT_OUTLINE_HEADER +
                                                     FNT_GlyphPosition(d, slot->outline, half, glyph);
    if (!fk || shadow < 0) shadow = 0;
    const int32_t n = std::min(shadow, 0xFFFF);
    switch (depth) {
    case 24: {
        BmpF* t = static_cast<BmpF*>(target);
        if (!fallback) {
            if (n > 0) {
                const int32_t o = slot->outline;
                FNT_DrawGlyphOutline_F(t, SYS_Sat32(int64_t(x) - o + n - 1),
                                       SYS_Sat32(int64_t(y) - o + n - 1), fk, d, o, alpha, half, clip);
            } else {
                FNT_DrawGlyphPlain_F(t, x, y, fd, d, red, green, blue, alpha, 0, half, clip);
            }
        } else {
            FNT_DrawGlyph_F(t, SYS_Sat32(int64_t(x) + n), SYS_Sat32(int64_t(y) + n), fd, d, red, green, blue,
                            alpha, n > 0, half, clip);
        }
        break;
    }
    case 16:
        FNT_DrawGlyph_H(static_cast<BmpH*>(target), SYS_Sat32(int64_t(x) + n), SYS_Sat32(int64_t(y) + n), fd,
                        d, red, green, blue, alpha, n > 0, half, clip);
        break;
    case 32:
        FNT_DrawGlyph_T(static_cast<BmpT*>(target), SYS_Sat32(int64_t(x) + n), SYS_Sat32(int64_t(y) + n), fd,
                        d, red, green, blue, alpha, n > 0, half, clip);
        break;
    }
    return 1;
}

void FNT_DrawString(void* target, int32_t depth, int32_t x, int32_t y, int32_t charGap, int32_t lineGap,
                    const char* text, int32_t size, const ClipBox* clip, int32_t red, int32_t green,
                    int32_t blue, int32_t alpha, int32_t shadow) {
    if (!target || !text) return;
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int64_t px = x, py = y;
    auto pen = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    for (size_t i = 0; s[i];) {
        const uint8_t b = s[i];
        if (b >= 0x81 && b <= 0xF7) {
            if (!s[i + 1]) break; // a lead byte before the terminator ends the text
            const int32_t code = b | s[i + 1] << 8;
            if (FNT_DrawChar(target, depth, pen(px), pen(py), code, size, clip, red, green, blue, alpha,
                             shadow, 0)) {
                px += int64_t(size) + charGap;
                i += 2;
            } else {
                ++i;
            }
        } else if (b >= 0x21 && b <= 0x7E) {
            if (FNT_DrawChar(target, depth, pen(px), pen(py), b, size, clip, red, green, blue, alpha, shadow,
                             1))
                px += int64_t(size / 2) + charGap;
            ++i;
        } else {
            if (b == 0x0A) {
                px = x;
                py += int64_t(size) + lineGap;
            }
            ++i;
        }
    }
}

// ---- system fonts -----------------------------------------------------------------------------------

struct FntGdiFont {
    plat::host::SystemFont font;
};

FntGdiFont* FNT_CreateGdiFont(const char* face, int32_t height, int32_t weight) {
    if (!face || height <= 0 || height > 4096) {
        DBG_Warning(0, "フォント作成に失敗しました");
        return nullptr;
    }
    auto* f = new FntGdiFont;
    f->font.face = plat::cp::ToUtf8(plat::cp::CodePage::k932, face);
    f->font.height = height;
    f->font.weight = weight > 0 ? std::min(weight, 900) : 400;
    return f;
}

void FNT_DeleteGdiFont(FntGdiFont* font) {
    delete font;
}

int32_t FNT_GdiDrawString(uintptr_t, const FntGdiFont* font, BmpF* bitmap, int32_t x, int32_t y,
                          const char* text) {
    if (!font || !bitmap || !bitmap->pixels || !text) return 0;
    const std::string utf8 = plat::cp::ToUtf8(plat::cp::CodePage::k932, text);
    return plat::host::DrawSystemText(bitmap->pixels, bitmap->width, bitmap->height, 24, font->font, x, y,
                                      utf8)
               ? 1
               : 0;
}

int32_t FNT_GdiDrawChar(uintptr_t window, const FntGdiFont* font, BmpF* bitmap, int32_t x, int32_t y,
                        int32_t code) {
    char bytes[3] = {};
    if ((code / 256) & 0xFF) {
        bytes[0] = char(code / 256);
        bytes[1] = char(code % 256);
    } else {
        bytes[0] = char(code % 256);
    }
    return FNT_GdiDrawString(window, font, bitmap, x, y, bytes);
}
