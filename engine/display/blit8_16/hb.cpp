// The palette-image blitter onto 16-bit targets: dispatcher and spans.
#include "engine/display/blit8_16/hb.h"

#include <cstddef>

#include "engine/blit/drawmode.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/hh_walk.h"
#include "engine/display/blit8_16/wobble_h.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

// The target from destination point 0, the source indices (and alpha plane) from the mirrored start index.
struct WalkB {
    uint16_t* dst;
    ptrdiff_t dstRow;
    const uint8_t* src;
    const uint8_t* alpha;
    // The row offset turns negative when the image is drawn upside down, so the walk may run
    // backwards from src in either direction.
    ptrdiff_t step, row;
};

WalkB WalkOf(const DrawParam* p, const BmpBView* v) {
    // The start index is worked out on a copy marked as an 8-bit source, so the caller's record
    // keeps its own format.
    DrawParam q = *p;
    q.srcFormat = DRW_FMT_B;
    const int32_t start = DRW_SrcStartIndex(&q);
    BmpH* d = p->dst.H();
    WalkB g;
    g.dst = d->pixels + ptrdiff_t(p->dstPt[0].y) * d->width + p->dstPt[0].x;
    g.dstRow = d->width;
    g.src = v->pixels + start;
    g.alpha = v->alpha ? v->alpha + start : nullptr;
    g.step = (p->flags & DRW_FLIP_X) ? -1 : 1;
    // With both flips on a rectangle of 4 by 2 pixels at (0, 0) in an image 10 wide, the walk
    // starts at index 13, pixel j reads 13 - j and row 1 begins at index 3.
    g.row = (p->flags & DRW_FLIP_Y) ? -ptrdiff_t(v->width) : v->width;
    return g;
}

// f(d, s, a, step, i) over every row i, as hh::Rows does for 16-bit sources.
template <class F> void Rows(const DrawParam* p, const BmpBView* v, F&& f) {
    const WalkB g = WalkOf(p, v);
    for (int32_t i = 0; i < p->height; i++)
        f(g.dst + i * g.dstRow, g.src + i * g.row, g.alpha ? g.alpha + i * g.row : nullptr, g.step, i);
}

// The index-keyed span shape: d = op(d, C[s]) for every source index the key does not leave out (-2 and
// values outside 0..255 leave out nothing).
template <class Op> void Keyed(DrawParam* p, const BmpBView* v, Op op) {
    const int32_t w = p->width, key = p->colourKey;
    const uint16_t* C = v->table;
    if (key < 0 || key > 255)
        Rows(p, v, [&](uint16_t* d, const uint8_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
            for (int32_t j = 0; j < w; j++) d[j] = op(d[j], C[s[j * st]]);
        });
    else
        Rows(p, v, [&](uint16_t* d, const uint8_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
            for (int32_t j = 0; j < w; j++)
                if (s[j * st] != key) d[j] = op(d[j], C[s[j * st]]);
        });
}

void Wobble(DrawParam* p, const BmpBView* v, bool blend) {
    // Level 128 is fixed here because the low byte of the record's level carries the amplitude in
    // these modes.
    const uint32_t modeLevel = blend ? uint32_t(DRAW_BLEND) | (128u << 16) : uint32_t(DRAW_COPY);
    DRW_WobbleTilesH(p, DRW_FMT_B, modeLevel,
                     [&](DrawParam* q, int32_t tw, int32_t th, int32_t sw, int32_t sh) {
                         if (blend)
                             DRW_DrawZOOM_HB_Blend(q, tw, th, sw, sh, 0, 0, v);
                         else
                             DRW_DrawZOOM_HB_Copy(q, tw, th, sw, sh, 0, 0, v);
                     });
}

} // namespace

