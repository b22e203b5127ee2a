// The display manager's blitter and primitive table, its defaults and the choices that index it.
#include "engine/display/manager/dsp_blit.h"

#include "engine/blit/onto24/palette.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/from32.h"
#include "engine/blit/prim/prim.h"
#include "engine/blit/onto24/quad.h"
#include "engine/blit/onto32/quad.h"
#include "engine/blit/prim/rect.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/two_image.h"
#include "engine/blit/onto24/two_image.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/blit8_16/bb.h"
#include "engine/display/blit8_16/hb.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/dbg.h"

// Holds the function table for image blits, primitives and text, and fills it with defaults during
// static initialisation. A caller turns a target depth and source format into a cell number with
// one of the choice functions, then passes that number to DSP_CallBlit; primitives take a depth
// index from DSP_PrimDepthIndex to DSP_CallPrim. The choice functions read only their arguments,
// while the two call functions read the shared table, so a replaced cell takes effect on the next
// call. Thin adapters give functions with different argument lists the one signature each part of
// the table needs.
DspBlitTable DspBlitters;

namespace {

// Indexed by DspBlit, so the order must follow the enum exactly. An enumerator added without a
// string here would leave a null pointer at the end, which DSP_BlitName would hand out.
const char* const kBlitNames[DSP_BLIT_COUNT] = {
    "DRW_DrawBMP_BB",  "DRW_DrawBMP_HB",  "DRW_DrawBMP_HH",   "DRW_DrawBMP_HHH", "DRW_DrawZOOM_HB",
    "DRW_DrawZOOM_HH", "DRW_DrawQUAD_HB", "DRW_DrawQUAD_HH",  "DRW_DrawBMP_FB",  "DRW_DrawBMP_FF",
    "DRW_DrawBMP_FFF", "DRW_DrawBMP_FFB", "DRW_DrawBMP_FFBM", "DRW_DrawBMP_FT",  "DRW_DrawBMP_FTT",
    "DRW_DrawZOOM_FB", "DRW_DrawZOOM_FF", "DRW_DrawZOOM_FT",  "DRW_DrawQUAD_FB", "DRW_DrawQUAD_FF",
    "DRW_DrawBMP_TB",  "DRW_DrawBMP_TT",  "DRW_DrawBMP_TTT",  "DRW_DrawZOOM_TB", "DRW_DrawZOOM_TT",
    "DRW_DrawQUAD_TB", "DRW_DrawQUAD_TT",
};

// Rows are the depth indices 0 H, 1 F, 2 T and columns follow DspPrim, the same layout as kPrims;
// the two tables must change together.
const char* const kPrimNames[DSP_PRIM_DEPTHS][DSP_PRIM_FN_COUNT] = {
    {"PRM_DrawRect_H", "PRM_DrawFQuad_H", "PRM_DrawVQuad_H", "PRM_DrawGQuad_H", "PRM_DrawFTri_H",
     "PRM_DrawVTri_H", "PRM_DrawGTri_H", "PRM_DrawFLine_H", "PRM_DrawGLine_H", "PRM_DrawNop_H"},
    {"PRM_DrawRect_F", "PRM_DrawFQuad_F", "PRM_DrawVQuad_F", "PRM_DrawGQuad_F", "PRM_DrawFTri_F",
     "PRM_DrawVTri_F", "PRM_DrawGTri_F", "PRM_DrawFLine_F", "PRM_DrawGLine_F", "PRM_DrawNop_F"},
    {"PRM_DrawRect_T", "PRM_DrawFQuad_T", "PRM_DrawVQuad_T", "PRM_DrawGQuad_T", "PRM_DrawFTri_T",
     "PRM_DrawVTri_T", "PRM_DrawGTri_T", "PRM_DrawFLine_T", "PRM_DrawGLine_T", "PRM_DrawNop_T"},
};

// A rectangle is passed as one point plus a size, not as corners, so it has its own adapters
// instead of sharing the corner-based templates below.
int32_t RectH(const DspPrimCall& c) {
    return PRM_DrawRect_H(c.dst.H(), c.x[0], c.y[0], c.w, c.h, c.clip, c.colour[0].r, c.colour[0].g,
                          c.colour[0].b, c.mode);
}
int32_t RectF(const DspPrimCall& c) {
    return PRM_DrawRect_F(c.dst.F(), c.x[0], c.y[0], c.w, c.h, c.clip, c.colour[0].r, c.colour[0].g,
                          c.colour[0].b, c.mode);
}
int32_t RectT(const DspPrimCall& c) {
    return PRM_DrawRect_T(c.dst.T(), c.x[0], c.y[0], c.w, c.h, c.clip, c.colour[0].r, c.colour[0].g,
                          c.colour[0].b, c.mode);
}
// Only the first point and colour 0 are forwarded; w and h of the record are ignored.
int32_t NopF(const DspPrimCall& c) {
    return PRM_DrawNop_F(c.dst.F(), c.x[0], c.y[0], c.clip, c.colour[0].r, c.colour[0].g, c.colour[0].b,
                         c.mode);
}
int32_t NopH(const DspPrimCall& c) {
    return PRM_DrawNop_H(c.dst.H(), c.x[0], c.y[0], c.clip, c.colour[0].r, c.colour[0].g, c.colour[0].b,
                         c.mode);
}
int32_t NopT(const DspPrimCall& c) {
    return PRM_DrawNop_T(c.dst.T(), c.x[0], c.y[0], c.clip, c.colour[0].r, c.colour[0].g, c.colour[0].b,
                         c.mode);
}

// Adapters from the call record to the shapes' and lines' argument orders, one per depth.
template <class Bmp> Bmp* Dst(const DspPrimCall& c);
// The specialisations let one shape template serve three depths: the bitmap type picks the
// accessor at compile time. The caller must therefore store in c.dst an image of the depth whose
// table row it calls.
template <> BmpH* Dst<BmpH>(const DspPrimCall& c) {
    return c.dst.H();
}
template <> BmpF* Dst<BmpF>(const DspPrimCall& c) {
    return c.dst.F();
}
template <> BmpT* Dst<BmpT>(const DspPrimCall& c) {
    return c.dst.T();
}

// Fn is a template argument, so each instantiation is an ordinary function with its own address
// that fits DspPrimFn, and a primitive with a different parameter order fails to compile or needs
// its own adapter.
template <class Bmp, auto Fn> int32_t FTri(const DspPrimCall& c) {
    const ColourTriple& k = c.colour[0];
    return Fn(Dst<Bmp>(c), c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.clip, k.r, k.g, k.b, c.mode);
}
// The corners keep the record's order, left to right and then down (0 top-left, 1 top-right, 2
// bottom-left, 3 bottom-right). That is not a walk around the outline, so callers must not supply
// them in perimeter order.
template <class Bmp, auto Fn> int32_t FQuad(const DspPrimCall& c) {
    const ColourTriple& k = c.colour[0];
    return Fn(Dst<Bmp>(c), c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], c.clip, k.r, k.g,
              k.b, c.mode);
}
// Each gradient row is followed directly by its colour: rowA with colour 0, then rowB with colour
// 1. The clip comes before them, after the last corner.
template <class Bmp, auto Fn> int32_t VTri(const DspPrimCall& c) {
    const ColourTriple &a = c.colour[0], &b = c.colour[1];
    return Fn(Dst<Bmp>(c), c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.clip, c.rowA, a.r, a.g, a.b,
              c.rowB, b.r, b.g, b.b, c.mode);
}
template <class Bmp, auto Fn> int32_t VQuad(const DspPrimCall& c) {
    const ColourTriple &a = c.colour[0], &b = c.colour[1];
    return Fn(Dst<Bmp>(c), c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], c.clip, c.rowA,
              a.r, a.g, a.b, c.rowB, b.r, b.g, b.b, c.mode);
}
// Here each colour follows its own corner and the clip moves behind the last colour, unlike the
// flat and row-gradient shapes. Colour k[i] belongs to point i.
template <class Bmp, auto Fn> int32_t GTri(const DspPrimCall& c) {
    const ColourTriple* k = c.colour;
    return Fn(Dst<Bmp>(c), c.x[0], c.y[0], k[0].r, k[0].g, k[0].b, c.x[1], c.y[1], k[1].r, k[1].g, k[1].b,
              c.x[2], c.y[2], k[2].r, k[2].g, k[2].b, c.clip, c.mode);
}
template <class Bmp, auto Fn> int32_t GQuad(const DspPrimCall& c) {
    const ColourTriple* k = c.colour;
    return Fn(Dst<Bmp>(c), c.x[0], c.y[0], k[0].r, k[0].g, k[0].b, c.x[1], c.y[1], k[1].r, k[1].g, k[1].b,
              c.x[2], c.y[2], k[2].r, k[2].g, k[2].b, c.x[3], c.y[3], k[3].r, k[3].g, k[3].b, c.clip, c.mode);
}
template <class Bmp, auto Fn> int32_t FLine(const DspPrimCall& c) {
    const ColourTriple& k = c.colour[0];
    return Fn(Dst<Bmp>(c), c.x[0], c.y[0], c.x[1], c.y[1], c.clip, k.r, k.g, k.b, c.mode);
}
// Ends 0 and 1 each carry their own colour; FLine above uses colour 0 for the whole line.
template <class Bmp, auto Fn> int32_t GLine(const DspPrimCall& c) {
    const ColourTriple* k = c.colour;
    return Fn(Dst<Bmp>(c), c.x[0], c.y[0], k[0].r, k[0].g, k[0].b, c.x[1], c.y[1], k[1].r, k[1].g, k[1].b,
              c.clip, c.mode);
}

