// Scaled spans from 32-bit sources (colour premultiplied by alpha).
//
// Key -1 draws every pixel, -2 reads each pixel's alpha (0 leaves the pixel, 255 takes the opaque rule,
// others the mode's alpha rule), and any other key leaves out the pixels whose whole 32-bit value equals it.
// Sums that index a table are held at 255, so a colour brighter than its alpha cannot read past a row.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_ZOOM_FT_VECTOR 1
#endif

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/over_rows.h"
#include "engine/blit/onto24/zoom.h"
#include "platform/simd/widths.h"
#include "engine/blit/zoom_walk.h"
#include "platform/simd/rgb_lanes.h"
#include "engine/display/simd.h"
#include "engine/display/tables.h"

namespace {

using FTSpan = zoom::Sampled;
using zoom::KEY_NONE;
using zoom::KEY_VALUE;
using zoom::Tone;

bool Prepare(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
             FTSpan* c) {
    const int kind = zoom::KindOf32(p->colourKey, true);
    return zoom::Prepare(p, W0, H0, S0, T0, fx, fy, p->src.T(), p->dst.F(), kind, c);
}

// Runs the span: opaque<N>(d, q, i, j) for pixels drawn opaque, blended<N>(d, q, a, i, j) for alpha 1..254
// under key -2 (zoom::Run). Pure opaque rules read only the source.
template <bool Pure, class Opaque, class Blended> void Run(const FTSpan& c, Opaque opaque, Blended blended) {
    zoom::Run<4, Pure>(c, 0, opaque, blended);
}

// The source colour un-premultiplied and toned, light(b, div(a, p)).
inline uint8_t Straight(const FTSpan& c, const uint8_t* q, int a, int k) {
    return c.c.light[k][DrwTables->DivideTable[a][q[k]]];
}

inline uint8_t Mul(int i, int v) {
    return DrwTables->WeightTable[i][v];
}

// Copy: opaque d = s; alpha d = mul(255 - a, d) + p (neutral) or + mul(a, light(b, div(a, p))).
struct CopyOpaque {
    const FTSpan& c;
    template <bool N> void operator()(uint8_t* d, const uint8_t* q, int32_t, int32_t) const {
        for (int k = 0; k < 3; k++) d[k] = Tone<N>(c, q, k);
    }
};
struct CopyBlended {
    const FTSpan& c;
    template <bool N> void operator()(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) const {
        const uint8_t* keep = DrwTables->WeightTable[255 - a];
        for (int k = 0; k < 3; k++) {
            if constexpr (N)
                d[k] = uint8_t(keep[d[k]] + q[k]);
            else
                d[k] = uint8_t(keep[d[k]] + Mul(a, Straight(c, q, a, k)));
        }
    }
};

// ---- vector rows of the neutral Copy: each target row's samples gathered into 32-bit pixels, then the
// rule on the whole row: alpha 255 takes the colour, 0 leaves the target, others mul(255 - a, d) + p with
// the byte sum wrapping as the plain rule's does.

#if defined(ORR_ZOOM_FT_VECTOR)
// Sixty-four pixels a step at AVX-512, the row's last step masked to its end; returns the pixels done (w).
// One step of the first n of 64 woven pixels laid over the target at d.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline void
Step64(uint8_t* d, const rgb_lanes::Woven64& px, int32_t n) {
    using namespace rgb_lanes;
    const __m512i full = _mm512_set1_epi8(-1);
    __m512i t[3];
    Load192(d, t, n);
    for (int r = 0; r < 3; r++) {
        const __m512i c = px.colour[r], a = px.fourth[r];
        const __m512i out = _mm512_add_epi8(MulHi8(t[r], _mm512_xor_si512(a, full)), c);
        t[r] = _mm512_mask_mov_epi8(out, _mm512_testn_epi8_mask(a, a), t[r]);
    }
    Store192(d, t, n);
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) int32_t
CopyRow64(uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t j = 0; j < w; j += 64, d += 192, s += 256) {
        const int32_t n = std::min<int32_t>(64, w - j);
        Step64(d, rgb_lanes::Weave64(s, n), n);
    }
    return w;
}
#endif

#if defined(ORR_ZOOM_FT_VECTOR)
// ---- windowed rows: where the walk enlarges (or keeps the size), each group of G target columns samples at
// most G neighbouring source pixels, so a group's samples are one register read from its first sampled
// pixel and permuted into place, with no table of samples in between. G is a register's 32-bit lanes: 16,
// 8 or 4.
struct Windows {
    std::vector<int64_t> first;  // per group: its first sampled pixel, from the row's start
    std::vector<uint32_t> lanes; // per group: G lanes, each its column's pixel from first (AVX-512, AVX2)
    std::vector<uint8_t> bytes;  // per group: the 16 bytes of the same permute (SSSE3)
    int64_t reach = 0;           // the pixels from a row's start that its windows read
};

