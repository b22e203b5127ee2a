// 32-bit premultiplied images onto 24-bit targets.
//
// Each span is one per-pixel operation run through Cells, which is instantiated once per brightness
// (neutral or not) and key kind (-1, -2, colour key), so the inner loops test nothing but the key or the
// alpha byte. Sums saturate. Neutral Copy, Add and Blend (and the Copy cells of Mesh, Dissolve and Blinds)
// under keys -1 and -2 also have vector rows that give the same bytes four or eight (AVX2) pixels at a
// time; the spans without a cell selection take 16 (SSSE3), 32 (AVX2) or 64 (AVX-512, through byte
// permutes, the row's last step masked) pixels a step woven into the target's byte order, except Add at
// AVX-512, which takes 16 a step through byte permutes.
#include "engine/blit/onto24/from32.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_FT_VECTOR 1
#endif

#include "engine/blit/drawmode.h"
#include "engine/blit/prim/rect.h"
#include "platform/simd/rgb_lanes.h"
#include "platform/simd/widths.h"
#include "engine/display/simd.h"
#include "engine/display/interlace.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

enum KeyKind { KEY_OPAQUE, KEY_ALPHA, KEY_COLOUR };

struct Ctx {
    const DrawTables* t;
    int lv[3]; // brightness of B, G, R, each 0..255
    int32_t key;
    int L; // level, 0..256
};

int Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

bool Neutral(const ColourTriple& c) {
    return c.r == 128 && c.g == 128 && c.b == 128;
}

Ctx CtxOf(const DrawParam* p) {
    Ctx c;
    c.t = DrwTables;
    c.lv[0] = Clamp255(p->colour[0].b);
    c.lv[1] = Clamp255(p->colour[0].g);
    c.lv[2] = Clamp255(p->colour[0].r);
    c.key = p->colourKey;
    c.L = DRW_LevelIndex(p->level);
    return c;
}

KeyKind KindOf(int32_t key) {
    return key == -1 ? KEY_OPAQUE : key == -2 ? KEY_ALPHA : KEY_COLOUR;
}

inline int32_t ValueOf(const uint8_t* s) {
    return int32_t(s[0]) | (int32_t(s[1]) << 8) | (int32_t(s[2]) << 16);
}

// Where a span starts in both images and how it steps.
struct Walk {
    uint8_t* dst;
    ptrdiff_t dstRow;
    const uint8_t* src;
    ptrdiff_t srcStep, srcRow;
    int32_t w, h, y;
};

int32_t StartIndexT(const DrawParam* p) {
    DrawParam q = *p;
    q.srcFormat = DRW_FMT_T;
    return DRW_SrcStartIndex(&q);
}

Walk WalkOf(const DrawParam* p) {
    BmpF* d = p->dst.F();
    BmpT* s = p->src.T();
    Walk g;
    g.dst = d->pixels + (ptrdiff_t(p->dstPt[0].y) * d->width + p->dstPt[0].x) * 3;
    g.dstRow = ptrdiff_t(d->width) * 3;
    g.src = s->pixels + ptrdiff_t(StartIndexT(p)) * 4;
    g.srcStep = (p->flags & DRW_FLIP_X) ? -4 : 4;
    g.srcRow = ptrdiff_t((p->flags & DRW_FLIP_Y) ? -s->width : s->width) * 4;
    g.w = p->width;
    g.h = p->height;
    g.y = p->dstPt[0].y;
    return g;
}

// Every cell of the rectangle that the interlace step, the operation's selection and the key let through.
template <int K, class Op> void Cells(const DrawParam* p, int32_t step, const Op& opIn) {
    // A local copy, so that stores into the target are not taken to change the operation's fields.
    const Op op = opIn;
    const Walk g = WalkOf(p);
    const int32_t key = p->colourKey;
    for (int32_t i = 0; i < g.h; i++) {
        if (DRW_InterlaceSkipsRow(step, g.y + i)) continue;
        uint8_t* d = g.dst + i * g.dstRow;
        const uint8_t* s = g.src + i * g.srcRow;
        if constexpr (Op::kUniform && K != KEY_COLOUR) {
            // One formula for every alpha: the cells to leave are selected instead of branched around.
            for (int32_t j = 0; j < g.w; j++, d += 3, s += g.srcStep) {
                const int a = K == KEY_ALPHA ? s[3] : 255;
                op.Uniform(d, s, a, (K == KEY_ALPHA && a == 0) || !op.Selected(i, j));
            }
            continue;
        }
        for (int32_t j = 0; j < g.w; j++, d += 3, s += g.srcStep) {
            if (!op.Selected(i, j)) continue;
            if constexpr (K == KEY_OPAQUE) {
                op.Opaque(d, s);
            } else if constexpr (K == KEY_ALPHA) {
                const int a = s[3];
                if (a == 0) continue;
                if (a == 255)
                    op.Opaque(d, s);
                else
                    op.Partial(d, s, a);
            } else {
                if (ValueOf(s) == key) continue;
                op.Opaque(d, s);
            }
        }
    }
}

