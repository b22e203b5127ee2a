// 32-bit images onto 32-bit targets: the dispatcher and the spans of the colour modes.
//
// Each span is one per-pixel operation run through Cells, instantiated once per brightness (neutral or not)
// and key kind (-1, -2, colour), so the inner loops test nothing but the key or the alpha byte. Neutral Copy,
// Add, Sub and Blend rows that walk the source forward go through the vector rules of
// engine/blit/onto32/lanes.h first.
//
// With the packed paths (engine/blit/packed.h), a flags word of 0 and neutral brightness, Add and Sub under
// key -1 and Blend under any key but -2 take their packed rule on all four bytes of the pixels they handle in
// pairs from the left of each row; the last pixel of an odd width keeps the byte-wise rule.
#include <algorithm>
#include <type_traits>

#include "engine/blit/drawmode.h"
#include "engine/blit/packed.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/lanes.h"
#include "engine/blit/onto32/walk.h"
#include "engine/display/clip.h"
#include "engine/display/simd.h"
#include "engine/shell/services/dbg.h"

using namespace tt;

namespace {

bool g_fast = true;

// The vector rows of rule R under key kind K over the start of a forward row; returns the pixels done. A
// colour key with bits above the low 24 matches no pixel, so its rows run as opaque ones.
template <int R, int K>
int32_t VectorPart(int32_t simd, uint8_t* d, const uint8_t* s, int32_t w, uint32_t key, int L) {
#if defined(ORR_TT_LANES)
    if constexpr (R != tt_lanes::RULE_NONE) {
        if (simd <= DRW_SIMD_PLAIN) return 0;
        if (K == KEY_COLOUR && key > 0xFFFFFFu) return tt_lanes::Row<R, KEY_OPAQUE>(simd, d, s, w, key, L);
        return tt_lanes::Row<R, K>(simd, d, s, w, key, L);
    }
#endif
    (void)simd, (void)d, (void)s, (void)w, (void)key, (void)L;
    return 0;
}

// Runs op over every cell of the rectangle the key lets through. P: the pairs of each row take the packed
// rule (Op::kPacked, the key -1 or a colour).
template <int K, bool P, class Op> void Cells(const DrawParam* p, const Op& opIn) {
    const Op op = opIn; // a local copy, so that target stores are not taken to change its fields
    const Walk g = WalkOf(p, 4);
    const uint32_t key = uint32_t(p->colourKey);
    constexpr int kVector = P ? Op::kPacked : Op::kRule;
    const int32_t simd =
        kVector != tt_lanes::RULE_NONE && g_fast && g.srcStep == 4 ? DRW_SimdLevel() : DRW_SIMD_PLAIN;
    const int32_t pairs = packed::PairedColumns(g.w);
    for (int32_t i = 0; i < g.h; i++) {
        uint8_t* d = g.dst + i * g.dstRow;
        const uint8_t* s = g.src + i * g.srcRow;
        int32_t j0 = VectorPart<kVector, K>(simd, d, s, P ? pairs : g.w, key, op.c->L);
        if constexpr (P) {
            for (int32_t j = j0; j < pairs; j++)
                if (K != KEY_COLOUR || Value24(s + 4 * j) != key) op.Packed(d + 4 * j, s + 4 * j);
            j0 = pairs;
        }
        d += 4 * j0;
        s += g.srcStep * j0;
        for (int32_t j = j0; j < g.w; j++, d += 4, s += g.srcStep) {
            if (!op.Selected(i, j)) continue;
            if constexpr (K == KEY_OPAQUE) {
                op.Opaque(d, s, true);
            } else if constexpr (K == KEY_ALPHA) {
                const int a = s[3];
                if (a == 0) continue;
                if (a == 255)
                    op.Opaque(d, s, false);
                else
                    op.Partial(d, s, a);
            } else {
                if (Value24(s) == key) continue;
                op.Opaque(d, s, false);
            }
        }
    }
}

template <bool N> struct OpBase {
    static constexpr int kRule = tt_lanes::RULE_NONE;   // the vector rule of the neutral key cases
    static constexpr int kPacked = tt_lanes::RULE_NONE; // the packed rule, for the spans that have one
    void Packed(uint8_t*, const uint8_t*) const {}
    const Ctx* c = nullptr;
    int Lt(int ch, int x) const { return N ? x : c->light[ch][x]; }
    bool Selected(int32_t, int32_t) const { return true; }
};

// Copy, and the cells Mesh and Dissolve draw. keepAlpha: the toned key -1 pixel keeps s.A (Copy); the
// pattern modes write 0 there.
template <bool N> struct CopyOp : OpBase<N> {
    using B = OpBase<N>;
    static constexpr int kRule = N ? tt_lanes::RULE_COPY : tt_lanes::RULE_NONE;
    bool keepAlpha = true;
    void Opaque(uint8_t* d, const uint8_t* s, bool noKey) const {
        if constexpr (N) {
            Put4(d, s);
        } else {
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(B::Lt(ch, s[ch]));
            d[3] = noKey && keepAlpha ? s[3] : 0;
        }
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        const Ctx& c = *B::c;
        for (int ch = 0; ch < 3; ch++) {
            const int v = N ? s[ch] : c.Mul(a, B::Lt(ch, c.Div(a, s[ch])));
            d[ch] = uint8_t(c.Sat(c.Mul(255 - a, d[ch]) + v));
        }
    }
};

// Level 1..255.
template <bool N> struct BlendOp : OpBase<N> {
    using B = OpBase<N>;
    static constexpr int kRule = N ? tt_lanes::RULE_BLEND : tt_lanes::RULE_NONE;
    static constexpr int kPacked = N ? tt_lanes::RULE_MIX4 : tt_lanes::RULE_NONE;
    void Packed(uint8_t* d, const uint8_t* s) const { packed::Mix4(d, s, B::c->L); }
    void Opaque(uint8_t* d, const uint8_t* s, bool) const {
        const Ctx& c = *B::c;
        for (int ch = 0; ch < 3; ch++)
            d[ch] = uint8_t(c.Mul(256 - c.L, d[ch]) + c.Mul(c.L, B::Lt(ch, s[ch])));
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        const Ctx& c = *B::c;
        const int a1 = c.Mul(c.L, a);
        for (int ch = 0; ch < 3; ch++) {
            const int v = N ? c.Mul(c.L, s[ch]) : c.Mul(a1, B::Lt(ch, c.Div(a, s[ch])));
            d[ch] = uint8_t(c.Sat(c.Mul(255 - a1, d[ch]) + v));
        }
    }
};

// Add, Dodge and Sub: the opaque rule on the toned source; a partial pixel takes s itself (neutral) or
// mul(a, toned s).
template <bool N, int Kind> struct ArithOp : OpBase<N> {
    using B = OpBase<N>;
    static constexpr int kRule = !N                 ? tt_lanes::RULE_NONE
                                 : Kind == DRAW_ADD ? tt_lanes::RULE_ADD
                                 : Kind == DRAW_SUB ? tt_lanes::RULE_SUB
                                                    : tt_lanes::RULE_NONE;
    static constexpr int kPacked = !N                 ? tt_lanes::RULE_NONE
                                   : Kind == DRAW_ADD ? tt_lanes::RULE_ADD4
                                   : Kind == DRAW_SUB ? tt_lanes::RULE_SUB4
                                                      : tt_lanes::RULE_NONE;
    void Packed(uint8_t* d, const uint8_t* s) const {
        if constexpr (Kind == DRAW_ADD) packed::Add4(d, s);
        if constexpr (Kind == DRAW_SUB) packed::Sub4(d, s);
    }
    int Apply(int d, int x) const {
        const DrawTables& t = *B::c->t;
        if constexpr (Kind == DRAW_ADD) return t.AddClampTable[d + x];
        if constexpr (Kind == DRAW_DODGE) return t.DodgeTable[d][x];
        return t.SubClampTable[d - x + 255];
    }
    void Opaque(uint8_t* d, const uint8_t* s, bool) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(Apply(d[ch], B::Lt(ch, s[ch])));
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        for (int ch = 0; ch < 3; ch++)
            d[ch] = uint8_t(Apply(d[ch], N ? s[ch] : B::c->Mul(a, B::Lt(ch, s[ch]))));
    }
};
template <bool N> using AddOp = ArithOp<N, DRAW_ADD>;
template <bool N> using DodgeOp = ArithOp<N, DRAW_DODGE>;
template <bool N> using SubOp = ArithOp<N, DRAW_SUB>;