// The windows of the n columns at off, G to a group; false when some group samples more than G pixels.
bool MakeWindows(const int64_t* off, int32_t n, int32_t G, Windows* w) {
    const int32_t groups = (n + G - 1) / G;
    w->first.assign(size_t(groups), 0);
    w->lanes.assign(size_t(groups) * G, 0);
    w->bytes.assign(size_t(groups) * 16, 0);
    w->reach = 0;
    for (int32_t q = 0; q < groups; q++) {
        const int32_t k0 = q * G, k1 = std::min(n, k0 + G);
        int64_t lo = off[k0], hi = off[k0];
        for (int32_t k = k0; k < k1; k++) lo = std::min(lo, off[k]), hi = std::max(hi, off[k]);
        if (hi - lo >= G) return false;
        w->first[size_t(q)] = lo;
        w->reach = std::max(w->reach, lo + G);
        // Lanes past the row's end repeat the first pixel.
        for (int32_t k = k0; k < k1; k++) {
            const int32_t lane = k - k0;
            const uint32_t at = uint32_t(off[k] - lo);
            w->lanes[size_t(q) * G + lane] = at;
            if (G == 4)
                for (int b = 0; b < 4; b++) w->bytes[size_t(q) * 16 + 4 * lane + b] = uint8_t(4 * at + b);
        }
        if (G == 4)
            for (int32_t lane = k1 - k0; lane < 4; lane++)
                for (int b = 0; b < 4; b++) w->bytes[size_t(q) * 16 + 4 * lane + b] = uint8_t(b);
    }
    return true;
}

// Asks for the lines of a step's bytes a few target rows on (ahead bytes, 0 for none), so that a target
// read from memory has arrived when its row is drawn.
// Inlined by force: left to the compiler, the requests were dropped from the vector rows.
__attribute__((always_inline)) inline void Ahead(const uint8_t* d, int bytes, int64_t ahead) {
    if (ahead)
        for (int o = 0; o < bytes; o += 64) __builtin_prefetch(d + ahead + o, 0, 3);
}

// One row's steps of 64 columns (the last one masked to the row's end) from the source row at base.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
WindowRow64(uint8_t* d, const uint8_t* base, const Windows& w, int32_t n, bool opaque, int64_t ahead) {
    using namespace rgb_lanes;
    const __m512i fill = _mm512_set1_epi32(int32_t(0xFF000000u));
    const int64_t* first = w.first.data();
    const uint32_t* lanes = w.lanes.data();
    for (int32_t j = 0; j < n; j += 64, d += 192, first += 4, lanes += 64) {
        const int32_t m = std::min<int32_t>(64, n - j);
        Ahead(d, 192, ahead);
        __m512i px[4];
        for (int q = 0; q < 4; q++) {
            if (16 * q >= m) {
                px[q] = _mm512_setzero_si512();
                continue;
            }
            const __m512i win = _mm512_loadu_si512(base + 4 * first[q]);
            // The all-lanes mask keeps the compiler from reading an unset pass-through register.
            px[q] =
                _mm512_maskz_permutexvar_epi32(__mmask16(0xFFFF), _mm512_loadu_si512(lanes + 16 * q), win);
        }
        if (opaque) {
            for (int q = 0; q < 4; q++) px[q] = _mm512_or_si512(px[q], fill);
            Store192(d, WeaveRegs64(px).colour, m);
        } else {
            Step64(d, WeaveRegs64(px), m);
        }
    }
}

// ---- the width-specific pieces of the windowed rows at 16- and 32-byte registers

// The groups' permutes, W::kBytes bytes a group: the 16 bytes of a byte shuffle at 16-byte registers, the
// lanes at 32-byte ones.
inline const uint8_t* Patterns(const Windows& w, int bytes) {
    return bytes == 16 ? w.bytes.data() : reinterpret_cast<const uint8_t*>(w.lanes.data());
}

// A group's samples permuted out of the register read from its first sampled pixel.
__attribute__((target("ssse3"))) inline __m128i Permuted(__m128i win, const uint8_t* pattern) {
    return _mm_shuffle_epi8(win, rgb_lanes::Mask16(pattern));
}
__attribute__((target("avx2"))) inline __m256i Permuted(__m256i win, const uint8_t* pattern) {
    return _mm256_permutevar8x32_epi32(win, rgb_lanes::Load32(pattern));
}