// Shared table access of the operations; N is true for neutral brightness.
template <bool N> struct OpBase {
    // Ops with a uniform form give, for neutral brightness, the same bytes from one formula for alpha 1..255
    // (and leave the cell for keep).
    static constexpr bool kUniform = false;
    const Ctx* c = nullptr;
    int Mul(int k, int x) const { return c->t->WeightTable[k][x]; }
    int Unmul(int a, int x) const { return c->t->DivideTable[a][x]; }
    int Sat(int x) const { return c->t->AddClampTable[x]; }
    int Lt(int ch, int x) const { return N ? x : c->t->LightTable[c->lv[ch]][x]; }
    bool Selected(int32_t, int32_t) const { return true; }
};

template <bool N> struct CopyOp : OpBase<N> {
    using B = OpBase<N>;
    static constexpr bool kUniform = N;
    // mul(255 - a, d) + s, saturated; at a = 255 that is s.
    void Uniform(uint8_t* d, const uint8_t* s, int a, bool keep) const {
        for (int ch = 0; ch < 3; ch++) {
            const int v = std::min(255, (((255 - a) * d[ch]) >> 8) + s[ch]);
            d[ch] = uint8_t(keep ? d[ch] : v);
        }
    }
    void Opaque(uint8_t* d, const uint8_t* s) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(B::Lt(ch, s[ch]));
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        for (int ch = 0; ch < 3; ch++) {
            const int v = N ? s[ch] : B::Mul(a, B::Lt(ch, B::Unmul(a, s[ch])));
            d[ch] = uint8_t(B::Sat(B::Mul(255 - a, d[ch]) + v));
        }
    }
};

template <bool N> struct AddOp : OpBase<N> {
    using B = OpBase<N>;
    static constexpr bool kUniform = N;
    void Uniform(uint8_t* d, const uint8_t* s, int, bool keep) const {
        for (int ch = 0; ch < 3; ch++) {
            const int v = std::min(255, d[ch] + s[ch]);
            d[ch] = uint8_t(keep ? d[ch] : v);
        }
    }
    void Opaque(uint8_t* d, const uint8_t* s) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(B::Sat(d[ch] + B::Lt(ch, s[ch])));
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        for (int ch = 0; ch < 3; ch++)
            d[ch] = uint8_t(B::Sat(d[ch] + (N ? s[ch] : B::Mul(a, B::Lt(ch, s[ch])))));
    }
};

template <bool N> struct DodgeOp : OpBase<N> {
    using B = OpBase<N>;
    void Opaque(uint8_t* d, const uint8_t* s) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = B::c->t->DodgeTable[d[ch]][B::Lt(ch, s[ch])];
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        for (int ch = 0; ch < 3; ch++)
            d[ch] = B::c->t->DodgeTable[d[ch]][N ? s[ch] : B::Mul(a, B::Lt(ch, s[ch]))];
    }
};

template <bool N> struct SubOp : OpBase<N> {
    using B = OpBase<N>;
    void Opaque(uint8_t* d, const uint8_t* s) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = B::c->t->SubClampTable[255 + d[ch] - B::Lt(ch, s[ch])];
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        for (int ch = 0; ch < 3; ch++)
            d[ch] = B::c->t->SubClampTable[255 + d[ch] - (N ? s[ch] : B::Mul(a, B::Lt(ch, s[ch])))];
    }
};

template <bool N> struct HardLightOp : OpBase<N> {
    using B = OpBase<N>;
    void Opaque(uint8_t* d, const uint8_t* s) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = B::c->t->LightTable[B::Lt(ch, s[ch])][d[ch]];
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        for (int ch = 0; ch < 3; ch++) {
            const int v = N ? B::Mul(a, s[ch]) : B::Mul(a, B::Lt(ch, B::Unmul(a, s[ch])));
            d[ch] = B::c->t->LightTable[std::min(255, v + ((256 - a) >> 1))][d[ch]];
        }
    }
};

template <bool N> struct NegaOp : OpBase<N> {
    using B = OpBase<N>;
    void Opaque(uint8_t* d, const uint8_t* s) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(255 - B::Lt(ch, s[ch]));
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        for (int ch = 0; ch < 3; ch++) {
            const int v = 255 - B::Lt(ch, B::Unmul(a, s[ch]));
            d[ch] = uint8_t(B::Sat(B::Mul(255 - a, d[ch]) + B::Mul(a, v)));
        }
    }
};

