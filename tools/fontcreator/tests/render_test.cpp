/*
 * Checks how masks and fills become pixels on a canvas. The lower tests call the blender or a
 * single fill builder directly: the renderer's mask is sized first, the gradient, noise or texture
 * is built, and the result is read from the blender's fill bitmap. The TextOut tests run the whole
 * path from a synthetic sample to the bitmap, including the shadow, repeated drawing and the
 * restoring of canvas state. Quality is one sample per pixel unless a test changes it, so sample
 * sizes are pixel sizes.
 */
#include "tools/fontcreator/aafont.h"
#include "tools/fontcreator/synthetic_backend.h"

#include <gtest/gtest.h>

#include <deque>

namespace glyphorn {
namespace {

struct Rig {
    // The bitmap, backend and renderer are all built before this body runs. It paints the canvas
    // white and leaves the solid white brush selected, so a test that wants to keep what lies
    // under the text must set the brush to Clear.
    explicit Rig(int w = 8, int h = 8) : bmp(w, h) {
        bmp.GetCanvas().brush = Brush{kWhite, BrushStyle::Solid};
        bmp.GetCanvas().FillRect(bmp.GetCanvas().ClipRect());
        font.SetQuality(aqNone);
    }
    Bitmap24 bmp;
    SyntheticBackend backend;
    TAAFontEx font{&bmp.GetCanvas(), &backend};
};

void SetMask(TAAMask& m, int w, int h, uint8_t v) {
    m.Resize(w, h);
    for (int y = 0; y < h; ++y) std::fill_n(m.ScanLine(y), w, v);
}

GreyImage Block(int w, int h) {
    GreyImage g;
    g.Reset(w, h);
    for (int y = 0; y < h; ++y) std::fill_n(g.Row(y), w, 255);
    return g;
}

// Returns the scripted values in turn, modulo the bound, and records each bound. A bound of 0 or
// less, or an empty script, gives 0 and takes nothing from the script.
class ScriptedRandom : public RandomSource {
  public:
    explicit ScriptedRandom(std::deque<int> v) : values(std::move(v)) {}
    int Random(int m) override {
        calls.push_back(m);
        if (m <= 0 || values.empty()) return 0;
        const int v = values.front() % m;
        values.pop_front();
        return v;
    }
    std::deque<int> values;
    std::vector<int> calls;
};

TEST(Blend, ColorThroughMask) {
    // The new value is old + floor((colour - old) * w / 256), with w the mask value scaled by
    // alpha. For alpha 50 the weight is 127: red 10 + floor(190 * 127 / 256) = 104, green 20 +
    // floor(-20 * 127 / 256) = 20 - 10 = 10, and blue 30 - 15 = 15.
    struct Case {
        int alpha;
        uint8_t m;
        BrushStyle style;
        uint32_t expected;
    };
    const uint32_t red = MakeColor(200, 0, 0);
    const Case cases[] = {
        {100, 255, BrushStyle::Clear, red},                   // replaced exactly
        {100, 254, BrushStyle::Clear, MakeColor(198, 0, 0)},  // 10 + floor(190 * 254 / 256): a trace of 10
        {0, 255, BrushStyle::Clear, MakeColor(10, 20, 30)},   // nothing changes
        {100, 0, BrushStyle::Solid, MakeColor(0, 0, 255)},    // solid brush paints the area first
        {50, 255, BrushStyle::Clear, MakeColor(104, 10, 15)}, // a = 128, w = 127, floor division
        {255, 255, BrushStyle::Clear, red},                   // alpha clamped to 100
    };
    for (const Case& c : cases) {
        Rig r(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) r.bmp.SetPixel(x, y, MakeColor(10, 20, 30));
        r.bmp.GetCanvas().brush = Brush{MakeColor(0, 0, 255), c.style};
        TAAMask m(nullptr);
        SetMask(m, 1, 1, c.m);
        r.font.Blend().BlendColor(1, 1, m, c.alpha, red);
        EXPECT_EQ(r.bmp.Pixel(1, 1), c.expected) << c.alpha << " " << int(c.m);
        // The 1 x 1 mask lies at (1, 1), so even the solid brush may paint no other pixel.
        EXPECT_EQ(r.bmp.Pixel(0, 0), MakeColor(10, 20, 30));
    }
}

TEST(Blend, ClippedAtEveryEdge) {
    Rig r(4, 4);
    TAAMask m(nullptr);
    // At -9 the 11 pixel mask reaches from -9 to 1, so two columns and two rows are visible. At 3
    // only the corner pixel (3, 3) is left.
    SetMask(m, 11, 11, 255);
    r.bmp.GetCanvas().brush.style = BrushStyle::Clear;
    r.font.Blend().BlendColor(-9, -9, m, 100, kBlack); // covers (0..1, 0..1)
    r.font.Blend().BlendColor(3, 3, m, 100, MakeColor(0, 255, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t want = (x < 2 && y < 2)     ? kBlack
                                  : (x == 3 && y == 3) ? MakeColor(0, 255, 0)
                                                       : kWhite;
            EXPECT_EQ(r.bmp.Pixel(x, y), want) << x << "," << y;
        }
}

TEST(Blend, BitmapOfWrongSize) {
    Rig r;
    TAAMask m(nullptr);
    SetMask(m, 3, 2, 255);
    // The fill must have the size of the mask; here it is 2 x 2 against 3 x 2.
    r.font.Blend().FillBitmap().SetSize(2, 2);
    try {
        r.font.Blend().BlendBitmap(0, 0, m, 100);
        FAIL();
    } catch (const EInvalidForeBmp& e) {
        EXPECT_STREQ(e.what(), "Invalid foreground bitmap!");
    }
}

TEST(Effects, CenterGradientMirrors) {
    Rig r;
    // The fill takes its size from the mask, so the mask has to be set before the gradient is
    // built.
    SetMask(r.font.Mask(), 5, 1, 255);
    TAAGradual& g = r.font.Effect().Gradual();
    g.SetEnabled(true);
    g.SetStyle(gsCenterToLR);
    g.SetStartColor(MakeColor(90, 0, 0));
    g.SetEndColor(MakeColor(0, 0, 0));
    r.font.MakeGradualBitmap();
    const Bitmap24& f = r.font.Blend().FillBitmap();
    // n = 3 entries from EndColor (A) to StartColor (B): 0, 30, 60; entries 0 and 1 mirrored to 4 and 3.
    const int want[5] = {0, 30, 60, 30, 0};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(RedOf(f.Pixel(x, 0)), want[x]) << x;
}

TEST(Effects, VerticalGradientTruncatesTowardZero) {
    // The gradient division truncates toward zero, unlike the floor used in blending: -10 / 3
    // gives -3 here and not -4.
    Rig r;
    SetMask(r.font.Mask(), 1, 3, 255);
    TAAGradual& g = r.font.Effect().Gradual();
    g.SetEnabled(true);
    g.SetStyle(gsTopToBottom);
    g.SetStartColor(MakeColor(10, 0, 0));
    g.SetEndColor(MakeColor(0, 0, 0));
    r.font.MakeGradualBitmap();
    // 10 + i * (-10) / 3: 10, 7 (not 6), 4
    const int want[3] = {10, 7, 4};
    for (int y = 0; y < 3; ++y) EXPECT_EQ(RedOf(r.font.Blend().FillBitmap().Pixel(0, y)), want[y]);
}

TEST(Effects, NoiseFillsDrawOrderAndClamp) {
    Rig r;
    // Red and blue lie close to the ends of the range so that noise of -10 to +9 hits both clamps,
    // while green stays clear of them.
    r.bmp.GetCanvas().font.color = MakeColor(250, 100, 2);
    SetMask(r.font.Mask(), 1, 1, 255);
    r.font.Effect().SetNoise(20);
    ScriptedRandom rng({19, 0, 5});
    r.font.SetRandom(&rng);
    r.font.MakeNoiseBitmap();
    // red 250 + 19 - 10 clamps to 255, green 100 + 0 - 10 = 90, blue 2 + 5 - 10 clamps to 0
    EXPECT_EQ(r.font.Blend().FillBitmap().Pixel(0, 0), MakeColor(255, 90, 0));
    // AddNoise walks bytes B, G, R in memory order.
    ScriptedRandom rng2({1, 2, 3});
    r.font.SetRandom(&rng2);
    r.font.AddNoise(4);
    EXPECT_EQ(r.font.Blend().FillBitmap().Pixel(0, 0), MakeColor(255, 90, 0)); // B 0+1-2, G 90+2-2, R 255+3-2
    // One number is drawn for each of the three bytes, with the full amount as its bound; half the
    // amount is then subtracted.
    EXPECT_EQ(rng2.calls, (std::vector<int>{4, 4, 4}));
}

TEST(Effects, TextureModesOnTwoByTwo) {
    Picture pic;
    pic.Reset(2, 2, false);
    // Pixel bytes lie in the order blue, green, red. Only red is set, so a red value in the result
    // tells which picture pixel it came from.
    auto put = [&](int x, int y, uint8_t r) {
        uint8_t* p = pic.Px(x, y);
        p[0] = p[1] = 0;
        p[2] = r;
    };
    put(0, 0, 10);
    put(1, 0, 20);
    put(0, 1, 30);
    put(1, 1, 40);
    struct Case {
        TTextureMode mode;
        int reds[16]; // 4 x 4 fill, font colour red 99
    };
    // Tiling repeats the picture every two pixels, and stretching turns a pixel into a 2 x 2
    // square. Centring starts at (4 - 2) / 2 = 1, and normal mode starts at the top left corner.
    // In the last two the font colour 99 fills what the picture does not cover.
    const Case cases[] = {
        {tmTiled, {10, 20, 10, 20, 30, 40, 30, 40, 10, 20, 10, 20, 30, 40, 30, 40}},
        {tmStretched, {10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}},
        {tmCenter, {99, 99, 99, 99, 99, 10, 20, 99, 99, 30, 40, 99, 99, 99, 99, 99}},
        {tmNormal, {10, 20, 99, 99, 30, 40, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}},
    };
    for (const Case& c : cases) {
        Rig r;
        r.bmp.GetCanvas().font.color = MakeColor(99, 0, 0);
        SetMask(r.font.Mask(), 4, 4, 255);
        r.font.Effect().Texture().SetEnabled(true);
        r.font.Effect().Texture().SetMode(c.mode);
        r.font.Effect().Texture().SetPicture(pic);
        r.font.MakeTextureBitmap();
        const Bitmap24& f = r.font.Blend().FillBitmap();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(RedOf(f.Pixel(i % 4, i / 4)), c.reds[i]) << int(c.mode) << " " << i;
    }
}

TEST(Effects, StretchLaysAlphaOverTheColour) {
    Picture pic;
    pic.Reset(1, 1, true);
    // Full red in the hidden pixel would show in the red channel if alpha were ignored.
    pic.Px(0, 0)[2] = 255;
    pic.Px(0, 0)[3] = 0; // fully transparent
    Bitmap24 b(2, 2);
    StretchDrawGraphic(b.GetCanvas(), Rect{0, 0, 2, 2}, pic, MakeColor(0, 0, 77));
    EXPECT_EQ(b.Pixel(1, 1), MakeColor(0, 0, 77));
}

TEST(TextOut, ShadowOffsetsPlaceTextAndShadow) {
    Rig r(12, 12);
    r.backend.SetSample("A", Block(2, 2));
    TAAShadow& s = r.font.Effect().Shadow();
    s.SetEnabled(true);
    s.SetOffsetX(-2);
    s.SetOffsetY(3);
    // Without blur and at full opacity the shadow pixels take exactly the shadow colour, so they
    // can be compared directly.
    s.SetBlur(0);
    s.SetAlpha(100);
    s.SetColor(MakeColor(0, 0, 200));
    // The box holds text and shadow together: 2 + 2 wide and 2 + 3 high. A negative x offset would
    // put the shadow left of the drawing point, so the text moves right by 2 instead, while the
    // positive y offset moves the shadow down by 3.
    EXPECT_EQ(r.font.TextExtent("A"), (Size{4, 5}));
    EXPECT_EQ(r.font.TextOrigin(), (Point{2, 0}));
    EXPECT_EQ(r.font.ShadowOrigin(), (Point{0, 3}));
    r.bmp.GetCanvas().brush.style = BrushStyle::Clear;
    r.font.TextOut(1, 1, "A");
    EXPECT_EQ(r.bmp.Pixel(3, 1), kBlack);               // text at x + 2
    EXPECT_EQ(r.bmp.Pixel(1, 4), MakeColor(0, 0, 200)); // shadow at y + 3
    EXPECT_EQ(r.bmp.Pixel(1, 1), kWhite);
    EXPECT_EQ(r.bmp.GetCanvas().brush.style, BrushStyle::Clear); // restored
}

TEST(TextOut, TwoPassesDarkenEdgesOnly) {
    Rig r(4, 4);
    // Two samples a pixel each way, so the 4 x 2 sample image makes two pixels: one fully covered,
    // one half covered with mask value 127.
    r.font.SetQuality(aqLow);
    GreyImage g;
    g.Reset(4, 2);
    std::fill_n(g.Row(0), 4, 255);
    std::fill_n(g.Row(1), 4, 255);
    g.Row(1)[2] = g.Row(1)[3] = 0; // second block half covered
    r.backend.SetSample("A", g);
    r.bmp.GetCanvas().brush.style = BrushStyle::Clear;
    r.font.TextOut(0, 0, "A");
    const uint32_t once = r.bmp.Pixel(1, 0);
    EXPECT_EQ(r.bmp.Pixel(0, 0), kBlack);
    r.font.TextOut(0, 0, "A");
    EXPECT_EQ(r.bmp.Pixel(0, 0), kBlack);
    // Each pass takes away about half of what is left of the white, 255 to 128 and then to 64, so
    // the edge darkens without turning black. The covered pixel is already black and cannot
    // change.
    EXPECT_LT(RedOf(r.bmp.Pixel(1, 0)), RedOf(once));
    EXPECT_GT(RedOf(r.bmp.Pixel(1, 0)), 0);
}

TEST(TextOut, FontRestoredWhenAStepThrows) {
    Rig r;
    r.backend.SetSample("A", Block(2, 2));
    // With an angle set, drawing has to turn the canvas font for a while, and that change must be
    // undone.
    r.font.Effect().SetAngle(90);
    // The hook is told the step number; throwing from it breaks off the drawing part way through.
    r.font.step_hook = [](int step) {
        if (step == 6) throw std::runtime_error("step failed");
    };
    EXPECT_THROW(r.font.TextOut(0, 0, "A"), std::runtime_error);
    EXPECT_EQ(r.bmp.GetCanvas().font.escapement, 0);
    // Drawing again with the same renderer shows that it still works after the broken-off call.
    r.font.step_hook = nullptr;
    r.font.TextOut(0, 0, "A");
    EXPECT_EQ(r.bmp.GetCanvas().font.escapement, 0);
}

TEST(TextOut, SystemColourResolvesToBlack) {
    Rig r(2, 2);
    r.backend.SetSample("A", Block(1, 1));
    r.bmp.GetCanvas().font.color = 0x80000008u;
    r.font.TextOut(0, 0, "A");
    EXPECT_EQ(r.bmp.Pixel(0, 0), kBlack);
}

} // namespace
} // namespace glyphorn

namespace glyphorn {
namespace {

TEST(TextOut, ReusedMasksGiveTheSameImage) {
    auto draw = [](bool reuse) {
        Rig r(12, 12);
        r.font.SetQuality(aqHigh);
        r.bmp.GetCanvas().font.height = 10;
        // Blur and outline change the mask after it is drawn. Reusing a mask and applying them to
        // it a second time would therefore alter the image.
        r.font.Effect().SetBlur(10);
        r.font.Effect().SetOutline(true);
        r.font.Effect().Shadow().SetEnabled(true);
        r.font.Effect().Shadow().SetBlur(20);
        r.font.SetMaskReuse(reuse);
        r.bmp.GetCanvas().brush.style = BrushStyle::Clear;
        // The order covers an immediate repeat, a change to another text and a return to the first
        // one, where a mask kept for the wrong text would show.
        for (const char* t : {"\xb2\xe2", "\xb2\xe2", "A", "\xb2\xe2", "\xb2\xe2"}) r.font.TextOut(1, 1, t);
        return r.bmp.Bytes();
    };
    EXPECT_EQ(draw(true), draw(false));
}

} // namespace
} // namespace glyphorn