// The premultiplied rule over the target at each width.
using over::w16::Step;
using over::w32::Step;

// w16::WindowRow and w32::WindowRow: one row's whole steps of 16 or 32 columns.
#define ORR_WIDTH_ROWS "engine/blit/onto24/window_rows_w.h"
#include "platform/simd/at_both_widths.h"
#endif

// The neutral Copy under key -1 or -2 through the vector rows, walking as zoom::Rows does; false when the
// level or the record has none. Windowed rows draw the steps they can; the columns past them, and rows whose
// windows would read past the image's end, draw from a row of gathered samples.
bool VectorCopy(const FTSpan& c) {
#if defined(ORR_ZOOM_FT_VECTOR)
    const int32_t level = DRW_SimdLevel();
    if (level < DRW_SIMD_SSSE3 || !c.neutral || c.kind == KEY_VALUE) return false;
    const zoom::Walk& g = c.g;
    const int32_t n = g.jHi - g.jLo;
    if (n <= 0) return true;
    std::vector<int64_t> off(static_cast<size_t>(n));
    zoom::ColumnOffsets(g, off.data());
    Windows win;
    const int32_t lanes = level >= DRW_SIMD_AVX512 ? 16 : level >= DRW_SIMD_AVX2 ? 8 : 4;
    const bool windowed = MakeWindows(off.data(), n, lanes, &win);
    // The columns the windowed rows draw: whole steps of four groups, every column at AVX-512.
    const int32_t whole = !windowed ? 0 : level >= DRW_SIMD_AVX512 ? n : n / (4 * lanes) * (4 * lanes);
    std::vector<uint32_t> row(static_cast<size_t>(n));
    const bool opaque = c.kind == KEY_NONE;
    const uint32_t fill = opaque ? 0xFF000000u : 0;
    const DrawTables& T = *DrwTables;
    // The source row whose samples row holds, from column heldFrom on.
    int64_t held = -1;
    int32_t heldFrom = n;
    // Three rows on: far enough that a target read from memory has arrived, measured against one and two.
    constexpr int kAheadRows = 3;
    zoom::RowWalk(g, 0, opaque, [&](uint8_t* drow, int64_t srow, int32_t i) {
        const uint8_t* base = c.sp + srow * 4;
        const int32_t from = windowed && srow + win.reach <= c.count ? whole : 0;
        // A source row sampled again (an enlarged image) keeps the samples it has. They are gathered
        // before the windowed steps, so their stores have landed when the row reads them back.
        if (from < n && (held != srow || heldFrom > from)) {
            uint32_t* out = row.data();
            for (int32_t k = from; k < n; k++) std::memcpy(out + k, base + off[size_t(k)] * 4, 4);
            if (fill)
                for (int32_t k = from; k < n; k++) out[k] |= fill;
            held = srow;
            heldFrom = from;
        }
        if (from > 0) {
            const int64_t ahead = i + kAheadRows < g.iHi ? kAheadRows * g.dstStride : 0;
            if (level >= DRW_SIMD_AVX512)
                WindowRow64(drow, base, win, n, opaque, ahead);
            else if (level >= DRW_SIMD_AVX2)
                w32::WindowRow(drow, base, win, n, opaque, ahead);
            else
                w16::WindowRow(drow, base, win, n, opaque, ahead);
        }
        const auto* q = reinterpret_cast<const uint8_t*>(row.data()) + 4 * from;
        uint8_t* d = drow + 3 * from;
        const int32_t m = n - from;
        int32_t j = level >= DRW_SIMD_AVX512 ? CopyRow64(d, q, m) : 0;
        j += over::Rows<true>(level, d + 3 * j, q + 4 * j, m - j);
        for (d += 3 * j, q += 4 * j; j < m; j++, d += 3, q += 4) {
            const uint8_t a = q[3];
            if (a == 0) continue;
            for (int k = 0; k < 3; k++) d[k] = a == 255 ? q[k] : uint8_t(T.WeightTable[255 - a][d[k]] + q[k]);
        }
    });
    return true;
#else
    (void)c;
    return false;
#endif
}

} // namespace

int32_t DRW_DrawZOOM_FT_Copy(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    if (!VectorCopy(c)) Run<true>(c, CopyOpaque{c}, CopyBlended{c});
    return 1;
}

namespace {
// Add and Sub: alpha is only tested against 0; every drawn pixel takes the opaque rule.
template <class F> void RunArith(const FTSpan& c, F f) {
    const auto opaque = zoom::Channels(c, f);
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int, int32_t i, int32_t j) {
        opaque.template operator()<N>(d, q, i, j);
    };
    Run<false>(c, opaque, blended);
}
} // namespace

