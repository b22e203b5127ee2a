// Scaled blitters onto 32-bit targets: a source rectangle stretched or shrunk to a destination rectangle of
// another size, nearest-sample by the quotient and remainder of the sizes, from 32-bit (ZOOM_TT) and palette
// (ZOOM_TB) sources.
//
// The dispatchers return 0 after a debug line when the target or the source has no pixels, else 1 (also
// when clipping or the level leaves nothing). A mirrored draw keeps the mapping of its unclipped rectangle.
//
// Mode routines take the clipped record, the unclipped destination size W0 x H0, the unclipped source size
// S0 x T0 and the start fractions fx, fy (see engine/blit/onto24/zoom.h for the sampling). A size of 0 or
// less draws nothing; reads stay in the source image and writes in the target. Keys of the TT routines
// compare the whole 32-bit pixel (-2 is a value where a routine has no alpha case); the TB routines compare
// the index and never read the alpha plane. While the processor's MMX flag is set, TT Blend under key -1 at
// neutral brightness with a flags word of 0 blends the fourth byte too on the pixels of each row it takes in
// pairs (engine/blit/packed.h).
#pragma once

#include <cstdint>

#include "engine/blit/palsrc.h"
#include "engine/display/drawparam.h"

int32_t DRW_DrawZOOM_TT(DrawParam p);
int32_t DRW_DrawZOOM_TB(DrawParam p);

#define ORR_ZOOM_T_ARGS                                                                                      \
    const DrawParam *p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy
int32_t DRW_DrawZOOM_TT_Copy(ORR_ZOOM_T_ARGS);
int32_t DRW_DrawZOOM_TT_Blend(ORR_ZOOM_T_ARGS);
int32_t DRW_DrawZOOM_TT_Add(ORR_ZOOM_T_ARGS);
int32_t DRW_DrawZOOM_TT_Sub(ORR_ZOOM_T_ARGS);
int32_t DRW_DrawZOOM_TT_HardLight(ORR_ZOOM_T_ARGS);
int32_t DRW_DrawZOOM_TT_Nega(ORR_ZOOM_T_ARGS);
int32_t DRW_DrawZOOM_TT_Mono(ORR_ZOOM_T_ARGS);
int32_t DRW_DrawZOOM_TT_Mesh(ORR_ZOOM_T_ARGS);

// src: the image's view with the palette to draw through (brightness and the mode's colour change in it).
int32_t DRW_DrawZOOM_TB_Copy(ORR_ZOOM_T_ARGS, const PaletteSource& src);
int32_t DRW_DrawZOOM_TB_Blend(ORR_ZOOM_T_ARGS, const PaletteSource& src);
int32_t DRW_DrawZOOM_TB_Add(ORR_ZOOM_T_ARGS, const PaletteSource& src);
int32_t DRW_DrawZOOM_TB_Sub(ORR_ZOOM_T_ARGS, const PaletteSource& src);
int32_t DRW_DrawZOOM_TB_HardLight(ORR_ZOOM_T_ARGS, const PaletteSource& src);
int32_t DRW_DrawZOOM_TB_Mesh(ORR_ZOOM_T_ARGS, const PaletteSource& src);
// Blend at 128: every target byte halved, plus the (halved) palette colour.
int32_t DRW_DrawZOOM_TB_Half(ORR_ZOOM_T_ARGS, const PaletteSource& src);
#undef ORR_ZOOM_T_ARGS

// Exact 2x of a 32-bit source (ZOOM_TT Copy at twice the clipped size, key -1 or -3, no mirror): key -1
// fills 2 x 2 blocks; key -3 smooths each block from the pixels above, below and beside in memory, over the
// source rows 1..sh-2 only, so the top and bottom two target rows stay. Brightness applies to the result
// (fourth byte 0). Writes outside the target and reads outside the image are left out. Always 1.
int32_t DRW_DrawZOOM_TT_Double(BmpT* dst, int32_t dx, int32_t dy, const BmpT* src, int32_t sx, int32_t sy,
                               int32_t sw, int32_t sh, int32_t colourKey, int32_t r, int32_t g, int32_t b);

using ZoomSpanTT = int32_t (*)(const DrawParam*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using ZoomSpanTB = int32_t (*)(const DrawParam*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                               const PaletteSource&);
ZoomSpanTT DRW_ZoomSpanTT(int32_t mode);
ZoomSpanTB DRW_ZoomSpanTB(int32_t mode);
