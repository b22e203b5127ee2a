// Fixed cases of the shapes, gradients, gouraud shapes, lines and the firework, with their expected bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/blit/prim/rect.h"
#include "engine/blit/tests/prim_fixture.h"
#include "platform/system/debug.h"
#include "testkit/draw/mmx_flag.h"

namespace {

using namespace primtest;

// A black 24-bit canvas with pixel access.
struct Frame {
    Canvas c;
    // The drawing tables are built once per process, by the first Frame, through the static
    // initialiser. The canvas is cleared after that, as Painted relies on a black start.
    Frame(int w, int h) : c(3, w, h) {
        static const bool built = [] {
            DRW_BuildTables(DrwTables);
            return true;
        }();
        (void)built;
        std::memset(c.Data(), 0, c.Size());
    }
    // Points at blue, then green, then red, with rows packed. x and y are not checked, so they
    // must lie inside the canvas.
    const uint8_t* Px(int x, int y) { return c.Data() + (size_t(y) * c.w_ + x) * 3; }
    int Red(int x, int y) { return Px(x, y)[2]; }
    // A pixel counts as painted if one channel is not 0, so a shape drawn in black on a fresh
    // Frame is not seen. The tests therefore count pixels with colours other than black.
    bool Painted(int x, int y) {
        const uint8_t* p = Px(x, y);
        return p[0] || p[1] || p[2];
    }
    int RowCount(int y) {
        int n = 0;
        for (int x = 0; x < c.w_; x++) n += Painted(x, y);
        return n;
    }
    int Count() {
        int n = 0;
        for (int y = 0; y < c.h_; y++) n += RowCount(y);
        return n;
    }
    BmpF* F() { return &c.f24_; }
};

// Larger than the canvases of these tests, so where it is passed the canvas edges and the shape
// itself set the limits.
const ClipBox kAll = {0, 0, 800, 600};

TEST(PrimShapes, TriangleRowsShortenAndTheLastRowIsEmpty) {
    Frame f(20, 20);
    ASSERT_EQ(PRM_DrawFTri_F(f.F(), 0, 0, 10, 0, 0, 10, &kAll, 255, 255, 255, 0), 1);
    for (int y = 0; y <= 10; y++) {
        // Row y holds columns 0 to 9 - y: the slanted edge itself is not drawn. Row 0 has 10
        // pixels, row 9 has one and row 10, the lowest corner, none.
        EXPECT_EQ(f.RowCount(y), 10 - y) << y;
        if (y < 10) {
            EXPECT_TRUE(f.Painted(0, y) && f.Painted(9 - y, y)) << y;
        }
    }
}

TEST(PrimShapes, GradientQuadOverARectangleCoversExactlyItsPixels) {
    Frame f(30, 20);
    const int x = 3, y = 2, w = 11, h = 7;
    // The right corners lie at x + w but the lower ones at y + h - 1, because a shape leaves out
    // its right edge and draws its bottom row. With 11 and 7 that makes 77 pixels.
    ASSERT_EQ(PRM_DrawVQuad_F(f.F(), x, y, x + w, y, x, y + h - 1, x + w, y + h - 1, &kAll, y, 10, 20, 30,
                              y + h - 1, 200, 100, 50, 0),
              1);
    EXPECT_EQ(f.Count(), w * h);
    EXPECT_TRUE(f.Painted(x, y) && f.Painted(x + w - 1, y + h - 1));
    EXPECT_FALSE(f.Painted(x + w, y));
}

TEST(PrimShapes, ClipTopBelowZeroStartsAtTheFirstVisibleRow) {
    Frame f(20, 20);
    const ClipBox box = {0, 5, 20, 20};
    // The quad covers rows 0 to 9 and the box begins at row 5, which leaves five rows of 10
    // pixels.
    ASSERT_EQ(PRM_DrawFQuad_F(f.F(), 0, 0, 10, 0, 0, 9, 10, 9, &box, 255, 0, 0, 0), 1);
    EXPECT_EQ(f.RowCount(4), 0);
    EXPECT_EQ(f.RowCount(5), 10);
    EXPECT_EQ(f.RowCount(9), 10);
    EXPECT_EQ(f.Count(), 50);
}

TEST(PrimShapes, ModesWithoutAPatternDrawNothingAndMeshAt256Fills) {
    // Mode 13 draws nothing for these levels below 256, and modes 9 and 12 draw nothing at 128.
    // The target is black and the shape white, so a single stray pixel would be counted.
    for (uint32_t word : {Word(13, 1), Word(13, 128), Word(13, 255), Word(9, 128), Word(12, 128)}) {
        Frame f(12, 12);
        PRM_DrawFTri_F(f.F(), 0, 0, 10, 0, 0, 10, &kAll, 255, 255, 255, word);
        EXPECT_EQ(f.Count(), 0) << word;
    }
    Frame f(12, 12);
    PRM_DrawFTri_F(f.F(), 0, 0, 10, 0, 0, 10, &kAll, 255, 255, 255, Word(13, 256));
    // A full triangle has 10 + 9 + ... + 1 = 55 pixels.
    EXPECT_EQ(f.Count(), 55);
}

TEST(PrimShapes, GradientRowsTakeTheInterpolatedColourAndTheEndsBeyond) {
    Frame f(4, 300);
    // The colours belong to rows 100 and 200 while the quad runs from 0 to 299. Row 150 is
    // halfway: red 200 * 50 / 100 = 100 and green 50. Rows 40 and 250 lie outside the span and
    // take the nearer end's colour.
    ASSERT_EQ(PRM_DrawVQuad_F(f.F(), 0, 0, 4, 0, 0, 299, 4, 299, &kAll, 100, 0, 0, 0, 200, 200, 100, 0, 0),
              1);
    const uint8_t* mid = f.Px(1, 150);
    EXPECT_EQ(mid[2], 100);
    EXPECT_EQ(mid[1], 50);
    EXPECT_EQ(mid[0], 0);
    EXPECT_EQ(f.Red(1, 40), 0);
    EXPECT_EQ(f.Red(1, 250), 200);
    EXPECT_EQ(f.Px(1, 250)[1], 100);
}

TEST(PrimShapes, EqualColoursOrEqualRowsDrawTheFlatShape) {
    // Variant 0 gives both rows the same colour. Variant 1 puts both colours on row 5, where no
    // slope can be formed; the first colour then applies to the whole shape and the black second
    // one is ignored.
    for (int variant = 0; variant < 2; variant++) {
        Frame flat(20, 12), grad(20, 12);
        PRM_DrawFTri_F(flat.F(), 1, 1, 15, 3, 4, 10, nullptr, 200, 90, 30, Word(11, 100));
        if (variant == 0)
            PRM_DrawVTri_F(grad.F(), 1, 1, 15, 3, 4, 10, nullptr, 2, 200, 90, 30, 9, 200, 90, 30,
                           Word(11, 100));
        else
            PRM_DrawVTri_F(grad.F(), 1, 1, 15, 3, 4, 10, nullptr, 5, 200, 90, 30, 5, 0, 0, 0, Word(11, 100));
        EXPECT_EQ(flat.c.Bytes(), grad.c.Bytes()) << variant;
    }
}

TEST(PrimLines, VerticalLineDrawsBothEnds) {
    Frame f(10, 10);
    PRM_DrawFLine_F(f.F(), 0, 0, 0, 5, &kAll, 255, 0, 0, 0);
    // Rows 0 to 5 make six pixels: unlike the right edge of a shape, the end point of a line is
    // drawn.
    EXPECT_EQ(f.Count(), 6);
    for (int y = 0; y <= 5; y++) EXPECT_TRUE(f.Painted(0, y));
}

TEST(PrimLines, TheFirstSliceFromTheStartIsTheLongest) {
    using P = std::vector<std::pair<int, int>>;
    // Five pixels over two rows split into slices of 3 and 2, with the longer one at the start.
    // Swapping the ends therefore moves pixel x = 2 from row 0 to row 1, so the two directions are
    // not interchangeable.
    const P forward = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}};
    const P backward = {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}};
    // The model is checked against the written lists first, so that a later mismatch can be laid
    // to the drawing.
    EXPECT_EQ(tk::RefLinePixels(0, 0, 4, 1), forward);
    EXPECT_EQ(tk::RefLinePixels(4, 1, 0, 0), backward);
    for (const P* want : {&forward, &backward}) {
        Frame f(6, 3);
        const auto& a = want->front();
        const auto& b = want->back();
        PRM_DrawFLine_F(f.F(), a.first, a.second, b.first, b.second, &kAll, 255, 255, 255, 0);
        EXPECT_EQ(f.Count(), 5);
        for (const auto& [x, y] : *want) EXPECT_TRUE(f.Painted(x, y)) << x << "," << y;
    }
}