// Level 1..255.
template <bool N> struct BlendOp : OpBase<N> {
    using B = OpBase<N>;
    static constexpr bool kUniform = N;
    // mul(255 - mul(L, a), d) + mul(L, s); at a = 255, 255 - mul(L, 255) is 256 - L.
    void Uniform(uint8_t* d, const uint8_t* s, int a, bool keep) const {
        const int L = B::c->L, w = 255 - ((L * a) >> 8);
        for (int ch = 0; ch < 3; ch++) {
            const int v = std::min(255, ((w * d[ch]) >> 8) + ((L * s[ch]) >> 8));
            d[ch] = uint8_t(keep ? d[ch] : v);
        }
    }
    void Opaque(uint8_t* d, const uint8_t* s) const {
        const int L = B::c->L;
        for (int ch = 0; ch < 3; ch++)
            d[ch] = uint8_t(B::Sat(B::Mul(256 - L, d[ch]) + B::Mul(L, B::Lt(ch, s[ch]))));
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        const int L = B::c->L, a1 = B::Mul(L, a);
        for (int ch = 0; ch < 3; ch++) {
            const int v = N ? B::Mul(L, s[ch]) : B::Mul(a1, B::Lt(ch, B::Unmul(a, s[ch])));
            d[ch] = uint8_t(B::Sat(B::Mul(255 - a1, d[ch]) + v));
        }
    }
};

// Level 0..255.
template <bool N> struct MonoOp : OpBase<N> {
    using B = OpBase<N>;
    int Value(const uint8_t* s, int ch) const {
        const int L = B::c->L, g = (s[0] + 2 * s[1] + s[2]) >> 2;
        return B::Mul(L, s[ch]) + B::Mul(256 - L, g);
    }
    void Opaque(uint8_t* d, const uint8_t* s) const {
        int v[3];
        for (int ch = 0; ch < 3; ch++) v[ch] = Value(s, ch);
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(B::Lt(ch, std::min(255, v[ch])));
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        int v[3];
        for (int ch = 0; ch < 3; ch++) v[ch] = std::min(255, Value(s, ch));
        for (int ch = 0; ch < 3; ch++) {
            const int x = N ? v[ch] : B::Mul(a, B::Lt(ch, B::Unmul(a, v[ch])));
            d[ch] = uint8_t(B::Sat(B::Mul(255 - a, d[ch]) + x));
        }
    }
};

// Copy on the cells a pattern selects.
template <bool N> struct MeshOp : CopyOp<N> {
    uint16_t pattern = 0;
    bool Selected(int32_t i, int32_t j) const { return (pattern >> (15 - 4 * (i & 3) - (j & 3))) & 1; }
};

template <bool N> struct DissolveOp : CopyOp<N> {
    const uint8_t (*slice)[64] = nullptr; // the dissolve cube's plane of the level
    bool Selected(int32_t i, int32_t j) const { return slice[i & 63][j & 63] != 0; }
};

// Band-step position of a row or column.
inline int32_t BandStep(int32_t v) {
    return (v >> 4) + (v & 15);
}

template <bool N> struct BlindsOp : CopyOp<N> {
    int mode = 0, K = 0;
    int32_t half = 0;
    bool Selected(int32_t i, int32_t j) const {
        switch (mode) {
        case 35:
            return BandStep(i) >= K;
        case 36:
            return BandStep(i) < K;
        case 37:
            return BandStep(j) >= K;
        case 38:
            return BandStep(j) < K;
        default: {
            int32_t e;
            if (j < half)
                e = j;
            else if (j < 2 * half)
                e = 2 * half - 1 - j;
            else
                return false;
            return mode == 39 ? BandStep(e) >= K : BandStep(e) < K;
        }
        }
    }
};

template <int K, class Op> void CellsAs(const DrawParam* p, int32_t step, const Op& op) {
    Cells<K>(p, step, op);
}

// Runs an operation built by make(neutral tag) under the record's brightness and key kind.
template <template <bool> class Op, class Init>
void Run(const DrawParam* p, int32_t step, const Ctx& c, KeyKind kind, bool neutral, const Init& init) {
    auto go = [&](auto& op) {
        switch (kind) {
        case KEY_OPAQUE:
            Cells<KEY_OPAQUE>(p, step, op);
            break;
        case KEY_ALPHA:
            Cells<KEY_ALPHA>(p, step, op);
            break;
        case KEY_COLOUR:
            Cells<KEY_COLOUR>(p, step, op);
            break;
        }
    };
    if (neutral) {
        Op<true> op;
        op.c = &c;
        init(op);
        go(op);
    } else {
        Op<false> op;
        op.c = &c;
        init(op);
        go(op);
    }
}

template <template <bool> class Op> void RunPlain(const DrawParam* p, int32_t step) {
    const Ctx c = CtxOf(p);
    Run<Op>(p, step, c, KindOf(p->colourKey), Neutral(p->colour[0]), [](auto&) {});
}

template <class Op> void InitNothing(Op&) {}

