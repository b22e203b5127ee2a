// The 16-bit blitter's dispatcher and its arithmetic spans: Add, Sub, HardLight, Mesh and Nega.
#include <algorithm>
#include <cstddef>

#include "engine/blit/drawmode.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/hh_walk.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

using hh::HardLightH;
using hh::Keyed;
using hh::LightH;
using hh::Neutral;
using hh::Rows;
using hh::SubH;
using hh::ToneOf;

// The dropped bits leave room for each channel's carry: a carry lands on the cleared lowest bit of
// the channel above, or just above red. c - (c >> 5) then turns that carry bit into five ones
// below it. With posG 5, blue 20 + 20 gives sum 0x28 and c 0x20, so the fill is 0x1F and the
// result 0x3F: blue is full, and the carry itself stays as the lowest green bit.
uint16_t DRW_AddH(uint16_t d, uint16_t s) {
    const uint32_t K = (1u << FmtH.posG) | (1u << FmtH.posR) | (1u << (FmtH.posR + 5));
    const uint32_t sum = (uint32_t(d) & ~K) + (uint32_t(s) & ~K);
    const uint32_t c = sum & K;
    return uint16_t((c - (c >> 5)) | sum);
}

namespace {

// The source moved toward the neutral 128 by its alpha before the light mix.
uint16_t HardLightAlphaH(uint16_t d, uint16_t s, int a) {
    const uint8_t* e = DrwTables->ColorExpandH[s];
    const uint8_t* M = DrwTables->WeightTable[a];
    // k is the part of the neutral 128 that the weight a leaves over, 128 * (256 - a) / 256: at a
    // = 128 it is 64, at a = 254 it is 1. Added to the weighted channel it keeps a faint source
    // near the value that stands for no change.
    const int k = (256 - a) >> 1;
    const int x[3] = {M[e[0]] + k, M[e[1]] + k, M[e[2]] + k};
    return LightH(d, x);
}

// The Add, Sub and HardLight spans share one shape: op(d, s) on whole pixels, and under key -2 with a
// plane the partial-alpha source each mode names. partial(d, s, a) handles 0 < a < 255.
template <class Op, class Partial> void Arith(DrawParam* p, Op op, Partial partial) {
    const int32_t w = p->width, key = p->colourKey;
    // Without a plane, key -2 falls through to the keyed loops below, where it equals no 16-bit
    // pixel and everything is drawn. With one, Rows hands over a non-null a, so the loop can index
    // it unchecked.
    const bool alphaKey = key == -2 && p->src.H()->alpha;
    const bool neutral = Neutral(p->colour[0]);
    // The null T is also the signal to partial that no tone applies, so it must stay null for a
    // neutral colour.
    const uint16_t* T = neutral ? nullptr : ToneOf(p);
    if (alphaKey) {
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t* a, ptrdiff_t st, int32_t) {
            for (int32_t j = 0; j < w; j++) {
                // Alpha and colour share the index j * st, with st -1 on a mirrored source, so
                // both planes turn together while the target still runs left to right.
                const int av = a[j * st];
                if (av == 0) continue;
                const uint16_t v = s[j * st];
                // Full alpha goes through the plain op, because a pixel at 255 is already its
                // straight colour and can index the tone table directly.
                if (av == 255)
                    d[j] = op(d[j], neutral ? v : T[v]);
                else
                    d[j] = partial(d[j], v, av, T);
            }
        });
        return;
    }
    if (neutral) {
        if (key == -1)
            Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
                for (int32_t j = 0; j < w; j++) d[j] = op(d[j], s[j * st]);
            });
        else
            Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
                for (int32_t j = 0; j < w; j++)
                    if (!Keyed(key, s[j * st])) d[j] = op(d[j], s[j * st]);
            });
        return;
    }
    // The key is compared with the raw source pixel and the tone applied after it, so a tone never
    // changes which pixels are left out.
    if (key == -1)
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
            for (int32_t j = 0; j < w; j++) d[j] = op(d[j], T[s[j * st]]);
        });
    else
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
            for (int32_t j = 0; j < w; j++)
                if (!Keyed(key, s[j * st])) d[j] = op(d[j], T[s[j * st]]);
        });
}

// The partial-alpha source of toned Add and Sub: the tone applied to the straight colour, premultiplied
// again.
uint16_t TonedPartial(uint16_t s, int a, const uint16_t* T) {
    // The tone table is indexed by straight colours, so the pixel has to be unpremultiplied before
    // the lookup and scaled back after it. The 8-bit alpha becomes the 5-bit one both helpers work
    // with: 200 gives 25.
    const uint32_t a5 = uint32_t(a) >> 3;
    return DRW_ScaleH(T[DRW_UnpremulH(s, a5)], a5);
}

} // namespace

