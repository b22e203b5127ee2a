// The four-corner warps onto 24-bit targets: fixed cases of the mapping, the modes and the refusals, the
// outcomes of the row steps (of the 32-bit families too), and a sweep of corner sets, modes, keys,
// brightness and targets against the reference model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/quad.h"
#include "engine/blit/onto32/quad.h"
#include "engine/display/clip.h"
#include "engine/display/interlace.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/draw/guarded_target.h"
#include "testkit/draw/blit_ref_quad.h"
#include "testkit/draw/blit_ref_zoom.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Channels are widened from bytes to int so that failure messages print numbers and the tests can
// compare them directly. The defaulted comparison takes all three channels into account.
struct Px {
    int b, g, r;
    bool operator==(const Px&) const = default;
};
// Rows are taken as tightly packed, 3 bytes a pixel in B, G, R order, so the offset is (y * width
// + x) * 3. There is no range check, so the caller keeps x and y inside the image.
Px At(const BmpF& img, int x, int y) {
    const uint8_t* p = img.pixels + (size_t(y) * img.width + x) * 3;
    return {p[0], p[1], p[2]};
}

// Corners run left to right and then down: 0 top left, 1 top right, 2 bottom left, 3 bottom right,
// not round the outline. The aligned case shows it with x {10, 109, 10, 109} and y {20, 20, 69,
// 69}. The u and v of an index belong to the same corner.
struct Corners {
    const char* what;
    int x[4], y[4], u[4], v[4];
};

// The 1 x 1 rectangles only fill the simple parameter set; DRW_SetParamQuad then supplies the real
// corners, so it has to come second. The mode sits in the low 16 bits and the level in the high
// 16, which lets a level of 65535 through whole. With the default key of -1 no source pixel is
// left out, as the aligned copy test relies on.
DrawParam QuadParam(ImageRef dst, int32_t dstFormat, ImageRef src, int32_t srcFormat, const Corners& c,
                    int mode, int level, int32_t key = -1, tk::RefTone t = {128, 128, 128}) {
    DrawParam p = DRW_MakeParamSimple(dstFormat, dst, 0, 0, 1, 1, srcFormat, src, 0, 0, 1, 1, t.r, t.g, t.b,
                                      key, DrawClip::OfScreen(), uint32_t(mode) | uint32_t(level) << 16, 0);
    DRW_SetParamQuad(&p, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], c.u[0], c.v[0],
                     c.u[1], c.v[1], c.u[2], c.v[2], c.u[3], c.v[3]);
    return p;
}

// The blit tables for the test, over the drawing modules as the process starts them.
template <class Base> class ScreenKept : public Base {
  protected:
    // Runs before each test. A derived fixture that overrides this has to call it first and then
    // apply its own screen size, so that the reset doesn't follow its settings.
    void SetUp() override { tk::ResetScene(); }
    // As a member it is constructed before SetUp and destroyed after the test body, so the tables
    // stay in place for the whole of a test.
    tk::ScopedBlitTables tables_;
};

// Fixture for the fixed cases. The screen is given the same 200 x 120 size as most of the targets,
// so on those the screen edge and the target edge coincide.
class Warp : public ScreenKept<::testing::Test> {
  protected:
    void SetUp() override {
        ScreenKept::SetUp();
        DSP_InitSprite(200, 120);
    }
    // A random w x h source (seed), a random 200 x 120 target (seed + 1) and base, the target as it was.
    static void Images(BmpF* src, int w, int h, BmpF* dst, BmpF* base, uint32_t seed) {
        // Neighbouring seeds keep source and target different from each other while each run sees
        // the same pixels. The copy in base has to be taken before any drawing, as the tests use
        // it to tell touched pixels from untouched ones.
        tk::RandomF(src, w, h, seed);
        tk::RandomF(dst, 200, 120, seed + 1);
        IMG_CopyF(base, dst);
    }
};