bool AllZero(const ColourTriple& c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

// ---- Scatter ------------------------------------------------------------------------------------------

template <bool N, int K> void ScatterCells(const DrawParam* p, int32_t step, const Ctx& c) {
    const DrawTables* t = c.t;
    BmpF* D = p->dst.F();
    const BmpT* S = p->src.T();
    const int L = c.L;
    const int16_t* o = t->NoiseTable[std::min(L, 255)];
    const int64_t total = int64_t(S->width) * S->height;
    const int64_t start = StartIndexT(p);
    const int64_t cellStep = (p->flags & DRW_FLIP_X) ? -1 : 1;
    const int64_t rowStep = (p->flags & DRW_FLIP_Y) ? -int64_t(S->width) : S->width;
    const int32_t x0 = p->dstPt[0].x, y0 = p->dstPt[0].y;
    auto Mul = [t](int k, int x) { return int(t->WeightTable[k][x]); };
    auto Lt = [&](int ch, int x) { return N ? x : int(t->LightTable[c.lv[ch]][x]); };
    auto write = [&](int32_t i, int32_t j, uint8_t r, const uint8_t* s, int a) {
        const int64_t X = int64_t(x0) + j + o[r], Y = int64_t(y0) + i + o[uint8_t(r + 1)];
        if (X < 0 || Y < 0 || X >= D->width || Y >= D->height) return;
        uint8_t* d = D->pixels + (Y * D->width + X) * 3;
        if (a == 255) {
            for (int ch = 0; ch < 3; ch++)
                d[ch] = t->AddClampTable[Mul(L, d[ch]) + Mul(256 - L, Lt(ch, s[ch]))];
        } else {
            const int a2 = Mul(256 - L, a);
            for (int ch = 0; ch < 3; ch++) {
                const int v = N ? Mul(256 - L, s[ch]) : Mul(a2, Lt(ch, t->DivideTable[a][s[ch]]));
                d[ch] = t->AddClampTable[Mul(255 - a2, d[ch]) + v];
            }
        }
    };
    uint8_t r = 0;
    for (int32_t i = 0; i < p->height; i++) {
        if (DRW_InterlaceSkipsRow(step, y0 + i)) continue;
        int64_t idx = start + i * rowStep;
        for (int32_t j = 0; j < p->width; j++, idx += cellStep) {
            const uint8_t* s = S->pixels + idx * 4;
            const int64_t next = idx + cellStep;
            const int rNext = (next >= 0 && next < total) ? S->pixels[next * 4 + 2] : 0;
            if constexpr (K == KEY_OPAQUE) {
                write(i, j, r, s, 255);
                r = uint8_t(r + 1 + i + (j + 1) + rNext);
            } else if constexpr (K == KEY_ALPHA) {
                const int a = s[3];
                if (a != 0) write(i, j, r, s, a);
                r = uint8_t(r + (a != 0 ? 1 : 0) + i + (j + 1) + rNext);
            } else {
                if (ValueOf(s) == p->colourKey) continue;
                write(i, j, r, s, 255);
                r = uint8_t(r + (N ? 2 : 1));
            }
        }
    }
}

template <bool N> void ScatterKind(const DrawParam* p, int32_t step, const Ctx& c) {
    switch (KindOf(p->colourKey)) {
    case KEY_OPAQUE:
        ScatterCells<N, KEY_OPAQUE>(p, step, c);
        break;
    case KEY_ALPHA:
        ScatterCells<N, KEY_ALPHA>(p, step, c);
        break;
    case KEY_COLOUR:
        ScatterCells<N, KEY_COLOUR>(p, step, c);
        break;
    }
}

// The columns and rows a record's walk reads lie inside the image.
bool WalkInside(int32_t s, int32_t n, int32_t sn, bool mirrored, int32_t image) {
    const int64_t first = mirrored ? int64_t(s) + sn - n : s;
    return first >= 0 && first + n <= image;
}

// ---- vector rows: exactly the bytes of the neutral Copy, Add and Blend rules ---------------------------

bool g_fast = true;

enum VecOp { VEC_COPY, VEC_ADD, VEC_BLEND };

#if defined(ORR_FT_VECTOR)
// w16:: and w32::Woven, WovenRow and LaneRow: the rule on woven registers, its rows of W::kWoven pixels a
// step, and rows of W::kPixels pixels a step with a cell selection.
#define ORR_WIDTH_ROWS "engine/blit/onto24/from32_w.h"
#include "platform/simd/at_both_widths.h"

// Where the 48 target bytes of sixteen pixels go in a 64-byte register (twelve to each 128-bit lane, the
// lanes then working as the four-pixel row does) and back.
struct LaneSpread {
    uint8_t spread[64], join[64], colours[64], alphas[64];
    constexpr LaneSpread() : spread(), join(), colours(), alphas() {
        for (int b = 0; b < 64; b++) {
            const int k = b % 16;
            colours[b] = uint8_t(k < 12 ? k / 3 * 4 + k % 3 : 0x80);
            alphas[b] = uint8_t(k < 12 ? k / 3 * 4 + 3 : 0x80);
            spread[b] = uint8_t(b % 16 < 12 ? (b / 16) * 12 + b % 16 : 0);
            join[b] = uint8_t(b < 48 ? (b / 12) * 16 + b % 12 : 64 + b);
        }
    }
};
constexpr LaneSpread kLanes;

// The Blend rule on 32 16-bit lanes of target, source and alpha.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline __m512i
Half16(__m512i dv, __m512i sv, __m512i av, __m512i level) {
    const __m512i wd =
        _mm512_sub_epi16(_mm512_set1_epi16(255), _mm512_srli_epi16(_mm512_mullo_epi16(level, av), 8));
    return _mm512_add_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(wd, dv), 8),
                            _mm512_srli_epi16(_mm512_mullo_epi16(level, sv), 8));
}

