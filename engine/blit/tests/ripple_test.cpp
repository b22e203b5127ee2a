// The water ripple's field and step, the ring-wave table, and the spans that draw through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/blit/onto24/plain.h"
#include "engine/blit/ripple.h"
#include "engine/display/clip.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/draw/guarded_target.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Draws small random images through the ripple and ring-wave blits and checks the pixels, or the
// stepped heights, against a rule worked out in the test or a reference drawer. The blits lean on
// global state: a height field of two pages that trade places at each DRW_MoveRipple, a frame
// parity that changes with a ripple draw, and a ring table filled on first use. The fixture resets
// the scene before each test, so a test may count on page 1 and a still field at its start. Inside
// a test the order of calls matters: parity is read before the draw it predicts, and the page
// pointer is fetched again after a step.
constexpr int kW = DRW_RIPPLE_W, kH = DRW_RIPPLE_H;

struct Px {
    int b, g, r;
    bool operator==(const Px&) const = default;
};
// Rows are packed without padding, three bytes a pixel and blue first: in an image 40 wide, pixel
// (1, 2) starts at byte (2 * 40 + 1) * 3 = 243.
Px At(const BmpF& img, int x, int y) {
    const uint8_t* p = img.pixels + (size_t(y) * img.width + x) * 3;
    return {p[0], p[1], p[2]};
}

class RippleTest : public ::testing::Test {
  protected:
    void SetUp() override { tk::ResetScene(); }
    // Source and target rectangles have the same size, and the clip is the whole target. The mode
    // goes in the low 16 bits and the level above it, so mode 19 at level 254 gives 0x00FE0013.
    // The level is cast to unsigned first because 65535 shifted by 16 would not fit a signed int.
    static DrawParam Param(BmpF* dst, BmpF* src, int w, int h, int mode, int level, int32_t key = -1,
                           int r = 128, int g = 128, int b = 128, int sx = 0, int sy = 0) {
        return DRW_MakeParamSimple(DRW_FMT_F, dst, 0, 0, w, h, DRW_FMT_F, src, sx, sy, w, h, r, g, b, key,
                                   DrawClip::Of({0, 0, dst->width, dst->height}),
                                   uint32_t(mode) | uint32_t(level) << 16, 0);
    }
    // The reference's record of a w x h draw at (0, 0) clipped to a box of the same size.
    static tk::RefBlitFF RefOf(int w, int h, int mode, int level) {
        tk::RefBlitFF b;
        b.w = w, b.h = h;
        b.clipKind = 2;
        b.box = {0, 0, w, h};
        b.mode = mode, b.level = level;
        return b;
    }
    // As a member it exists before SetUp runs and lasts until the test body is over.
    tk::ScopedBlitTables tables_;
};

TEST_F(RippleTest, StillFieldDrawsTheImageOnAlternateCellRows) {
    BmpF src, dst, base;
    tk::RandomF(&src, 40, 30, 1);
    tk::RandomF(&dst, 40, 30, 2);
    IMG_CopyF(&base, &dst);
    // Read before the draw, since drawing flips the parity that this prediction starts from.
    const int first = 1 - DRW_RippleFrameParity();
    DRW_DrawBMP_FF(Param(&dst, &src, 40, 30, 20, 0), 0);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            const int r = y / 2;
            // A cell is two pixels high, and a border of two pixels is never drawn. With parity 0,
            // first is 1: cell row 2 (y 4 and 5) is drawn and cell row 1 (y 2 and 3) keeps the
            // base.
            const bool drawn = x >= 2 && x < 38 && y >= 2 && y < 28 && (first + r) % 2 == 1;
            EXPECT_EQ(At(dst, x, y), drawn ? At(src, x, y) : At(base, x, y)) << x << ", " << y;
        }
    // The same draw again takes the other cell rows, so the two together fill the whole interior
    // and still leave the border alone.
    DRW_DrawBMP_FF(Param(&dst, &src, 40, 30, 20, 0), 0);
    for (int y = 2; y < 28; y++)
        for (int x = 2; x < 38; x++) EXPECT_EQ(At(dst, x, y), At(src, x, y)) << x << ", " << y;
    EXPECT_EQ(At(dst, 1, 5), At(base, 1, 5));
    EXPECT_EQ(At(dst, 5, 29), At(base, 5, 29));
}