void DRW_DrawBMP_HB_Copy(DrawParam* p, const BmpBView* v) {
    const int32_t w = p->width;
    const uint16_t* C = v->table;
    // A key of -2 without a plane fails this test and falls through to the unkeyed paths.
    if (p->colourKey == -2 && v->alpha) {
        Rows(p, v, [&](uint16_t* d, const uint8_t* s, const uint8_t* a, ptrdiff_t st, int32_t) {
            for (int32_t j = 0; j < w; j++) {
                const uint32_t av = a[j * st];
                if (av == 0) continue;
                // Full alpha needs its own case, since 255 >> 3 is 31 and the mix would leave 1/32
                // of the target.
                if (av == 255) {
                    d[j] = C[s[j * st]];
                    continue;
                }
                // An alpha of 200 gives k = 25, so 7 parts target and 25 parts colour. Alphas 1 to
                // 7 give k = 0 and leave the target's colour as it is.
                const uint32_t k = av >> 3;
                d[j] = DRW_MixH(d[j], 32 - k, C[s[j * st]], k);
            }
        });
        return;
    }
    if (p->colourKey < 0 || p->colourKey > 255) {
        if (!(p->flags & DRW_FLIP_X)) {
            Rows(p, v, [&](uint16_t* d, const uint8_t* s, const uint8_t*, ptrdiff_t, int32_t) {
                int32_t j = 0;
                for (; j + 2 <= w; j += 2) {
                    d[j] = C[s[j]];
                    d[j + 1] = C[s[j + 1]];
                }
                if (j < w) d[j] = C[s[j]];
            });
            return;
        }
    }
    // Mirrored unkeyed copies arrive here too, as the pair loop above reads forwards only.
    Keyed(p, v, [](uint16_t, uint16_t c) { return c; });
}

void DRW_DrawBMP_HB_Blend(DrawParam* p, const BmpBView* v) {
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return;
    // The table is used as it stands, so a caller at full level has to pass an unweighted one;
    // DRW_DrawBMP_HB does so by switching the mode first.
    if (L == 256) {
        DRW_DrawBMP_HB_Copy(p, v);
        return;
    }
    if (L == 128) {
        const uint32_t low = (1u << FmtH.posR) | (1u << FmtH.posG) | (1u << FmtH.posB);
        // Without clearing the low bits, the shift would push a channel's lowest bit into the top
        // of the channel below. A channel value of 31 becomes 30, then 15.
        const uint32_t M = (uint32_t(FmtH.maskR) | FmtH.maskG | FmtH.maskB) & ~low;
        Keyed(p, v, [M](uint16_t d, uint16_t c) { return uint16_t(((d & M) >> 1) + c); });
        return;
    }
    // Level 64 gives t = 24, so the target keeps 24/32. The sum is not clamped: the table must
    // hold no more than the remaining 8/32, or channels carry into each other.
    const uint32_t t = 32 - (uint32_t(L) >> 3);
    Keyed(p, v, [t](uint16_t d, uint16_t c) { return uint16_t(DRW_ScaleH(d, t) + c); });
}

void DRW_DrawBMP_HB_Add(DrawParam* p, const BmpBView* v) {
    Keyed(p, v, DRW_AddH);
}

void DRW_DrawBMP_HB_Sub(DrawParam* p, const BmpBView* v) {
    Keyed(p, v, hh::SubH);
}

void DRW_DrawBMP_HB_HardLight(DrawParam* p, const BmpBView* v) {
    Keyed(p, v, hh::HardLightH);
}

void DRW_DrawBMP_HB_Mesh(DrawParam* p, const BmpBView* v) {
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return;
    if (L == 256) {
        DRW_DrawBMP_HB_Copy(p, v);
        return;
    }
    // The key needs no range test here: -1 and -2 never equal a byte.
    const int32_t w = p->width, key = p->colourKey;
    const uint16_t* C = v->table;
    Rows(p, v, [&](uint16_t* d, const uint8_t* s, const uint8_t*, ptrdiff_t st, int32_t i) {
        const uint32_t bits = DRW_MeshRow(L, i);
        // This leaves the row's callback, not the draw; the next row goes on with its own bits.
        if (!bits) return;
        for (int32_t j = 0; j < w; j++)
            if (DRW_MeshRowBit(bits, j) && s[j * st] != key) d[j] = C[s[j * st]];
    });
}