// Sixteen pixels at a time, each 128-bit lane working as the four-pixel row does; the step reads and
// writes exactly its 48 target bytes.
template <int Op, bool AlphaKey>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) int32_t
VectorRow16(uint8_t* d, const uint8_t* s, int32_t w, int L) {
    const __m512i colours = _mm512_loadu_si512(kLanes.colours), alphas = _mm512_loadu_si512(kLanes.alphas);
    const __m512i spread = _mm512_loadu_si512(kLanes.spread), join = _mm512_loadu_si512(kLanes.join);
    const __m512i z = _mm512_setzero_si512(), level = _mm512_set1_epi16(int16_t(L));
    int32_t j = 0;
    for (; j + 16 <= w; j += 16, d += 48, s += 64) {
        const __m512i px = _mm512_loadu_si512(s);
        const __m512i sc = _mm512_shuffle_epi8(px, colours);
        const __m512i dw = _mm512_inserti32x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 32)), 2);
        const __m512i dc = _mm512_maskz_permutexvar_epi8(~__mmask64(0), spread, dw);
        __m512i out;
        if constexpr (Op == VEC_ADD) {
            out = _mm512_adds_epu8(dc, sc);
        } else if constexpr (Op == VEC_COPY && !AlphaKey) {
            out = sc;
        } else if constexpr (Op == VEC_COPY) {
            const __m512i na = _mm512_xor_si512(_mm512_shuffle_epi8(px, alphas), _mm512_set1_epi8(-1));
            const __m512i lo = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(z, dc), _mm512_unpacklo_epi8(na, z));
            const __m512i hi = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(z, dc), _mm512_unpackhi_epi8(na, z));
            out = _mm512_adds_epu8(_mm512_packus_epi16(lo, hi), sc);
        } else {
            const __m512i a = AlphaKey ? _mm512_shuffle_epi8(px, alphas) : _mm512_set1_epi8(-1);
            const __m512i lo = Half16(_mm512_unpacklo_epi8(dc, z), _mm512_unpacklo_epi8(sc, z),
                                      _mm512_unpacklo_epi8(a, z), level);
            const __m512i hi = Half16(_mm512_unpackhi_epi8(dc, z), _mm512_unpackhi_epi8(sc, z),
                                      _mm512_unpackhi_epi8(a, z), level);
            out = _mm512_packus_epi16(lo, hi);
        }
        if constexpr (AlphaKey)
            out = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(px, alphas), z), out, dc);
        const __m512i packed = _mm512_permutex2var_epi8(out, join, dw);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm512_maskz_extracti64x4_epi64(0xF, packed, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm512_maskz_extracti32x4_epi32(0xF, packed, 2));
    }
    return j;
}

// The rule on 64-byte woven registers, as the narrower rows' rule (engine/blit/onto24/from32_w.h).
template <int Op, bool AlphaKey>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline __m512i Woven(__m512i d, __m512i c,
                                                                                     __m512i a, int L) {
    using namespace rgb_lanes;
    const __mmask64 none = AlphaKey ? _mm512_testn_epi8_mask(a, a) : 0;
    // Adding nothing keeps the target: the colours of alpha 0 are cleared.
    if constexpr (Op == VEC_ADD) return _mm512_adds_epu8(d, AlphaKey ? _mm512_maskz_mov_epi8(~none, c) : c);
    __m512i out;
    if constexpr (Op == VEC_COPY && !AlphaKey) {
        return c;
    } else if constexpr (Op == VEC_COPY) {
        out = _mm512_adds_epu8(MulHi8(d, _mm512_xor_si512(a, _mm512_set1_epi8(-1))), c);
    } else {
        const __m512i wd = AlphaKey ? _mm512_xor_si512(MulHi8(a, L), _mm512_set1_epi8(-1))
                                    : _mm512_set1_epi8(char(255 - ((L * 255) >> 8)));
        out = _mm512_adds_epu8(MulHi8(d, wd), MulHi8(c, L));
    }
    return AlphaKey ? _mm512_mask_mov_epi8(out, none, d) : out;
}

// The widest rows the level allows, then the narrower ones; returns the pixels done.
template <int Op, bool AlphaKey>
int32_t VectorRowAt(int32_t level, uint8_t* d, const uint8_t* s, int32_t w, int L, const uint8_t* sel) {
    int32_t j = 0;
    if (!sel && level >= DRW_SIMD_AVX512) j = VectorRow16<Op, AlphaKey>(d, s, w, L);
    if (level >= DRW_SIMD_AVX2)
        j += w32::LaneRow<Op, AlphaKey>(d + 3 * j, s + 4 * j, w - j, L, sel ? sel + j : nullptr);
    return j + w16::LaneRow<Op, AlphaKey>(d + 3 * j, s + 4 * j, w - j, L, sel ? sel + j : nullptr);
}
#endif