TEST_F(RippleTest, ADropSpreadsHalfItsDepthToTheDiagonalsOfTheUpdatedRows) {
    ASSERT_EQ(DRW_GetRipplePage(), 1);
    DRW_GetRippleBuf()[10 * kW + 10] = -256; // row 10: 10 + 1 is odd
    DRW_MoveRipple(0);
    // The step has swapped the pages, so a pointer taken before it would show the old heights.
    const int16_t* page = DRW_GetRippleBuf();
    for (int r : {9, 11})
        for (int c : {9, 11}) EXPECT_EQ(page[r * kW + c], -128) << r << ", " << c;
    EXPECT_EQ(page[10 * kW + 10], -256); // an even row is copied
    // Straight above the drop nothing arrives: a cell sums only its four diagonal neighbours, and
    // those of (row 9, column 10) are all zero.
    EXPECT_EQ(page[9 * kW + 10], 0);
    EXPECT_EQ(DRW_GetRipplePage(), 0);
}

TEST_F(RippleTest, ARowBetweenStillRowsStepsFromItsOldHeights) {
    DRW_GetRippleBuf()[10 * kW + 10] = -256; // row 10 is copied on the first step and kept on page 0
    DRW_MoveRipple(0);
    int16_t* page = DRW_GetRippleBuf();
    // Clears only the page that is current now. The other page still holds -256 from before the
    // first step, so a step that took the old height from the current page would give 0 here
    // instead of 128.
    std::fill(page, page + kW * kH, int16_t(0));
    DRW_MoveRipple(0); // row 10 sees still rows 9 and 11 and its old -256: (0 - 2 * -256) / 2, clamped
    const int16_t* after = DRW_GetRippleBuf();
    EXPECT_EQ(after[10 * kW + 10], 128);
    EXPECT_EQ(after[10 * kW + 11], 0);
}

// The step written out with explicit clamps, over a copy of both pages.
struct RefField {
    // Heights are kept in 32 bits so that four neighbours of up to 32767 and twice the old height
    // can be summed without overflow.
    std::vector<int32_t> page[2];
    // Starts at 0 where the tested field starts on page 1; what has to agree is that even rows are
    // the ones copied by the first step.
    int current = 0;
    RefField() {
        page[0].assign(size_t(kW) * kH, 0);
        page[1].assign(size_t(kW) * kH, 0);
    }
    // Reads the current page, writes the inner cells of the other one and then swaps them. With
    // edges set, the border of the current page is first overwritten from the cells next to it.
    // Columns go before rows, so a corner takes its value from the inner cell diagonal to it: (0,
    // 0) gets (1, 0), which already holds (1, 1).
    void Step(int edges, int FW, int FH) {
        auto& cur = page[current];
        auto& oth = page[1 - current];
        auto at = [&](auto& p, int r, int c) -> int32_t& { return p[size_t(r) * kW + size_t(c)]; };
        if (edges) {
            for (int r = 0; r < FH; r++)
                at(cur, r, 0) = at(cur, r, 1), at(cur, r, FW - 1) = at(cur, r, FW - 2);
            for (int c = 0; c < FW; c++)
                at(cur, 0, c) = at(cur, 1, c), at(cur, FH - 1, c) = at(cur, FH - 2, c);
        }
        for (int r = 1; r <= FH - 2; r++)
            for (int c = 1; c <= FW - 2; c++) {
                // Rows take turns: with current 0, row 1 is stepped and row 2 copied, and on the
                // next step the other way round.
                if ((current + r) % 2 == 0) {
                    at(oth, r, c) = at(cur, r, c);
                    continue;
                }
                const int32_t sum = at(cur, r - 1, c - 1) + at(cur, r - 1, c + 1) + at(cur, r + 1, c - 1) +
                                    at(cur, r + 1, c + 1) - 2 * at(oth, r, c);
                // Plain division would round toward zero. A sum of -3 gives -((3 + 1) / 2) = -2
                // here, where -3 / 2 is -1.
                const int32_t half = sum >= 0 ? sum / 2 : -((-sum + 1) / 2); // toward minus infinity
                at(oth, r, c) = std::clamp(half, -128, 128);
            }
        current = 1 - current;
    }
};