template <bool N> struct HardLightOp : OpBase<N> {
    using B = OpBase<N>;
    void Opaque(uint8_t* d, const uint8_t* s, bool) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = B::c->t->LightTable[B::Lt(ch, s[ch])][d[ch]];
    }
    // The level moves toward the neutral 128 as a falls.
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        const Ctx& c = *B::c;
        for (int ch = 0; ch < 3; ch++) {
            const int v = N ? c.Mul(a, s[ch]) : c.Mul(a, B::Lt(ch, c.Div(a, s[ch])));
            d[ch] = c.t->LightTable[std::min(255, v + ((256 - a) >> 1))][d[ch]];
        }
    }
};

template <bool N> struct NegaOp : OpBase<N> {
    using B = OpBase<N>;
    void Opaque(uint8_t* d, const uint8_t* s, bool) const {
        if constexpr (N) {
            for (int ch = 0; ch < 4; ch++) d[ch] = uint8_t(255 - s[ch]);
        } else {
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(255 - B::Lt(ch, s[ch]));
            d[3] = 255;
        }
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        const Ctx& c = *B::c;
        for (int ch = 0; ch < 3; ch++)
            d[ch] = uint8_t(c.Sat(c.Mul(255 - a, d[ch]) + c.Mul(a, 255 - B::Lt(ch, c.Div(a, s[ch])))));
    }
};

