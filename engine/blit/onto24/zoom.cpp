// The scaled dispatchers: checks, clipping with the remainders, the level filter of Blend and Mesh, the
// palette pre-pass of the palette family, and the span tables.
#include "engine/blit/onto24/zoom.h"

#include "engine/blit/drawmode.h"
#include "engine/blit/zoom_walk.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

// One switch shared by the whole program, on at start. The dispatchers below do not consult it;
// DRW_FastPathsZOOM hands it out.
bool g_fastPaths = true;

// The span tables.
constexpr zoom::SpanSet<ZoomSpanFT> kSpansFT{.copy = DRW_DrawZOOM_FT_Copy,
                                             .add = DRW_DrawZOOM_FT_Add,
                                             .sub = DRW_DrawZOOM_FT_Sub,
                                             .hardLight = DRW_DrawZOOM_FT_HardLight,
                                             .nega = DRW_DrawZOOM_FT_Nega,
                                             .blend = DRW_DrawZOOM_FT_Blend,
                                             .mono = DRW_DrawZOOM_FT_Mono,
                                             .mesh = DRW_DrawZOOM_FT_Mesh};
// Copy, Blend, DstMix, Mono and Mesh take the interlace step.
constexpr zoom::SpanSet<ZoomSpanFF> kSpansFF{.copy = {nullptr, DRW_DrawZOOM_FF_Copy},
                                             .add = {DRW_DrawZOOM_FF_Add, nullptr},
                                             .sub = {DRW_DrawZOOM_FF_Sub, nullptr},
                                             .dstMix = {nullptr, DRW_DrawZOOM_FF_DstMix},
                                             .hardLight = {DRW_DrawZOOM_FF_HardLight, nullptr},
                                             .nega = {DRW_DrawZOOM_FF_Nega, nullptr},
                                             .blend = {nullptr, DRW_DrawZOOM_FF_Blend},
                                             .mono = {nullptr, DRW_DrawZOOM_FF_Mono},
                                             .mesh = {nullptr, DRW_DrawZOOM_FF_Mesh}};
// Nega, Mono and WobbleBlend draw by Copy, through the pre-pass's palette.
constexpr zoom::SpanSet<ZoomSpanFB> kSpansFB{.copy = DRW_DrawZOOM_FB_Copy,
                                             .add = DRW_DrawZOOM_FB_Add,
                                             .sub = DRW_DrawZOOM_FB_Sub,
                                             .hardLight = DRW_DrawZOOM_FB_HardLight,
                                             .blend = DRW_DrawZOOM_FB_Blend,
                                             .mesh = DRW_DrawZOOM_FB_Mesh};

} // namespace

// Gives two answers: the return value says whether there is anything to draw, *result whether the
// call counts as complete. Only an image of the wrong format or without pixels leaves *result at
// 0; an empty size, a clip that leaves nothing or a level of 0 returns 0 with *result at 1.
int32_t zoom::Enter(DrawParam* p, int32_t dstFormat, int32_t srcFormat, bool setFormats, const char* name,
                    Scale* s, int32_t* result) {
    *result = 0;
    // With setFormats the record's own format is not compared, but the image must still have
    // pixels as dstFormat.
    if ((!setFormats && p->dstFormat != dstFormat) || !DRW_ImageHasPixels(dstFormat, p->dst)) {
        DBG_Print("描画領域がありません[%s]\n", name);
        return 0;
    }
    if ((!setFormats && p->srcFormat != srcFormat) || !DRW_ImageHasPixels(srcFormat, p->src)) {
        DBG_Print("画像領域がありません[%s]\n", name);
        return 0;
    }
    *result = 1;
    // Written only after both images have passed, so a refused call leaves the record's formats as
    // they were.
    if (setFormats) {
        p->dstFormat = dstFormat;
        p->srcFormat = srcFormat;
    }
    *s = {p->width, p->height, p->srcWidth, p->srcHeight, 0, 0};
    // The sizes in *s are taken before clipping and stay that way, so the scale remains W0 to S0
    // and H0 to T0 however much of the rectangle is cut off.
    if (s->W0 <= 0 || s->H0 <= 0 || s->S0 <= 0 || s->T0 <= 0) return 0;
    // Without clipping the rectangles are still held to both images; inside them nothing changes.
    if (p->clip.kind == DrawClip::None) {
        int32_t tw, th;
        DRW_ImageSize(dstFormat, p->dst, &tw, &th);
        p->clip = DrawClip::Of({0, 0, tw, th});
    }
    // Cuts the rectangles in the record itself; fx and fy receive the remainders that the spans
    // need beside the unclipped sizes.
    if (!DRW_ClipParamZ(p, &s->fx, &s->fy)) return 0;
    if (p->mode == DRAW_BLEND || p->mode == DRAW_MESH) {
        // Index 0 would leave the target unchanged, so nothing is drawn; 256 is the image at full
        // strength, so the mode becomes Copy. An index of 128 keeps Blend or Mesh. The span must
        // therefore be chosen after this point.
        const int32_t L = DRW_LevelIndex(p->level);
        if (L == 0) return 0;
        if (L == 256) p->mode = DRAW_COPY;
    }
    return 1;
}

void DRW_SetFastPathsZOOM(bool on) {
    g_fastPaths = on;
}

// Puts back the starting value, so a test that turned the switch off does not affect the next one.
void DRW_ResetFastPathsZOOMForTests() {
    g_fastPaths = true;
}

bool DRW_FastPathsZOOM() {
    return g_fastPaths;
}

ZoomSpanFT DRW_ZoomSpanFT(int32_t mode) {
    return zoom::SpanFor(kSpansFT, mode);
}

// Returns a pair of pointers; in each entry of kSpansFF exactly one is set, and the caller has to
// test which.
ZoomSpanFF DRW_ZoomSpanFF(int32_t mode) {
    return zoom::SpanFor(kSpansFF, mode);
}

// For Nega, Mono and WobbleBlend this gives the plain Copy span, which shows the effect only if
// the palette has been prepared first.
ZoomSpanFB DRW_ZoomSpanFB(int32_t mode) {
    return zoom::SpanFor(kSpansFB, mode);
}

// The record is passed by value, so clipping and a changed mode stay inside the call. The
// interlace step is ignored, as no span of this family takes one.
int32_t DRW_DrawZOOM_FT(DrawParam p, int32_t) {
    return zoom::Dispatch(&p, DRW_FMT_F, DRW_FMT_T, false, "DRW_DrawZOOM_FT", [&](const zoom::Scale& s) {
        DRW_ZoomSpanFT(p.mode)(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy);
    });
}

int32_t DRW_DrawZOOM_FF(DrawParam p, int32_t interlace) {
    return zoom::Dispatch(&p, DRW_FMT_F, DRW_FMT_F, false, "DRW_DrawZOOM_FF", [&](const zoom::Scale& s) {
        // Looked up inside the callback because the level filter may have turned Blend or Mesh
        // into Copy by now.
        const ZoomSpanFF span = DRW_ZoomSpanFF(p.mode);
        if (span.interlaced)
            span.interlaced(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy, interlace);
        else
            span.plain(&p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy);
    });
}

int32_t DRW_DrawZOOM_FB(DrawParam p, int32_t) {
    // The fourth byte stays the entry's own after Nega, as it stands for alpha under key -2.
    return zoom::Dispatch(&p, DRW_FMT_F, DRW_FMT_B, false, "DRW_DrawZOOM_FB",
                          [&](const zoom::Scale& s) { zoom::Paletted(&p, s, true, DRW_ZoomSpanFB(p.mode)); });
}
