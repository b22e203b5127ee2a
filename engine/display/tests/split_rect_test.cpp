// The two-image split: the overlap and the bands partition the two rectangles, each band shows only its own
// image, and everything stays inside both images.
#include "engine/display/split.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The records keep pointers to these two images, so an Images object has to outlive the records
// made from it.
struct Images {
    BmpT a, b;
    Images(int w1, int h1, int w2, int h2) {
        IMG_CreateT(&a, w1, h1);
        IMG_CreateT(&b, w2, h2);
    }
};

DrawParam Record(Images& im, int dx, int dy, int sx, int sy, int sw, int sh, int x2, int y2, int w2, int h2,
                 int progress) {
    // The first rectangle also gives the target size. The two-image word carries mode 11 in its
    // low half and the progress in its high half, while the ordinary mode word is 0.
    return DRW_MakeParam(DRW_FMT_F, ImageRef(), dx, dy, sw, sh, DRW_FMT_T, &im.a, sx, sy, sw, sh, DRW_FMT_T,
                         &im.b, x2, y2, w2, h2, 128, 128, 128, -1, DrawClip::OfScreen(), 0,
                         uint32_t(11) | (uint32_t(progress) << 16), 0, 0);
}

// The destination rectangle a record covers and the image it draws.
struct Region {
    int x, y, w, h;
    // Null stands for the overlap, where both images are drawn.
    const void* image;
};

// Runs random pairs of rectangles from a fixed seed, so a failing case number can be reproduced.
// The split turns p into the overlap and fills four bands; these regions are then compared with a
// direct test of each target pixel.
TEST(TwoImageSplit, PartsAndOverlapPartitionBothRectanglesInsideTheirImages) {
    std::mt19937 g(5);
    int overlapping = 0;
    for (int n = 0; n < 3000; n++) {
        Images im(1 + g() % 12, 1 + g() % 12, 1 + g() % 12, 1 + g() % 12);
        const int sw = 1 + g() % 14, sh = 1 + g() % 14, w2 = 1 + g() % 14, h2 = 1 + g() % 14;
        // Offsets run from -3 to 12 and images from 1 to 12, so rectangles start before, inside
        // and past their image. The cast to int comes before the subtraction, which would
        // otherwise wrap.
        const int sx = int(g() % 16) - 3, sy = int(g() % 16) - 3, x2 = int(g() % 16) - 3,
                  y2 = int(g() % 16) - 3;
        DrawParam p = Record(im, 20, 20, sx, sy, sw, sh, x2, y2, w2, h2, 100);
        DrawParam parts[4];
        DRW_SplitTwoSourceRect(&p, &parts[0], &parts[1], &parts[2], &parts[3]);
        // The partition is checked only for pairs that really overlap.
        if (p.width <= 0 || p.height <= 0) continue;
        overlapping++;
        // Each image's rectangle cut to its image, in destination terms.
        auto cut = [](int d, int s, int n, int image, int* lo, int* hi) {
            // With d 20, s -2, n 6 and a 3-pixel image, a is 2 and b is min(6, 5) = 5, giving 22
            // to 25 with the end excluded. If nothing is left, hi does not exceed lo and no pixel
            // matches.
            const int a = std::max(0, -s), b = std::min(n, image - s);
            *lo = d + a, *hi = d + b;
        };
        int ax0, ax1, ay0, ay1, bx0, bx1, by0, by1;
        cut(20, sx, sw, im.a.width, &ax0, &ax1);
        cut(20, sy, sh, im.a.height, &ay0, &ay1);
        cut(20, x2, w2, im.b.width, &bx0, &bx1);
        cut(20, y2, h2, im.b.height, &by0, &by1);
        std::vector<Region> regions = {{p.dstPt[0].x, p.dstPt[0].y, p.width, p.height, nullptr}};
        for (const DrawParam& q : parts) {
            if (q.width <= 0 || q.height <= 0) continue;
            regions.push_back({q.dstPt[0].x, q.dstPt[0].y, q.width, q.height, q.src.rec});
            // A band reads its own image, inside it, at the mapping of the record.
            const BmpT* img = q.src.T();
            ASSERT_TRUE(img == &im.a || img == &im.b);
            ASSERT_GE(q.srcPt[0].x, 0);
            ASSERT_GE(q.srcPt[0].y, 0);
            ASSERT_LE(q.srcPt[0].x + q.width, img->width);
            ASSERT_LE(q.srcPt[0].y + q.height, img->height);
            ASSERT_EQ(q.srcWidth, q.width);
            ASSERT_EQ(q.srcHeight, q.height);
            const int ox = img == &im.a ? sx : x2, oy = img == &im.a ? sy : y2;
            // The distance from the original source corner must equal the distance from the target
            // corner at 20, so a band is cut but never shifted.
            ASSERT_EQ(q.srcPt[0].x - ox, q.dstPt[0].x - 20);
            ASSERT_EQ(q.srcPt[0].y - oy, q.dstPt[0].y - 20);
            ASSERT_EQ(q.mode, 11);
            // A band shows one image at its share of the blend: the first at progress 100, the
            // second at 256 - 100 = 156.
            ASSERT_EQ(q.level, img == &im.a ? 100 : 156);
        }
        ASSERT_LE(p.srcPt[0].x + p.width, im.a.width);
        ASSERT_LE(p.src2Pt[0].x + p.width, im.b.width);
        ASSERT_LE(p.srcPt[0].y + p.height, im.a.height);
        ASSERT_LE(p.src2Pt[0].y + p.height, im.b.height);
        // Rectangles start at 20 and are at most 14 long, so this 60 by 60 area holds them with a
        // margin.
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 60; x++) {
                const bool inA = x >= ax0 && x < ax1 && y >= ay0 && y < ay1;
                const bool inB = x >= bx0 && x < bx1 && y >= by0 && y < by1;
                int covering = 0;
                const void* image = nullptr;
                for (const Region& r : regions)
                    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) covering++, image = r.image;
                // A count of 0 would be a gap and 2 a pixel drawn twice.
                ASSERT_EQ(covering, (inA || inB) ? 1 : 0) << n << " at " << x << "," << y;
                const void* expected = inA && inB ? nullptr : inA ? static_cast<const void*>(&im.a) : &im.b;
                if (inA || inB) {
                    ASSERT_EQ(image, expected);
                }
            }
    }
    // Guards against a pass in which nearly all of the 3000 cases were skipped as not overlapping.
    EXPECT_GT(overlapping, 150);
}

