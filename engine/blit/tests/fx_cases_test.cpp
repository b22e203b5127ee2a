// Fixed cases of the plain 24-bit blitter's moving, thinning, lens and wipe modes: each draw with the rows,
// columns or pixels it must leave.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/blit/onto24/plain.h"
#include "engine/display/clip.h"
#include "engine/display/interlace.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/services/state.h"
#include "platform/system/crand.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Channels stand in memory order, blue first. They are int so that a weighted sum worked out in a
// test is compared with the stored byte without being cut to 8 bits first.
struct Px {
    int b, g, r;
    bool operator==(const Px&) const = default;
};

// Rows are read as packed, with no padding after the last pixel: in an 800-wide image, pixel (2,
// 1) starts at byte (800 + 2) * 3 = 2406. x and y are not checked, so callers must stay inside the
// image.
Px At(const BmpF& img, int x, int y) {
    const uint8_t* p = img.pixels + (size_t(y) * img.width + x) * 3;
    return {p[0], p[1], p[2]};
}

// Creates the image through IMG_CreateF before writing, so a second call on the same target resets
// it between two draws. Each channel keeps just its low byte, so f has to return 0 to 255.
void Fill(BmpF* img, int w, int h, const std::function<Px(int, int)>& f) {
    IMG_CreateF(img, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = img->pixels + (size_t(y) * w + x) * 3;
            const Px c = f(x, y);
            p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
        }
}

// A source whose pixels tell their place apart.
Px Place(int x, int y) {
    // The pattern repeats after 256 pixels on both axes, because 7 * 256 and 13 * 256 are
    // multiples of 256 too, so a shift by exactly 256 goes unseen. It never yields kBase: blue 50
    // and green 60 need x = 50 and y = 60 modulo 256, where red is 350 + 780 + 1 = 1131, which is
    // 107 and not 70.
    return {x & 255, y & 255, (x * 7 + y * 13 + 1) & 255};
}
constexpr Px kBase = {50, 60, 70};

class FxCases : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        ScreenClipBox = {0, 0, 800, 600};
        ScreenSpanWidth = 800;
        ScreenSpanHeight = 600;
        // Seeding with 5 gives the random table the same contents on each run. The generator's own
        // state is saved first and put back afterwards, so the seeding does not reach beyond the
        // table.
        const uint32_t state = plat::CRandState();
        plat::SetCRandState(5);
        SYS_InitRandTable();
        plat::SetCRandState(state);
    }
    // Draws src at (dx, dy) from (sx, sy), w x h, in mode and level onto dst (clip: the whole target).
    static int32_t Draw(BmpF* dst, BmpF* src, int dx, int dy, int w, int h, int sx, int sy, int mode,
                        int level, int r = 128, int g = 128, int b = 128, uint32_t flags = 0,
                        int32_t key = -1) {
        // The size is passed twice, for target and source, so nothing is scaled. The mode fills
        // the low half of the word and the level the high half: mode 14 at level 128 becomes
        // 0x0080000E. The mask keeps a level such as 0xC0FF to its 16 bits.
        DrawParam p = DRW_MakeParamSimple(DRW_FMT_F, dst, dx, dy, w, h, DRW_FMT_F, src, sx, sy, w, h, r, g, b,
                                          key, DrawClip::Of({0, 0, dst->width, dst->height}),
                                          uint32_t(mode) | uint32_t(level & 0xFFFF) << 16, flags);
        return DRW_DrawBMP_FF(p, 0);
    }
    // Walks the size of a, so b must be at least as large. A pixel counts once, however many of
    // its channels differ.
    static int Changed(const BmpF& a, const BmpF& b) {
        int n = 0;
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++) n += !(At(a, x, y) == At(b, x, y));
        return n;
    }

    // Built with the fixture, hence before SetUp runs, and released after the test body, so the
    // tables are in place for every draw a test makes.
    tk::ScopedBlitTables tables_;
};