// Every cell of the primitive table by depth (H, F, T) in DspPrim order.
const DspPrimFn kPrims[DSP_PRIM_DEPTHS][DSP_PRIM_FN_COUNT] = {
    {&RectH, &FQuad<BmpH, PRM_DrawFQuad_H>, &VQuad<BmpH, PRM_DrawVQuad_H>, &GQuad<BmpH, PRM_DrawGQuad_H>,
     &FTri<BmpH, PRM_DrawFTri_H>, &VTri<BmpH, PRM_DrawVTri_H>, &GTri<BmpH, PRM_DrawGTri_H>,
     &FLine<BmpH, PRM_DrawFLine_H>, &GLine<BmpH, PRM_DrawGLine_H>, &NopH},
    {&RectF, &FQuad<BmpF, PRM_DrawFQuad_F>, &VQuad<BmpF, PRM_DrawVQuad_F>, &GQuad<BmpF, PRM_DrawGQuad_F>,
     &FTri<BmpF, PRM_DrawFTri_F>, &VTri<BmpF, PRM_DrawVTri_F>, &GTri<BmpF, PRM_DrawGTri_F>,
     &FLine<BmpF, PRM_DrawFLine_F>, &GLine<BmpF, PRM_DrawGLine_F>, &NopF},
    {&RectT, &FQuad<BmpT, PRM_DrawFQuad_T>, &VQuad<BmpT, PRM_DrawVQuad_T>, &GQuad<BmpT, PRM_DrawGQuad_T>,
     &FTri<BmpT, PRM_DrawFTri_T>, &VTri<BmpT, PRM_DrawVTri_T>, &GTri<BmpT, PRM_DrawGTri_T>,
     &FLine<BmpT, PRM_DrawFLine_T>, &GLine<BmpT, PRM_DrawGLine_T>, &NopT},
};