// Corners 10 to 109 and 20 to 69 span 100 columns and 50 rows, exactly the source size, so each
// target pixel must equal the source pixel at (x - 10, y - 20). The loop covers the entire target
// and so also proves that nothing outside the quad was written.
TEST_F(Warp, AnAlignedQuadCopiesTheSourcePixelForPixel) {
    BmpF src, dst, base;
    Images(&src, 100, 50, &dst, &base, 1);
    const Corners c = {"aligned", {10, 109, 10, 109}, {20, 20, 69, 69}, {0, 99, 0, 99}, {0, 0, 49, 49}};
    EXPECT_EQ(DRW_DrawQUAD_FF(QuadParam(&dst, DRW_FMT_F, &src, DRW_FMT_F, c, 0, 0), 0), 1);
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 200; x++) {
            const bool in = x >= 10 && x < 110 && y >= 20 && y < 70;
            ASSERT_EQ(At(dst, x, y), in ? At(src, x - 10, y - 20) : At(base, x, y)) << x << ", " << y;
        }
}

// Both end coordinates belong to the quad: 10 to 30 gives 21 columns and 5 to 15 gives 11 rows.
TEST_F(Warp, CornersAreInclusive) {
    BmpF src, dst, base;
    Images(&src, 30, 20, &dst, &base, 3);
    const Corners c = {"w by h", {10, 30, 10, 30}, {5, 5, 15, 15}, {0, 20, 0, 20}, {0, 0, 10, 10}};
    DRW_DrawQUAD_FF(QuadParam(&dst, DRW_FMT_F, &src, DRW_FMT_F, c, 0, 0), 0);
    int cols = 0, rows = 0;
    // Drawn pixels are counted as those that differ from the target's earlier contents, along one
    // row and one column through the quad. This relies on the seeded images not agreeing at any
    // drawn pixel there.
    for (int x = 0; x < 200; x++) cols += !(At(dst, x, 10) == At(base, x, 10));
    for (int y = 0; y < 120; y++) rows += !(At(dst, 20, y) == At(base, 20, y));
    EXPECT_EQ(cols, 21);
    EXPECT_EQ(rows, 11);
    // The last corner pixel shows the last source texel named, (20, 10), so the far edge is
    // reached on both axes.
    EXPECT_EQ(At(dst, 30, 15), At(src, 20, 10));
}

// The blue byte of each source pixel holds its column number, so the drawn blue values tell which
// column was sampled. With u running from 99 to 0 the outer samples are 98 and 1, not 99 and 0.
TEST_F(Warp, AMirroredRowSamplesColumns98DownTo1) {
    BmpF src, dst;
    IMG_CreateF(&src, 100, 4);
    for (int x = 0; x < 100; x++)
        for (int y = 0; y < 4; y++) src.pixels[(size_t(y) * 100 + x) * 3] = uint8_t(x);
    tk::RandomF(&dst, 200, 120, 5);
    const Corners c = {"mirrored", {0, 99, 0, 99}, {0, 0, 3, 3}, {99, 0, 99, 0}, {0, 0, 3, 3}};
    DRW_DrawQUAD_FF(QuadParam(&dst, DRW_FMT_F, &src, DRW_FMT_F, c, 0, 0), 0);
    EXPECT_EQ(At(dst, 0, 1).b, 98);
    EXPECT_EQ(At(dst, 99, 1).b, 1);
    // Equal neighbours are allowed because 100 target columns share at most the 98 source columns
    // from 98 down to 1, so some column must repeat. What may not happen is a step back up.
    for (int x = 1; x < 100; x++) EXPECT_LE(At(dst, x, 1).b, At(dst, x - 1, 1).b) << x;
}

