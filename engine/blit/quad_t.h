// Four-corner warps onto 32-bit targets from 32-bit (QUAD_TT) and palette (QUAD_TB) sources.
//
// The outline of the four destination corners (1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right of
// the source part, walked 1, 2, 4, 3) is turned into one span per screen row with the source u, v at both
// ends; each row then steps the source by the quotient and remainder of the ends' differences over the span
// length, restarting its accumulators at the row's first visible pixel. Rows and columns are bounded by the
// screen clip box and the target (the record's clip is not used); every sample is held inside the image.
// Modes 1 Add, 3 Sub, 5 HardLight, 11 Blend, 13 Mesh (fixed to the screen) draw their rules; 9 and 12 draw
// nothing; every other mode is Copy. While the processor's MMX flag is set, Add and Sub work on all four
// bytes (from 32-bit sources at neutral brightness). The dispatchers return 0 after a debug line when an
// image has no pixels, else 1.
#pragma once

#include <cstdint>

#include "engine/blit/palsrc.h"
#include "engine/blit/quad_edges.h"
#include "engine/display/drawparam.h"

int32_t DRW_DrawQUAD_TT(DrawParam p);
int32_t DRW_DrawQUAD_TB(DrawParam p);

// One screen row y between its two edge entries; box bounds the columns.
int32_t DRW_DrawQUAD_TT_Row(uint8_t* row, int32_t y, const BmpT* src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t r,
                            int32_t g, int32_t b, int32_t mode, int32_t level);
int32_t DRW_DrawQUAD_TB_Row(uint8_t* row, int32_t y, const PaletteSource& src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t mode,
                            int32_t level);

// Row spans: count target pixels from dst, the source from (u, v) stepped per pixel by ustep, vstep and one
// more pixel (row) in the direction udir (vdir) whenever the remainder urem (vrem) accumulated reaches len.
#define ORR_QUAD_ARGS                                                                                        \
    int32_t u, int32_t v, int32_t ustep, int32_t vstep, int32_t urem, int32_t vrem, int32_t udir,            \
        int32_t vdir, int32_t count, int32_t len, int32_t colourKey
int32_t DRW_DrawQUAD_TT_Copy(uint8_t* dst, const BmpT* src, ORR_QUAD_ARGS, int32_t r, int32_t g, int32_t b);
int32_t DRW_DrawQUAD_TT_Blend(uint8_t* dst, const BmpT* src, ORR_QUAD_ARGS, int32_t r, int32_t g, int32_t b,
                              int32_t level);
int32_t DRW_DrawQUAD_TT_Add(uint8_t* dst, const BmpT* src, ORR_QUAD_ARGS, int32_t r, int32_t g, int32_t b);
int32_t DRW_DrawQUAD_TT_Sub(uint8_t* dst, const BmpT* src, ORR_QUAD_ARGS, int32_t r, int32_t g, int32_t b);
int32_t DRW_DrawQUAD_TT_HardLight(uint8_t* dst, const BmpT* src, ORR_QUAD_ARGS, int32_t r, int32_t g,
                                  int32_t b);
int32_t DRW_DrawQUAD_TT_Mesh(uint8_t* dst, const BmpT* src, ORR_QUAD_ARGS, int32_t r, int32_t g, int32_t b,
                             int32_t level, int32_t x, int32_t y);
int32_t DRW_DrawQUAD_TB_Copy(uint8_t* dst, const PaletteSource& src, ORR_QUAD_ARGS);
int32_t DRW_DrawQUAD_TB_Blend(uint8_t* dst, const PaletteSource& src, ORR_QUAD_ARGS, int32_t level);
int32_t DRW_DrawQUAD_TB_Add(uint8_t* dst, const PaletteSource& src, ORR_QUAD_ARGS);
int32_t DRW_DrawQUAD_TB_Sub(uint8_t* dst, const PaletteSource& src, ORR_QUAD_ARGS);
int32_t DRW_DrawQUAD_TB_HardLight(uint8_t* dst, const PaletteSource& src, ORR_QUAD_ARGS);
int32_t DRW_DrawQUAD_TB_Mesh(uint8_t* dst, const PaletteSource& src, ORR_QUAD_ARGS, int32_t level, int32_t x,
                             int32_t y);
#undef ORR_QUAD_ARGS