TEST(PrimLines, ShadedColoursStepAndCarryOnlyPastTheCount) {
    struct Case {
        int to, length;
        std::vector<int> reds;
    };
    // The colour is divided by the number of pixels, not by the gaps between them, so the end
    // colour is not reached: 100 over 5 steps by 20 and stops at 80. For 3 over 4 the values 0,
    // 0.75, 1.5 and 2.25 round down to 0, 0, 1, 2.
    for (const Case& k : {Case{100, 5, {0, 20, 40, 60, 80}}, Case{3, 4, {0, 0, 1, 2}}}) {
        Frame f(10, 1);
        PRM_DrawGLine_F(f.F(), 0, 0, 0, 0, 0, k.length - 1, 0, k.to, 0, 0, &kAll, 0);
        for (int x = 0; x < k.length; x++) EXPECT_EQ(f.Red(x, 0), k.reds[size_t(x)]) << x;
    }
}

TEST(PrimLines, AddLineBrightensEveryPixel) {
    Frame f(10, 10);
    std::memset(f.c.Data(), 40, f.c.Size());
    PRM_DrawFLine_F(f.F(), 1, 1, 8, 6, &kAll, 128, 128, 128, Word(1, 0));
    int bright = 0;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            if (f.Px(x, y)[0] == 168) bright++;
    EXPECT_EQ(bright, 8);
}