TEST_F(FxCases, DissolveDrawsAboutHalfAtLevel128AndMovesTheCursorByEveryPixel) {
    BmpF src, a, b;
    Fill(&src, 20, 10, [](int, int) { return Px{255, 255, 255}; });
    Fill(&a, 20, 10, [](int, int) { return kBase; });
    Fill(&b, 20, 10, [](int, int) { return kBase; });
    // A known cursor lets the test read the same table entries as the draw: 20 x 10 pixels take
    // entries 1000 to 1199 and leave the cursor at 1200, including the pixels that are not drawn.
    RandCursor = 1000;
    Draw(&a, &src, 0, 0, 20, 10, 0, 0, 14, 128);
    EXPECT_EQ(RandCursor, 1200u);
    int drawn = 0;
    // A pixel is drawn when the low byte of its entry is below the level. With 200 entries at
    // level 128 about 100 are expected; the limits 60 and 140 below guard against a degenerate
    // table. Until its own draw, b serves as the untouched copy.
    for (int k = 0; k < 200; k++) drawn += (RandTable[1000 + k] & 0xFF) < 128;
    EXPECT_EQ(Changed(a, b), drawn);
    EXPECT_GT(drawn, 60);
    EXPECT_LT(drawn, 140);
    // The next call continues the sequence and picks other pixels.
    Draw(&b, &src, 0, 0, 20, 10, 0, 0, 14, 128);
    EXPECT_GT(Changed(a, b), 0);
}

TEST_F(FxCases, MosaicCopiesAtLevel0AndCentresItsBlocks) {
    BmpF src, dst;
    Fill(&src, 40, 12, Place);
    Fill(&dst, 40, 12, [](int, int) { return kBase; });
    Draw(&dst, &src, 0, 0, 40, 12, 0, 0, 15, 0);
    for (int x = 0; x < 40; x++) EXPECT_EQ(At(dst, x, 3), Place(x, 3)) << x;
    // Blocks of 8 on a 20-wide rectangle: a block of 2, then blocks of 8 (20 mod 8 = 4, halved).
    Fill(&dst, 40, 12, [](int, int) { return kBase; });
    Draw(&dst, &src, 0, 0, 20, 12, 0, 0, 15, 7);
    const int rowOffset = 0; // 12 mod 8 = 4: the first block row is 2 rows high
    for (int x = 0; x < 20; x++) {
        // Level 7 means blocks of 8. Columns 0 and 1 sample source column 0, columns 2 to 9 sample
        // 8, 10 to 17 sample 16, and 18 and 19 sample 24. That last sample lies beyond the 20-wide
        // rectangle, which is why the source is wider than what is drawn.
        const int col = x < 2 ? 0 : 8 * (1 + (x - 2) / 8);
        EXPECT_EQ(At(dst, x, 1), Place(col, rowOffset)) << x;
        EXPECT_EQ(At(dst, x, 2), Place(col, 8)) << x;
    }
}

TEST_F(FxCases, ScatterCopiesAt0MovesByAtMost2AtLevel1AndKeepsTheTargetAt256) {
    BmpF src, dst, before;
    Fill(&src, 30, 30, [](int, int) { return Px{255, 255, 255}; });
    Fill(&dst, 30, 30, [](int, int) { return Px{0, 0, 0}; });
    Draw(&dst, &src, 10, 10, 5, 5, 0, 0, 16, 0);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++) {
            // At level 0 the 5 x 5 rectangle lands unmoved on 10 to 14 in both directions, and the
            // rest of the target must stay black.
            const bool in = x >= 10 && x < 15 && y >= 10 && y < 15;
            EXPECT_EQ(At(dst, x, y), in ? (Px{255, 255, 255}) : (Px{0, 0, 0}));
        }
    Fill(&dst, 30, 30, [](int, int) { return Px{0, 0, 0}; });
    Draw(&dst, &src, 10, 10, 5, 5, 0, 0, 16, 1);
    int moved = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++) {
            if (At(dst, x, y) == (Px{0, 0, 0})) continue;
            moved++;
            // Columns and rows 10 to 14 moved by at most 2 give 8 to 16. The count is of lit
            // target pixels, so two source pixels that land on the same spot count once; hence the
            // loose lower limit after the loop.
            EXPECT_TRUE(x >= 8 && x < 17 && y >= 8 && y < 17) << x << ", " << y;
        }
    EXPECT_GT(moved, 0);
    Fill(&dst, 30, 30, Place);
    Fill(&before, 30, 30, Place);
    Draw(&dst, &src, 10, 10, 5, 5, 0, 0, 16, 256);
    EXPECT_EQ(Changed(dst, before), 0);
}

