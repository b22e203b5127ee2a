/*
 * Checks the coverage masks that text is drawn through. DrawMask takes a sample image from the
 * backend, several samples to a pixel depending on quality, and averages it down to values from 0
 * to 255. Blur, outline, spray and mirroring then change the mask in place. Rig joins a bitmap, a
 * synthetic backend and a renderer and works on the renderer's own mask; many tests skip drawing
 * and fill that mask by hand. The expected numbers are worked out from the integer arithmetic,
 * rounding included.
 */
#include "tools/fontcreator/aafont.h"
#include "tools/fontcreator/synthetic_backend.h"

#include <gtest/gtest.h>

#include <deque>
#include <numbers>

namespace glyphorn {
namespace {

// Coordinates are given as x, y pairs; samples not listed stay 0.
GreyImage Samples(int w, int h, std::initializer_list<std::pair<int, int>> white) {
    GreyImage g;
    g.Reset(w, h);
    for (auto [x, y] : white) g.Row(y)[x] = 255;
    return g;
}

GreyImage Full(int w, int h) {
    GreyImage g;
    g.Reset(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.Row(y)[x] = 255;
    return g;
}

// The order of the members matters: the renderer is given pointers to the bitmap and the backend,
// and mask refers into the renderer.
struct Rig {
    Bitmap24 bmp{8, 8};
    SyntheticBackend backend;
    TAAFontEx font{&bmp.GetCanvas(), &backend};
    TAAMask& mask = font.Mask();
};

// Values fill the mask row by row. A list that is too short is made up with zeros, so an empty
// list gives a blank mask.
void SetMask(TAAMask& m, int w, int h, std::initializer_list<int> values) {
    m.Resize(w, h);
    auto it = values.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.ScanLine(y)[x] = static_cast<uint8_t>(it == values.end() ? 0 : *it++);
}

TEST(MaskDraw, BlockAveragesPerQuality) {
    // Half of a 4 x 4 block lit gives 8 * 255 / 16 = 127. In a 3 x 3 block two samples count half,
    // which makes the weights add up to 8; (2, 0) is one of those two, so alone it gives (255 >>
    // 1) >> 3 = 15.
    struct Case {
        TAAQuality q;
        GreyImage samples;
        int expected;
    };
    const Case cases[] = {
        {aqHigh, Full(4, 4), 255},
        {aqHigh, Samples(4, 4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}), 127},
        {aqNormal, Full(3, 3), 254}, // 7 x 255 + 2 x (255 >> 1), >> 3
        {aqNormal, Samples(3, 3, {{2, 0}}), 15},
        {aqLow, Full(2, 2), 255},
        {aqLow, Samples(2, 2, {{0, 0}, {1, 1}}), 127},
        {aqNone, Full(1, 1), 255},
        {static_cast<TAAQuality>(7), Full(1, 1), 255},
    };
    for (const Case& c : cases) {
        Rig r;
        r.font.SetQuality(c.q);
        r.backend.SetSample("A", c.samples);
        r.mask.DrawMask("A");
        ASSERT_EQ(r.mask.Width(), 1) << int(c.q);
        ASSERT_EQ(r.mask.Height(), 1);
        EXPECT_EQ(r.mask.ScanLine(0)[0], c.expected) << int(c.q);
    }
    Rig r;
    // A value outside the named qualities behaves like one sample per pixel.
    r.font.SetQuality(static_cast<TAAQuality>(7));
    EXPECT_EQ(r.mask.Scale(), 1);
}

TEST(MaskDraw, EmptyTextAndNoCanvas) {
    Rig r;
    EXPECT_EQ(r.mask.TextExtent(""), (Size{0, 0}));
    r.mask.DrawMask("");
    EXPECT_EQ(r.mask.Width(), 0);
    EXPECT_EQ(r.mask.Height(), 0);
    r.font.SetCanvas(nullptr);
    r.font.GetCanvas();
    EXPECT_EQ(r.mask.TextExtent("AB"), (Size{0, 0}));
}

TEST(MaskExtent, ItalicWidensByBytes) {
    Rig r;
    r.font.SetQuality(aqNone);
    r.bmp.GetCanvas().font.italic = true;
    r.backend.SetExtent("0123456789", Size{100, 20});
    EXPECT_EQ(r.mask.TextExtent("0123456789"), (Size{103, 20}));
}

TEST(MaskExtent, PartialBlocksCountWhole) {
    Rig r;
    r.font.SetQuality(aqHigh);
    // At four samples a pixel, 9 samples need three pixels because the last, partly filled one
    // counts, while 8 make exactly two.
    r.backend.SetExtent("x", Size{9, 8});
    EXPECT_EQ(r.mask.TextExtent("x"), (Size{3, 2}));
}

TEST(MaskExtent, RotatedNinetyDegrees) {
    Size b;
    Point o;
    // A quarter turn swaps width and height. The origin is where the text's starting corner lands
    // in the new box: at the bottom left, since the text now runs upward.
    RotatedExtent(Size{10, 8}, std::numbers::pi / 2, &b, &o);
    EXPECT_EQ(b, (Size{8, 10}));
    EXPECT_EQ(o, (Point{0, 10}));
    Rig r;
    r.font.SetQuality(aqNone);
    r.bmp.GetCanvas().font.escapement = 900;
    r.backend.SetSample("R", Full(10, 8));
    EXPECT_EQ(r.mask.TextExtent("R"), (Size{8, 10}));
    // The rotated text fills its bounding box.
    r.mask.DrawMask("R");
    ASSERT_EQ(r.mask.Width(), 8);
    ASSERT_EQ(r.mask.Height(), 10);
    int lit = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 8; ++x) lit += r.mask.ScanLine(y)[x] == 255;
    // All 10 * 8 samples must survive the turn, so a box off by one or a gap from rounding would
    // show.
    EXPECT_EQ(lit, 80);
}

TEST(MaskOps, BlurAndOutlineOfFullMask) {
    Rig r;
    r.mask.Resize(6, 5);
    for (int y = 0; y < 5; ++y) std::fill_n(r.mask.ScanLine(y), 6, 255);
    // A mask made without a renderer is enough for copying and for the operations that only touch
    // pixels.
    TAAMask copy(nullptr);
    copy.Assign(r.mask);
    // The blur window repeats the edge pixels where it leaves the mask, so a full mask stays full.
    // Counting zeros outside would fade the border.
    copy.Blur(100);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(copy.ScanLine(y)[x], 255);
    // Pixels surrounded by full ones drop to 0, so only the one pixel rim of the 6 x 5 block is
    // left.
    r.mask.Outline();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool border = x == 0 || y == 0 || x == 5 || y == 4;
            EXPECT_EQ(r.mask.ScanLine(y)[x], border ? 255 : 0) << x << "," << y;
        }
    // Under 3 rows: unchanged.
    SetMask(r.mask, 3, 2, {0, 255, 0, 255, 0, 255});
    const auto before = r.mask.Bytes();
    r.mask.Outline();
    EXPECT_EQ(r.mask.Bytes(), before);
}

