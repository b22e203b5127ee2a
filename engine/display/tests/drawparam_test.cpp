/*
 * Checks the builders that fill a DrawParam, the functions that turn one into source pixel
 * indices, and the clipping that cuts one to its box, target and image. A blit in these tests
 * follows the order a drawing routine needs: build the record, clip it, then ask for the start
 * index, because the start of a mirrored walk depends on the width and height left after the cut.
 * Mirrored clipping is judged by comparing such a walk with a plain model that maps pixel by pixel
 * from the uncut record. The scaled clipper is checked against a table of worked cases instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/display/drawparam.h"

namespace {

// Positions, sizes and colours run from 3 to 17 without a repeat, so two swapped arguments among
// them cannot cancel out.
TEST(MakeParam, EveryValueReachesItsField) {
    BmpF target;
    BmpT source;
    BmpH second;
    const ClipBox box = {1, 2, 3, 4};
    // Three of the last arguments are packed words. 0x00800007 splits into mode 7 in the low half
    // and level 0x80 = 128 in the high half; 0x00400023 gives two-image mode 35 and progress 64;
    // softness takes just the low half of 0x12340020, which is 32.
    const DrawParam p =
        DRW_MakeParam(2, &target, 3, 4, 5, 6, 3, &source, 7, 8, 9, 10, 1, &second, 11, 12, 13, 14, 15, 16, 17,
                      -2, DrawClip::Of(box), 0x00800007u, 0x00400023u, 0x12340020u, 0x30u);
    const struct {
        const char* field;
        // 64 bits hold both the signed key -2 and the unsigned flags without a change of value.
        int64_t got, want;
    } fields[] = {
        {"target format", p.dstFormat, 2},
        {"dst x", p.dstPt[0].x, 3},
        {"dst y", p.dstPt[0].y, 4},
        {"width", p.width, 5},
        {"height", p.height, 6},
        {"source format", p.srcFormat, 3},
        {"src x", p.srcPt[0].x, 7},
        {"src y", p.srcPt[0].y, 8},
        {"src width", p.srcWidth, 9},
        {"src height", p.srcHeight, 10},
        {"second format", p.src2Format, 1},
        {"second x", p.src2Pt[0].x, 11},
        {"second y", p.src2Pt[0].y, 12},
        {"second width", p.src2Width, 13},
        {"second height", p.src2Height, 14},
        {"R", p.colour[0].r, 15},
        {"G", p.colour[0].g, 16},
        {"B", p.colour[0].b, 17},
        {"key", p.colourKey, -2},
        {"mode", p.mode, 7},
        {"level", p.level, 128},
        {"two-image mode", p.mode2, 35},
        {"progress", p.progress, 64},
        {"softness", p.softness, 32},
        {"flags", p.flags, 0x30},
    };
    for (const auto& f : fields) EXPECT_EQ(f.got, f.want) << f.field;
    EXPECT_EQ(p.dst.F(), &target);
    EXPECT_EQ(p.src.T(), &source);
    EXPECT_EQ(p.src2.H(), &second);
    EXPECT_EQ(p.clip, DrawClip::Of(box));
    // Unwritten fields start at zero; triple 1 copies triple 0; no mask.
    EXPECT_EQ(p.colour[1], p.colour[0]);
    // A plain rectangle uses corner 0 alone; corners 1 to 3 are filled by the quad builders.
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ(p.dstPt[i], (DrawPoint{0, 0}));
        EXPECT_EQ(p.srcPt[i], (DrawPoint{0, 0}));
        EXPECT_EQ(p.src2Pt[i], (DrawPoint{0, 0}));
    }
    EXPECT_EQ(p.colour[2], (ColourTriple{0, 0, 0}));
    EXPECT_EQ(p.mask, ImageRef());
}

TEST(MakeParam, OtherBuildersSmoke) {
    BmpF target;
    DrawParam s = DRW_MakeParamSimple(2, &target, 1, 2, 3, 4, 2, &target, 5, 6, 7, 8, 128, 128, 128, -1,
                                      DrawClip::Off(), 0x01000001u, 0x10);
    EXPECT_EQ(s.src2, ImageRef());
    // The high half of 0x01000001 is 0x0100, so the level can reach 256 and does not stop at 255.
    EXPECT_EQ(s.level, 256);
    EXPECT_EQ(s.flags, 0x10u);
    EXPECT_EQ(s.clip.kind, DrawClip::None);
    const ColouredPoint pts[4] = {{0, 0, 1, 2, 3}, {10, 0, 4, 5, 6}, {0, 10, 7, 8, 9}, {10, 10, 10, 11, 12}};
    // Each coloured point supplies a corner and the colour triple of the same index, so point 2
    // yields corner (0, 10) and colour 7, 8, 9.
    DrawParam q = DRW_MakeParam2(&target, pts, 11, 11, DrawClip::OfScreen(), 5);
    EXPECT_EQ(q.dstPt[3], (DrawPoint{10, 10}));
    EXPECT_EQ(q.colour[2], (ColourTriple{7, 8, 9}));
    // The first eight numbers are the four target corners and the next eight the source corners,
    // which puts 5, 6 in target corner 2 and 15, 16 in source corner 3.
    DRW_SetParamQuad(&q, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(q.dstPt[2], (DrawPoint{5, 6}));
    EXPECT_EQ(q.srcPt[3], (DrawPoint{15, 16}));
}

TEST(ImageRef, FormatDisagreeingWithTheRecordHasNoPixels) {
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 4, 3), 1);
    int32_t w, h;
    EXPECT_EQ(DRW_ImageSize(DRW_FMT_F, &f, &w, &h), 1);
    EXPECT_EQ(w, 4);
    // The list leaves out 2, the format paired with a BmpF elsewhere in these tests. A mismatch
    // must also set the size to 0, so that the 4 from the call above does not linger.
    for (int32_t format : {0, 1, 3, 4, -1}) {
        EXPECT_EQ(DRW_ImageSize(format, &f, &w, &h), 0) << format;
        EXPECT_EQ(w, 0);
    }
    EXPECT_EQ(DRW_ImageHasPixels(DRW_FMT_F, ImageRef()), 0);
}

// Two mirroring rules are in play. DRW_SrcStartIndex mirrors inside the source rectangle: x 2 and
// width 4 start at column 2 + 4 - 1 = 5. DRW_SrcPixelIndex mirrors across the whole image: column
// 2 of 10 becomes 10 - 1 - 2 = 7.
TEST(SourceIndex, MirroringRules) {
    BmpB img;
    ASSERT_EQ(IMG_CreateB(&img, 10, 8, 0), 1);
    BmpB img2;
    ASSERT_EQ(IMG_CreateB(&img2, 6, 5, 0), 1);
    DrawParam p = DRW_MakeParam(0, &img, 0, 0, 4, 3, 0, &img, 2, 1, 4, 3, 0, &img2, 1, 2, 3, 2, 128, 128, 128,
                                -1, DrawClip::OfScreen(), 0, 0, 0, 0);
    const struct {
        uint32_t flags;
        // start2 follows the horizontal flag only. Its mirrored column is 1 + 4 - 1 = 4, from the
        // width 4 of the first rectangle and not the second one's own width 3; its row stays 2
        // even with the vertical flag.
        int32_t start, pixel00, pixel21, start2;
    } cases[] = {
        {0x00, 1 * 10 + 2, 12, 2 * 10 + 4, 2 * 6 + 1},
        {0x10, 1 * 10 + 5, 1 * 10 + 7, 2 * 10 + 5, 2 * 6 + 4},
        {0x20, 3 * 10 + 2, 6 * 10 + 2, 5 * 10 + 4, 2 * 6 + 1},
        {0x30, 3 * 10 + 5, 6 * 10 + 7, 5 * 10 + 5, 2 * 6 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        p.flags = c.flags;
        EXPECT_EQ(DRW_SrcStartIndex(&p), c.start);
        EXPECT_EQ(DRW_SrcPixelIndex(&p, 0, 0), c.pixel00);
        EXPECT_EQ(DRW_SrcPixelIndex(&p, 2, 1), c.pixel21);
        EXPECT_EQ(DRW_Src2StartIndex(&p), c.start2);
    }
    p.src2Format = 1; // disagrees with the record: no second image
    p.flags = 0;
    // Without a usable second image the row stride counts as 0, so only the x offset 1 is left.
    EXPECT_EQ(DRW_Src2StartIndex(&p), 2 * 0 + 1);
}

// Draws p as a span routine would (start at DRW_SrcStartIndex, step backwards on mirrored axes) and returns
// the target; unwritten pixels stay 0. Source pixel values are index + 1.
std::vector<int> Blit(DrawParam p, const BmpB& src, int tw, int th) {
    // Adding 1 to each source value keeps source pixel 0 apart from a target pixel that was never
    // drawn.
    std::vector<int> out(size_t(tw) * th, 0);
    if (!DRW_ClipParam(&p)) return out;
    const int W = src.width;
    const int stepX = (p.flags & DRW_FLIP_X) ? -1 : 1, stepY = (p.flags & DRW_FLIP_Y) ? -W : W;
    // Valid only after the clipping above, as a mirrored start is found from the remaining width
    // and height.
    const int start = DRW_SrcStartIndex(&p);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const int i = start + y * stepY + x * stepX;
            EXPECT_GE(i, 0);
            EXPECT_LT(i, W * src.height);
            // The expectations above report a bad index but do not stop, so this return keeps the
            // read inside the image.
            if (i < 0 || i >= W * src.height) return out;
            out[size_t(p.dstPt[0].y + y) * tw + p.dstPt[0].x + x] = src.pixels[i] + 1;
        }
    return out;
}

// The unclipped mapping, pixel by pixel, keeping only what lies in the box, the target and the image.
std::vector<int> Model(const DrawParam& p, const BmpB& src, int tw, int th, const ClipBox& box) {
    std::vector<int> out(size_t(tw) * th, 0);
    const int sw = p.width, sh = p.height;
    for (int j = 0; j < sh; j++)
        for (int i = 0; i < sw; i++) {
            const int dx = p.dstPt[0].x + i, dy = p.dstPt[0].y + j;
            // Mirroring uses the uncut width: with source x 1 and width 6, target column 0 reads
            // source column 6.
            const int sx = (p.flags & DRW_FLIP_X) ? p.srcPt[0].x + sw - 1 - i : p.srcPt[0].x + i;
            const int sy = (p.flags & DRW_FLIP_Y) ? p.srcPt[0].y + sh - 1 - j : p.srcPt[0].y + j;
            if (dx < std::max(box.left, 0) || dx >= std::min(box.right, tw) || dy < std::max(box.top, 0) ||
                dy >= std::min(box.bottom, th))
                continue;
            // A pixel outside the image is skipped, not shifted, so its place in the target stays
            // 0.
            if (sx < 0 || sx >= src.width || sy < 0 || sy >= src.height) continue;
            out[size_t(dy) * tw + dx] = src.pixels[sy * src.width + sx] + 1;
        }
    return out;
}

// Take the case cut by the box's left edge with the x flag set. Target columns 1 and 2 are lost,
// and they would have read source columns 6 and 5, so column 3 must read 4. The clipped record
// therefore keeps source x 1 with width 4, and its walk starts at 1 + 4 - 1 = 4.
TEST(ClipParam, MirroredBlitsKeepTheirMappingAtEveryCut) {
    BmpB src;
    ASSERT_EQ(IMG_CreateB(&src, 12, 10, 0), 1);
    // Pixel values equal their index, at most 119, so they fit a byte and identify the pixel that
    // was read.
    for (int i = 0; i < 120; i++) src.pixels[i] = uint8_t(i);
    BmpB target;
    ASSERT_EQ(IMG_CreateB(&target, 20, 16, 0), 1);
    const ClipBox box = {3, 2, 15, 12};
    struct Case {
        int dx, dy, sx, sy, w, h;
    } cases[] = {
        {5, 4, 1, 1, 6, 5},     // inside everything
        {1, 4, 1, 1, 6, 5},     // cut by the box's left edge
        {12, 4, 1, 1, 6, 5},    // right edge of the box
        {5, 0, 1, 1, 6, 5},     // top edge
        {5, 9, 1, 1, 6, 5},     // bottom edge
        {-2, -3, 0, 0, 8, 8},   // the target's corner (with a box reaching past it)
        {5, 4, -3, 1, 6, 5},    // source left of the image
        {5, 4, 9, 1, 6, 5},     // source past the image's right edge
        {5, 4, 1, -2, 6, 5},    // above the image
        {5, 4, 1, 8, 6, 5},     // below the image
        {2, 1, -3, -2, 16, 14}, // every cut at once
        {5, 4, 11, 1, 6, 5},    // only one source column inside
    };
    // The second box reaches past the 20 by 16 target on each side, so there the target's own
    // edges have to do the cutting.
    const ClipBox boxes[] = {box, {-5, -5, 40, 40}};
    for (const ClipBox& b : boxes)
        for (uint32_t flags : {0x00u, 0x10u, 0x20u, 0x30u})
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "flags " << flags << " case " << c.dx << "," << c.dy << " "
                                                << c.sx << "," << c.sy << " box " << b.left);
                DrawParam p =
                    DRW_MakeParam(0, &target, c.dx, c.dy, c.w, c.h, 0, &src, c.sx, c.sy, c.w, c.h, 0,
                                  ImageRef(), 0, 0, 0, 0, 128, 128, 128, -1, DrawClip::Of(b), 0, 0, 0, flags);
                // Blit takes the record by value, so its clipping does not reach the p that Model
                // reads.
                EXPECT_EQ(Blit(p, src, 20, 16), Model(p, src, 20, 16, b));
            }
}

TEST(ClipParam, UnmirroredResultIsClipRectsAndNoClipIsUntouched) {
    BmpB src, target;
    ASSERT_EQ(IMG_CreateB(&src, 12, 10, 0), 1);
    ASSERT_EQ(IMG_CreateB(&target, 20, 16, 0), 1);
    const ClipBox box = {3, 2, 15, 12};
    DrawParam p = DRW_MakeParam(0, &target, 1, 0, 10, 8, 0, &src, -1, 0, 10, 8, 0, ImageRef(), 0, 0, 0, 0,
                                128, 128, 128, -1, DrawClip::Of(box), 0, 0, 0, 0);
    int32_t dx = 1, dy = 0, sx = -1, sy = 0, w = 10, h = 8;
    // The expected numbers come from ClipRect itself, which ties the unmirrored path to it.
    ASSERT_EQ(ClipRect(&dx, &dy, 20, 16, &sx, &sy, 12, 10, &w, &h, &box), 1);
    ASSERT_EQ(DRW_ClipParam(&p), 1);
    EXPECT_EQ(p.dstPt[0], (DrawPoint{dx, dy}));
    EXPECT_EQ(p.srcPt[0], (DrawPoint{sx, sy}));
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.height, h);
    // With clipping off, even a target corner at -5 must come back as it was, with result 1.
    p = DRW_MakeParam(0, &target, -5, -5, 10, 8, 0, &src, 0, 0, 10, 8, 0, ImageRef(), 0, 0, 0, 0, 128, 128,
                      128, -1, DrawClip::Off(), 0, 0, 0, 0x10);
    ASSERT_EQ(DRW_ClipParam(&p), 1);
    EXPECT_EQ(p.dstPt[0], (DrawPoint{-5, -5}));
}

} // namespace

namespace {

// Cuts on a scaled blit have to be turned into source columns. At 100 columns over 200 pixels,
// losing 10 pixels costs 10 * 100 / 200 = 5 columns. Unmirrored, they go from the start and source
// x becomes 5; mirrored, the walk begins at the high columns, so x stays 0 and the width drops to
// 95.
TEST(ClipParamZ, MirroredCutsTakeTheFarEndAndKeepThePhase) {
    BmpB src, target;
    ASSERT_EQ(IMG_CreateB(&src, 100, 50, 0), 1);
    ASSERT_EQ(IMG_CreateB(&target, 300, 200, 0), 1);
    const ClipBox box = {0, 0, 300, 200};
    struct Case {
        int32_t dx, sx, sw, dw;
        uint32_t flags;
        // remX is the part of a source column left over by the cut, counted in units of 1/dw: one
        // lost pixel is 1 * 100 / 200 = 0 columns with remainder 100.
        int32_t result, outDx, outDw, outSx, outSw, remX;
    } cases[] = {
        {-1, 0, 100, 200, 0x00, 1, 0, 199, 0, 100, 100}, // unmirrored: as ClipRectZ
        {-1, 0, 100, 200, 0x10, 1, 0, 199, 0, 100, 100},  {-10, 0, 100, 200, 0x00, 1, 0, 190, 5, 95, 0},
        {-10, 0, 100, 200, 0x10, 1, 0, 190, 0, 95, 0},    // the far end loses the five columns
        {200, 10, 80, 160, 0x10, 1, 200, 100, 40, 50, 0}, // cut on the right: the walk keeps its start
        {0, -20, 100, 200, 0x10, 1, 0, 160, 0, 80, 0},    // source left of the image: the walk's end is cut
        {0, 40, 100, 200, 0x10, 1, 80, 120, 40, 60, 0},   // past the image's right edge: the first pixels go
        {0, 0, 0, 200, 0x10, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.sx << " flags " << c.flags);
        DrawParam p = DRW_MakeParam(0, &target, c.dx, 0, c.dw, 10, 0, &src, c.sx, 0, c.sw, 5, 0, ImageRef(),
                                    0, 0, 0, 0, 128, 128, 128, -1, DrawClip::Of(box), 0, 0, 0, c.flags);
        // Starts at -1, which no case expects, so a remainder that is never written shows up.
        int32_t rx = -1, ry = -1;
        ASSERT_EQ(DRW_ClipParamZ(&p, &rx, &ry), c.result);
        if (!c.result) continue;
        EXPECT_EQ(p.dstPt[0].x, c.outDx);
        EXPECT_EQ(p.width, c.outDw);
        EXPECT_EQ(p.srcPt[0].x, c.outSx);
        EXPECT_EQ(p.srcWidth, c.outSw);
        EXPECT_EQ(rx, c.remX);
        EXPECT_GE(p.srcPt[0].x, 0);
        EXPECT_LE(p.srcPt[0].x + p.srcWidth, 100);
    }
}

} // namespace