TEST(TwoImageSplit, FixedCases) {
    struct Case {
        const char* what;
        int w1, h1, w2, h2;
        int top, bottom, left, right; // band heights (top, bottom) and widths (left, right), 0 for none
    } cases[] = {
        {"equal images leave every band empty", 10, 8, 10, 8, 0, 0, 0, 0},
        {"a second image 20 rows taller gives a 20-row band", 10, 8, 10, 28, 0, 20, 0, 0},
        {"a wider first image gives a side band", 16, 8, 10, 8, 0, 0, 0, 6},
    };
    for (const Case& c : cases) {
        Images im(c.w1, c.h1, c.w2, c.h2);
        DrawParam p = Record(im, 5, 5, 0, 0, c.w1, c.h1, 0, 0, c.w2, c.h2, 64);
        DrawParam t, b, l, r;
        DRW_SplitTwoSourceRect(&p, &t, &b, &l, &r);
        // A band counts only if both of its sides are positive, so an empty one scores 0 whichever
        // side vanished.
        EXPECT_EQ(std::max(0, t.height) * (t.width > 0), c.top) << c.what;
        EXPECT_EQ(std::max(0, b.height) * (b.width > 0), c.bottom) << c.what;
        EXPECT_EQ(std::max(0, l.width) * (l.height > 0), c.left) << c.what;
        EXPECT_EQ(std::max(0, r.width) * (r.height > 0), c.right) << c.what;
        EXPECT_EQ(p.width, std::min(c.w1, c.w2)) << c.what;
        EXPECT_EQ(p.height, std::min(c.h1, c.h2)) << c.what;
        if (c.bottom) {
            EXPECT_EQ(b.src.rec, &im.b);
            // The overlap is 8 rows high, so the band starts 8 rows further down in both the
            // target and the second image.
            EXPECT_EQ(b.dstPt[0].y, 5 + 8);
            EXPECT_EQ(b.srcPt[0].y, 8);
            EXPECT_EQ(b.level, 256 - 64);
        }
        if (c.right) {
            EXPECT_EQ(r.src.rec, &im.a);
            // The images share 10 columns; the remaining 6 of the first start at column 10, drawn
            // at 5 + 10.
            EXPECT_EQ(r.dstPt[0].x, 5 + 10);
            EXPECT_EQ(r.srcPt[0].x, 10);
            EXPECT_EQ(r.level, 64);
        }
    }
}

TEST(TwoImageSplit, ProgressAbove256CountsAs256) {
    Images im(4, 4, 4, 8);
    // 65535 is the largest progress the high half can carry. Counted as 256, it leaves 256 - 256 =
    // 0 for the second image.
    DrawParam p = Record(im, 0, 0, 0, 0, 4, 4, 0, 0, 4, 8, 65535);
    DrawParam t, b, l, r;
    DRW_SplitTwoSourceRect(&p, &t, &b, &l, &r);
    EXPECT_EQ(b.level, 0);
    // Both rectangles start on the same row, so the top band is empty, yet its level is still
    // filled in.
    EXPECT_EQ(t.level, 256);
}

} // namespace