TEST(PrimLines, ClippedShadedLineTakesTheColoursAtTheClipEdges) {
    Frame f(30, 3);
    const ClipBox box = {10, 0, 20, 3};
    // Red 0 at x 0 to red 200 at x 20: the clip edges at x 10 and 19 carry 100 and 190.
    PRM_DrawGLine_F(f.F(), 0, 1, 0, 0, 0, 20, 1, 200, 0, 0, &box, 0);
    EXPECT_EQ(f.Red(10, 1), 100);
    EXPECT_FALSE(f.Painted(9, 1));
    EXPECT_FALSE(f.Painted(20, 1));
    EXPECT_TRUE(f.Painted(19, 1));
    // The clipped ends are 100 and 190 over 10 pixels: the last one stops short of 190.
    EXPECT_EQ(f.Red(19, 1), 181);
}

TEST(PrimGouraud, EqualCornerColoursEqualTheFlatTriangle) {
    Frame flat(20, 12), grad(20, 12);
    PRM_DrawFTri_F(flat.F(), 1, 1, 15, 3, 4, 10, nullptr, 200, 90, 30, 0);
    PRM_DrawGTri_F(grad.F(), 1, 1, 200, 90, 30, 15, 3, 200, 90, 30, 4, 10, 200, 90, 30, nullptr, 0);
    // Comparing whole buffers covers the outline as well as the colour: both shapes must touch the
    // same pixels.
    EXPECT_EQ(flat.c.Bytes(), grad.c.Bytes());
}

TEST(PrimGouraud, RowsStepFromTheirLeftEndAndClippedRowsStartMidRamp) {
    // A quad one row high from red 0 at x 0 to red 100 at x 4 (row 0 only: corners on rows 0 and 0).
    {
        Frame f(8, 2);
        PRM_DrawGQuad_F(f.F(), 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, &kAll, 0);
        // The ramp is divided by the width of 4, so each pixel adds 25 and the value 100 would
        // fall on the undrawn column 4.
        const int want[] = {0, 25, 50, 75};
        for (int x = 0; x < 4; x++) EXPECT_EQ(f.Red(x, 0), want[x]) << x;
        EXPECT_EQ(f.Red(4, 0), 0); // the right end point is not drawn
    }
    {
        Frame f(8, 2);
        const ClipBox box = {2, 0, 8, 2};
        PRM_DrawGQuad_F(f.F(), 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, &box, 0);
        // Clipping off two columns must not restart the ramp: column 2 keeps the 50 it has in the
        // unclipped row.
        EXPECT_EQ(f.Red(2, 0), 50);
        EXPECT_EQ(f.Red(3, 0), 75);
    }
    {
        Frame f(8, 2);
        PRM_DrawGQuad_F(f.F(), 0, 0, 100, 0, 0, 3, 0, 0, 0, 0, 0, 0, 100, 0, 0, 3, 0, 0, 0, 0, &kAll, 0);
        // On a falling ramp the drop is rounded down, not the value: 100 * 1 / 3 = 33 and 100 * 2
        // / 3 = 66 leave 67 and 34.
        const int want[] = {100, 67, 34};
        for (int x = 0; x < 3; x++) EXPECT_EQ(f.Red(x, 0), want[x]) << x;
    }
}