TEST_F(FxCases, ScatterWritesAnywhereInTheTargetButNotBeyondIt) {
    BmpF src, dst, before;
    Fill(&src, 64, 64, [](int, int) { return Px{255, 255, 255}; });
    Fill(&dst, 64, 64, [](int, int) { return Px{0, 0, 0}; });
    Fill(&before, 64, 64, [](int, int) { return Px{0, 0, 0}; });
    // Built by hand because Draw clips to the whole target, while this case needs a box smaller
    // than the target. The rectangle covers 24 to 39 and lies wholly inside the box of 20 to 43.
    DrawParam p = DRW_MakeParamSimple(DRW_FMT_F, &dst, 24, 24, 16, 16, DRW_FMT_F, &src, 0, 0, 16, 16, 128,
                                      128, 128, -1, DrawClip::Of({20, 20, 44, 44}), 16u | 40u << 16, 0);
    DRW_DrawBMP_FF(p, 0);
    int outsideBox = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            if (!(At(dst, x, y) == At(before, x, y)) && (x < 20 || x >= 44 || y < 20 || y >= 44))
                outsideBox++;
    // At least one white pixel has to land outside the box: the displacement of mode 16 is not
    // held back by the clip box.
    EXPECT_GT(outsideBox, 0);
}

TEST_F(FxCases, NoiseKeepsTheImageAt0AndOnlyDarkensAt256) {
    BmpF src, dst;
    Fill(&src, 16, 8, Place);
    Fill(&dst, 16, 8, [](int, int) { return kBase; });
    Draw(&dst, &src, 0, 0, 16, 8, 0, 0, 18, 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) EXPECT_EQ(At(dst, x, y), Place(x, y));
    // From white, a darkened pixel cannot be missed, and equal channels show that the noise acts
    // on the whole pixel and not on each colour apart. More than half of the 128 pixels must fall
    // below 255.
    Fill(&src, 16, 8, [](int, int) { return Px{255, 255, 255}; });
    Draw(&dst, &src, 0, 0, 16, 8, 0, 0, 18, 256);
    int darker = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) {
            const Px c = At(dst, x, y);
            EXPECT_TRUE(c.b == c.g && c.g == c.r);
            darker += c.b < 255;
        }
    EXPECT_GT(darker, 64);
}

TEST_F(FxCases, VerticalWavesCopyAtAmplitude0AndFillRowsFromBeyondTheRectangle) {
    BmpF src, dst;
    Fill(&src, 20, 60, Place);
    struct Row {
        int mode, r, g, b;
        Px fill;
    };
    // In mode 24 the fill is twice the tone's excess over 128: 200 gives 144 and 255 gives 254.
    // The third row has a different tone per channel to show that they are not swapped, with the
    // fill in blue, green, red order. Mode 25 fills with black whatever the tone.
    const Row rows[] = {{24, 128, 128, 128, {0, 0, 0}},
                        {24, 200, 200, 200, {144, 144, 144}},
                        {24, 128, 200, 255, {254, 144, 0}},
                        {25, 128, 128, 128, {0, 0, 0}},
                        {25, 200, 90, 30, {0, 0, 0}}};
    for (const Row& w : rows) {
        Fill(&dst, 20, 60, [](int, int) { return kBase; });
        // This draw uses the default tone of 128, not the row's, so the copy can be compared with
        // plain source pixels.
        Draw(&dst, &src, 0, 0, 20, 60, 0, 0, w.mode, 0);
        if (w.mode == 24 && w.r == 128) {
            for (int y = 0; y < 60; y++) EXPECT_EQ(At(dst, 5, y), Place(5, y)) << y;
        }
        // Amplitude 255 at phase 192: the first rows read above the rectangle and are filled.
        Fill(&dst, 20, 60, [](int, int) { return kBase; });
        // The low byte of the level is the amplitude, 0xFF = 255, and the high byte the phase,
        // 0xC0 = 192. Row 0 is enough to check, since it reads from above the rectangle.
        Draw(&dst, &src, 0, 0, 20, 60, 0, 0, w.mode, 0xC0FF, w.r, w.g, w.b);
        for (int x = 0; x < 20; x++) EXPECT_EQ(At(dst, x, 0), w.fill) << "mode " << w.mode << " tone " << w.r;
    }
}