TEST(MaskOps, BlurZeroChangesNothing) {
    Rig r;
    SetMask(r.mask, 3, 3, {0, 10, 200, 255, 0, 7, 9, 100, 30});
    const auto before = r.mask.Bytes();
    r.mask.Blur(0);
    EXPECT_EQ(r.mask.Bytes(), before);
}

TEST(MaskOps, BlurTenOfAStep) {
    // One row of 6: 0 0 0 255 255 255. k = Nearest(25.5) = 26.
    // Column sums of the clamped 5 x 5 window (all rows equal, so sum = 5 x row sum):
    // x0: cols 0,0,0,1,2 -> 0      g 0   -> 0
    // x1: cols 0,0,1,2,3 -> 255*5  g 51  -> 0 + floor(51*26/256) = 5
    // x2: cols 0,1,2,3,4 -> 510*5  g 102 -> 10
    // x3: cols 1..5      -> 765*5  g 153 -> 255 + floor(-102*26/256) = 255 - 11 = 244
    // x4: cols 2..5,5    -> 1020*5 g 204 -> 255 + floor(-51*26/256) = 255 - 6 = 249
    // x5: cols 3,4,5,5,5 -> 1275*5 g 255 -> 255
    Rig r;
    SetMask(r.mask, 6, 1, {0, 0, 0, 255, 255, 255});
    r.mask.Blur(10);
    // Negative differences round down: -102 * 26 / 256 is -10.36 and becomes -11, giving 244.
    // Truncation toward zero would give 245.
    const uint8_t want[6] = {0, 5, 10, 244, 249, 255};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(r.mask.ScanLine(0)[x], want[x]) << x;
}

TEST(MaskOps, RunningSumBlurMatchesPlainRule) {
    // Several sizes are smaller than the 5 x 5 window in one or both directions, so clamping acts
    // on both sides of the same pixel.
    for (auto [w, h] : {std::pair{1, 1}, {2, 7}, {5, 3}, {38, 38}, {17, 1}}) {
        TAAMask a(nullptr), b(nullptr);
        a.Resize(w, h);
        // A fixed seed gives the same pseudo-random picture in every run, so a mismatch can be
        // reproduced.
        uint32_t s = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a.ScanLine(y)[x] = static_cast<uint8_t>((s = s * 1103515245 + 12345) >> 24);
        b.Assign(a);
        for (int amount : {10, 30, 50, 100, 255}) {
            // Blur works in place, so each amount starts from new copies of the picture.
            TAAMask c(nullptr), d(nullptr);
            c.Assign(a);
            d.Assign(b);
            c.Blur(amount);
            d.BlurPlain(amount);
            EXPECT_EQ(c.Bytes(), d.Bytes()) << w << "x" << h << " amount " << amount;
        }
    }
}