int32_t HHH(DrawParam p, int32_t) {
    return DRW_DrawBMP_HHH(p);
}
// The 16- and 32-bit families draw every row: the interlace step is dropped.
template <int32_t (*F)(DrawParam)> int32_t NoInterlace(DrawParam p, int32_t) {
    // F is a template argument, so every wrapped blitter gets a distinct function of type
    // DspBlitFn without any run-time lookup.
    return F(p);
}

// The 8-bit blitter takes its own record: the mode word carries the level in its high half.
int32_t BB(DrawParam p, int32_t) {
    // Only the first destination point, first source point and first colour are copied, since an
    // unscaled copy needs no further corners.
    DrawParamB b;
    b.dst = p.dst.B();
    b.dx = p.dstPt[0].x;
    b.dy = p.dstPt[0].y;
    b.src = p.src.B();
    b.sx = p.srcPt[0].x;
    b.sy = p.srcPt[0].y;
    b.width = p.width;
    b.height = p.height;
    b.colourKey = p.colourKey;
    b.clip = p.clip;
    b.r = p.colour[0].r;
    b.g = p.colour[0].g;
    b.b = p.colour[0].b;
    // The level is shifted above the low 16 bits: mode 1 with level 255 gives 0x00FF0001. The mode
    // has to fit in 16 bits, or its upper bits would mix with the level.
    b.modeWord = uint32_t(p.mode) | uint32_t(p.level) << 16;
    b.flags = p.flags;
    return DRW_DrawBMP_BB(b);
}