// The vector rows apply to neutral draws under key -1 or -2 that walk the source left to right; the
// rest of each row (and every other draw) goes through the plain loops.
// With selective set, the cells the operation's Selected leaves out are kept as well (Mesh, Dissolve,
// Blinds); key is the key the rows honour.
#if defined(ORR_FT_VECTOR)
// The last pixels of a row by the plain rule.
template <bool AlphaKey, class Plain>
inline void PlainTail(const Plain& plain, uint8_t* d, const uint8_t* s, int32_t j, int32_t w) {
    for (d += 3 * j, s += 4 * j; j < w; j++, d += 3, s += 4) {
        const int a = AlphaKey ? s[3] : 255;
        plain.Uniform(d, s, a, AlphaKey && a == 0);
    }
}

// Every row of a rectangle without a cell selection in woven steps, the widest the level allows first,
// then four-pixel steps and the plain rule for the rest.
template <int Op, bool AlphaKey, class Plain>
void WovenRectRows(int32_t level, const Walk& g, int32_t step, int L, const Plain& plain) {
    for (int32_t i = 0; i < g.h; i++) {
        if (DRW_InterlaceSkipsRow(step, g.y + i)) continue;
        uint8_t* d = g.dst + i * g.dstRow;
        const uint8_t* s = g.src + i * g.srcRow;
        int32_t j = level >= DRW_SIMD_AVX2 ? w32::WovenRow<Op, AlphaKey>(d, s, g.w, L) : 0;
        j += w16::WovenRow<Op, AlphaKey>(d + 3 * j, s + 4 * j, g.w - j, L);
        j += w16::LaneRow<Op, AlphaKey>(d + 3 * j, s + 4 * j, g.w - j, L, nullptr);
        PlainTail<AlphaKey>(plain, d, s, j, g.w);
    }
}

// Every row in 64-pixel steps, the last one masked to the row's end.
template <int Op, bool AlphaKey>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void WovenRect64(const Walk& g, int32_t step,
                                                                                 int L) {
    for (int32_t i = 0; i < g.h; i++) {
        if (DRW_InterlaceSkipsRow(step, g.y + i)) continue;
        uint8_t* d = g.dst + i * g.dstRow;
        const uint8_t* s = g.src + i * g.srcRow;
        for (int32_t j = 0; j < g.w; j += 64, d += 192, s += 256) {
            const int32_t n = std::min<int32_t>(64, g.w - j);
            const rgb_lanes::Woven64 px = rgb_lanes::Weave64(s, n);
            __m512i t[3];
            if (Op != VEC_COPY || AlphaKey) rgb_lanes::Load192(d, t, n);
            for (int r = 0; r < 3; r++) t[r] = Woven<Op, AlphaKey>(t[r], px.colour[r], px.fourth[r], L);
            rgb_lanes::Store192(d, t, n);
        }
    }
}

template <int Op, bool AlphaKey, class Plain>
void WovenRect(int32_t level, const Walk& g, int32_t step, int L, const Plain& plain) {
    if (level >= DRW_SIMD_AVX512)
        WovenRect64<Op, AlphaKey>(g, step, L);
    else
        WovenRectRows<Op, AlphaKey>(level, g, step, L, plain);
}
#endif

