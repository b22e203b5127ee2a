// The edge tables of the four-corner warps: one left and one right entry per screen row, and the shape the
// 24- and 32-bit warp families declare their row steps and row spans with.
#pragma once

#include <cstdint>

#include "engine/display/clip.h"

// A warp's edge entry: x, then the source u, v at that point (right entries one past: x + 1, u + 1).
using QuadEdge = EdgeSpan;

struct QuadEdgeTables {
    QuadEdge* left;
    QuadEdge* right;
    int32_t rows; // ScreenSpanHeight when taken (0 or less: no rows)
};

// The module's pair, sized by ScreenSpanHeight (grown when the screen grows, never per draw). Every warp
// family shares it; a draw takes it for the length of the call only.
QuadEdgeTables DRW_QuadEdgeTables();
// Marks every row empty: left x = ScreenSpanWidth, right x = 0.
void DRW_ClearQuadEdges(const QuadEdgeTables& t);

// What a row step did: drew its span, found the row empty (no edge reached it, or the clip box leaves none of
// it), or met a mode that draws nothing (9 Nega, 12 Mono).
constexpr int32_t DRW_QUAD_ROW_DRAWN = 1;
constexpr int32_t DRW_QUAD_ROW_EMPTY = 0;
constexpr int32_t DRW_QUAD_ROW_BLANK_MODE = -1;

// Row spans: count target pixels from dst, the source from (u, v) stepped per pixel by ustep, vstep and one
// more pixel (row) in the direction udir (vdir) whenever the remainder urem (vrem) accumulated reaches len.
#define ORR_QUAD_PARAMS                                                                                      \
    int32_t u, int32_t v, int32_t ustep, int32_t vstep, int32_t urem, int32_t vrem, int32_t udir,            \
        int32_t vdir, int32_t count, int32_t len, int32_t colourKey
// The brightness a family's spans tone a 24- or 32-bit source by; a palette family has none.
#define ORR_QUAD_RGB , int32_t r, int32_t g, int32_t b

// Declares the row step and the six row spans of the family NAME over SOURCE, TONE (ORR_QUAD_RGB or nothing)
// after the box in the row step and after the span arguments in the spans:
//   NAME_Row (target row, row y, source, the row's left and right entries, key, box, TONE, mode, level),
//   returning one of DRW_QUAD_ROW_DRAWN, _EMPTY and _BLANK_MODE;
//   NAME_Copy, NAME_Add, NAME_Sub, NAME_HardLight (span, TONE), NAME_Blend (then the level) and NAME_Mesh
//   (then the level and the screen x and row y of the first pixel), each returning 1.
#define ORR_QUAD_DECLARE_FAMILY(NAME, SOURCE, TONE)                                                          \
    int32_t NAME##_Row(uint8_t* row, int32_t y, SOURCE src, const QuadEdge& left, const QuadEdge& right,     \
                       int32_t colourKey, const ClipBox& box TONE, int32_t mode, int32_t level);             \
    int32_t NAME##_Copy(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE);                                     \
    int32_t NAME##_Blend(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE, int32_t level);                     \
    int32_t NAME##_Add(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE);                                      \
    int32_t NAME##_Sub(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE);                                      \
    int32_t NAME##_HardLight(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE);                                \
    int32_t NAME##_Mesh(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE, int32_t level, int32_t x, int32_t y)