// The quad starts at x = -10, so ten columns are cut off and target column 0 must show source
// column 10. Without that advance the picture would start again from source column 0 at the screen
// edge. Columns 0 to 89 are the 90 that remain visible.
TEST_F(Warp, CrossingTheLeftEdgeAdvancesTheSourceByTheCut) {
    BmpF src, dst;
    tk::RandomF(&src, 100, 10, 6);
    tk::RandomF(&dst, 200, 120, 7);
    const Corners c = {"left", {-10, 89, -10, 89}, {0, 0, 9, 9}, {0, 99, 0, 99}, {0, 0, 9, 9}};
    DRW_DrawQUAD_FF(QuadParam(&dst, DRW_FMT_F, &src, DRW_FMT_F, c, 0, 0), 0);
    for (int x = 0; x < 90; x++) ASSERT_EQ(At(dst, x, 4), At(src, x + 10, 4)) << x;
}

// Uses the plain copy of one irregular quad as the yardstick: each mode and level must either
// reproduce that picture exactly or leave the target as it was.
TEST_F(Warp, ModesLevelsAndDegenerateCorners) {
    BmpF src, dst, base, copy;
    tk::RandomF(&src, 30, 20, 8);
    tk::RandomF(&base, 200, 120, 9);
    const Corners c = {"quad", {20, 60, 25, 55}, {10, 15, 40, 35}, {0, 29, 0, 29}, {0, 0, 19, 19}};
    // Restores the target from base before each draw, so the calls don't build on one another. The
    // result is true when the draw left every byte unchanged.
    auto draw = [&](const Corners& k, int mode, int level) {
        IMG_CopyF(&dst, &base);
        DRW_DrawQUAD_FF(QuadParam(&dst, DRW_FMT_F, &src, DRW_FMT_F, k, mode, level), 0);
        return std::memcmp(dst.pixels, base.pixels, IMG_SizeF(&dst)) == 0;
    };
    draw(c, 0, 0);
    // Keeps the mode 0 picture. It has to be taken before the next call to draw, which overwrites
    // dst.
    IMG_CopyF(&copy, &dst);
    auto isCopy = [&] { return std::memcmp(dst.pixels, copy.pixels, IMG_SizeF(&dst)) == 0; };
    // These two modes draw nothing, whatever the level; the row step test further down sees the
    // same as a blank mode.
    for (int mode : {9, 12}) EXPECT_TRUE(draw(c, mode, 128)) << mode;
    // Modes that have no effect of their own for a colour source, among them numbers well outside
    // the usual range, must come out as the plain copy.
    for (int mode : {2, 4, 6, 7, 8, 10, 14, 22, 46, 47, 300}) {
        draw(c, mode, 128);
        EXPECT_TRUE(isCopy()) << mode;
    }
    // In mode 11 a level of 256 or more is a full copy, so 256 and 65535 must agree. At level 0,
    // checked below, nothing is drawn at all.
    draw(c, 11, 256);
    EXPECT_TRUE(isCopy());
    draw(c, 11, 65535);
    EXPECT_TRUE(isCopy());
    EXPECT_TRUE(draw(c, 13, 0));
    EXPECT_TRUE(draw(c, 11, 0));
    // Four coinciding corners draw nothing, although corners are otherwise inclusive and one pixel
    // might be expected at (40, 40).
    const Corners point = {"point", {40, 40, 40, 40}, {30, 30, 30, 30}, {0, 29, 0, 29}, {0, 0, 19, 19}};
    EXPECT_TRUE(draw(point, 0, 0));
}

// Under key -2 the fourth byte of a palette entry decides whether its pixels appear. With all 256
// of them cleared the target must stay as it was, yet the call still returns 1, as a draw without
// visible pixels is not a refusal.
TEST_F(Warp, PaletteCopyUnderAlphaKeyWithClearFourthBytesDrawsNothing) {
    BmpB src;
    tk::RandomB(&src, 30, 20, false, 10);
    for (int i = 0; i < 256; i++) src.palette[i * 4 + 3] = 0;
    BmpF dst, base;
    tk::RandomF(&base, 200, 120, 11);
    IMG_CopyF(&dst, &base);
    const Corners c = {"quad", {20, 60, 25, 55}, {10, 15, 40, 35}, {0, 29, 0, 29}, {0, 0, 19, 19}};
    EXPECT_EQ(DRW_DrawQUAD_FB(QuadParam(&dst, DRW_FMT_F, &src, DRW_FMT_B, c, 0, 0, -2), 0), 1);
    EXPECT_EQ(std::memcmp(dst.pixels, base.pixels, IMG_SizeF(&dst)), 0);
}

