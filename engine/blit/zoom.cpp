// The scaled dispatchers: checks, clipping with the remainders, the level filter of Blend and Mesh, the
// palette pre-pass of the palette family, and the span tables.
#include "engine/blit/zoom.h"

#include "engine/blit/drawmode.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

bool g_fastPaths = true;

// The scale of a draw: the sizes before clipping and the remainders the clipper returns.
struct Scale {
    int32_t W0, H0, S0, T0, fx, fy;
};

// Steps 1 to 4 shared by the dispatchers. 1 when the span is to run (p clipped, s filled, the mode turned to
// Copy at level 256); otherwise *result holds the dispatcher's result.
int32_t Prepare(DrawParam* p, int32_t srcFormat, const char* name, Scale* s, int32_t* result) {
    if (p->dstFormat != DRW_FMT_F || !DRW_ImageHasPixels(DRW_FMT_F, p->dst)) {
        DBG_Print("描画領域がありません[%s]\n", name);
        *result = 0;
        return 0;
    }
    if (p->srcFormat != srcFormat || !DRW_ImageHasPixels(srcFormat, p->src)) {
        DBG_Print("画像領域がありません[%s]\n", name);
        *result = 0;
        return 0;
    }
    *result = 1;
    *s = {p->width, p->height, p->srcWidth, p->srcHeight, 0, 0};
    // Without clipping the rectangles are still held to both images; inside them nothing changes.
    if (p->clip.kind == DrawClip::None) {
        int32_t tw, th;
        DRW_ImageSize(DRW_FMT_F, p->dst, &tw, &th);
        p->clip = DrawClip::Of({0, 0, tw, th});
    }
    if (!DRW_ClipParamZ(p, &s->fx, &s->fy)) return 0;
    if (p->mode == DRAW_BLEND || p->mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(p->level);
        if (L == 0) return 0;
        if (L == 256) p->mode = DRAW_COPY;
    }
    return 1;
}

} // namespace

void DRW_SetFastPathsZOOM(bool on) {
    g_fastPaths = on;
}

bool DRW_FastPathsZOOM() {
    return g_fastPaths;
}

ZoomSpanFT DRW_ZoomSpanFT(int32_t mode) {
    switch (mode) {
    case DRAW_ADD:
        return DRW_DrawZOOM_FT_Add;
    case DRAW_SUB:
        return DRW_DrawZOOM_FT_Sub;
    case DRAW_HARDLIGHT:
        return DRW_DrawZOOM_FT_HardLight;
    case DRAW_NEGA:
        return DRW_DrawZOOM_FT_Nega;
    case DRAW_BLEND:
        return DRW_DrawZOOM_FT_Blend;
    case DRAW_MONO:
        return DRW_DrawZOOM_FT_Mono;
    case DRAW_MESH:
        return DRW_DrawZOOM_FT_Mesh;
    default:
        return DRW_DrawZOOM_FT_Copy;
    }
}

ZoomSpanFF DRW_ZoomSpanFF(int32_t mode) {
    switch (mode) {
    case DRAW_ADD:
        return {DRW_DrawZOOM_FF_Add, nullptr};
    case DRAW_SUB:
        return {DRW_DrawZOOM_FF_Sub, nullptr};
    case DRAW_DSTMIX:
        return {nullptr, DRW_DrawZOOM_FF_DstMix};
    case DRAW_HARDLIGHT:
        return {DRW_DrawZOOM_FF_HardLight, nullptr};
    case DRAW_NEGA:
        return {DRW_DrawZOOM_FF_Nega, nullptr};
    case DRAW_BLEND:
        return {nullptr, DRW_DrawZOOM_FF_Blend};
    case DRAW_MONO:
        return {nullptr, DRW_DrawZOOM_FF_Mono};
    case DRAW_MESH:
        return {nullptr, DRW_DrawZOOM_FF_Mesh};
    default:
        return {nullptr, DRW_DrawZOOM_FF_Copy};
    }
}

ZoomSpanFB DRW_ZoomSpanFB(int32_t mode) {
    switch (mode) {
    case DRAW_ADD:
        return DRW_DrawZOOM_FB_Add;
    case DRAW_SUB:
        return DRW_DrawZOOM_FB_Sub;
    case DRAW_HARDLIGHT:
        return DRW_DrawZOOM_FB_HardLight;
    case DRAW_BLEND:
        return DRW_DrawZOOM_FB_Blend;
    case DRAW_MESH:
        return DRW_DrawZOOM_FB_Mesh;
    default:
        return DRW_DrawZOOM_FB_Copy; // Nega, Mono and WobbleBlend through the pre-pass's palette
    }
}

int32_t DRW_DrawZOOM_FT(DrawParam p, int32_t) {
    Scale s;
    int32_t result;
    if (!Prepare(&p, DRW_FMT_T, "DRW_DrawZOOM_FT", &s, &result)) return result;
    DRW_ZoomSpanFT(p.mode)(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy);
    return 1;
}

int32_t DRW_DrawZOOM_FF(DrawParam p, int32_t interlace) {
    Scale s;
    int32_t result;
    if (!Prepare(&p, DRW_FMT_F, "DRW_DrawZOOM_FF", &s, &result)) return result;
    const ZoomSpanFF span = DRW_ZoomSpanFF(p.mode);
    if (span.interlaced)
        span.interlaced(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy, interlace);
    else
        span.plain(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy);
    return 1;
}

int32_t DRW_DrawZOOM_FB(DrawParam p, int32_t) {
    Scale s;
    int32_t result;
    if (!Prepare(&p, DRW_FMT_B, "DRW_DrawZOOM_FB", &s, &result)) return result;
    const BmpB* img = p.src.B();
    PaletteSource src = DRW_PaletteSourceOf(*img);
    if (!src.palette) return 1;

    // The fourth byte stays the entry's own after Nega, as it stands for alpha under key -2.
    uint8_t work[1024];
    DRW_PreparePalette(&src, p.mode, p.level, p.colour[0], true, work);
    const int32_t mode = p.mode;
    DRW_ZoomSpanFB(mode)(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy, src);
    return 1;
}
