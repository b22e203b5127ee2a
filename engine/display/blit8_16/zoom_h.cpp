// Scaled blitters onto 16-bit targets and the colour table of palette sources.
#include "engine/display/blit8_16/zoom_h.h"

#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/zoom_walk.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/hh_walk.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

// Scales 16-bit and palette images onto a 16-bit target. A dispatcher works on its own copy of the
// record: Enter checks and clips it and settles the mode, and the span chosen for that mode then
// draws. The spans share two walkers that handle set-up and colour keys, so a span adds little
// more than its pixel formula. For palette images the tone and mode effects go into a 256-entry
// table first, which must happen after Enter because Enter may turn Blend into a copy.
void DRW_ColourTableH(const uint8_t* palette, int32_t mode, int32_t level, const ColourTriple& tone,
                      uint16_t (&table)[256]) {
    auto c = [](int32_t v) { return std::clamp<int32_t>(v, 0, 255); };
    const int32_t r = c(tone.r), g = c(tone.g), b = c(tone.b);
    const int32_t L = DRW_LevelIndex(level);
    const bool neutral = r == 128 && g == 128 && b == 128;
    // The four modes named here change the table even at neutral brightness, so they cannot take
    // the short way out.
    if (neutral && mode != DRAW_NEGA && mode != DRAW_BLEND && mode != DRAW_MONO && mode != DRAW_WOBBLEBLEND) {
        DRW_PaletteToTableH(table, palette);
        return;
    }
    if (mode == DRAW_MONO) {
        uint32_t pal[256];
        // The grey step works on 32-bit words, so the four bytes are packed with the first one
        // lowest and unpacked below in the same order.
        for (int i = 0; i < 256; i++)
            pal[i] = uint32_t(palette[i * 4]) | uint32_t(palette[i * 4 + 1]) << 8 |
                     uint32_t(palette[i * 4 + 2]) << 16 | uint32_t(palette[i * 4 + 3]) << 24;
        // The amount runs against the level: level 256 gives 0, level 64 gives 192 and level 0
        // gives 256.
        DRW_GreyPalette(pal, 256 - L);
        uint8_t grey[1024];
        for (int i = 0; i < 256; i++)
            for (int k = 0; k < 4; k++) grey[i * 4 + k] = uint8_t(pal[i] >> (8 * k));
        DRW_PaletteToTableHTone(table, grey, r, g, b);
        return;
    }
    DRW_PaletteToTableHTone(table, palette, r, g, b);
    // The mode steps work on the toned table; toning after the complement would give other
    // colours.
    if (mode == DRAW_NEGA) DRW_NegateTableH(table);
    // 128 is the neutral tone, so L / 2 weights the colours by L / 256: level 256 gives 128 and
    // level 128 gives 64, which is half.
    if (mode == DRAW_BLEND) DRW_ToneTableH(table, L / 2, L / 2, L / 2);
    if (mode == DRAW_WOBBLEBLEND) DRW_ToneTableH(table, 64, 64, 64);
}

// The view only borrows its pointers, so the image and the table must outlive it.
BmpBView DRW_ViewB(const BmpB& img, const uint16_t* table) {
    return {img.pixels, img.alpha, table, img.width, img.height};
}