TEST(PrimGouraud, BlendAndMeshAt256FillWithTheSteppedColours) {
    Frame plain(8, 2);
    PRM_DrawGQuad_F(plain.F(), 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, &kAll, 0);
    // Full strength must hide the background of 77 completely. The level of 300 shows that values
    // above 256 act like 256.
    for (uint32_t word : {Word(11, 256), Word(13, 256), Word(11, 300)}) {
        Frame f(8, 2);
        std::memset(f.c.Data(), 77, f.c.Size());
        PRM_DrawGQuad_F(f.F(), 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, &kAll, word);
        for (int x = 0; x < 4; x++) EXPECT_EQ(f.Red(x, 0), plain.Red(x, 0)) << word;
    }
}

TEST(PrimGouraud, CornerColourRectangleCoversExactlyItsPixels) {
    Frame f(30, 20);
    const int x = 3, y = 2, w = 11, h = 7;
    PRM_DrawGQuad_F(f.F(), x, y, 250, 10, 10, x + w, y, 10, 250, 10, x, y + h - 1, 10, 10, 250, x + w,
                    y + h - 1, 250, 250, 250, &kAll, 0);
    // The corner channels lie between 10 and 250, so no interpolated pixel is black and the count
    // is exact.
    EXPECT_EQ(f.Count(), w * h);
    const uint8_t* tl = f.Px(x, y);
    EXPECT_EQ(tl[2], 250);
    EXPECT_EQ(tl[1], 10);
    EXPECT_EQ(tl[0], 10);
}

// ---- other depths -------------------------------------------------------------------------------------

TEST(PrimDepths, GreyFillsAt32BitsLeaveAFourthByteOfZero) {
    Canvas c(4, 12, 12);
    // The canvas starts at 99 so that a fourth byte of 0 proves that it was written and not just
    // left over.
    std::memset(c.Data(), 99, c.Size());
    PRM_DrawFTri_T(&c.t32_, 0, 0, 10, 0, 0, 10, &kAll, 200, 200, 200, 0);
    PRM_DrawFLine_T(&c.t32_, 0, 11, 11, 11, &kAll, 200, 200, 200, 0);
    PRM_DrawGQuad_T(&c.t32_, 8, 5, 50, 50, 50, 11, 5, 50, 50, 50, 8, 8, 50, 50, 50, 11, 8, 50, 50, 50, &kAll,
                    0);
    const uint8_t* p = c.Data();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{200, 200, 200, 0}));
    // Row 11, column 5 lies on the line; the next pixel looked at, row 6, column 9, lies inside
    // the gouraud quad.
    p = c.Data() + (11 * 12 + 5) * 4;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{200, 200, 200, 0}));
    p = c.Data() + (6 * 12 + 9) * 4;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{50, 50, 50, 0}));
}

TEST(PrimDepths, SixteenBitGouraudRowIsThePacked24BitRow) {
    for (int layout : {0, 1}) {
        TablesScope tables(layout);
        Canvas h(2, 40, 3), f(3, 40, 3);
        std::memset(h.Data(), 0, h.Size());
        std::memset(f.Data(), 0, f.Size());
        PRM_DrawGQuad_H(&h.h16_, 0, 1, 3, 250, 17, 37, 1, 251, 2, 130, 0, 1, 3, 250, 17, 37, 1, 251, 2, 130,
                        &kAll, 0);
        PRM_DrawGQuad_F(&f.f24_, 0, 1, 3, 250, 17, 37, 1, 251, 2, 130, 0, 1, 3, 250, 17, 37, 1, 251, 2, 130,
                        &kAll, 0);
        for (int x = 0; x < 37; x++) {
            const uint8_t* p = f.Data() + (40 + x) * 3;
            // Equality with the packed 24-bit pixel shows that the ramp runs in 8-bit channels and
            // is packed last. The bytes lie blue first while IMG_PackH takes red first, hence the
            // reversed indexes.
            EXPECT_EQ(h.h16_.pixels[40 + x], IMG_PackH(p[2], p[1], p[0])) << layout << " x " << x;
        }
    }
}