TEST_F(RippleTest, TwentyStepsMatchTheWaveEquationAtBothEdgeSettings) {
    // every: only rows that are a multiple of it start with waves, so that still rows beside moving ones are
    // stepped too.
    struct Setting {
        int edges, width, height, spread, every;
    };
    for (const Setting s :
         {Setting{0, 800, 600, 300, 1}, Setting{1, 800, 600, 300, 1}, Setting{1, 61, 37, 32767, 1},
          Setting{0, 5, 5, 300, 1}, Setting{0, 800, 600, 300, 37}, Setting{1, 61, 37, 300, 9}}) {
        DRW_InitRipple(s.width, s.height);
        // The reference is given the field size the ripple settled on, so both step the same cells
        // and have the same border.
        const int FW = DRW_RippleFieldWidth(), FH = DRW_RippleFieldHeight();
        RefField ref;
        const tk::ImageBytes noise = tk::RandomBytes(size_t(kW) * kH * 2, 77 + s.edges);
        int16_t* page = DRW_GetRippleBuf();
        for (size_t i = 0; i < size_t(kW) * kH; i++) {
            // Two random bytes make 0 to 65535, folded into -spread to spread: a spread of 300
            // takes the remainder by 601 and subtracts 300. At 32767 the lowest height is -32767,
            // so the value fits int16_t.
            const int v = (i / kW) % size_t(s.every) != 0
                              ? 0
                              : int(noise[2 * i] | noise[2 * i + 1] << 8) % (2 * s.spread + 1) - s.spread;
            page[i] = int16_t(v);
            ref.page[0][i] = v;
        }
        for (int step = 0; step < 20; step++) {
            DRW_MoveRipple(s.edges);
            ref.Step(s.edges, FW, FH);
            const int16_t* got = DRW_GetRippleBuf();
            // Compares the whole page, not just the field, so a write outside a small field shows
            // too. It stops at the first wrong cell because later steps build on it.
            for (size_t i = 0; i < size_t(kW) * kH; i++)
                ASSERT_EQ(got[i], ref.page[ref.current][i])
                    << "edges " << s.edges << " field " << FW << " x " << FH << " step " << step << " cell ("
                    << i % kW << ", " << i / kW << ")";
        }
    }
}

TEST_F(RippleTest, FieldSizesAreBoundedToThePages) {
    DRW_InitRipple(4000, 4000);
    EXPECT_EQ(DRW_RippleFieldWidth(), 400);
    EXPECT_EQ(DRW_RippleFieldHeight(), 300);
    DRW_MoveRipple(1);
    // Two cells is the least the edge copy can work with, as it reads column 1 and column FW - 2.
    // The inner loops then have no rows or columns to visit.
    DRW_InitRipple(1, 1);
    EXPECT_EQ(DRW_RippleFieldWidth(), 2);
    EXPECT_EQ(DRW_RippleFieldHeight(), 2);
    DRW_MoveRipple(1);
    DRW_MoveRipple(0);
}

TEST_F(RippleTest, ExtremeHeightsDrawInsideTheImage) {
    // Sources exactly the rectangle's size, so that the sanitizer build sees any read past them too.
    BmpF src, base;
    tk::RandomF(&src, 30, 22, 3);
    tk::RandomF(&base, 30, 22, 4);
    int16_t* page = DRW_GetRippleBuf();
    // Neighbouring cells differ by up to 65534, more than 16 bits can hold with a sign, which
    // strains the slope arithmetic of the draws.
    for (int i = 0; i < kW * kH; i++) page[i] = int16_t(i % 3 == 0 ? 32767 : i % 3 == 1 ? -32767 : 0);
    tk::GuardedF dst(base);
    BmpF want;
    IMG_CopyF(&want, &base);
    const tk::RefBlitFF b = RefOf(30, 22, 20, 0);
    // Each draw covers alternate cell rows, so two are needed to reach them all; want gathers both
    // as the target does.
    for (int n = 0; n < 2; n++) {
        ASSERT_TRUE(tk::RefDrawFFEffect(want, src, b));
        DRW_DrawBMP_FF(tk::RefParamFF(dst.Image(), src, b), 0);
        EXPECT_EQ(tk::FirstDifferenceF(dst.Image(), want), "") << "draw " << n;
    }
    const DrawParam p = tk::RefParamFF(dst.Image(), src, b);
    // The highlight's colours are not compared here, only that nothing outside the target's pixels
    // was touched.
    DRW_DrawBMP_FF_RippleLight(&p);
    EXPECT_EQ(dst.Damage(), "");
    DRW_MoveRipple(0);
    DRW_MoveRipple(1);
}

