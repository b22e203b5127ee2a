// The shared edge tables of the four-corner warps.
#include "engine/blit/quad_edges.h"

#include <cstddef>
#include <vector>

namespace {
// Keeps one pair of edge arrays for all warps, grown with the screen and never shrunk, and lends
// them out as raw pointers, so a call that grows them invalidates tables taken earlier.
std::vector<QuadEdge> g_left, g_right;
} // namespace

QuadEdgeTables DRW_QuadEdgeTables() {
    const int32_t rows = ScreenSpanHeight > 0 ? ScreenSpanHeight : 0;
    if (g_left.size() < size_t(rows)) {
        g_left.resize(size_t(rows));
        g_right.resize(size_t(rows));
    }
    return {g_left.data(), g_right.data(), rows};
}

void DRW_ClearQuadEdges(const QuadEdgeTables& t) {
    for (int32_t y = 0; y < t.rows; y++) {
        t.left[y] = {};
        t.right[y] = {};
        t.left[y].x = ScreenSpanWidth;
        t.right[y].x = 0;
    }
}