void DRW_DrawBMP_HB_Wobble(DrawParam* p, const BmpBView* v) {
    // Only the low byte counts, so a level of 0x100 is amplitude 0 as well.
    if ((p->level & 0xFF) == 0) {
        DRW_DrawBMP_HB_Copy(p, v);
        return;
    }
    Wobble(p, v, false);
}

// At amplitude 0 a plain copy through the colour table, which the dispatcher halved for this mode.
void DRW_DrawBMP_HB_WobbleBlend(DrawParam* p, const BmpBView* v) {
    if ((p->level & 0xFF) == 0) {
        DRW_DrawBMP_HB_Copy(p, v);
        return;
    }
    Wobble(p, v, true);
}

DRW_HBSpan DRW_HBSpanOf(int32_t mode) {
    switch (mode) {
    case DRAW_ADD:
        return DRW_DrawBMP_HB_Add;
    case DRAW_SUB:
        return DRW_DrawBMP_HB_Sub;
    case DRAW_HARDLIGHT:
        return DRW_DrawBMP_HB_HardLight;
    case DRAW_BLEND:
        return DRW_DrawBMP_HB_Blend;
    case DRAW_MESH:
        return DRW_DrawBMP_HB_Mesh;
    case DRAW_WOBBLE:
        return DRW_DrawBMP_HB_Wobble;
    case DRAW_WOBBLEBLEND:
        return DRW_DrawBMP_HB_WobbleBlend;
    default:
        return DRW_DrawBMP_HB_Copy;
    }
}

namespace {

bool InsideBoth(const DrawParam& p, const BmpH* d, const BmpB* s) {
    // 64-bit sums keep a huge position plus a size from overflowing and passing as inside.
    auto in = [](int64_t a, int64_t n, int64_t size) { return a >= 0 && n >= 0 && a + n <= size; };
    return in(p.dstPt[0].x, p.width, d->width) && in(p.dstPt[0].y, p.height, d->height) &&
           in(p.srcPt[0].x, p.srcWidth, s->width) && in(p.srcPt[0].y, p.srcHeight, s->height) &&
           p.srcWidth >= p.width && p.srcHeight >= p.height;
}

} // namespace

int32_t DRW_DrawBMP_HB(DrawParam p) {
    BmpH* dst = p.dst.H();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpB* src = p.src.B();
    if (!src || !src->pixels || !src->palette) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    p.dstFormat = DRW_FMT_H;
    p.srcFormat = DRW_FMT_B;
    if (p.width <= 0 || p.height <= 0) return 0;
    // An unclipped record is left alone only when its rectangles fit both images; otherwise the
    // whole target becomes the clip box, so that DRW_ClipParam cuts the record down.
    if (p.clip.kind == DrawClip::None && !InsideBoth(p, dst, src))
        p.clip = DrawClip::Of({0, 0, dst->width, dst->height});
    if (!DRW_ClipParam(&p)) return 0;
    // This must come before the table is built, so that a full-level Blend gets a table without
    // the level's weight. Level 0 counts as success though nothing is drawn.
    if (p.mode == DRAW_BLEND || p.mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(p.level);
        if (L == 0) return 1;
        if (L == 256) p.mode = DRAW_COPY;
    }
    // The table lives on the stack, so a span must not keep a pointer to it after returning.
    uint16_t table[256];
    DRW_ColourTableH(src->palette, p.mode, p.level, p.colour[0], table);
    const BmpBView view = DRW_ViewB(*src, table);
    DRW_HBSpanOf(p.mode)(&p, &view);
    return 1;
}