// A target or source without pixels makes both entry points return 0 and write one line. The two
// texts say that there is no drawing area (the target) or no image area (the source).
TEST_F(Warp, ImagesWithoutPixelsAreRefusedWithADebugLine) {
    BmpF src, dst, none;
    BmpB pal;
    tk::RandomF(&src, 10, 10, 12);
    tk::RandomF(&dst, 20, 20, 13);
    tk::RandomB(&pal, 10, 10, false, 14);
    const Corners c = {"quad", {0, 9, 0, 9}, {0, 0, 9, 9}, {0, 9, 0, 9}, {0, 0, 9, 9}};
    struct Row {
        int fb;
        ImageRef dst, src;
        const char* line;
    };
    // The first three rows use an image object that was never created, the last a null pointer.
    // The cast gives that null its BmpB type, which a bare nullptr would not carry into ImageRef.
    const Row rows[] = {{0, &none, &src, "描画領域がありません\n"},
                        {0, &dst, &none, "画像領域がありません\n"},
                        {1, &none, &pal, "描画領域がありません\n"},
                        {1, &dst, ImageRef(static_cast<BmpB*>(nullptr)), "画像領域がありません\n"}};
    for (const Row& r : rows) {
        // A fresh capture for each row keeps its text apart from the lines of the rows before it.
        plat::ScopedDebugCapture cap;
        const int32_t got = r.fb ? DRW_DrawQUAD_FB(QuadParam(r.dst, DRW_FMT_F, r.src, DRW_FMT_B, c, 0, 0), 0)
                                 : DRW_DrawQUAD_FF(QuadParam(r.dst, DRW_FMT_F, r.src, DRW_FMT_F, c, 0, 0), 0);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(cap.Text(), r.line);
    }
}