// Level 0..255: the share of colour kept.
template <bool N> struct MonoOp : OpBase<N> {
    using B = OpBase<N>;
    void Mixed(const uint8_t* s, int* x) const {
        const Ctx& c = *B::c;
        const int g = (s[0] + 2 * s[1] + s[2]) >> 2;
        for (int ch = 0; ch < 3; ch++) x[ch] = c.L == 0 ? g : c.Mul(256 - c.L, g) + c.Mul(c.L, s[ch]);
    }
    void Opaque(uint8_t* d, const uint8_t* s, bool) const {
        int x[3];
        Mixed(s, x);
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(B::Lt(ch, x[ch]));
    }
    void Partial(uint8_t* d, const uint8_t* s, int a) const {
        const Ctx& c = *B::c;
        int x[3];
        Mixed(s, x);
        for (int ch = 0; ch < 3; ch++) {
            const int v = N ? x[ch] : c.Mul(a, B::Lt(ch, c.Div(a, x[ch])));
            d[ch] = uint8_t(c.Sat(c.Mul(255 - a, d[ch]) + v));
        }
    }
};

template <bool N> struct MeshOp : CopyOp<N> {
    static constexpr int kRule = tt_lanes::RULE_NONE;
    int L = 0;
    bool Selected(int32_t i, int32_t j) const { return DRW_MeshBit(L, i, j); }
};

template <bool N> struct DissolveOp : CopyOp<N> {
    static constexpr int kRule = tt_lanes::RULE_NONE;
    const uint8_t (*slice)[64] = nullptr;
    bool Selected(int32_t i, int32_t j) const { return slice[i & 63][j & 63] != 0; }
};