// Plays back given values, reduced modulo the bound, and records the bounds asked for. A bound of
// 0 or less returns 0 without using up a value, and a script that has run out also gives 0.
class ScriptedRandom : public RandomSource {
  public:
    explicit ScriptedRandom(std::deque<int> v) : values(std::move(v)) {}
    int Random(int m) override {
        calls.push_back(m);
        if (m <= 0) return 0;
        const int v = values.empty() ? 0 : values.front();
        if (!values.empty()) values.pop_front();
        return v % m;
    }
    std::deque<int> values;
    std::vector<int> calls;
};

TEST(MaskOps, SprayDrawOrderClampingAndRereading) {
    Rig r;
    SetMask(r.mask, 2, 2, {10, 20, 30, 40});
    // range 2, so n = Random(3), then column and row each x + n - Random(2n):
    // (0,0): n 1, column 0+1-0 = 1, row 0+1-1 = 0: takes (1,0) = 20
    // (1,0): n 2, column 1+2-3 = 0, row 0+2-3 = -1 clamps to 0: takes (0,0), already replaced: 20
    // (0,1): n 0, Random(0) twice gives 0: itself, 30
    // (1,1): n 2, column 1+2-0 = 3 and row 3 clamp to 1: itself, 40
    ScriptedRandom rng({1, 0, 1, 2, 3, 3, 0, 2, 0, 0});
    r.mask.Spray(2, rng);
    EXPECT_EQ(r.mask.ScanLine(0)[0], 20);
    EXPECT_EQ(r.mask.ScanLine(0)[1], 20);
    EXPECT_EQ(r.mask.ScanLine(1)[0], 30);
    EXPECT_EQ(r.mask.ScanLine(1)[1], 40);
    // A pixel takes three numbers: the distance n, then column and row, both with bound 2n.
    // Changing this order would change the picture that a given seed produces.
    const std::vector<int> calls = {3, 2, 2, 3, 4, 4, 3, 0, 0, 3, 4, 4};
    EXPECT_EQ(rng.calls, calls);
}

TEST(MaskOps, Mirrors) {
    Rig r;
    SetMask(r.mask, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    r.mask.HorzMirror();
    EXPECT_EQ(r.mask.ScanLine(0)[0], 3);
    EXPECT_EQ(r.mask.ScanLine(1)[1], 5);
    r.mask.VertMirror();
    // Both mirrors together reverse the whole mask, so 1 to 9 now reads 9 to 1. The 2 x 2 mask
    // below covers even sizes, which have no middle row or column.
    EXPECT_EQ(r.mask.ScanLine(0)[0], 9);
    EXPECT_EQ(r.mask.ScanLine(1)[0], 6);
    EXPECT_EQ(r.mask.ScanLine(2)[2], 1);
    SetMask(r.mask, 2, 2, {1, 2, 3, 4});
    r.mask.HorzMirror();
    r.mask.VertMirror();
    EXPECT_EQ(r.mask.ScanLine(0)[0], 4);
    EXPECT_EQ(r.mask.ScanLine(0)[1], 3);
    EXPECT_EQ(r.mask.ScanLine(1)[0], 2);
    EXPECT_EQ(r.mask.ScanLine(1)[1], 1);
}

TEST(MaskOps, RowAccessChecked) {
    Rig r;
    SetMask(r.mask, 2, 3, {});
    std::vector<uint8_t> other(r.mask.Bytes().size());
    EXPECT_THROW(r.mask.ScanLine(-1), EInvalidLine);
    EXPECT_THROW(r.mask.ScanLine(3), EInvalidLine);
    EXPECT_THROW(r.mask.ScanLineOf(-1, other), EInvalidLine);
    EXPECT_THROW(r.mask.ScanLineOf(3, other), EInvalidLine);
    // Finds a row in another buffer laid out like the mask, using the mask's own row length.
    EXPECT_EQ(r.mask.ScanLineOf(2, other), other.data() + 2 * r.mask.RowLength());
    try {
        r.mask.ScanLine(3);
    } catch (const EInvalidLine& e) {
        EXPECT_STREQ(e.what(), "Invalid line!");
    }
}

TEST(MaskOps, AssignCopiesEverything) {
    Rig r;
    r.font.SetQuality(aqLow);
    SetMask(r.mask, 5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    TAAMask copy(nullptr);
    copy.Assign(r.mask);
    EXPECT_EQ(copy.Quality(), aqLow);
    EXPECT_EQ(copy.Scale(), 2);
    EXPECT_EQ(copy.Width(), 5);
    EXPECT_EQ(copy.Height(), 2);
    // Rows are padded to a multiple of four bytes, so five pixels take eight.
    EXPECT_EQ(copy.RowLength(), 8);
    EXPECT_EQ(copy.Bytes(), r.mask.Bytes());
    TAAShadow unrelated;
    // Only another mask can be assigned; a different settings object is refused with an exception.
    EXPECT_THROW(copy.Assign(unrelated), EAssignError);
}

} // namespace
} // namespace glyphorn
