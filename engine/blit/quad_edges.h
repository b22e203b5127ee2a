// The edge tables of the four-corner warps: one left and one right entry per screen row.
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