// The function of every cell.
DspBlitFn RealBlit(int32_t which) {
    // Functions that take the interlace step themselves, those onto 24 bits, are returned
    // directly; the others go through HHH, BB or NoInterlace. The cases are matched by enumerator,
    // so their order here is free.
    switch (which) {
    case DSP_BLIT_FF:
        return &DRW_DrawBMP_FF;
    case DSP_BLIT_ZOOM_FF:
        return &DRW_DrawZOOM_FF;
    case DSP_BLIT_ZOOM_FT:
        return &DRW_DrawZOOM_FT;
    case DSP_BLIT_ZOOM_FB:
        return &DRW_DrawZOOM_FB;
    case DSP_BLIT_FB:
        return &DRW_DrawBMP_FB;
    case DSP_BLIT_FT:
        return &DRW_DrawBMP_FT;
    case DSP_BLIT_FTT:
        return &DRW_DrawBMP_FTT;
    case DSP_BLIT_FFB:
        return &DRW_DrawBMP_FFB;
    case DSP_BLIT_FFBM:
        return &DRW_DrawBMP_FFBM;
    case DSP_BLIT_FFF:
        return &DRW_DrawBMP_FFF;
    case DSP_BLIT_HHH:
        return &HHH;
    case DSP_BLIT_HH:
        return &NoInterlace<DRW_DrawBMP_HH>;
    case DSP_BLIT_HB:
        return &NoInterlace<DRW_DrawBMP_HB>;
    case DSP_BLIT_BB:
        return &BB;
    case DSP_BLIT_ZOOM_HH:
        return &NoInterlace<DRW_DrawZOOM_HH>;
    case DSP_BLIT_ZOOM_HB:
        return &NoInterlace<DRW_DrawZOOM_HB>;
    case DSP_BLIT_QUAD_HH:
        return &NoInterlace<DRW_DrawQUAD_HH>;
    case DSP_BLIT_QUAD_HB:
        return &NoInterlace<DRW_DrawQUAD_HB>;
    case DSP_BLIT_TT:
        return &NoInterlace<DRW_DrawBMP_TT>;
    case DSP_BLIT_TB:
        return &NoInterlace<DRW_DrawBMP_TB>;
    case DSP_BLIT_ZOOM_TT:
        return &NoInterlace<DRW_DrawZOOM_TT>;
    case DSP_BLIT_ZOOM_TB:
        return &NoInterlace<DRW_DrawZOOM_TB>;
    case DSP_BLIT_QUAD_TT:
        return &NoInterlace<DRW_DrawQUAD_TT>;
    case DSP_BLIT_QUAD_TB:
        return &NoInterlace<DRW_DrawQUAD_TB>;
    case DSP_BLIT_QUAD_FF:
        return &DRW_DrawQUAD_FF;
    case DSP_BLIT_QUAD_FB:
        return &DRW_DrawQUAD_FB;
    case DSP_BLIT_TTT:
        return &NoInterlace<DRW_DrawBMP_TTT>;
    // An enumerator without a case ends up as a null cell, which DSP_CallBlit treats as nothing to
    // draw.
    default:
        return nullptr;
    }
}

// The table is zeroed static storage until this constructor runs. A static constructor elsewhere
// that draws earlier finds null cells, and the call functions return 0 for them.
struct InitOnce {
    InitOnce() { DSP_RestoreBlitTable(); }
} g_initOnce;

} // namespace