template <template <bool> class OpT, class Init>
bool VectorRows(const DrawParam* p, int32_t step, int op, int32_t key, bool selective, const Init& init) {
#if defined(ORR_FT_VECTOR)
    const int32_t level = DRW_SimdLevel();
    if (!g_fast || level < DRW_SIMD_SSSE3 || !Neutral(p->colour[0]) || (p->flags & DRW_FLIP_X) ||
        (key != -1 && key != -2))
        return false;
    const Ctx c = CtxOf(p);
    OpT<true> plain;
    plain.c = &c;
    init(plain);
    const Walk g = WalkOf(p);
    const bool alphaKey = key == -2;
    // Add at AVX-512 is faster sixteen pixels a step with the source in its own lane order (VectorRow16)
    // than woven.
    if (!selective && !(op == VEC_ADD && level >= DRW_SIMD_AVX512)) {
        switch (op * 2 + (alphaKey ? 1 : 0)) {
        case VEC_COPY * 2:
            WovenRect<VEC_COPY, false>(level, g, step, c.L, plain);
            break;
        case VEC_COPY * 2 + 1:
            WovenRect<VEC_COPY, true>(level, g, step, c.L, plain);
            break;
        case VEC_ADD * 2:
            WovenRect<VEC_ADD, false>(level, g, step, c.L, plain);
            break;
        case VEC_ADD * 2 + 1:
            WovenRect<VEC_ADD, true>(level, g, step, c.L, plain);
            break;
        case VEC_BLEND * 2:
            WovenRect<VEC_BLEND, false>(level, g, step, c.L, plain);
            break;
        default:
            WovenRect<VEC_BLEND, true>(level, g, step, c.L, plain);
            break;
        }
        return true;
    }
    std::vector<uint8_t> selRow(selective ? size_t(std::max(g.w, 0)) + 4 : 0);
    const uint8_t* sel = selective ? selRow.data() : nullptr;
    for (int32_t i = 0; i < g.h; i++) {
        if (DRW_InterlaceSkipsRow(step, g.y + i)) continue;
        uint8_t* d = g.dst + i * g.dstRow;
        const uint8_t* s = g.src + i * g.srcRow;
        if (selective)
            for (int32_t j = 0; j < g.w; j++) selRow[size_t(j)] = plain.Selected(i, j) ? 1 : 0;
        int32_t j;
        switch (op * 2 + (alphaKey ? 1 : 0)) {
        case VEC_COPY * 2:
            j = VectorRowAt<VEC_COPY, false>(level, d, s, g.w, c.L, sel);
            break;
        case VEC_COPY * 2 + 1:
            j = VectorRowAt<VEC_COPY, true>(level, d, s, g.w, c.L, sel);
            break;
        case VEC_ADD * 2:
            j = VectorRowAt<VEC_ADD, false>(level, d, s, g.w, c.L, sel);
            break;
        case VEC_ADD * 2 + 1:
            j = VectorRowAt<VEC_ADD, true>(level, d, s, g.w, c.L, sel);
            break;
        case VEC_BLEND * 2:
            j = VectorRowAt<VEC_BLEND, false>(level, d, s, g.w, c.L, sel);
            break;
        default:
            j = VectorRowAt<VEC_BLEND, true>(level, d, s, g.w, c.L, sel);
            break;
        }
        for (d += 3 * j, s += 4 * j; j < g.w; j++, d += 3, s += 4) {
            const int a = alphaKey ? s[3] : 255;
            plain.Uniform(d, s, a, (alphaKey && a == 0) || (sel && !sel[j]));
        }
    }
    return true;
#else
    (void)p, (void)step, (void)op, (void)key, (void)selective, (void)init;
    return false;
#endif
}

} // namespace

void DRW_SetFastPathsFT(bool on) {
    g_fast = on;
}

void DRW_ResetFastPathsFTForTests() {
    g_fast = true;
}

bool DRW_FastPathsFT() {
    return g_fast;
}