int32_t DRW_DrawZOOM_FT_Add(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c) || c.black) return 1;
    RunArith(c, DRW_AddRule());
    return 1;
}

int32_t DRW_DrawZOOM_FT_Sub(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c) || c.black) return 1;
    RunArith(c, DRW_SubRule());
    return 1;
}

int32_t DRW_DrawZOOM_FT_HardLight(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0,
                                  int32_t fx, int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    const auto& light = DrwTables->LightTable;
    const auto opaque = zoom::Channels(c, DRW_HardLightRule());
    // light(mul(a, p) + ((256 - a) >> 1), d), with p un-premultiplied and toned off neutral.
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        const int half = (256 - a) >> 1;
        for (int k = 0; k < 3; k++) {
            const int v = N ? q[k] : Straight(c, q, a, k);
            d[k] = light[std::min(255, Mul(a, v) + half)][d[k]];
        }
    };
    Run<false>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_FT_Nega(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        for (int k = 0; k < 3; k++) d[k] = uint8_t(255 - Tone<N>(c, q, k));
    };
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        const uint8_t* keep = DrwTables->WeightTable[255 - a];
        for (int k = 0; k < 3; k++) {
            const int v = N ? DrwTables->DivideTable[a][q[k]] : Straight(c, q, a, k);
            d[k] = uint8_t(keep[d[k]] + Mul(a, 255 - v));
        }
    };
    Run<true>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_FT_Blend(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                              int32_t fy) {
    FTSpan c;
    const int32_t L = zoom::PrepareLevel(p, [&] { return Prepare(p, W0, H0, S0, T0, fx, fy, &c); });
    if (L == 0) return 1;
    const zoom::Weights weights = zoom::WeightsOf(L);
    const uint8_t* wd = weights.inverse;
    const uint8_t* ws = weights.level;
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        for (int k = 0; k < 3; k++) d[k] = uint8_t(wd[d[k]] + ws[Tone<N>(c, q, k)]);
    };
    // a' = mul(L, a): d = mul(255 - a', d) + mul(L, p) (neutral) or + mul(a', light(b, div(a, p))).
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        const int a2 = Mul(L, a);
        const uint8_t* keep = DrwTables->WeightTable[255 - a2];
        for (int k = 0; k < 3; k++) {
            if constexpr (N)
                d[k] = uint8_t(keep[d[k]] + ws[q[k]]);
            else
                d[k] = uint8_t(keep[d[k]] + Mul(a2, Straight(c, q, a, k)));
        }
    };
    Run<false>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_FT_Mono(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    const zoom::Weights weights = zoom::WeightsOf(DRW_LevelIndex(p->level));
    const uint8_t* wg = weights.inverse;
    const uint8_t* wc = weights.level;
    // g = (p_blue + 2 p_green + p_red) >> 2 of the stored colour; opaque d = light(b, mul(256 - L, g) +
    // mul(L, p)).
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        const uint8_t g = wg[(q[0] + 2 * q[1] + q[2]) >> 2];
        for (int k = 0; k < 3; k++) {
            if constexpr (N)
                d[k] = uint8_t(g + wc[q[k]]);
            else
                d[k] = c.c.light[k][g + wc[q[k]]];
        }
    };
    // v = div(a, mul(256 - L, g)) + mul(L, p); d = mul(255 - a, d) + mul(a, v), v toned off neutral.
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        const int g = DrwTables->DivideTable[a][wg[(q[0] + 2 * q[1] + q[2]) >> 2]];
        const uint8_t* keep = DrwTables->WeightTable[255 - a];
        for (int k = 0; k < 3; k++) {
            const int v = std::min(255, g + wc[q[k]]);
            d[k] = uint8_t(keep[d[k]] + Mul(a, N ? v : c.c.light[k][v]));
        }
    };
    Run<true>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_FT_Mesh(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    FTSpan c;
    const int32_t L = zoom::PrepareLevel(p, [&] { return Prepare(p, W0, H0, S0, T0, fx, fy, &c); });
    if (L == 0) return 1;
    const CopyOpaque copy{c};
    const CopyBlended copyBlended{c};
    const auto opaque = zoom::Meshed(L, copy);
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t i, int32_t j) {
        if (DRW_MeshBit(L, i, j)) copyBlended.template operator()<N>(d, q, a, i, j);
    };
    Run<false>(c, opaque, blended);
    return 1;
}