// The range test also catches the negative choice results, so DSP_CHOICE_NONE and
// DSP_CHOICE_MISMATCH give null.
DspBlitFn DSP_DefaultBlit(int32_t which) {
    if (which < 0 || which >= DSP_BLIT_COUNT) return nullptr;
    return RealBlit(which);
}
// d is the table index, not bits per pixel: 24-bit targets are index 1, and passing 24 gives null.
DspPrimFn DSP_DefaultPrim(int32_t d, int32_t which) {
    if (d < 0 || d >= DSP_PRIM_DEPTHS || which < 0 || which >= DSP_PRIM_FN_COUNT) return nullptr;
    return kPrims[d][which];
}
// The name belongs to the cell number, not to the function now stored there, so a replaced cell
// still reports its default name. Negative choice results give an empty string.
const char* DSP_BlitName(int32_t which) {
    return which >= 0 && which < DSP_BLIT_COUNT ? kBlitNames[which] : "";
}
const char* DSP_PrimName(int32_t d, int32_t which) {
    return d >= 0 && d < DSP_PRIM_DEPTHS && which >= 0 && which < DSP_PRIM_FN_COUNT ? kPrimNames[d][which]
                                                                                    : "";
}

// Rewrites all cells, the text function included, so no earlier replacement survives.
void DSP_RestoreBlitTable() {
    for (int32_t i = 0; i < DSP_BLIT_COUNT; ++i) DspBlitters.blit[i] = DSP_DefaultBlit(i);
    for (int32_t d = 0; d < DSP_PRIM_DEPTHS; ++d)
        for (int32_t i = 0; i < DSP_PRIM_FN_COUNT; ++i) DspBlitters.prim[d][i] = DSP_DefaultPrim(d, i);
    DspBlitters.text = &TXT_DrawText;
}

// Source formats 0 to 3 stand for 8, 16, 24 and 32 bits; draw kinds 0, 1 and 2 select plain, zoom
// and quad. For example depth 24, kind 0, format 2, mask mode 1 and a second image of format 0
// give DSP_BLIT_FFB.
int32_t DSP_ChooseImageBlit(int32_t depth, int32_t drawKind, int32_t srcFormat, int32_t maskMode,
                            int32_t src2Format) {
    // Tested before the formats, so a bad draw kind is silent even when the source would not match
    // the target either.
    if (drawKind < 0 || drawKind > 2) return DSP_CHOICE_NONE;
    switch (depth) {
    case 8:
        // A palette image can only be drawn plain at 8 bits; zoom and quad are dropped silently,
        // while other source formats count as a mismatch.
        if (srcFormat == 0) return drawKind == 0 ? DSP_BLIT_BB : DSP_CHOICE_NONE;
        return DSP_CHOICE_MISMATCH;
    case 16:
        if (srcFormat == 0)
            return drawKind == 0 ? DSP_BLIT_HB : drawKind == 1 ? DSP_BLIT_ZOOM_HB : DSP_BLIT_QUAD_HB;
        if (srcFormat == 1) {
            // Any nonzero mask mode selects the masked blitter here. Zoom and quad below ignore
            // the mask mode.
            if (drawKind == 0) return maskMode == 0 ? DSP_BLIT_HH : DSP_BLIT_HHH;
            return drawKind == 1 ? DSP_BLIT_ZOOM_HH : DSP_BLIT_QUAD_HH;
        }
        return DSP_CHOICE_MISMATCH;
    case 24:
        if (srcFormat == 0)
            return drawKind == 0 ? DSP_BLIT_FB : drawKind == 1 ? DSP_BLIT_ZOOM_FB : DSP_BLIT_QUAD_FB;
        if (srcFormat == 2) {
            if (drawKind == 1) return DSP_BLIT_ZOOM_FF;
            if (drawKind == 2) return DSP_BLIT_QUAD_FF;
            // Only this combination tells mask modes 1 and 2 apart and rejects others, and only
            // mode 1 looks at the second image's format.
            switch (maskMode) {
            case 0:
                return DSP_BLIT_FF;
            case 1:
                // Anything but format 2 goes to the FFB blitter, so the second image's format is
                // not validated here.
                return src2Format == 2 ? DSP_BLIT_FFF : DSP_BLIT_FFB;
            case 2:
                return DSP_BLIT_FFBM;
            default:
                return DSP_CHOICE_NONE;
            }
        }
        if (srcFormat == 3) {
            // 32-bit sources have no quad blitter onto 24 bits, so draw kind 2 reports a mismatch
            // instead of a cell.
            if (drawKind == 0) return maskMode == 0 ? DSP_BLIT_FT : DSP_BLIT_FTT;
            return drawKind == 1 ? DSP_BLIT_ZOOM_FT : DSP_CHOICE_MISMATCH;
        }
        return DSP_CHOICE_MISMATCH;
    case 32:
        if (srcFormat == 0)
            return drawKind == 0 ? DSP_BLIT_TB : drawKind == 1 ? DSP_BLIT_ZOOM_TB : DSP_BLIT_QUAD_TB;
        if (srcFormat == 3) {
            if (drawKind == 0) return maskMode == 0 ? DSP_BLIT_TT : DSP_BLIT_TTT;
            return drawKind == 1 ? DSP_BLIT_ZOOM_TT : DSP_BLIT_QUAD_TT;
        }
        return DSP_CHOICE_MISMATCH;
    // Depths outside 8, 16, 24 and 32, such as 15, draw nothing and give no message.
    default:
        return DSP_CHOICE_NONE;
    }
}