namespace {

bool SetupH(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
            int32_t imgW, int32_t imgH, zoom::Walk* g) {
    BmpH* d = p->dst.H();
    if (!d) return false;
    // The walk addresses the target in bytes, hence the cast and the pixel size of 2.
    return zoom::SetupAt(p, W0, H0, S0, T0, fx, fy, reinterpret_cast<uint8_t*>(d->pixels), d->width,
                         d->height, 2, imgW, imgH, g);
}

inline uint16_t& At(uint8_t* d) {
    return *reinterpret_cast<uint16_t*>(d);
}

// Walks a 16-bit source: px(d, s, i, j) with d the target pixel and s the raw source pixel, keyed pixels
// left out. Pure spans reuse a row that samples the same source row again.
template <bool Pure, class Px>
void WalkHH(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy, Px px) {
    const BmpH* src = p->src.H();
    zoom::Walk g;
    // The null tests must come first, since the set-up call reads the source size.
    if (!src || !src->pixels || !SetupH(p, W0, H0, S0, T0, fx, fy, src->width, src->height, &g)) return;
    const int32_t key = p->colourKey;
    const uint16_t* s = src->pixels;
    // Rows may be reused only without a key. A keyed row keeps old target pixels in its gaps, and
    // copying it down would carry them into the next row.
    if (key == -1)
        zoom::Rows<Pure>(g, 0, [&](uint8_t* d, int64_t k, int32_t i, int32_t j) { px(At(d), s[k], i, j); });
    else
        zoom::Rows<false>(g, 0, [&](uint8_t* d, int64_t k, int32_t i, int32_t j) {
            if (!hh::Keyed(key, s[k])) px(At(d), s[k], i, j);
        });
}

template <class Px>
void WalkHB(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
            const BmpBView* v, Px px) {
    zoom::Walk g;
    if (!v || !v->pixels || !v->table || !SetupH(p, W0, H0, S0, T0, fx, fy, v->width, v->height, &g)) return;
    const int32_t key = p->colourKey;
    zoom::Rows<false>(g, 0, [&](uint8_t* d, int64_t k, int32_t, int32_t) {
        const uint8_t i = v->pixels[k];
        // The key is compared with the palette index and not the colour, so two entries of the
        // same colour can be keyed apart.
        if (key == -1 || int32_t(i) != key) px(At(d), v->table[i]);
    });
}

} // namespace

void DRW_DrawZOOM_HH_Copy(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                          int32_t fy) {
    if (hh::Neutral(p->colour[0])) {
        // A copied pixel depends on the source alone, so enlarged rows can be reused.
        WalkHH<true>(p, W0, H0, S0, T0, fx, fy, [](uint16_t& d, uint16_t s, int32_t, int32_t) { d = s; });
        return;
    }
    // The tone table is indexed by the raw pixel, and the walker has tested the key on that same
    // raw value before toning.
    const uint16_t* T = hh::ToneOf(p);
    WalkHH<true>(p, W0, H0, S0, T0, fx, fy, [T](uint16_t& d, uint16_t s, int32_t, int32_t) { d = T[s]; });
}

void DRW_DrawZOOM_HH_Blend(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                           int32_t fy) {
    const int32_t L = DRW_LevelIndex(p->level);
    // Enter already deals with levels 0 and 256; these tests cover a span that is called directly.
    if (L == 0) return;
    if (L == 256) {
        DRW_DrawZOOM_HH_Copy(p, W0, H0, S0, T0, fx, fy);
        return;
    }
    // Weights are in 32nds: level 100 gives 12 for the source and 20 for the target. Levels 1 to 7
    // give the source no weight.
    const uint32_t g = uint32_t(L) >> 3;
    const uint16_t* T = hh::Neutral(p->colour[0]) ? nullptr : hh::ToneOf(p);
    // The result depends on the target pixel under it, so rows cannot be reused even when they
    // sample the same source row.
    WalkHH<false>(p, W0, H0, S0, T0, fx, fy, [&](uint16_t& d, uint16_t s, int32_t, int32_t) {
        d = DRW_MixH(d, 32 - g, T ? T[s] : s, g);
    });
}

void DRW_DrawZOOM_HH_Mesh(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                          int32_t fy) {
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return;
    const uint16_t* T = hh::Neutral(p->colour[0]) ? nullptr : hh::ToneOf(p);
    // The mesh bit depends on i and j, so two rows from one source row can still differ and are
    // not reused.
    WalkHH<false>(p, W0, H0, S0, T0, fx, fy, [&](uint16_t& d, uint16_t s, int32_t i, int32_t j) {
        if (DRW_MeshBit(L, i, j)) d = T ? T[s] : s;
    });
}

void DRW_DrawZOOM_HB_Copy(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                          int32_t fy, const BmpBView* src) {
    WalkHB(p, W0, H0, S0, T0, fx, fy, src, [](uint16_t& d, uint16_t c) { d = c; });
}

