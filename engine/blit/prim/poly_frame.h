// The frame the one-colour, gradient and gouraud shapes share: visible rows, edge tables of one entry per
// visible row, and each row's pixel range.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/display/clip.h"

struct PrmPolyFrame {
    ClipBox clip;          // the call's clip box (the screen clip box for none)
    int32_t width, height; // the target's
    int32_t first = 0;     // first visible row; table entry k belongs to row first + k
    int32_t rows = 0;      // number of visible rows
    std::vector<EdgeSpan> left, right;

    // Visible rows from max(smallest y, clip top, 0) to min(largest y, clip bottom - 1, height - 1) and
    // empty tables for them. False when no row is visible.
    bool Begin(int32_t targetW, int32_t targetH, const ClipBox* box, const int32_t* ys, int n) {
        clip = box ? *box : ScreenClipBox;
        width = targetW, height = targetH;
        const int32_t lo = *std::min_element(ys, ys + n), hi = *std::max_element(ys, ys + n);
        const int64_t top = std::max<int64_t>({lo, clip.top, 0});
        const int64_t bottom = std::min<int64_t>({hi, int64_t(clip.bottom) - 1, int64_t(height) - 1});
        if (top > bottom) return false;
        first = int32_t(top);
        rows = int32_t(bottom - top + 1);
        EdgeSpan none{};
        none.x = INT32_MAX;
        left.assign(size_t(rows), none);
        none.x = INT32_MIN;
        right.assign(size_t(rows), none);
        return true;
    }
    // A corner's row relative to the first visible row (saturated to 32 bits).
    int32_t Rel(int32_t y) const {
        return int32_t(std::clamp<int64_t>(int64_t(y) - first, INT32_MIN, INT32_MAX));
    }
    // The walkers' box: the rows of the tables, counted from the first visible row.
    ClipBox WalkBox() const { return {INT32_MIN, 0, INT32_MAX, rows}; }
    // Pixels max(left, clip left, 0) <= x < min(right, clip right, width) of table row k; false when none.
    bool Span(int32_t k, int32_t* xs, int32_t* xe) const {
        const int32_t l = left[size_t(k)].x, r = right[size_t(k)].x;
        if (l > r) return false;
        *xs = std::max({l, clip.left, 0});
        *xe = std::min({r, clip.right, width});
        return *xs < *xe;
    }
};

// Outline orders: a triangle p0 -> p1 -> p2, a quadrilateral p0 -> p1 -> p3 -> p2.
constexpr int kPrmTriOutline[3] = {0, 1, 2};
constexpr int kPrmQuadOutline[4] = {0, 1, 3, 2};