int32_t DRW_DrawBMP_FT_Copy(DrawParam* p, int32_t interlace) {
    const ColourTriple& col = p->colour[0];
    auto extreme = [](int32_t v) { return v == 0 || v == 255; };
    if (!Neutral(col) && p->colourKey == -1 && extreme(col.r) && extreme(col.g) && extreme(col.b))
        return PRM_DrawRect_F(p->dst.F(), p->dstPt[0].x, p->dstPt[0].y, p->width, p->height, nullptr, col.r,
                              col.g, col.b, 0);
    if (!VectorRows<CopyOp>(p, interlace, VEC_COPY, p->colourKey, false, [](auto&) {}))
        RunPlain<CopyOp>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FT_Add(DrawParam* p, int32_t interlace) {
    if (!AllZero(p->colour[0]) &&
        !VectorRows<AddOp>(p, interlace, VEC_ADD, p->colourKey, false, [](auto&) {}))
        RunPlain<AddOp>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FT_Dodge(DrawParam* p, int32_t interlace) {
    if (!AllZero(p->colour[0])) RunPlain<DodgeOp>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FT_Sub(DrawParam* p, int32_t interlace) {
    if (!AllZero(p->colour[0])) RunPlain<SubOp>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FT_HardLight(DrawParam* p, int32_t interlace) {
    RunPlain<HardLightOp>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FT_Nega(DrawParam* p, int32_t interlace) {
    RunPlain<NegaOp>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FT_Blend(DrawParam* p, int32_t interlace) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    if (L == 256) return DRW_DrawBMP_FT_Copy(p, interlace);
    if (!VectorRows<BlendOp>(p, interlace, VEC_BLEND, p->colourKey, false, [](auto&) {}))
        RunPlain<BlendOp>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FT_Mono(DrawParam* p, int32_t interlace) {
    if (DRW_LevelIndex(p->level) == 256) return DRW_DrawBMP_FT_Copy(p, interlace);
    RunPlain<MonoOp>(p, interlace);
    return 1;
}

int32_t DRW_DrawBMP_FT_Mesh(DrawParam* p, int32_t interlace) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    if (L == 256) return DRW_DrawBMP_FT_Copy(p, interlace);
    const Ctx c = CtxOf(p);
    const uint16_t pattern = MeshPattern[L >> 4];
    auto init = [pattern](auto& op) { op.pattern = pattern; };
    if (!VectorRows<MeshOp>(p, interlace, VEC_COPY, p->colourKey, true, init))
        Run<MeshOp>(p, interlace, c, KindOf(p->colourKey), Neutral(p->colour[0]), init);
    return 1;
}

int32_t DRW_DrawBMP_FT_Dissolve(DrawParam* p, int32_t interlace) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    if (L == 256) return DRW_DrawBMP_FT_Copy(p, interlace);
    const Ctx c = CtxOf(p);
    auto init = [&c, L](auto& op) { op.slice = c.t->DitherCube[L >> 2]; };
    if (!VectorRows<DissolveOp>(p, interlace, VEC_COPY, p->colourKey, true, init))
        Run<DissolveOp>(p, interlace, c, KindOf(p->colourKey), Neutral(p->colour[0]), init);
    return 1;
}

int32_t DRW_DrawBMP_FT_Scatter(DrawParam* p, int32_t interlace) {
    const Ctx c = CtxOf(p);
    if (c.L == 0) return DRW_DrawBMP_FT_Copy(p, interlace);
    if (Neutral(p->colour[0]))
        ScatterKind<true>(p, interlace, c);
    else
        ScatterKind<false>(p, interlace, c);
    return 1;
}

int32_t DRW_DrawBMP_FT_Blinds(DrawParam* p, int32_t interlace) {
    const Ctx c = CtxOf(p);
    const int L = c.L, mode = p->mode;
    int K;
    switch (mode) {
    case 35:
        K = (256 - L) * 46 / 256;
        break;
    case 36:
        K = (L * 46) >> 8;
        break;
    case 37:
        K = (256 - L) * 56 / 256;
        break;
    case 38:
        K = (L * 56) >> 8;
        break;
    case 39:
        K = (256 - L) * 36 / 256;
        break;
    case 40:
        K = (L * 36) >> 8;
        break;
    default:
        return DRW_DrawBMP_FT_Copy(p, interlace);
    }
    // Mode 35 honours the key as Copy does; the others copy every selected cell as it is stored.
    const KeyKind kind = mode == 35 ? KindOf(p->colourKey) : KEY_OPAQUE;
    const int32_t half = p->width / 2;
    auto init = [&](auto& op) {
        op.mode = mode;
        op.K = K;
        op.half = half;
    };
    // The blinds apply no brightness: the vector rows take them whatever the levels.
    DrawParam q = *p;
    q.colour[0] = {128, 128, 128};
    if (!VectorRows<BlindsOp>(&q, interlace, VEC_COPY, mode == 35 ? p->colourKey : -1, true, init))
        Run<BlindsOp>(p, interlace, c, kind, true, init);
    return 1;
}

DRW_FTSpan DRW_FTSpanOf(int32_t mode) {
    switch (mode) {
    case 1:
        return DRW_DrawBMP_FT_Add;
    case 2:
        return DRW_DrawBMP_FT_Dodge;
    case 3:
        return DRW_DrawBMP_FT_Sub;
    case 5:
        return DRW_DrawBMP_FT_HardLight;
    case 9:
        return DRW_DrawBMP_FT_Nega;
    case 11:
        return DRW_DrawBMP_FT_Blend;
    case 12:
        return DRW_DrawBMP_FT_Mono;
    case 13:
        return DRW_DrawBMP_FT_Mesh;
    case 14:
        return DRW_DrawBMP_FT_Dissolve;
    case 16:
        return DRW_DrawBMP_FT_Scatter;
    default:
        return mode >= 35 && mode <= 40 ? DRW_DrawBMP_FT_Blinds : DRW_DrawBMP_FT_Copy;
    }
}

int32_t DRW_DrawBMP_FT(DrawParam p, int32_t interlace) {
    BmpF* dst = p.dst.F();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません[DRW_DrawBMP_FT]\n");
        return 0;
    }
    BmpT* src = p.src.T();
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません[DRW_DrawBMP_FT]\n");
        return 0;
    }
    p.dstFormat = DRW_FMT_F;
    p.srcFormat = DRW_FMT_T;
    if (p.clip.kind == DrawClip::None) {
        // An unclipped record is trusted only as far as it lies inside both images; one that does not is
        // clipped to the target instead of being drawn outside it.
        const bool inside =
            p.dstPt[0].x >= 0 && p.dstPt[0].y >= 0 && int64_t(p.dstPt[0].x) + p.width <= dst->width &&
            int64_t(p.dstPt[0].y) + p.height <= dst->height &&
            WalkInside(p.srcPt[0].x, p.width, p.srcWidth, p.flags & DRW_FLIP_X, src->width) &&
            WalkInside(p.srcPt[0].y, p.height, p.srcHeight, p.flags & DRW_FLIP_Y, src->height);
        if (!inside) p.clip = DrawClip::Of({0, 0, dst->width, dst->height});
    }
    if (p.width <= 0 || p.height <= 0 || !DRW_ClipParam(&p)) return 0;
    if (p.mode == 11 || p.mode == 13) {
        const int L = DRW_LevelIndex(p.level);
        if (L == 0) return 1;
        if (L == 256) p.mode = 0;
    }
    DRW_FTSpanOf(p.mode)(&p, interlace);
    return 1;
}