// Cells are only drawn plain, so there is no draw kind or mask. Depth 8 falls to the default and
// yields DSP_CHOICE_NONE whatever the source format is.
int32_t DSP_ChooseCellBlit(int32_t depth, int32_t srcFormat) {
    switch (depth) {
    case 16:
        return srcFormat == 0 ? DSP_BLIT_HB : srcFormat == 1 ? DSP_BLIT_HH : DSP_CHOICE_MISMATCH;
    case 24:
        return srcFormat == 0   ? DSP_BLIT_FB
               : srcFormat == 2 ? DSP_BLIT_FF
               : srcFormat == 3 ? DSP_BLIT_FT
                                : DSP_CHOICE_MISMATCH;
    case 32:
        return srcFormat == 0 ? DSP_BLIT_TB : srcFormat == 3 ? DSP_BLIT_TT : DSP_CHOICE_MISMATCH;
    default:
        return DSP_CHOICE_NONE;
    }
}

// Source and target share one format in a capture, so the depth alone decides.
int32_t DSP_ChooseCaptureBlit(int32_t depth) {
    return depth == 16   ? DSP_BLIT_HH
           : depth == 24 ? DSP_BLIT_FF
           : depth == 32 ? DSP_BLIT_TT
                         : DSP_CHOICE_NONE;
}

// Picks the blitters with a palette source, so the font image must be 8-bit at every depth.
int32_t DSP_ChooseFontBlit(int32_t depth) {
    return depth == 16   ? DSP_BLIT_HB
           : depth == 24 ? DSP_BLIT_FB
           : depth == 32 ? DSP_BLIT_TB
                         : DSP_CHOICE_NONE;
}

// The -1 for other depths may go straight to DSP_CallPrim, which rejects it.
int32_t DSP_PrimDepthIndex(int32_t depth) {
    return depth == 16 ? 0 : depth == 24 ? 1 : depth == 32 ? 2 : -1;
}

// Choice results can be passed unchecked: -1 and -2 fail the range test and return 0. The record
// is copied for the callee, so a blitter may modify it without affecting the caller.
int32_t DSP_CallBlit(int32_t which, const DrawParam& p, int32_t interlace) {
    if (which < 0 || which >= DSP_BLIT_COUNT || !DspBlitters.blit[which]) return 0;
    return DspBlitters.blit[which](p, interlace);
}
// Takes the index from DSP_PrimDepthIndex, not a bit depth. The record goes by reference, so its
// clip box must stay valid during the call.
int32_t DSP_CallPrim(int32_t d, int32_t which, const DspPrimCall& call) {
    if (d < 0 || d >= DSP_PRIM_DEPTHS || which < 0 || which >= DSP_PRIM_FN_COUNT ||
        !DspBlitters.prim[d][which])
        return 0;
    return DspBlitters.prim[d][which](call);
}