TEST_F(FxCases, WobbleAtRestDrawsTheImageInWholeTilesAndNothingBelow8Pixels) {
    BmpF src, dst;
    Fill(&src, 40, 30, Place);
    // Word 0: Copy of the whole rectangle.
    Fill(&dst, 40, 30, [](int, int) { return kBase; });
    Draw(&dst, &src, 0, 0, 37, 29, 0, 0, 22, 0);
    // Pixel (36, 28) lies in the part that whole tiles would leave out, so finding it copied
    // proves that word 0 does not go through the tiling.
    EXPECT_EQ(At(dst, 36, 28), Place(36, 28));
    // Amplitude 0 with a phase: 8 x 8 tiles of 4 x 3, the last 37 mod 8 columns and 29 mod 8 rows untouched.
    Fill(&dst, 40, 30, [](int, int) { return kBase; });
    Draw(&dst, &src, 0, 0, 37, 29, 0, 0, 22, 0x4000);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            EXPECT_EQ(At(dst, x, y), x < 32 && y < 24 ? Place(x, y) : kBase) << x << ", " << y;
    // A side of 7 holds no whole tile of 8, so neither 7 x 20 nor 20 x 7 may write a pixel. The
    // word is not 0, which would make it a plain copy.
    for (int mode : {22, 23}) {
        Fill(&dst, 40, 30, [](int, int) { return kBase; });
        Draw(&dst, &src, 0, 0, 7, 20, 0, 0, mode, 0x4080);
        Draw(&dst, &src, 0, 0, 20, 7, 0, 0, mode, 0x4080);
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) EXPECT_EQ(At(dst, x, y), kBase);
    }
}

// ---- the lens pulse -----------------------------------------------------------------------------------

class Lens : public FxCases {
  protected:
    // The source exceeds the screen by 200 columns and 100 rows, so a scrolled start such as (30,
    // 20) still finds 800 x 600 pixels. The base set-up has to run as well, for the screen globals
    // and the random table.
    void SetUp() override {
        FxCases::SetUp();
        Fill(&src_, 1000, 700, Place);
        Fill(&dst_, 800, 600, [](int, int) { return kBase; });
    }
    void Pulse(int level, int fx, int fy, int sx, int sy, int variant, int progress) {
        DrawParam p =
            DRW_MakeParamSimple(DRW_FMT_F, &dst_, 0, 0, 800, 600, DRW_FMT_F, &src_, sx, sy, 800, 600, 128,
                                128, 128, -1, DrawClip::OfScreen(), 28u | uint32_t(level) << 16, 0);
        // The focus travels in the second target point, the variant in mode2 and the strength in
        // progress. They are set after the parameter is made because DRW_MakeParamSimple takes
        // none of them.
        p.dstPt[1] = {fx, fy};
        p.mode2 = uint16_t(variant);
        p.progress = uint16_t(progress);
        DRW_DrawBMP_FF(p, 0);
    }
    BmpF src_, dst_;
};

TEST_F(Lens, PhaseZeroTilesTheScreenWithTheScrolledSource) {
    for (int variant : {0, 1}) {
        Fill(&dst_, 800, 600, [](int, int) { return kBase; });
        Pulse(0x00FF, 400, 300, 30, 20, variant, 256);
        for (int y = 0; y < 600; y += 7)
            for (int x = 0; x < 800; x += 5)
                ASSERT_EQ(At(dst_, x, y), Place(x + 30, y + 20))
                    << "variant " << variant << " at " << x << ", " << y;
    }
}

TEST_F(Lens, ProgressZeroDrawsNothing) {
    for (int variant : {0, 1}) {
        // The level is that of the strongest pulse, so progress alone must stop the draw. The
        // target is not refilled between the variants, as neither may change it.
        Pulse(0x40FF, 400, 300, 0, 0, variant, 0);
        for (int y = 0; y < 600; y += 11)
            for (int x = 0; x < 800; x += 13) ASSERT_EQ(At(dst_, x, y), kBase);
    }
}

TEST_F(Lens, StrongestPulseWidensTheMiddleColumnBy128) {
    // Level 0x40FF: A = 64. With the focus at x 400 the middle column spans 320..480 on the grid and is
    // drawn over 256..544, scaled from its own 160 columns; its neighbours shrink by 128 and move right 64.
    Fill(&src_, 1000, 700, [](int x, int) { return Px{x & 255, x >> 8, 0}; });
    Pulse(0x40FF, 400, 300, 0, 0, 0, 256);
    // Cell (2, 2) covers rows 240..360 shifted by -48 and grown by 96: rows 192.....
    const int y = 300;
    EXPECT_EQ(At(dst_, 256, y), (Px{320 & 255, 320 >> 8, 0}));
    // The last of the 288 drawn columns, 287 * 160 / 288, rounds down to 159, which is source
    // column 320 + 159 = 479.
    EXPECT_EQ(At(dst_, 543, y), (Px{479 & 255, 479 >> 8, 0}));
    // Left of it the column 1 cell (80..320, 240 wide) is drawn 112 wide from x 144.
    EXPECT_EQ(At(dst_, 144, y), (Px{80, 0, 0}));
}