TEST(PrimDepths, SixteenBitBlendKeepsGreenAtItsLargestValue) {
    TablesScope tables(1);
    // Green starts with all its bits set, so a blend that overflows would spill into the
    // neighbouring channel and one that rounds twice would lose a step.
    const uint16_t green = FmtH.maskG;
    auto check = [&](const char* what, auto draw) {
        Canvas c(2, 8, 8);
        for (int i = 0; i < 64; i++) c.h16_.pixels[i] = green;
        draw(&c.h16_);
        bool any = false;
        for (int i = 0; i < 64; i++) {
            const uint16_t px = c.h16_.pixels[i];
            // Pixels still equal to the background are skipped as undrawn, so the flag is needed
            // to prove that the shape changed something.
            if (px == green) continue;
            any = true;
            EXPECT_EQ(px & FmtH.maskG, FmtH.maskG) << what << " " << i;
            // For a red of 5 bits, white's share at level 15 is 31 * 15 >> 8 = 1, the lowest red
            // bit.
            EXPECT_EQ(px & FmtH.maskR, 1u << FmtH.posR) << what; // white's colour part only
        }
        EXPECT_TRUE(any) << what;
    };
    const uint32_t w = Word(11, 15);
    check("triangle", [&](BmpH* d) { PRM_DrawFTri_H(d, 0, 0, 8, 0, 0, 8, &kAll, 255, 255, 255, w); });
    check("line", [&](BmpH* d) { PRM_DrawGLine_H(d, 0, 0, 255, 255, 255, 7, 7, 255, 255, 255, &kAll, w); });
}

// ---- the firework ---------------------------------------------------------------------------------------

TEST(PrimFirework, ProgressZeroLeavesTheTarget) {
    Frame f(64, 64);
    // A draw that changes nothing still counts as done and returns 1, unlike a target without
    // pixels, which returns 0.
    EXPECT_EQ(PRM_DrawHanabi_F(f.F(), 10, 10, 0), 1);
    EXPECT_EQ(f.Count(), 0);
}

TEST(PrimFirework, ProgressOnePaintsTheBlockWhite) {
    Frame f(64, 64);
    PRM_DrawHanabi_F(f.F(), 10, 12, 1);
    // The block is 32 x 32 from the given corner, so columns 10 to 41 and rows 12 to 43.
    EXPECT_EQ(f.Count(), 32 * 32);
    for (int y = 12; y < 44; y++)
        for (int x = 10; x < 42; x++) {
            const uint8_t* p = f.Px(x, y);
            ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << x << "," << y;
        }
}

TEST(PrimFirework, LateProgressFadesTheSparks) {
    Frame f(200, 200);
    PRM_DrawHanabi_F(f.F(), 80, 80, 200);
    int sparks = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 200; x++)
            for (int ch = 0; ch < 3; ch++) {
                const int v = f.Px(x, y)[ch];
                // Channels at 0 are background or unlit parts of a spark. Those that are lit must
                // share one brightness at this progress, and the sum counts channels, not pixels.
                if (v) {
                    EXPECT_EQ(v, 111);
                }
                sparks += v != 0;
            }
    EXPECT_GT(sparks, 0);
}

TEST(PrimFirework, SparksOffTheTargetAreDropped) {
    Frame big(64, 64), small(20, 20);
    PRM_DrawHanabi_F(big.F(), 4, 4, 1);
    PRM_DrawHanabi_F(small.F(), 4, 4, 1);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) ASSERT_EQ(big.Painted(x, y), small.Painted(x, y));
    // From corner 4 on a 20-wide target, 16 columns and 16 rows of the block remain. The
    // comparison above also shows that dropped pixels do not wrap onto another row.
    EXPECT_EQ(small.Count(), 16 * 16);
}