TEST_F(RippleTest, TheHighlightPaintsSlopesAndLeavesAStillField) {
    BmpF src, dst, base;
    tk::RandomF(&src, 40, 30, 5);
    tk::RandomF(&dst, 40, 30, 6);
    IMG_CopyF(&base, &dst);
    const DrawParam p = Param(&dst, &src, 40, 30, 20, 0);
    const int parity = DRW_RippleFrameParity();
    DRW_DrawBMP_FF_RippleLight(&p);
    // The parity moves on even when the field is still and no pixel changes.
    EXPECT_EQ(DRW_RippleFrameParity(), 1 - parity);
    EXPECT_EQ(std::memcmp(dst.pixels, base.pixels, IMG_SizeF(&dst)), 0);
    DRW_GetRippleBuf()[7 * kW + 8] = -256;
    DRW_DrawBMP_FF_RippleLight(&p);
    // The cells left and right of the drop see a slope: v = min(|(0 - h + 512) >> 2 ... |, 127) > 0.
    const Px lit = At(dst, 2 * 9 - 1, 2 * 7 - 1);
    // Blue is twice the other two channels, so green can be 127 at most for blue to fit its byte
    // as 254.
    EXPECT_EQ(lit.b, 2 * lit.g);
    EXPECT_EQ(lit.g, lit.r);
    EXPECT_GT(lit.g, 0);
}

TEST_F(RippleTest, RingTableIsBuiltOnFirstUseAndOnceForTheSameScreen) {
    // Naming the screen builds nothing: start-up does not pay for a table no scene may use.
    DRW_InitRingWave(800, 600, 400, 300);
    DRW_InitRingWave(800, 600, 400, 300);
    EXPECT_EQ(DRW_RingWaveBuilds(), 0);
    // Both sides are the same call, so the comparison proves nothing about the value; the read is
    // there to make the table build.
    EXPECT_EQ(DRW_RingWaveAt(127, 0, 0), DRW_RingWaveAt(127, 0, 0));
    EXPECT_EQ(DRW_RingWaveBuilds(), 1);
    int lo = 0, hi = 0;
    for (int i = 0; i < DRW_RING_ROWS; i++)
        for (int j = 0; j < DRW_RING_COLS; j++) {
            ASSERT_EQ(DRW_RingWaveAt(0, i, j), 0);
            lo = std::min(lo, DRW_RingWaveAt(127, i, j));
            hi = std::max(hi, DRW_RingWaveAt(127, i, j));
        }
    EXPECT_GE(lo, -32);
    EXPECT_LE(hi, 31);
    // The two looser bounds make sure that the table really holds waves, which an all-zero table
    // would not.
    EXPECT_LT(lo, -20);
    EXPECT_GT(hi, 20);
    DRW_InitRingWave(800, 600, 0, 0);
    EXPECT_EQ(DRW_RingWaveBuilds(), 1);
    // The new centre costs one build at the first read, and the second read uses the same table.
    EXPECT_NE(DRW_RingWaveAt(127, 0, 0), DRW_RingWaveAt(127, 75, 100));
    EXPECT_EQ(DRW_RingWaveBuilds(), 2);
    // Asked for another screen and back before any use: the table already holds it.
    DRW_InitRingWave(640, 480, 320, 240);
    DRW_InitRingWave(800, 600, 0, 0);
    EXPECT_EQ(DRW_RingWaveAt(127, 0, 0), DRW_RingWaveAt(127, 0, 0));
    EXPECT_EQ(DRW_RingWaveBuilds(), 2);
    // A larger screen builds no more than the table's cells.
    DRW_InitRingWave(4000, 4000, 0, 0);
    EXPECT_EQ(DRW_RingWaveAt(64, 0, 0), DRW_RingWaveAt(64, 0, 0));
    EXPECT_EQ(DRW_RingWaveAt(64, 200, 10), 0);
    EXPECT_EQ(DRW_RingWaveBuilds(), 3);
    // A reset after builds leaves the table zero for the screen it names, and so does one after none.
    for (int reset = 0; reset < 2; reset++) {
        DRW_ResetRippleForTests();
        for (int k : {0, 64, 127})
            for (int i = 0; i < DRW_RING_ROWS; i++)
                for (int j = 0; j < DRW_RING_COLS; j++) ASSERT_EQ(DRW_RingWaveAt(k, i, j), 0) << k;
        // Reading the zeroed table above must not have counted as a build.
        EXPECT_EQ(DRW_RingWaveBuilds(), 0);
    }
}