// Each row step tells its three outcomes apart, for every 24- and 32-bit family: a drawn row changes the
// target, the other two leave it.
TEST_F(Warp, RowStepsTellADrawnRowAnEmptyRowAndABlankModeApart) {
    // One source for each family: colour at 24 and at 32 bits, and a palette image that both
    // palette families read through the same PaletteSource.
    BmpF srcF;
    BmpT srcT;
    BmpB img;
    tk::RandomF(&srcF, 16, 4, 18);
    tk::RandomT(&srcT, 16, 4, 19);
    tk::RandomB(&img, 16, 4, false, 20);
    const PaletteSource pal = DRW_PaletteSourceOf(img);
    // The box ends at column 100 while the row buffer holds 200 pixels. A row from 150 to 170 is
    // therefore outside the box but still inside the memory, so a wrong write would show up in the
    // comparison.
    const ClipBox box = {0, 0, 100, 120};
    struct Case {
        const char* what;
        int32_t left, right, mode, outcome;
    };
    // Left 200 with right 0 stands for a row that no edge reached, and equal ends have no length.
    // The last case combines an empty row with a blank mode and expects EMPTY, so the extent must
    // be judged before the mode.
    const Case cases[] = {
        {"Copy", 10, 20, DRAW_COPY, DRW_QUAD_ROW_DRAWN},
        {"Add", 10, 20, DRAW_ADD, DRW_QUAD_ROW_DRAWN},
        {"Mesh", 10, 20, DRAW_MESH, DRW_QUAD_ROW_DRAWN},
        {"no edge reached the row", 200, 0, DRAW_COPY, DRW_QUAD_ROW_EMPTY},
        {"a row of no length", 30, 30, DRAW_COPY, DRW_QUAD_ROW_EMPTY},
        {"a row right of the box", 150, 170, DRAW_COPY, DRW_QUAD_ROW_EMPTY},
        {"Nega", 10, 20, DRAW_NEGA, DRW_QUAD_ROW_BLANK_MODE},
        {"Mono", 10, 20, DRAW_MONO, DRW_QUAD_ROW_BLANK_MODE},
        {"Nega on a row no edge reached", 200, 0, DRAW_NEGA, DRW_QUAD_ROW_EMPTY},
    };
    for (const Case& c : cases) {
        // Both edges start zeroed, so the left one samples from (0, 0). The right one gets u = 16
        // and v = 1, and the row runs between the two across the 16-pixel source.
        QuadEdge l{}, r{};
        l.x = c.left;
        r.x = c.right;
        r.tex.u = 16;
        r.tex.v = 1;
        for (int family = 0; family < 4; family++) {
            SCOPED_TRACE(std::string(c.what) + ", family " + std::to_string(family));
            // Families 0 and 1 are the 24-bit colour and palette steps, 2 and 3 their 32-bit
            // counterparts. The palette steps take no tone arguments.
            const int bpp = family < 2 ? 3 : 4;
            std::vector<uint8_t> row(size_t(200) * bpp), base;
            // A varying fill is used so that a drawn row stands out from it; base keeps the same
            // bytes for the check after the call.
            for (size_t i = 0; i < row.size(); i++) row[i] = uint8_t(i * 7 + 3);
            base = row;
            int32_t got = 0;
            switch (family) {
            case 0:
                got = DRW_DrawQUAD_FF_Row(row.data(), 5, &srcF, l, r, -1, box, 128, 128, 128, c.mode, 128);
                break;
            case 1:
                got = DRW_DrawQUAD_FB_Row(row.data(), 5, pal, l, r, -1, box, c.mode, 128);
                break;
            case 2:
                got = DRW_DrawQUAD_TT_Row(row.data(), 5, &srcT, l, r, -1, box, 128, 128, 128, c.mode, 128);
                break;
            default:
                got = DRW_DrawQUAD_TB_Row(row.data(), 5, pal, l, r, -1, box, c.mode, 128);
                break;
            }
            EXPECT_EQ(got, c.outcome);
            // Tested in both directions: a step that reports DRAWN must have changed some byte,
            // and one that reports EMPTY or BLANK_MODE must have left all 200 pixels alone.
            EXPECT_EQ(row != base, c.outcome == DRW_QUAD_ROW_DRAWN);
        }
    }
}