void DRW_DrawZOOM_HB_Blend(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                           int32_t fy, const BmpBView* src) {
    // At level 128 the target keeps 16 of 32 and the table was toned by 64 of 128, so each side
    // gives half.
    const uint32_t t = 32 - (uint32_t(DRW_LevelIndex(p->level)) >> 3);
    WalkHB(p, W0, H0, S0, T0, fx, fy, src,
           [t](uint16_t& d, uint16_t c) { d = uint16_t(DRW_ScaleH(d, t) + c); });
}

void DRW_DrawZOOM_HB_Add(DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
                         const BmpBView* src) {
    WalkHB(p, W0, H0, S0, T0, fx, fy, src, [](uint16_t& d, uint16_t c) { d = DRW_AddH(d, c); });
}

DRW_ZoomSpanHH DRW_ZoomSpanHHOf(int32_t mode) {
    // Modes without a span of their own are drawn as a toned copy.
    return mode == DRAW_BLEND  ? DRW_DrawZOOM_HH_Blend
           : mode == DRAW_MESH ? DRW_DrawZOOM_HH_Mesh
                               : DRW_DrawZOOM_HH_Copy;
}

DRW_ZoomSpanHB DRW_ZoomSpanHBOf(int32_t mode) {
    // Nega, Mono and WobbleBlend are already worked into the colour table, so a plain copy through
    // it completes them.
    return mode == DRAW_BLEND ? DRW_DrawZOOM_HB_Blend
           : mode == DRAW_ADD ? DRW_DrawZOOM_HB_Add
                              : DRW_DrawZOOM_HB_Copy;
}

namespace {

// Holds the sizes from before the clip, which fix the scale, and the remainders with which the
// clipped walk starts.
struct Scale {
    int32_t W0, H0, S0, T0, fx, fy;
};

// Checks, clips and applies the level rules; false when nothing is drawn (result says what to return).
bool Enter(DrawParam* p, bool palette, Scale* s, int32_t* result) {
    *result = 0;
    BmpH* dst = p->dst.H();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return false;
    }
    const bool hasSrc = palette ? (p->src.B() && p->src.B()->pixels && p->src.B()->palette)
                                : (p->src.H() && p->src.H()->pixels);
    if (!hasSrc) {
        DBG_Print("画像領域がありません\n");
        return false;
    }
    *result = 1;
    p->dstFormat = DRW_FMT_H;
    p->srcFormat = palette ? DRW_FMT_B : DRW_FMT_H;
    *s = {p->width, p->height, p->srcWidth, p->srcHeight, 0, 0};
    // The sizes were saved above because the clip below shrinks those in the record. Empty sizes
    // draw nothing but still count as success.
    if (s->W0 <= 0 || s->H0 <= 0 || s->S0 <= 0 || s->T0 <= 0) return false;
    // Without clipping the rectangles are still held to the target; inside it nothing changes.
    if (p->clip.kind == DrawClip::None) p->clip = DrawClip::Of({0, 0, dst->width, dst->height});
    if (!DRW_ClipParamZ(p, &s->fx, &s->fy)) return false;
    if (p->mode == DRAW_BLEND || p->mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(p->level);
        if (L == 0) return false;
        // A full-level Blend becomes a copy here, before the colour table is built, so the table
        // is not weighted by the level.
        if (L == 256) p->mode = DRAW_COPY;
    }
    return true;
}

} // namespace

int32_t DRW_DrawZOOM_HH(DrawParam p) {
    Scale s;
    int32_t result;
    if (!Enter(&p, false, &s, &result)) return result;
    DRW_ZoomSpanHHOf(p.mode)(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy);
    return 1;
}

int32_t DRW_DrawZOOM_HB(DrawParam p) {
    Scale s;
    int32_t result;
    if (!Enter(&p, true, &s, &result)) return result;
    uint16_t table[256];
    // Uses the mode and level as Enter left them. The table lives on the stack, long enough for
    // the span call that reads it.
    DRW_ColourTableH(p.src.B()->palette, p.mode, p.level, p.colour[0], table);
    const BmpBView view = DRW_ViewB(*p.src.B(), table);
    DRW_ZoomSpanHBOf(p.mode)(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy, &view);
    return 1;
}