TEST_F(Lens, FocusAtTheOriginLeavesRowAndColumnOneEmpty) {
    // Grid lines 1 and 2 are both 0: cells of row 1 and column 1 have no size; the others tile the rest.
    Pulse(0x00FF, 0, 0, 0, 0, 0, 256);
    for (int y = 0; y < 600; y += 9)
        for (int x = 0; x < 800; x += 7) ASSERT_EQ(At(dst_, x, y), Place(x, y)) << x << ", " << y;
}

// ---- wipes --------------------------------------------------------------------------------------------

class Wipes : public FxCases {
  protected:
    void SetUp() override {
        FxCases::SetUp();
        // The source is 801 wide for the odd-width case, which draws one column more than the
        // others.
        Fill(&src_, 801, 600, Place);
    }
    // Draws mode at level over a fresh target of w x h, returning the target.
    BmpF& Wipe(int mode, int level, int w = 800, int h = 600, int step = 0) {
        // Each call starts from a fresh target, so results of successive calls in one test do not
        // mix. A nonzero step makes the blitter skip rows.
        Fill(&dst_, w, h, [](int, int) { return kBase; });
        DrawParam p =
            DRW_MakeParamSimple(DRW_FMT_F, &dst_, 0, 0, w, h, DRW_FMT_F, &src_, 0, 0, w, h, 128, 128, 128, -1,
                                DrawClip::Of({0, 0, w, h}), uint32_t(mode) | uint32_t(level) << 16, 0);
        DRW_DrawBMP_FF(p, step);
        return dst_;
    }
    // Copied and Untouched cannot both hold, since Place never gives kBase. For a mixed pixel both
    // may be false.
    bool Copied(int x, int y) const { return At(dst_, x, y) == Place(x, y); }
    bool Untouched(int x, int y) const { return At(dst_, x, y) == kBase; }
    int RowsCopied(int x) const {
        int n = 0;
        for (int y = 0; y < dst_.height; y++) n += Copied(x, y);
        return n;
    }
    BmpF src_, dst_;
};

TEST_F(Wipes, SoftWipeUpLeavesAScreenHighRectangleAt0AndCopiesAllAt256) {
    Wipe(29, 0);
    for (int y = 0; y < 600; y++) ASSERT_TRUE(Untouched(5, y)) << y;
    Wipe(29, 256);
    for (int y = 0; y < 600; y++) ASSERT_TRUE(Copied(5, y)) << y;
}

TEST_F(Wipes, SoftWipeDownAtHalfwayCopiesMixesAndLeavesItsThreeBands) {
    Wipe(30, 128);
    // The three bands are 172 copied rows, 255 mixed rows from 172 to 426, and the untouched rest
    // from 427.
    for (int y = 0; y < 172; y++) ASSERT_TRUE(Copied(9, y)) << y;
    for (int y = 427; y < 600; y++) ASSERT_TRUE(Untouched(9, y)) << y;
    // Row 172 + k mixes with the target's weight k: mul(k, d) + mul(256 - k, s).
    for (int k : {0, 1, 100, 254}) {
        const int y = 172 + k;
        const Px s = Place(9, y), d = kBase;
        // Both products are rounded down before they are added, and the sum must not be joined
        // into one shift. For blue at k = 1 it gives (50 >> 8) + (2295 >> 8) = 0 + 8 = 8, while a
        // joint shift would give 2345 >> 8 = 9.
        auto mix = [k](int dd, int ss) { return (k * dd >> 8) + ((256 - k) * ss >> 8); };
        EXPECT_EQ(At(dst_, 9, y), (Px{mix(d.b, s.b), mix(d.g, s.g), mix(d.r, s.r)})) << y;
    }
}