// The target is 10 x 10 while the screen is 200 x 120, so clipping to the screen alone would let
// rows run past the image. The draws must stay within the target's own size and still match the
// reference picture.
TEST_F(Warp, HostileCornersAndSmallSlotsStayInBounds) {
    BmpF src, base;
    tk::RandomF(&src, 13, 7, 15);
    tk::RandomF(&base, 10, 10, 16);
    BmpB pal;
    tk::RandomB(&pal, 13, 7, true, 17);
    // The first set stretches the target corners far beyond the image, the second does so with the
    // source corners on a 13 x 7 image, and the third covers more than the small target on all
    // sides.
    const Corners wild[] = {
        {"far", {-30000, 30000, -30000, 30000}, {-30000, -30000, 30000, 30000}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"huge source", {0, 9, 0, 9}, {0, 0, 9, 9}, {-30000, 30000, 30000, -30000}, {-30000, 0, 30000, 5}},
        {"slot", {-5, 150, -5, 150}, {-5, -5, 110, 110}, {0, 12, 0, 12}, {0, 0, 6, 6}},
    };
    for (const Corners& c : wild)
        for (int mode : {0, 1, 3, 5, 11, 13})
            for (int32_t key : {-1, -2, 3})
                for (const bool fb : {false, true}) {
                    // The reference takes its own parameter block. Mode, level, key and step must
                    // repeat what the real call gets below, or the two pictures would differ for
                    // no fault of the drawing.
                    tk::RefQuadF q;
                    for (int i = 0; i < 4; i++)
                        q.x[i] = c.x[i], q.y[i] = c.y[i], q.u[i] = c.u[i], q.v[i] = c.v[i];
                    q.mode = mode;
                    q.level = 65535;
                    q.key = key;
                    // The palette source is drawn with step 1 and the colour source with step 0,
                    // the same values as the last argument of the two draw calls.
                    q.step = fb ? 1 : 0;
                    tk::GuardedF slot(base);
                    BmpF want;
                    IMG_CopyF(&want, &base);
                    if (fb) {
                        tk::RefDrawQuadFB(want, pal, q);
                        DRW_DrawQUAD_FB(
                            QuadParam(&slot.Image(), DRW_FMT_F, &pal, DRW_FMT_B, c, mode, 65535, key), 1);
                    } else {
                        tk::RefDrawQuadFF(want, src, q);
                        DRW_DrawQUAD_FF(
                            QuadParam(&slot.Image(), DRW_FMT_F, &src, DRW_FMT_F, c, mode, 65535, key), 0);
                    }
                    const std::string what = std::string(c.what) + (fb ? " palette" : " colour") + " mode " +
                                             std::to_string(mode) + " key " + std::to_string(key);
                    // Damage looks at the memory around the image and the next check at its
                    // pixels, so a stray write is reported apart from a wrong colour.
                    EXPECT_EQ(slot.Damage(), "") << what;
                    EXPECT_EQ(tk::FirstDifferenceF(slot.Image(), want), "") << what;
                }
}

// ---- the sweep ----------------------------------------------------------------------------------------

constexpr int kSW = 13, kSH = 7;

// Shapes for a 13 x 7 source. "identity" spans 5 to 17, which is 13 columns and so one to one,
// while "inclusive" is one column and one row larger. In "self-crossing" the left edge goes from y
// 4 to 10 and the right one from 14 to 2, so the top and bottom edges cross. The edge sets each
// run over one side of the clip box that WarpSweep installs.
std::vector<Corners> CornerSets() {
    std::vector<Corners> v = {
        {"identity", {5, 17, 5, 17}, {4, 4, 10, 10}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"inclusive", {5, 18, 5, 18}, {4, 4, 11, 11}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"mirrored", {5, 30, 5, 30}, {4, 4, 20, 20}, {12, 0, 12, 0}, {6, 6, 0, 0}},
        {"sheared", {5, 17, 9, 21}, {4, 8, 14, 18}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"self-crossing", {5, 17, 5, 17}, {4, 14, 10, 2}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"line", {3, 30, 3, 30}, {10, 10, 10, 10}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"point", {8, 8, 8, 8}, {8, 8, 8, 8}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"left edge", {-5, 20, -5, 20}, {4, 4, 16, 16}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"right edge", {28, 45, 28, 45}, {4, 4, 16, 16}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"top edge", {5, 30, 5, 30}, {-6, -6, 8, 8}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"bottom edge", {5, 30, 5, 30}, {20, 20, 34, 34}, {0, 12, 0, 12}, {0, 0, 6, 6}},
        {"source outside", {2, 36, 2, 36}, {2, 2, 26, 26}, {-50, 62, -10, 60}, {-20, -5, 56, 50}},
    };
    // Rotations of a 2x-scaled copy about the screen's middle.
    for (double deg : {10.0, 45.0, 90.0}) {
        Corners c = {deg == 10.0   ? "rotated 10"
                     : deg == 45.0 ? "rotated 45"
                                   : "rotated 90",
                     {},
                     {},
                     {0, 12, 0, 12},
                     {0, 0, 6, 6}};
        const double a = deg * 3.14159265358979 / 180, cx = 20, cy = 15;
        // Half extents of 13 and 7 give a 26 x 14 rectangle, twice the source in each direction,
        // centred on the origin and in the corner order of Corners.
        const double px[4] = {-13, 13, -13, 13}, py[4] = {-7, -7, 7, 7};
        for (int n = 0; n < 4; n++) {
            // Rotates about the origin, moves to (20, 15) and rounds to whole pixels. At 90
            // degrees corner 0, (-13, -7), becomes (20 + 7, 15 - 13) = (27, 2).
            c.x[n] = int(std::lround(cx + px[n] * std::cos(a) - py[n] * std::sin(a)));
            c.y[n] = int(std::lround(cy + px[n] * std::sin(a) + py[n] * std::cos(a)));
        }
        v.push_back(c);
    }
    return v;
}