TEST(PrimFirework, ProgressOutsideItsRangeIsClamped) {
    struct Pair {
        int c, same;
    };
    // Values below 0 act like 0 and values above 255 like 255. The two extremes of the type would
    // expose arithmetic done on the progress before it is limited.
    for (const Pair& p : {Pair{-1, 0}, Pair{600, 255}, Pair{INT32_MIN, 0}, Pair{INT32_MAX, 255}}) {
        Frame a(300, 300), b(300, 300);
        PRM_DrawHanabi_F(a.F(), 130, 130, p.c);
        PRM_DrawHanabi_F(b.F(), 130, 130, p.same);
        EXPECT_EQ(a.c.Bytes(), b.c.Bytes()) << p.c;
    }
}

// ---- messages ---------------------------------------------------------------------------------------------

// ---- packed rows --------------------------------------------------------------------------------------

// One row of a few pixels drawn without and with the MMX flag, from the same start bytes.
TEST(PrimPacked, RowsFollowTheMmxFlag) {
    using Bytes = std::vector<uint8_t>;
    auto times = [](Bytes px, int n) {
        Bytes out;
        for (int i = 0; i < n; i++) out.insert(out.end(), px.begin(), px.end());
        return out;
    };
    // Builds pixels with blue and green at 0 and the given reds; at 4 bytes per pixel the fourth
    // byte is appended.
    auto reds = [](std::initializer_list<int> r, int bpp, int fourth) {
        Bytes out;
        for (int v : r) {
            out.insert(out.end(), {0, 0, uint8_t(v)});
            if (bpp == 4) out.push_back(uint8_t(fourth));
        }
        return out;
    };
    // Blue 1, green 100, red 250 and a fourth byte of 40. The blue of 1 is there for the rounding:
    // half of 1 is lost if each product is rounded down by itself.
    const Bytes D = {1, 100, 250, 40};
    // Each case holds the bytes expected without the flag and with it. Where they differ, the
    // packed path works on 8 bytes at a time and leaves the rest of the row to the plain path.
    const struct {
        const char* what;
        int bpp, w;
        Bytes start;
        std::function<int(Canvas&)> draw;
        Bytes plain, packed;
    } cases[] = {
        {"32-bit Blend rectangle scales the fourth byte of its pairs", 4, 3, times(D, 3),
         [](Canvas& c) { return PRM_DrawRect_T(&c.t32_, 0, 0, 3, 1, &kAll, 10, 50, 1, Word(11, 128)); },
         times({0, 75, 130, 40}, 3), Bytes{0, 75, 130, 20, 0, 75, 130, 20, 0, 75, 130, 40}},
        {"32-bit Blend shape row rounds once over the pairs", 4, 3, times(D, 3),
         [](Canvas& c) {
             // Blue shows the difference: plain rounds twice, (128 >> 8) + (128 >> 8) = 0, while a
             // pair rounds once, (128 + 128) >> 8 = 1. The third pixel has no partner and keeps
             // the plain result, with its fourth byte still 40.
             return PRM_DrawFQuad_T(&c.t32_, 0, 0, 3, 0, 0, 0, 3, 0, &kAll, 10, 50, 1, Word(11, 128));
         },
         times({0, 75, 130, 40}, 3), Bytes{1, 75, 130, 20, 1, 75, 130, 20, 0, 75, 130, 40}},
        {"24-bit Blend shape row rounds once over whole groups of 8 bytes", 3, 3, times({1, 1, 1}, 3),
         [](Canvas& c) {
             // Three pixels are 9 bytes: the first 8 form a group and round to 1, and the ninth,
             // the last pixel's red, is done plainly and gives 0.
             return PRM_DrawFQuad_F(&c.f24_, 0, 0, 3, 0, 0, 0, 3, 0, &kAll, 1, 1, 1, Word(11, 128));
         },
         times({0, 0, 0}, 3), Bytes{1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"24-bit gouraud fill steps in 8.8", 3, 6, times({0, 0, 0}, 6),
         [](Canvas& c) {
             // In 8.8 the step is 4 * 256 / 6 = 170, cut down from 170.67. Column 3 then has 510
             // >> 8 = 1, where the exact 4 * 3 / 6 is 2.
             return PRM_DrawGQuad_F(&c.f24_, 0, 0, 0, 0, 0, 6, 0, 4, 0, 0, 0, 0, 0, 0, 0, 6, 0, 4, 0, 0,
                                    &kAll, 0);
         },
         reds({0, 0, 1, 2, 2, 3}, 3, 0), reds({0, 0, 1, 1, 2, 3}, 3, 0)},
        {"32-bit gouraud Blend steps premultiplied ends and scales the fourth byte", 4, 6,
         times({0, 0, 0, 40}, 6),
         [](Canvas& c) {
             // The end colour is halved before stepping, 8 to 4, which gives the same 170 as
             // above. The plain path steps first and halves after: 8 * 3 / 6 = 4 becomes 2. The
             // fourth byte drops from 40 to 20 on all six pixels.
             return PRM_DrawGQuad_T(&c.t32_, 0, 0, 0, 0, 0, 6, 0, 8, 0, 0, 0, 0, 0, 0, 0, 6, 0, 8, 0, 0,
                                    &kAll, Word(11, 128));
         },
         reds({0, 0, 1, 2, 2, 3}, 4, 40), reds({0, 0, 1, 1, 2, 3}, 4, 20)},
    };
    // Canvas is used here without Frame, whose constructor would build the tables, so the test
    // builds them itself and can run alone.
    static const bool built = [] {
        DRW_BuildTables(DrwTables);
        return true;
    }();
    (void)built;
    for (const auto& c : cases)
        for (bool mmx : {false, true}) {
            const tk::ScopedMmx flag(mmx);
            // A fresh canvas per pass, so the MMX draw does not start from the plain draw's
            // result.
            Canvas canvas(c.bpp, c.w, 1);
            canvas.Load(c.start);
            EXPECT_EQ(c.draw(canvas), 1) << c.what;
            EXPECT_EQ(canvas.Bytes(), mmx ? c.packed : c.plain) << c.what << (mmx ? ", MMX" : "");
        }
}

TEST(PrimMessages, TargetsWithoutPixelsReportAndReturnZero) {
    // Zero-initialised images have no pixels, which is the condition under test.
    BmpH h{};
    BmpF f{};
    BmpT t{};
    struct Case {
        std::string want;
        std::function<int()> call;
    };
    // The message says that there is no drawing area. The 24-bit line functions and the firework
    // add their own name in brackets; the other calls listed here do not.
    const std::string plain = "描画領域がありません\n";
    const std::vector<Case> cases = {
        {plain, [&] { return PRM_DrawFTri_H(&h, 0, 0, 1, 1, 2, 2, nullptr, 0, 0, 0, 0); }},
        {plain, [&] { return PRM_DrawFQuad_F(&f, 0, 0, 1, 1, 2, 2, 3, 3, nullptr, 0, 0, 0, 0); }},
        {plain, [&] { return PRM_DrawVTri_T(&t, 0, 0, 1, 1, 2, 2, nullptr, 0, 0, 0, 0, 5, 9, 9, 9, 0); }},
        {plain, [&] { return PRM_DrawGTri_F(&f, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 2, 2, 0, 0, 0, nullptr, 0); }},
        {plain, [&] { return PRM_DrawFLine_T(&t, 0, 0, 1, 1, nullptr, 0, 0, 0, 0); }},
        {"描画領域がありません[PRM_DrawFLine_F]\n",
         [&] { return PRM_DrawFLine_F(&f, 0, 0, 1, 1, nullptr, 0, 0, 0, 0); }},
        {"描画領域がありません[PRM_DrawGLine_F]\n",
         [&] { return PRM_DrawGLine_F(&f, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, nullptr, 0); }},
        {"描画領域がありません[PRM_DrawHanabi_F]\n", [&] { return PRM_DrawHanabi_F(&f, 0, 0, 1); }},
    };
    for (const Case& c : cases) {
        // Opened inside the loop so that each case is compared with its own output and not with
        // that of earlier ones.
        plat::ScopedDebugCapture capture;
        EXPECT_EQ(c.call(), 0) << c.want;
        EXPECT_EQ(capture.Text(), c.want);
    }
}

} // namespace