// Runs the operation under the record's brightness and key kind; init fills its fields. packedKeys: the
// packed rule applies to this span and key (the flag, the flags word and the brightness are tested here).
template <template <bool> class Op, class Init>
void Run(const DrawParam* p, const Init& init, bool packedKeys = false) {
    const Ctx c = CtxOf(p);
    auto go = [&](auto& op) {
        using O = std::decay_t<decltype(op)>;
        if constexpr (O::kPacked != tt_lanes::RULE_NONE) {
            if (packedKeys && p->flags == 0 && DRW_PackedPaths()) {
                if (p->colourKey == -1)
                    Cells<KEY_OPAQUE, true>(p, op);
                else
                    Cells<KEY_COLOUR, true>(p, op);
                return;
            }
        }
        switch (KindOf(p->colourKey)) {
        case KEY_OPAQUE:
            Cells<KEY_OPAQUE, false>(p, op);
            break;
        case KEY_ALPHA:
            Cells<KEY_ALPHA, false>(p, op);
            break;
        case KEY_COLOUR:
            Cells<KEY_COLOUR, false>(p, op);
            break;
        }
    };
    if (Neutral(p->colour[0])) {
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

template <template <bool> class Op> void RunPlain(const DrawParam* p, bool packedKeys = false) {
    Run<Op>(
        p, [](auto&) {}, packedKeys);
}

// ---- Scatter ------------------------------------------------------------------------------------------

template <bool N, int K> void ScatterCells(const DrawParam* p, const Ctx& c) {
    BmpT* D = p->dst.T();
    const BmpT* S = p->src.T();
    const int16_t* o = c.t->NoiseTable[std::min(c.L, 255)];
    const Walk g = WalkOf(p, 4);
    const int32_t x0 = p->dstPt[0].x, y0 = p->dstPt[0].y;
    const uint32_t key = uint32_t(p->colourKey);
    auto write = [&](int32_t i, int32_t j, uint8_t k, const uint8_t* s, int a) {
        const int64_t X = int64_t(x0) + j + o[k], Y = int64_t(y0) + i + o[uint8_t(k + 1)];
        if (X < 0 || Y < 0 || X >= D->width || Y >= D->height) return;
        uint8_t* d = D->pixels + (Y * D->width + X) * 4;
        if constexpr (K == KEY_ALPHA) {
            for (int ch = 0; ch < 3; ch++) {
                const int v = N ? s[ch] : c.Mul(a, c.light[ch][c.Div(a, s[ch])]);
                d[ch] = uint8_t(c.Sat(c.Mul(255 - a, d[ch]) + v));
            }
        } else if constexpr (N) {
            Put4(d, s);
        } else {
            for (int ch = 0; ch < 3; ch++) d[ch] = c.light[ch][s[ch]];
            d[3] = 0;
        }
    };
    uint8_t k = 0;
    for (int32_t i = 0; i < g.h; i++) {
        int64_t idx = g.srcIndex + i * g.idxRow;
        for (int32_t j = 0; j < g.w; j++, idx += g.idxStep) {
            const uint8_t* s = S->pixels + idx * 4;
            if constexpr (K == KEY_COLOUR) {
                if (Value24(s) == key) continue;
                write(i, j, k, s, 255);
                k = uint8_t(k + (N ? 2 : 1));
            } else {
                // The red byte of the next source pixel in stepping order; 0 past the image.
                const int64_t next = idx + g.idxStep;
                const int red = next >= 0 && next < g.srcPixels ? S->pixels[next * 4 + 2] : 0;
                const int a = K == KEY_ALPHA ? s[3] : 255;
                if (a != 0) write(i, j, k, s, a);
                k = uint8_t(k + (a != 0 ? 1 : 0) + i + (j + 1) + red);
            }
        }
    }
}

template <bool N> void ScatterKind(const DrawParam* p, const Ctx& c) {
    switch (KindOf(p->colourKey)) {
    case KEY_OPAQUE:
        ScatterCells<N, KEY_OPAQUE>(p, c);
        break;
    case KEY_ALPHA:
        ScatterCells<N, KEY_ALPHA>(p, c);
        break;
    case KEY_COLOUR:
        ScatterCells<N, KEY_COLOUR>(p, c);
        break;
    }
}

} // namespace

void DRW_SetFastPathsTT(bool on) {
    g_fast = on;
}

void DRW_ResetFastPathsTTForTests() {
    g_fast = true;
}

bool DRW_FastPathsTT() {
    return g_fast;
}

int32_t DRW_DrawBMP_TT_Copy(const DrawParam* p) {
    if (Neutral(p->colour[0]) && p->colourKey == -1 && !(p->flags & DRW_FLIP_X)) {
        // Block copies: one a row (bottom-up under 0x20), or the whole rectangle when it spans both images.
        const Walk g = WalkOf(p, 4);
        const size_t row = size_t(g.w) * 4;
        if (g.dstRow == ptrdiff_t(row) && g.srcRow == ptrdiff_t(row)) {
            std::memcpy(g.dst, g.src, row * size_t(g.h));
        } else {
            for (int32_t i = 0; i < g.h; i++) std::memcpy(g.dst + i * g.dstRow, g.src + i * g.srcRow, row);
        }
        return 1;
    }
    RunPlain<CopyOp>(p);
    return 1;
}

int32_t DRW_DrawBMP_TT_Add(const DrawParam* p) {
    if (!AllZero(p->colour[0])) RunPlain<AddOp>(p, p->colourKey == -1);
    return 1;
}

int32_t DRW_DrawBMP_TT_Dodge(const DrawParam* p) {
    if (!AllZero(p->colour[0])) RunPlain<DodgeOp>(p);
    return 1;
}

int32_t DRW_DrawBMP_TT_Sub(const DrawParam* p) {
    if (!AllZero(p->colour[0])) RunPlain<SubOp>(p, p->colourKey == -1);
    return 1;
}

int32_t DRW_DrawBMP_TT_HardLight(const DrawParam* p) {
    RunPlain<HardLightOp>(p);
    return 1;
}

int32_t DRW_DrawBMP_TT_Nega(const DrawParam* p) {
    RunPlain<NegaOp>(p);
    return 1;
}

int32_t DRW_DrawBMP_TT_Blend(const DrawParam* p) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    if (L == 256) return DRW_DrawBMP_TT_Copy(p);
    RunPlain<BlendOp>(p, p->colourKey != -2);
    return 1;
}

int32_t DRW_DrawBMP_TT_Mono(const DrawParam* p) {
    if (DRW_LevelIndex(p->level) == 256) return DRW_DrawBMP_TT_Copy(p);
    RunPlain<MonoOp>(p);
    return 1;
}