TEST_F(RippleTest, RingWaveLevelsKeysAndTheVerticalClamp) {
    DRW_InitRingWave(800, 600, 400, 300);
    BmpF src, dst, base;
    // Rows 0 and 19 in a colour of their own; the rectangle's columns stay clear of the row ends.
    tk::RandomF(&src, 120, 20, 7);
    // The 40 columns drawn start at source column 40, so even a sideways shift by the table's full
    // -32 to 31 reads columns 8 to 110 of 120.
    for (int x = 0; x < 120; x++)
        for (int y : {0, 19}) std::memset(src.pixels + (size_t(y) * 120 + x) * 3, 0xEE, 3);
    tk::RandomF(&base, 40, 20, 8);
    auto draw = [&](int level, int32_t key = -1, int r = 128, int g = 128, int b = 128) {
        IMG_CopyF(&dst, &base);
        DRW_DrawBMP_FF(Param(&dst, &src, 40, 20, 19, level, key, r, g, b, 40, 0), 0);
    };
    for (int level : {0, 1}) {
        draw(level);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 40; x++) {
                // Levels 0 and 1 shift nothing, but the source row is still held to 1 to 18:
                // target row 0 shows row 1 and row 19 shows row 18.
                const int row = std::clamp(y, 1, 18);
                ASSERT_EQ(At(dst, x, y), At(src, 40 + x, row)) << level;
            }
    }
    draw(254);
    BmpF k127;
    IMG_CopyF(&k127, &dst);
    // The largest level that fits the field gives the same picture as 254, so the strength is
    // capped.
    draw(65535);
    EXPECT_EQ(std::memcmp(dst.pixels, k127.pixels, IMG_SizeF(&dst)), 0);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++) EXPECT_FALSE(At(dst, x, y) == (Px{0xEE, 0xEE, 0xEE})) << x << ", " << y;
    // A colour key and -2 both make this mode leave the target as it was.
    draw(200, 0x123456);
    EXPECT_EQ(std::memcmp(dst.pixels, base.pixels, IMG_SizeF(&dst)), 0);
    draw(200, -2);
    EXPECT_EQ(std::memcmp(dst.pixels, base.pixels, IMG_SizeF(&dst)), 0);
}

TEST_F(RippleTest, RingWaveOnNarrowAndTinySourcesStaysInside) {
    DRW_InitRingWave(800, 600, 400, 300);
    for (const int w : {1, 2, 3}) {
        BmpF src, base;
        tk::RandomF(&src, w, 40, 9);
        tk::RandomF(&base, 10, 40, 10);
        for (int level : {200, 254})
            for (int tone : {128, 200}) {
                tk::RefBlitFF b = RefOf(w, 40, 19, level);
                // The target is wider than the draw, so the box from RefOf is widened to the full
                // 10 x 40.
                b.box = {0, 0, 10, 40};
                b.tone = {tone, tone, tone};
                tk::GuardedF dst(base);
                BmpF want;
                IMG_CopyF(&want, &base);
                ASSERT_TRUE(tk::RefDrawFFEffect(want, src, b));
                DRW_DrawBMP_FF(tk::RefParamFF(dst.Image(), src, b), 0);
                EXPECT_EQ(dst.Damage(), "") << w << " wide, level " << level << " tone " << tone;
                EXPECT_EQ(tk::FirstDifferenceF(dst.Image(), want), "")
                    << w << " wide, level " << level << " tone " << tone;
            }
    }
}

} // namespace
