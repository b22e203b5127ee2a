#include <gtest/gtest.h>

#include <vector>

#include "engine/display/clip.h"

namespace {

const ClipBox kBox = {0, 0, 800, 600};

TEST(ClipRect, CasesPerAxis) {
    struct Case {
        int32_t dx, sx, w, imageW; // x axis; the y axis is left wide open
        int32_t result, outDx, outSx, outW;
    } cases[] = {
        {-10, 0, 100, 1000, 1, 0, 10, 90},    // cut by the box's left edge
        {20, -5, 100, 1000, 1, 25, 0, 95},    // source left of the image moves the destination
        {750, 0, 100, 1000, 1, 750, 0, 50},   // cut by the box's right edge
        {10, 950, 100, 1000, 1, 10, 950, 50}, // cut by the image's right edge
        {900, 0, 100, 1000, 0, 0, 0, 0},      // wholly right of the box
        {10, 1001, 10, 1000, 0, 0, 0, 0},     // source wholly right of the image
        {10, -20, 10, 1000, 0, 0, 0, 0},      // source wholly left of the image
        {10, 0, 0, 1000, 0, 0, 0, 0},         // zero width
        {10, 0, -5, 1000, 0, 0, 0, 0},        // negative width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.sx << " " << c.w);
        int32_t dx = c.dx, dy = 0, sx = c.sx, sy = 0, w = c.w, h = 10;
        ASSERT_EQ(ClipRect(&dx, &dy, 800, 600, &sx, &sy, c.imageW, 100, &w, &h, &kBox), c.result);
        if (c.result) {
            EXPECT_EQ(dx, c.outDx);
            EXPECT_EQ(sx, c.outSx);
            EXPECT_EQ(w, c.outW);
            EXPECT_EQ(h, 10);
        }
    }
}

TEST(ClipRect, NullBoxIsTheScreenBoxNarrowedToTheTarget) {
    const ClipBox saved = ScreenClipBox;
    ASSERT_EQ(DRW_SetScreenClip(100, 100, 200, 200), 1);
    int32_t dx = 0, dy = 150, sx = 0, sy = 0, w = 300, h = 300;
    ASSERT_EQ(ClipRect(&dx, &dy, 180, 600, &sx, &sy, 1000, 1000, &w, &h, nullptr), 1);
    EXPECT_EQ(dx, 100);
    EXPECT_EQ(sx, 100);
    EXPECT_EQ(w, 80); // the target is narrower than the box
    EXPECT_EQ(dy, 150);
    EXPECT_EQ(h, 50);
    EXPECT_EQ(DRW_SetScreenClip(10, 10, 10, 20), 0);
    EXPECT_EQ(DRW_SetScreenClip(10, 30, 20, 20), 0);
    EXPECT_EQ(ScreenClipBox.left, 100);
    EXPECT_EQ(ScreenClipBox.right, 200);
    ScreenClipBox = saved;
}

TEST(ClipRectS2, EitherImageWhollyLeftGivesNothing) {
    struct Case {
        int32_t dx, w1, w2, sx1, sx2, result, outDx, outW1, outW2, outSx1, outSx2;
    } cases[] = {
        {-50, 40, 100, 0, 0, 0, 0, 0, 0, 0, 0},      // first wholly left
        {-50, 100, 40, 0, 0, 0, 0, 0, 0, 0, 0},      // second wholly left
        {-10, 100, 50, 0, 5, 1, 0, 90, 40, 10, 15},  // both cut by the left edge
        {780, 100, 10, 0, 0, 1, 780, 20, 10, 0, 0},  // only the longer one runs past the right edge
        {10, 100, 100, -5, 0, 1, 10, 95, 100, 0, 0}, // a source left of its image narrows only itself
        {10, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0},        // zero size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.w1 << " " << c.w2);
        int32_t dx = c.dx, dy = 0, sx1 = c.sx1, sy1 = 0, w1 = c.w1, h1 = 10, sx2 = c.sx2, sy2 = 0, w2 = c.w2,
                h2 = 10;
        ASSERT_EQ(ClipRectS2(&dx, &dy, 800, 600, &sx1, &sy1, 1000, 100, &w1, &h1, &sx2, &sy2, 1000, 100, &w2,
                             &h2, &kBox),
                  c.result);
        if (!c.result) continue;
        EXPECT_EQ(dx, c.outDx);
        EXPECT_EQ(w1, c.outW1);
        EXPECT_EQ(w2, c.outW2);
        EXPECT_EQ(sx1, c.outSx1);
        EXPECT_EQ(sx2, c.outSx2);
    }
}

TEST(ClipRectZ, CasesPerAxis) {
    struct Case {
        int32_t sx, sw, dx, dw, imageW, result, outSx, outSw, outDx, outDw, remX;
    } cases[] = {
        {0, 100, -1, 200, 100, 1, 0, 100, 0, 199, 100}, // first destination pixel at the box edge
        {0, 100, -10, 200, 100, 1, 5, 95, 0, 190, 0},
        {0, 100, 700, 200, 100, 1, 0, 50, 700, 100, 0}, // far end cut by the box
        {-10, 100, 0, 200, 100, 1, 0, 90, 20, 180, 0},  // source left of the image
        {50, 100, 0, 200, 100, 1, 50, 50, 0, 100, 0},   // source past the image's right edge
        {0, 0, 0, 200, 100, 0, 0, 0, 0, 0, 0},          // zero sizes return 0 without dividing
        {0, 100, 0, 0, 100, 0, 0, 0, 0, 0, 0},
        {0, -3, 0, 10, 100, 0, 0, 0, 0, 0, 0},
        {0, 100, 900, 200, 100, 0, 0, 0, 0, 0, 0},  // wholly right of the box
        {-200, 100, 0, 200, 100, 0, 0, 0, 0, 0, 0}, // source wholly left of the image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " " << c.sw << " " << c.dx << " " << c.dw);
        int32_t sx = c.sx, sy = 0, sw = c.sw, sh = 10, dx = c.dx, dy = 0, dw = c.dw, dh = 10, rx = -1,
                ry = -1;
        ASSERT_EQ(ClipRectZ(&sx, &sy, &sw, &sh, &dx, &dy, &dw, &dh, &rx, &ry, 800, 600, c.imageW, 100, &kBox),
                  c.result);
        if (!c.result) continue;
        EXPECT_EQ(sx, c.outSx);
        EXPECT_EQ(sw, c.outSw);
        EXPECT_EQ(dx, c.outDx);
        EXPECT_EQ(dw, c.outDw);
        EXPECT_EQ(rx, c.remX);
        EXPECT_EQ(ry, 0);
    }
}

TEST(ClipRect2, Cases) {
    struct Case {
        int32_t x, w, result, outX, outW;
    } cases[] = {{-10, 50, 1, 0, 40}, {790, 50, 1, 790, 10}, {801, 5, 0, 0, 0},
                 {-60, 50, 0, 0, 0},  {5, 0, 0, 0, 0},       {5, -4, 0, 0, 0}};
    for (const Case& c : cases) {
        int32_t x = c.x, y = 0, w = c.w, h = 5;
        ASSERT_EQ(ClipRect2(&x, &y, &w, &h, 800, 600, &kBox), c.result) << c.x << " " << c.w;
        if (!c.result) continue;
        EXPECT_EQ(x, c.outX);
        EXPECT_EQ(w, c.outW);
    }
}

TEST(ClipLine, Cases) {
    struct Case {
        int32_t x1, y1, x2, y2, result, ox1, oy1, ox2, oy2;
    } cases[] = {
        {800, 0, 800, 100, 0, 0, 0, 0, 0}, // x = R lies outside
        {-10, 5, 10, 5, 1, 0, 5, 10, 5},
        {10, -10, 10, 700, 1, 10, 0, 10, 599},
        {-100, -100, 900, 900, 1, 0, 0, 599, 599},
        {-(1 << 30), 300, (1 << 30), 300, 1, 0, 300, 799, 300}, // huge ends do not overflow
        {-(1 << 30), -(1 << 30), (1 << 30), (1 << 30), 1, 0, 0, 599, 599},
        {-5, -5, -1, -1, 0, 0, 0, 0, 0},
        {-10, 700, 10, 601, 0, 0, 0, 0, 0}, // clipped into the corner, still outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(DRW_ClipLine(&x1, &y1, &x2, &y2, 800, 600, &kBox), c.result);
        if (!c.result) continue;
        EXPECT_EQ(x1, c.ox1);
        EXPECT_EQ(y1, c.oy1);
        EXPECT_EQ(x2, c.ox2);
        EXPECT_EQ(y2, c.oy2);
    }
}

TEST(ClipLine, ColoursMoveWithTheEnds) {
    int32_t x1 = -100, y1 = 10, r1 = 0, g1 = 200, b1 = 100, x2 = 100, y2 = 10, r2 = 200, g2 = 0, b2 = 100;
    ASSERT_EQ(DRW_ClipLineRGB(&x1, &y1, &r1, &g1, &b1, &x2, &y2, &r2, &g2, &b2, 800, 600, &kBox), 1);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(r1, 100);
    EXPECT_EQ(g1, 100);
    EXPECT_EQ(b1, 100);
    EXPECT_EQ(r2, 200);
}

// Span tables as the drawers prepare them: left x at the screen width, right x at 0.
std::vector<EdgeSpan> Table(int rows, int32_t x) {
    std::vector<EdgeSpan> t(rows);
    for (auto& e : t) {
        e = {};
        e.x = x;
    }
    return t;
}

TEST(WalkEdge, UvEdgeRecordsEveryRowButTheEnd) {
    auto left = Table(20, 800), right = Table(20, 0);
    DRW_WalkEdgeUV(0, 10, 0, 100, 0, 0, 0, 0, &kBox, left.data(), right.data(), 20);
    for (int row = 0; row < 20; row++) {
        SCOPED_TRACE(row);
        if (row < 10) {
            EXPECT_EQ(left[row].x, 0);
            EXPECT_EQ(right[row].x, 1);
            EXPECT_EQ(left[row].tex.v, 10 * row);
            EXPECT_EQ(right[row].tex.u, 1);
        } else {
            EXPECT_EQ(left[row].x, 800);
            EXPECT_EQ(right[row].x, 0);
        }
    }
}

TEST(WalkEdge, PlainEdgeKeepsTheExtremes) {
    auto left = Table(10, 800), right = Table(10, 0);
    DRW_WalkEdge(10, 2, 0, 0, &kBox, left.data(), right.data(), 10); // shallow: several x per row
    EXPECT_EQ(left[0].x, 0);
    EXPECT_EQ(right[0].x, 4);
    EXPECT_EQ(left[1].x, 5);
    EXPECT_EQ(right[1].x, 9);
    EXPECT_EQ(left[2].x, 800); // the end point is left to the next edge
    DRW_WalkEdge(3, 3, 3, 3, &kBox, left.data(), right.data(), 10);
    EXPECT_EQ(left[3].x, 800);
}

TEST(WalkEdge, RgbEntriesAreStoredBgrAndWrap) {
    auto left = Table(10, 800), right = Table(10, 0);
    // Red from 250 up by 10 over two steps wraps past 255; blue falls.
    DRW_WalkEdgeRGB(0, 2, 260, 0, 0, 0, 0, 250, 10, 40, &kBox, left.data(), right.data(), 10);
    EXPECT_EQ(left[0].col.r, 250);
    EXPECT_EQ(left[0].col.g, 10);
    EXPECT_EQ(left[0].col.b, 40);
    EXPECT_EQ(left[1].col.r, 255);
    EXPECT_EQ(left[1].col.g, 5);
    EXPECT_EQ(left[1].col.b, 20);
    auto l2 = Table(10, 800), r2 = Table(10, 0);
    DRW_WalkEdgeRGB(0, 4, 300, 0, 0, 0, 3, 256, 0, 0, &kBox, l2.data(), r2.data(), 10);
    EXPECT_EQ(l2[3].col.r, 0); // 256 stored as a byte
}

TEST(WalkEdge, RowsOutsideTheTableOrBoxAreNotWritten) {
    const ClipBox tall = {0, -50, 800, 1000};
    auto left = Table(8, 800), right = Table(8, 0);
    DRW_WalkEdge(5, 40, 5, -20, &tall, left.data(), right.data(), 8);
    DRW_WalkEdgeUV(6, 40, 0, 0, 6, -20, 0, 0, &tall, left.data(), right.data(), 8);
    DRW_WalkEdgeRGB(7, 40, 0, 0, 0, 7, -20, 0, 0, 0, &tall, left.data(), right.data(), 8);
    for (int row = 0; row < 8; row++) EXPECT_EQ(left[row].x, 5);
    const ClipBox band = {0, 2, 800, 4};
    auto l2 = Table(8, 800), r2 = Table(8, 0);
    DRW_WalkEdge(1, 8, 1, 0, &band, l2.data(), r2.data(), 8);
    for (int row = 0; row < 8; row++) EXPECT_EQ(l2[row].x, row >= 2 && row < 4 ? 1 : 800) << row;
}

TEST(WalkEdge, SortedWalkerSmoke) {
    int16_t table[10][4];
    for (auto& row : table)
        for (auto& v : row) v = 800;
    DRW_WalkEdgeSorted(2, 5, 0, 0, &kBox, table, 10);
    DRW_WalkEdgeSorted(1, 3, 1, -4, &kBox, table, 10);
    EXPECT_EQ(table[0][0], 0);
    EXPECT_EQ(table[0][1], 1);
    EXPECT_EQ(table[5][0], 2);
    EXPECT_EQ(table[6][0], 800);
}

TEST(InitSprite, StoresTheSpanSizeAndTheScreenClip) {
    const ClipBox saved = ScreenClipBox;
    DSP_InitSprite(800, 600);
    EXPECT_EQ(ScreenSpanWidth, 800);
    EXPECT_EQ(ScreenSpanHeight, 600);
    EXPECT_EQ(ScreenClipBox.right, 800);
    EXPECT_EQ(ScreenClipBox.bottom, 600);
    ScreenClipBox = saved;
}

} // namespace