// A partial pixel needs no weight of its own here: its premultiplied colour already carries the
// alpha, and fading toward 0 means adding less.
void DRW_DrawBMP_HH_Add(DrawParam* p) {
    Arith(p, DRW_AddH, [](uint16_t d, uint16_t s, int a, const uint16_t* T) {
        return DRW_AddH(d, T ? TonedPartial(s, a, T) : s);
    });
}

void DRW_DrawBMP_HH_Sub(DrawParam* p) {
    Arith(p, SubH, [](uint16_t d, uint16_t s, int a, const uint16_t* T) {
        return SubH(d, T ? TonedPartial(s, a, T) : s);
    });
}

// Unlike in Add and Sub, a premultiplied source fading to 0 would darken the target here, as the
// light mix is neutral at 128. The alpha therefore goes along to HardLightAlphaH as well.
void DRW_DrawBMP_HH_HardLight(DrawParam* p) {
    Arith(p, HardLightH, [](uint16_t d, uint16_t s, int a, const uint16_t* T) {
        return HardLightAlphaH(d, T ? TonedPartial(s, a, T) : s, a);
    });
}

// Inverts all 16 bits of the pixel, after the tone if there is one, so 0x0000 becomes 0xFFFF. The
// alpha plane is not read: key -2 matches no pixel and the whole rectangle is drawn.
void DRW_DrawBMP_HH_Nega(DrawParam* p) {
    const int32_t w = p->width, key = p->colourKey;
    const bool neutral = Neutral(p->colour[0]);
    const uint16_t* T = neutral ? nullptr : ToneOf(p);
    if (neutral)
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
            for (int32_t j = 0; j < w; j++)
                if (!Keyed(key, s[j * st])) d[j] = uint16_t(~s[j * st]);
        });
    else
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
            for (int32_t j = 0; j < w; j++)
                if (!Keyed(key, s[j * st])) d[j] = uint16_t(~T[s[j * st]]);
        });
}

void DRW_DrawBMP_HH_Mesh(DrawParam* p) {
    // The dispatcher settles levels 0 and 256 too, but this span can be called directly, so it
    // settles them again before asking for row masks.
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return;
    if (L == 256) {
        DRW_DrawBMP_HH_Copy(p);
        return;
    }
    const int32_t w = p->width, key = p->colourKey;
    const bool neutral = Neutral(p->colour[0]);
    // Alpha is honoured only for a neutral colour. With a tone, key -2 matches nothing and each
    // pixel the mesh selects is written opaque.
    const bool alphaKey = neutral && key == -2 && p->src.H()->alpha;
    const uint16_t* T = neutral ? nullptr : ToneOf(p);
    Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t* a, ptrdiff_t st, int32_t i) {
        // Row i and column j count from the corner of the clipped rectangle, so the pattern is
        // anchored there and not to the screen. An empty mask skips the row.
        const uint32_t bits = DRW_MeshRow(L, i);
        if (!bits) return;
        for (int32_t j = 0; j < w; j++) {
            if (!DRW_MeshRowBit(bits, j)) continue;
            const uint16_t v = s[j * st];
            if (alphaKey) {
                const int av = a[j * st];
                if (av == 0) continue;
                // Premultiplied over: the target keeps 31 - a5 of 32 parts and the source is added
                // as it is. At av 128, a5 is 16 and the target keeps 15 parts. The sum is a plain
                // integer add, so it relies on v being premultiplied; a larger channel would carry
                // into its neighbour.
                d[j] = av == 255 ? v : uint16_t(DRW_ScaleH(d[j], 31 - (uint32_t(av) >> 3)) + v);
                continue;
            }
            if (Keyed(key, v)) continue;
            d[j] = neutral ? v : T[v];
        }
    });
}