// The parameter picks the source: false for the 24-bit colour image, true for the palette image.
class WarpSweep : public ScreenKept<::testing::TestWithParam<bool>> {
  protected:
    void SetUp() override {
        ScreenKept::SetUp();
        DSP_InitSprite(40, 30);
        // The box is inset by 2 columns and 3 rows from the 40 x 30 screen, so drawing that clips
        // to the image instead of the box is noticed. The 25 x 18 target ends inside the box, and
        // there the image size is the tighter limit on the right and below.
        ScreenClipBox = {2, 3, 38, 27};
    }
};

TEST_P(WarpSweep, MatchesTheReferenceOverTheWholeTarget) {
    const bool fb = GetParam();
    const std::vector<Corners> sets = CornerSets();
    // The palette run gets one mode more than the colour run, so the two sweeps differ in length
    // and the counter meets other combinations.
    std::vector<int> modes;
    for (int m = 0; m <= 13; m++) modes.push_back(m);
    modes.push_back(47);
    if (fb) modes.push_back(23);
    const int levels[] = {0, 1, 128, 255, 256, 300, 65535};
    const tk::RefTone tones[] = {{128, 128, 128}, {0, 0, 0}, {200, 200, 200}, {255, 255, 255}, {200, 90, 30}};
    // Each pair holds the step passed to the draw and the interlace phase set before it.
    const int steps[][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
    // Sources: random, and flat in the key colour or index.
    BmpF srcF, flatF;
    tk::RandomF(&srcF, kSW, kSH, 21);
    IMG_CreateF(&flatF, kSW, kSH);
    // One flat colour, B 9, G 8, R 7, which is the key 0x070809 used with it below: blue is the
    // lowest byte of a key.
    for (int i = 0; i < kSW * kSH; i++)
        flatF.pixels[i * 3] = 9, flatF.pixels[i * 3 + 1] = 8, flatF.pixels[i * 3 + 2] = 7;
    // Takes the key from the first source pixel, so at least that pixel is keyed out; a key picked
    // at random would hardly ever occur in the image.
    const int32_t presentF = srcF.pixels[0] | srcF.pixels[1] << 8 | srcF.pixels[2] << 16;
    BmpB srcB, flatB, clearB;
    tk::RandomB(&srcB, kSW, kSH, false, 22);
    tk::RandomB(&flatB, kSW, kSH, true, 23);
    // Overwrites just the indices and keeps the random palette. With key 7 the whole image is then
    // keyed out.
    std::memset(flatB.pixels, 7, size_t(kSW) * kSH);
    tk::RandomB(&clearB, kSW, kSH, false, 24);
    for (int i = 0; i < 256; i++) clearB.palette[i * 4 + 3] = 0;
    BmpF screen, small;
    tk::RandomF(&screen, 40, 30, 25);
    tk::RandomF(&small, 25, 18, 26);

    size_t counter = 0;
    int failures = 0;
    // Corners, modes, keys and tones are fully crossed, while level, step, target and fast path
    // are drawn from a running counter to keep the sweep short. The failure limit is tested once
    // for each key, so a batch of five tones is finished and a few more than five failures can be
    // reported.
    for (const Corners& c : sets)
        for (int mode : modes)
            for (int k = 0; k < 4 && failures < 5; k++)
                for (const tk::RefTone& tone : tones) {
                    // Each mode takes 4 keys times 5 tones, 20 consecutive numbers, enough to pass
                    // through all seven levels and all four steps. Number 10, for example, gives
                    // level 255, step 1 with phase 1, the screen-sized target and the fast paths
                    // on.
                    const size_t n = counter++;
                    const int level = levels[n % 7];
                    const int step = steps[n % 4][0], phase = steps[n % 4][1];
                    BmpF& base = (n / 4) % 2 ? small : screen;
                    tk::RefQuadF q;
                    for (int i = 0; i < 4; i++)
                        q.x[i] = c.x[i], q.y[i] = c.y[i], q.u[i] = c.u[i], q.v[i] = c.v[i];
                    q.tone = tone;
                    q.mode = mode;
                    q.level = level;
                    q.step = step;
                    q.phase = phase;
                    BmpF want, got;
                    IMG_CopyF(&want, &base);
                    IMG_CopyF(&got, &base);
                    // The drawing code reads the phase from shared state while the reference gets
                    // it in q.phase, so both have to be set from the same value before the draw.
                    DRW_SetInterlacePhase(phase);
                    // The colour source is drawn with the fast paths off on every other case.
                    DRW_SetFastPathsFF(n % 2 == 0);
                    if (!fb) {
                        const BmpF& s = k == 3 ? flatF : srcF;
                        // Keys by k: none, the alpha key -2, a colour that occurs in the random
                        // source, and the flat source's own colour, which leaves nothing to draw.
                        q.key = k == 0 ? -1 : k == 1 ? -2 : k == 2 ? presentF : 0x070809;
                        tk::RefDrawQuadFF(want, s, q);
                        DRW_DrawQUAD_FF(QuadParam(&got, DRW_FMT_F, const_cast<BmpF*>(&s), DRW_FMT_F, c, mode,
                                                  level, q.key, tone),
                                        step);
                    } else {
                        // With and without fourth palette bytes under -2; index 7 keyed out.
                        const BmpB& s = k == 3 ? flatB : (n / 8) % 2 ? clearB : srcB;
                        q.key = k == 0 ? -1 : k == 1 ? -2 : 7;
                        tk::RefDrawQuadFB(want, s, q);
                        DRW_DrawQUAD_FB(QuadParam(&got, DRW_FMT_F, const_cast<BmpB*>(&s), DRW_FMT_B, c, mode,
                                                  level, q.key, tone),
                                        step);
                    }
                    // The switch is global, so it is turned back on before the comparison and the
                    // next case or test starts from the usual setting.
                    DRW_SetFastPathsFF(true);
                    if (std::memcmp(got.pixels, want.pixels, IMG_SizeF(&got)) != 0) {
                        // The search needs no end check because memcmp has just found a
                        // difference. The byte offset is then turned into a position: 245 on a
                        // 40-wide target is pixel 81, so (1, 2), byte 2, which is red.
                        size_t at = 0;
                        while (got.pixels[at] == want.pixels[at]) at++;
                        ADD_FAILURE()
                            << c.what << " fast " << (n % 2 == 0) << " mode " << mode << " level " << level
                            << " key " << q.key << " tone " << tone.r << "," << tone.g << "," << tone.b
                            << " step " << step << "/" << phase << " target " << got.width << ": pixel ("
                            << at / 3 % got.width << ", " << at / 3 / got.width << ") byte " << at % 3
                            << " got " << int(got.pixels[at]) << " want " << int(want.pixels[at]);
                        failures++;
                    }
                }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(BothSources, WarpSweep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             // Gives the two runs readable names in place of their index.
                             return i.param ? "Palette" : "Colour";
                         });

} // namespace