TEST_F(Wipes, SoftWipeOutCoversAllColumnsAt256AndNoneAt0) {
    Wipe(33, 256);
    for (int x = 0; x < 800; x++) ASSERT_TRUE(Copied(x, 10)) << x;
    Wipe(33, 0);
    for (int x = 0; x < 800; x++) ASSERT_TRUE(Untouched(x, 10)) << x;
}

TEST_F(Wipes, AnOddWidthLeavesTheLastColumnAndKeepsRowsAligned) {
    for (int mode : {33, 39}) {
        // Column 800 has no partner and stays out of the wipe. Checking columns 0 and 799 on all
        // 40 rows shows that the skipped column is still stepped over in source and target;
        // otherwise each row would start further off.
        Wipe(mode, 256, 801, 40);
        for (int y = 0; y < 40; y++) {
            ASSERT_TRUE(Untouched(800, y)) << mode;
            ASSERT_TRUE(Copied(0, y) && Copied(799, y)) << mode << " row " << y;
        }
    }
}

TEST_F(Wipes, BlindsUpDrawsEveryRowAt256AndAStaircaseOf21RowsAt0) {
    Wipe(35, 256);
    EXPECT_EQ(RowsCopied(3), 600);
    Wipe(35, 0);
    // The 21 rows are groups of 1, 2, 3, 4, 5 and 6 rows that end 16 rows apart, at 511, 527, 543,
    // 559, 575 and 591. The checks below pin the first two groups and the last.
    EXPECT_EQ(RowsCopied(3), 21);
    EXPECT_TRUE(Copied(3, 511));
    EXPECT_TRUE(Copied(3, 526) && Copied(3, 527) && !Copied(3, 525));
    for (int y = 586; y <= 591; y++) EXPECT_TRUE(Copied(3, y)) << y;
    EXPECT_FALSE(Copied(3, 585));
}

TEST_F(Wipes, BlindsDownAt256And128) {
    Wipe(36, 256);
    // The same staircase is missing here: 600 - 21 = 579.
    EXPECT_EQ(RowsCopied(3), 579);
    Wipe(36, 128);
    for (int y = 0; y < 128; y++) ASSERT_TRUE(Copied(3, y)) << y;
    // From row 128 on, each group of 16 draws one row fewer: 15 rows from 128, and so on down to
    // the single row 352 = 128 + 14 * 16. From 368 on nothing is drawn.
    for (int y = 128; y < 143; y++) EXPECT_TRUE(Copied(3, y)) << y;
    EXPECT_FALSE(Copied(3, 143));
    EXPECT_TRUE(Copied(3, 352));
    for (int y = 353; y < 368; y++) EXPECT_FALSE(Copied(3, y)) << y;
    for (int y = 368; y < 600; y++) ASSERT_TRUE(Untouched(3, y)) << y;
}

TEST_F(Wipes, TileWipesDrawNothingAt0EverythingAt256AndBlendTheLastStep) {
    Wipe(41, 0, 128, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) ASSERT_TRUE(Untouched(x, y));
    Wipe(41, 256, 128, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) ASSERT_TRUE(Copied(x, y));
    Wipe(44, 256, 128, 64);
    const Px s = Place(17, 9);
    // Mode 44 still blends at level 256, with weights 112 and 144 out of 256. Blue at (17, 9) is
    // (5600 >> 8) + (2448 >> 8) = 21 + 9 = 30.
    auto mix = [](int d, int v) { return (112 * d >> 8) + (144 * v >> 8); };
    EXPECT_EQ(At(dst_, 17, 9), (Px{mix(kBase.b, s.b), mix(kBase.g, s.g), mix(kBase.r, s.r)}));
}

TEST_F(Wipes, VerticalSoftWipeWeightsAdvanceOnSkippedRows) {
    Wipe(30, 128, 800, 600, 1);
    // Row 174 is drawn with the weight of its own place in the band (2), counting the skipped row 173.
    const Px s = Place(9, 174);
    // Green tells the weights apart: weight 2 gives 254 * 174 >> 8 = 172, whereas weight 1, from
    // counting drawn rows alone, would give 173.
    auto mix = [](int d, int v) { return (2 * d >> 8) + (254 * v >> 8); };
    EXPECT_EQ(At(dst_, 9, 174), (Px{mix(kBase.b, s.b), mix(kBase.g, s.g), mix(kBase.r, s.r)}));
    EXPECT_TRUE(Untouched(9, 173));
}

} // namespace