namespace {

// The span of every mode number below DRAW_MODE_COUNT; the others draw as Copy.
const DRW_HHSpan kSpans[DRAW_MODE_COUNT] = {
    DRW_DrawBMP_HH_Copy,        // 0
    DRW_DrawBMP_HH_Add,         // 1
    DRW_DrawBMP_HH_Copy,        // 2 Dodge
    DRW_DrawBMP_HH_Sub,         // 3
    DRW_DrawBMP_HH_Copy,        // 4
    DRW_DrawBMP_HH_HardLight,   // 5
    DRW_DrawBMP_HH_Copy,        // 6
    DRW_DrawBMP_HH_Copy,        // 7
    DRW_DrawBMP_HH_Copy,        // 8
    DRW_DrawBMP_HH_Nega,        // 9
    DRW_DrawBMP_HH_Copy,        // 10
    DRW_DrawBMP_HH_Blend,       // 11
    DRW_DrawBMP_HH_Copy,        // 12 Mono
    DRW_DrawBMP_HH_Mesh,        // 13
    DRW_DrawBMP_HH_Copy,        // 14
    DRW_DrawBMP_HH_Copy,        // 15
    DRW_DrawBMP_HH_Copy,        // 16
    DRW_DrawBMP_HH_Copy,        // 17
    DRW_DrawBMP_HH_Copy,        // 18
    DRW_DrawBMP_HH_Copy,        // 19
    DRW_DrawBMP_HH_Copy,        // 20
    DRW_DrawBMP_HH_Copy,        // 21
    DRW_DrawBMP_HH_Wobble,      // 22
    DRW_DrawBMP_HH_WobbleBlend, // 23
    DRW_DrawBMP_HH_Copy,        // 24
    DRW_DrawBMP_HH_Copy,        // 25
    DRW_DrawBMP_HH_WaveH,       // 26
    DRW_DrawBMP_HH_WaveHBlend,  // 27
    DRW_DrawBMP_HH_Copy,        // 28
    DRW_DrawBMP_HH_SoftWipe,    // 29
    DRW_DrawBMP_HH_SoftWipe,    // 30
    DRW_DrawBMP_HH_SoftWipe,    // 31
    DRW_DrawBMP_HH_SoftWipe,    // 32
    DRW_DrawBMP_HH_SoftWipe,    // 33
    DRW_DrawBMP_HH_SoftWipe,    // 34
    DRW_DrawBMP_HH_Blinds,      // 35
    DRW_DrawBMP_HH_Blinds,      // 36
    DRW_DrawBMP_HH_Blinds,      // 37
    DRW_DrawBMP_HH_Blinds,      // 38
    DRW_DrawBMP_HH_Blinds,      // 39
    DRW_DrawBMP_HH_Blinds,      // 40
    DRW_DrawBMP_HH_TileWipe,    // 41
    DRW_DrawBMP_HH_TileWipe,    // 42
    DRW_DrawBMP_HH_TileWipe,    // 43
    DRW_DrawBMP_HH_TileWipe,    // 44
    DRW_DrawBMP_HH_TileWipe,    // 45
    DRW_DrawBMP_HH_TileWipe,    // 46
};

// Works in 64 bits so that point plus size cannot wrap. The source rectangle must also be at least
// as large as the drawn one, since the spans step through width by height source pixels. A point
// at 600 with width 50 fails on an image 640 wide.
bool InsideBoth(const DrawParam& p, const BmpH* d, const BmpH* s) {
    auto in = [](int64_t a, int64_t n, int64_t size) { return a >= 0 && n >= 0 && a + n <= size; };
    return in(p.dstPt[0].x, p.width, d->width) && in(p.dstPt[0].y, p.height, d->height) &&
           in(p.srcPt[0].x, p.srcWidth, s->width) && in(p.srcPt[0].y, p.srcHeight, s->height) &&
           p.srcWidth >= p.width && p.srcHeight >= p.height;
}

} // namespace

DRW_HHSpan DRW_HHSpanOf(int32_t mode) {
    return mode >= 0 && mode < DRAW_MODE_COUNT ? kSpans[mode] : DRW_DrawBMP_HH_Copy;
}

int32_t DRW_DrawBMP_HH(DrawParam p) {
    BmpH* dst = p.dst.H();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    BmpH* src = p.src.H();
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    // The formats are set before clipping because the record goes to DRW_ClipParam whole. p is a
    // copy, so nothing changed here reaches the caller.
    p.dstFormat = p.srcFormat = DRW_FMT_H;
    if (p.width <= 0 || p.height <= 0) return 0;
    // An unclipped record is trusted only as far as it lies inside both images.
    if (p.clip.kind == DrawClip::None && !InsideBoth(p, dst, src))
        p.clip = DrawClip::Of({0, 0, dst->width, dst->height});
    if (!DRW_ClipParam(&p)) return 0;
    // Levels are looked at after clipping, so a level of 0 returns 1 for a visible rectangle,
    // while one clipped away has already returned 0.
    if (p.mode == DRAW_BLEND || p.mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(p.level);
        if (L == 0) return 1;
        if (L == 256) p.mode = DRAW_COPY;
    }
    DRW_HHSpanOf(p.mode)(&p);
    return 1;
}