int32_t DRW_DrawBMP_TT_Mesh(const DrawParam* p) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    if (L == 256) return DRW_DrawBMP_TT_Copy(p);
    Run<MeshOp>(p, [L](auto& op) {
        op.L = L;
        op.keepAlpha = false;
    });
    return 1;
}

int32_t DRW_DrawBMP_TT_Dissolve(const DrawParam* p) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    if (L == 256) return DRW_DrawBMP_TT_Copy(p);
    const uint8_t(*slice)[64] = DrwTables->DitherCube[L >> 2];
    Run<DissolveOp>(p, [slice](auto& op) {
        op.slice = slice;
        op.keepAlpha = false;
    });
    return 1;
}

int32_t DRW_DrawBMP_TT_Scatter(const DrawParam* p) {
    const Ctx c = CtxOf(p);
    if (c.L == 0) return DRW_DrawBMP_TT_Copy(p);
    if (Neutral(p->colour[0]))
        ScatterKind<true>(p, c);
    else
        ScatterKind<false>(p, c);
    return 1;
}

DRW_TTSpan DRW_TTSpanOf(int32_t mode) {
    switch (mode) {
    case DRAW_ADD:
        return DRW_DrawBMP_TT_Add;
    case DRAW_DODGE:
        return DRW_DrawBMP_TT_Dodge;
    case DRAW_SUB:
        return DRW_DrawBMP_TT_Sub;
    case DRAW_HARDLIGHT:
        return DRW_DrawBMP_TT_HardLight;
    case DRAW_NEGA:
        return DRW_DrawBMP_TT_Nega;
    case DRAW_BLEND:
        return DRW_DrawBMP_TT_Blend;
    case DRAW_MONO:
        return DRW_DrawBMP_TT_Mono;
    case DRAW_MESH:
        return DRW_DrawBMP_TT_Mesh;
    case DRAW_DISSOLVE:
        return DRW_DrawBMP_TT_Dissolve;
    case DRAW_SCATTER:
        return DRW_DrawBMP_TT_Scatter;
    case DRAW_WOBBLE:
        return DRW_DrawBMP_TT_Wobble;
    case DRAW_WOBBLEBLEND:
        return DRW_DrawBMP_TT_WobbleBlend;
    case DRAW_WAVEV:
        return DRW_DrawBMP_TT_WaveV;
    case DRAW_WAVEVBLEND:
        return DRW_DrawBMP_TT_WaveVBlend;
    case DRAW_WAVEH:
        return DRW_DrawBMP_TT_WaveH;
    case DRAW_WAVEHBLEND:
        return DRW_DrawBMP_TT_WaveHBlend;
    default:
        if (mode >= 29 && mode <= 34) return DRW_DrawBMP_TT_SoftWipe;
        if (mode >= 35 && mode <= 40) return DRW_DrawBMP_TT_Blinds;
        if (mode >= 41 && mode <= 46) return DRW_DrawBMP_TT_TileWipe;
        return DRW_DrawBMP_TT_Copy;
    }
}

int32_t DRW_DrawBMP_TT(DrawParam p) {
    BmpT* dst = p.dst.T();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません[DRW_DrawBMP_TT]\n");
        return 0;
    }
    BmpT* src = p.src.T();
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません[DRW_DrawBMP_TT]\n");
        return 0;
    }
    p.dstFormat = DRW_FMT_T;
    p.srcFormat = DRW_FMT_T;
    // An unclipped record is trusted only as far as it lies inside both images; one that does not is
    // clipped to the target instead of being drawn outside it.
    if (p.clip.kind == DrawClip::None && !RecordInside(p, dst->width, dst->height, src->width, src->height))
        p.clip = DrawClip::Of({0, 0, dst->width, dst->height});
    if (p.width <= 0 || p.height <= 0) return 0;
    if (p.mode == DRAW_WAVEV) {
        // WaveV mirrors about the whole image, so it takes the plain clip of its rectangle.
        if (p.clip.kind != DrawClip::None) {
            if (!ClipRect(&p.dstPt[0].x, &p.dstPt[0].y, dst->width, dst->height, &p.srcPt[0].x, &p.srcPt[0].y,
                          src->width, src->height, &p.width, &p.height, p.clip.Ptr()))
                return 0;
            p.srcWidth = p.width;
            p.srcHeight = p.height;
        }
    } else if (!DRW_ClipParam(&p)) {
        return 0;
    }
    if (p.mode == DRAW_BLEND || p.mode == DRAW_MESH) {
        const int L = DRW_LevelIndex(p.level);
        if (L == 0) return 1;
        if (L == 256) p.mode = DRAW_COPY;
    }
    DRW_TTSpanOf(p.mode)(&p);
    return 1;
}
