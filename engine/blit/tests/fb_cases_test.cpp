// Fixed cases of the palette-image blitter with their expected bytes, its failure lines, and the walk of the
// family's support matrix against the span each mode selects.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/palette.h"
#include "engine/display/drawparam.h"
#include "engine/display/interlace.h"
#include "engine/shell/services/state.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_fb.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Draws small palette images onto 24-bit targets through DRW_DrawBMP_FB and compares the resulting
// bytes with values worked by hand. A fixed case builds its source with Strip and its target with
// FillTarget, calls Draw, and hands back Row for comparison; Cases collects these as closures that
// FbFixed runs once the scene and palette data are set up. The FbDraw tests cover interlacing, a
// larger picture and the return values, and the last test walks the mode table. They install the
// palette data themselves, since they do not use the fixture.
struct Px {
    int b, g, r;
    bool operator==(const Px&) const = default;
};

// A one-row palette image of the given indices (palette entry i = colours[i]) and optional alphas.
struct Strip {
    BmpB img;
    // A non-empty alphas list is also what gives the image an alpha plane; it must not be longer
    // than indices. Palette entries beyond fourth get 255 there, and entries beyond colours are
    // left as IMG_CreateB made them.
    Strip(const std::vector<int>& indices, const std::vector<Px>& colours,
          const std::vector<int>& alphas = {}, const std::vector<int>& fourth = {}) {
        IMG_CreateB(&img, int(indices.size()), 1, !alphas.empty());
        for (size_t i = 0; i < indices.size(); i++) img.pixels[i] = uint8_t(indices[i]);
        for (size_t i = 0; i < alphas.size(); i++) img.alpha[i] = uint8_t(alphas[i]);
        for (size_t i = 0; i < colours.size(); i++) {
            img.palette[4 * i] = uint8_t(colours[i].b);
            img.palette[4 * i + 1] = uint8_t(colours[i].g);
            img.palette[4 * i + 2] = uint8_t(colours[i].r);
            img.palette[4 * i + 3] = uint8_t(i < fourth.size() ? fourth[i] : 255);
        }
    }
};

// A target row of n pixels of one colour.
void FillTarget(BmpF* t, int n, Px c) {
    IMG_CreateF(t, n, 1);
    for (int i = 0; i < n; i++) {
        t->pixels[3 * i] = uint8_t(c.b);
        t->pixels[3 * i + 1] = uint8_t(c.g);
        t->pixels[3 * i + 2] = uint8_t(c.r);
    }
}

std::vector<Px> Row(const BmpF& t) {
    std::vector<Px> r;
    // Pixels are read as one run of three bytes each with no padding between rows, so pixel (x, y)
    // of a larger target ends up at y * width + x.
    for (int i = 0; i < t.width * t.height; i++)
        r.push_back({t.pixels[3 * i], t.pixels[3 * i + 1], t.pixels[3 * i + 2]});
    return r;
}

int Draw(BmpF* t, BmpB* s, int mode, int level, int32_t key, ColourTriple tone = {128, 128, 128},
         int32_t interlace = 0) {
    // The mode goes in the low 16 bits and the level in the high 16: mode 11 at level 128 is
    // 0x0080000B. The whole source is drawn at the target's top left corner.
    const DrawParam p = DRW_MakeParamSimple(DRW_FMT_F, t, 0, 0, s->width, s->height, DRW_FMT_B, s, 0, 0,
                                            s->width, s->height, tone.r, tone.g, tone.b, key,
                                            DrawClip::OfScreen(), uint32_t(mode) | uint32_t(level) << 16, 0);
    return DRW_DrawBMP_FB(p, interlace);
}

// Works out a weighted byte without the drawing tables, so a wrong table cannot confirm itself.
// The fraction is dropped: Mul(128, 201) is 25728 / 256 = 100.
int Mul(int i, int v) {
    return std::min(i * v / 256, 255);
}

// The drawing is held back in run because Cases is evaluated when the tests are registered, before
// SetUp has installed the palette data. Each closure therefore builds its own images and must
// capture what it needs by value.
struct FixedCase {
    const char* name;
    std::function<std::vector<Px>()> run;
    std::vector<Px> expected;
};

const Px kD = {100, 51, 7};
const Px kC = {201, 33, 255};

std::vector<FixedCase> Cases() {
    std::vector<FixedCase> v;
    v.push_back({"Brightness255GivesWhite",
                 [] {
                     Strip s({0, 1}, {{0, 0, 0}, {10, 20, 30}});
                     BmpF t;
                     FillTarget(&t, 2, kD);
                     Draw(&t, &s.img, 0, 0, -1, {255, 255, 255});
                     return Row(t);
                 },
                 {{255, 255, 255}, {255, 255, 255}}});
    v.push_back({"NeutralNegaInvertsAndLeavesThePalette",
                 [] {
                     Strip s({1}, {{0, 0, 0}, {10, 20, 30}}, {}, {0, 77});
                     std::vector<uint8_t> before(s.img.palette, s.img.palette + 1024);
                     BmpF t;
                     FillTarget(&t, 1, kD);
                     Draw(&t, &s.img, 9, 0, -1);
                     // The draw must negate a copy of the colours, not the image's own palette. A
                     // changed palette returns an empty row, which can never equal the expected
                     // one.
                     if (std::memcmp(before.data(), s.img.palette, 1024) != 0) return std::vector<Px>{};
                     return Row(t);
                 },
                 {{245, 235, 225}}});
    v.push_back({"NegaKeepsThePaletteAlphaUnderKeyMinus2",
                 [] {
                     // Colour 1 is transparent by its palette alpha and stays so when negated.
                     Strip s({1, 2}, {{0, 0, 0}, {10, 20, 30}, {40, 50, 60}}, {}, {255, 0, 255});
                     BmpF t;
                     FillTarget(&t, 2, kD);
                     // Without an alpha plane, key -2 takes the alpha from the palette's fourth
                     // byte. Negating that byte too would turn 0 into 255 and make colour 1
                     // opaque.
                     Draw(&t, &s.img, 9, 0, -2);
                     return Row(t);
                 },
                 {kD, {215, 205, 195}}});
    v.push_back({"Blend128MixesHalfAndHalf",
                 [] {
                     Strip s({1}, {{0, 0, 0}, kC});
                     BmpF t;
                     FillTarget(&t, 1, kD);
                     // Each product is cut before adding. For blue, 128 * 100 / 256 = 50 and 201 *
                     // 64 / 128 = 100 give 150; the whole pixel comes to (150, 41, 130).
                     Draw(&t, &s.img, 11, 128, -1);
                     return Row(t);
                 },
                 {{Mul(128, kD.b) + kC.b * 64 / 128, Mul(128, kD.g) + kC.g * 64 / 128,
                   Mul(128, kD.r) + kC.r * 64 / 128}}});
    v.push_back({"BlendAlphaWeightsTheBrightnessOnlyColour",
                 [] {
                     Strip s({1}, {{0, 0, 0}, kC}, {100});
                     BmpF t;
                     FillTarget(&t, 1, kD);
                     // The level scales the pixel's alpha first: 200 * 100 / 256 = 78. The target
                     // keeps 255 - 78 = 177, so blue is 69 + 61 = 130 and the pixel is (130, 45,
                     // 81).
                     Draw(&t, &s.img, 11, 200, -2);
                     return Row(t);
                 },
                 {{Mul(255 - Mul(200, 100), kD.b) + Mul(Mul(200, 100), kC.b),
                   Mul(255 - Mul(200, 100), kD.g) + Mul(Mul(200, 100), kC.g),
                   Mul(255 - Mul(200, 100), kD.r) + Mul(Mul(200, 100), kC.r)}}});
    v.push_back({"Key300MatchesNoIndex",
                 [] {
                     Strip s({0, 44}, {{1, 2, 3}});
                     // Entry 44 is chosen because 300 cut to a byte is 44. A key narrowed that way
                     // would leave this pixel out; it must be drawn instead.
                     s.img.palette[44 * 4] = 9;
                     BmpF t;
                     FillTarget(&t, 2, kD);
                     Draw(&t, &s.img, 0, 0, 300);
                     return Row(t);
                 },
                 {{1, 2, 3}, {9, 0, 0}}});
    v.push_back({"IndexKeyLeavesItsPixelsOut",
                 [] {
                     Strip s({0, 1}, {{1, 2, 3}, {4, 5, 6}});
                     BmpF t;
                     FillTarget(&t, 2, kD);
                     Draw(&t, &s.img, 0, 0, 1);
                     return Row(t);
                 },
                 {{1, 2, 3}, kD}});
    v.push_back({"CopyKeyMinus4DrawsAbove128Only",
                 [] {
                     Strip s({1, 1, 1}, {{0, 0, 0}, kC}, {128, 129, 0});
                     BmpF t;
                     FillTarget(&t, 3, kD);
                     // Key -4 is a plain threshold for Copy: alpha 128 leaves the target, while
                     // 129 draws the colour whole, with no mixing.
                     Draw(&t, &s.img, 0, 0, -4);
                     return Row(t);
                 },
                 {kD, kC, kD}});
    v.push_back(
        {"AddKeyMinus4WeightsByAlpha",
         [] {
             Strip s({1, 1}, {{0, 0, 0}, kC}, {128, 255});
             BmpF t;
             FillTarget(&t, 2, kD);
             // Unlike Copy, Add weights by the alpha under this key: 100 + 128 * 201 / 256 = 200.
             // Alpha 255 adds the full colour, so green is 51 + 33 = 84, where a weight of 255
             // would give 83; blue and red stop at 255.
             Draw(&t, &s.img, 1, 0, -4);
             return Row(t);
         },
         {{kD.b + Mul(128, kC.b), kD.g + Mul(128, kC.g), kD.r + Mul(128, kC.r)}, {255, kD.g + kC.g, 255}}});
    v.push_back(
        {"CopyKeyMinus2TakesThePaletteAlphaWithoutAPlane",
         [] {
             Strip s({1, 2}, {{0, 0, 0}, kC, {9, 9, 9}}, {}, {255, 64, 0});
             BmpF t;
             FillTarget(&t, 2, kD);
             // Palette alpha 64 leaves the target a weight of 255 - 64 = 191, so blue is 74 + 50 =
             // 124. Colour 2 has alpha 0 and is left out.
             Draw(&t, &s.img, 0, 0, -2);
             return Row(t);
         },
         {{Mul(191, kD.b) + Mul(64, kC.b), Mul(191, kD.g) + Mul(64, kC.g), Mul(191, kD.r) + Mul(64, kC.r)},
          kD}});
    for (int32_t key : {-2, 0, 5}) {
        for (int mode : {14, 18}) {
            v.push_back({mode == 14 ? "DissolveUnderAKeyDrawsNothing" : "NoiseUnderAKeyDrawsNothing",
                         [key, mode] {
                             Strip s({0, 1, 2}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
                             BmpF t;
                             FillTarget(&t, 3, kD);
                             // The cursor is set to a known value so that the return line can tell
                             // whether the draw used any random numbers. Under a key these modes
                             // must neither draw nor move it, even with key 5, which matches no
                             // index here.
                             RandCursor = 40;
                             Draw(&t, &s.img, mode, 255, key);
                             return RandCursor == 40 ? Row(t) : std::vector<Px>{};
                         },
                         {kD, kD, kD}});
        }
    }
    v.push_back({"HGlowAtZeroEqualsAdd",
                 [] {
                     Strip s({1, 2}, {{0, 0, 0}, {100, 150, 200}, {1, 2, 3}});
                     BmpF t;
                     FillTarget(&t, 2, kD);
                     Draw(&t, &s.img, 17, 0, -1);
                     return Row(t);
                 },
                 {{200, 201, 207}, {101, 53, 10}}});
    v.push_back({"HGlowAt256DrawsNothing",
                 [] {
                     Strip s({1, 2}, {{0, 0, 0}, {100, 150, 200}, {1, 2, 3}});
                     BmpF t;
                     FillTarget(&t, 2, kD);
                     Draw(&t, &s.img, 17, 256, -1);
                     return Row(t);
                 },
                 {kD, kD}});
    v.push_back({"HGlowSumsTheThresholdedBlueOfItsWindow",
                 [] {
                     // Blues 100, 50, 200, 0, 10, 90 at length 2: g = 98, 48, 198, 0, 8, 88; pixel j adds the
                     // sum of g over j-2..j+1 divided by 4 to every byte.
                     Strip s({0, 1, 2, 3, 4, 5},
                             {{100, 0, 0}, {50, 9, 9}, {200, 0, 0}, {0, 0, 0}, {10, 0, 0}, {90, 0, 0}});
                     BmpF t;
                     FillTarget(&t, 6, {10, 10, 10});
                     // Pixel 0 sums 98 + 48 = 146, and 146 / 4 = 36 on top of 10 gives 46; window
                     // places outside the row add nothing. Key 5 names the last pixel's index, yet
                     // that pixel still gets 34 and its 88 still counts for pixel 4: (198 + 0 + 8
                     // + 88) / 4 = 73.
                     Draw(&t, &s.img, 17, 2, 5);
                     return Row(t);
                 },
                 {{46, 46, 46}, {96, 96, 96}, {96, 96, 96}, {73, 73, 73}, {83, 83, 83}, {34, 34, 34}}});
    v.push_back({"MeshAt255LeavesColumn3OfRow3",
                 [] {
                     BmpB s;
                     IMG_CreateB(&s, 4, 4, false);
                     s.palette[0] = 1;
                     BmpF t;
                     IMG_CreateF(&t, 4, 4);
                     std::memset(t.pixels, 50, 48);
                     Draw(&t, &s, 13, 255, -1);
                     std::vector<Px> r = Row(t);
                     return std::vector<Px>{r[14], r[15]};
                 },
                 {{1, 0, 0}, {50, 50, 50}}});
    v.push_back({"ScatterAtZeroEqualsCopy",
                 [] {
                     Strip s({0, 1}, {{1, 2, 3}, {4, 5, 6}});
                     BmpF t;
                     FillTarget(&t, 2, kD);
                     Draw(&t, &s.img, 16, 0, -1);
                     return Row(t);
                 },
                 {{1, 2, 3}, {4, 5, 6}}});
    v.push_back({"WobbleAtAmplitudeZeroEqualsCopy",
                 [] {
                     Strip s({0, 1, 0}, {{1, 2, 3}, {4, 5, 6}});
                     BmpF t;
                     FillTarget(&t, 3, kD);
                     // The level as a whole is not zero, yet the picture must come out unshifted,
                     // so 0x4000 cannot be read as an amplitude.
                     Draw(&t, &s.img, 22, 0x4000, -1);
                     return Row(t);
                 },
                 {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}});
    return v;
}

class FbFixed : public ::testing::TestWithParam<FixedCase> {
  protected:
    void SetUp() override {
        tk::ResetScene();
        tk::InstallPaletteBlitData();
    }
};

TEST_P(FbFixed, GivesTheExpectedBytes) {
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, FbFixed, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FixedCase>& i) {
                             // Test names must be unique within the suite. The Dissolve and Noise
                             // names are each pushed for three keys, so the index is what tells
                             // them apart.
                             return std::string(i.param.name) + "_" + std::to_string(i.index);
                         });

TEST(FbDraw, IgnoresTheInterlaceStep) {
    tk::InstallPaletteBlitData();
    BmpB s;
    tk::RandomB(&s, 12, 9, true, 3);
    for (int mode : {0, 1, 11, 13, 16, 17, 22, 23}) {
        BmpF a, b;
        tk::RandomF(&a, 12, 9, 4);
        tk::RandomF(&b, 12, 9, 4);
        Draw(&a, &s, mode, 0x3077, -2, {128, 128, 128}, 0);
        const int32_t phase = DRW_GetInterlacePhase();
        DRW_SetInterlacePhase(1);
        // Both targets start from the same seed, so they match only if step 1 and phase 1 skip no
        // rows. The phase is global state, hence the saving and restoring around this draw.
        Draw(&b, &s, mode, 0x3077, -2, {128, 128, 128}, 1);
        DRW_SetInterlacePhase(phase);
        EXPECT_EQ(std::memcmp(a.pixels, b.pixels, 12 * 9 * 3), 0) << "mode " << mode;
    }
}

TEST(FbDraw, WobbleBlendMixesTargetAndPictureHalfAndHalf) {
    tk::InstallPaletteBlitData();
    // A flat picture drawn from the middle of its image, so that the swaying tiles stay inside it.
    BmpB s;
    IMG_CreateB(&s, 48, 32, false);
    s.palette[0] = 200, s.palette[1] = 100, s.palette[2] = 40;
    BmpF t;
    IMG_CreateF(&t, 32, 16);
    std::memset(t.pixels, 60, 32 * 16 * 3);
    // The 32 x 16 part starts at (8, 8) of a 48 x 32 image, which leaves 8 pixels on every side
    // for the tiles to sway into.
    const DrawParam p = DRW_MakeParamSimple(DRW_FMT_F, &t, 0, 0, 32, 16, DRW_FMT_B, &s, 8, 8, 32, 16, 128,
                                            128, 128, -1, DrawClip::OfScreen(), 23u | 0x2010u << 16, 0);
    EXPECT_EQ(DRW_DrawBMP_FB(p, 0), 1);
    // Each pixel becomes mul(128, d) + c / 2.
    for (int i = 0; i < 32 * 16; i++) {
        // The target gives 128 * 60 / 256 = 30 to each byte, and the picture gives half of 200,
        // 100 and 40.
        ASSERT_EQ(t.pixels[3 * i], 30 + 100) << i;
        ASSERT_EQ(t.pixels[3 * i + 1], 30 + 50) << i;
        ASSERT_EQ(t.pixels[3 * i + 2], 30 + 20) << i;
    }
}

TEST(FbDraw, ReportsMissingPixelsAndEmptyClips) {
    tk::InstallPaletteBlitData();
    BmpB s;
    tk::RandomB(&s, 4, 4, false, 1);
    BmpB none;
    BmpF t, empty;
    IMG_CreateF(&t, 4, 4);
    plat::ScopedDebugCapture debug;
    EXPECT_EQ(Draw(&empty, &s, 0, 0, -1), 0);
    EXPECT_NE(debug.Text().find("[DRW_DrawBMP_FB]"), std::string::npos);
    // Without clearing, the search below would find the line left by the first failure and pass
    // even if the second printed nothing.
    debug.Clear();
    EXPECT_EQ(Draw(&t, &none, 0, 0, -1), 0);
    EXPECT_NE(debug.Text().find("[DRW_DrawBMP_FB]"), std::string::npos);
    // A 24-bit record passed as the source is a source without pixels.
    DrawParam p = DRW_MakeParamSimple(DRW_FMT_F, &t, 0, 0, 4, 4, DRW_FMT_F, &t, 0, 0, 4, 4, 128, 128, 128, -1,
                                      DrawClip::OfScreen(), 0, 0);
    EXPECT_EQ(DRW_DrawBMP_FB(p, 0), 0);
    // Clipped to nothing, and a level that draws nothing.
    p = DRW_MakeParamSimple(DRW_FMT_F, &t, 9, 0, 4, 4, DRW_FMT_B, &s, 0, 0, 4, 4, 128, 128, 128, -1,
                            DrawClip::OfScreen(), 0, 0);
    EXPECT_EQ(DRW_DrawBMP_FB(p, 0), 0);
    p.dstPt[0].x = 0;
    p.mode = 11;
    // Blend at level 0 changes no pixel but still returns 1, while a rectangle clipped away
    // returns 0. The result therefore tells whether the draw was accepted, not whether pixels
    // changed.
    p.level = 0;
    EXPECT_EQ(DRW_DrawBMP_FB(p, 0), 1);
}

// Each mode of the family's support matrix selects a span of its own, named by the mode's tag; the modes it
// does not support and those of the palette pre-pass select Copy. No span is pending: a pending one would be
// a stand-in drawing exactly as Copy.
TEST(FbSpanTable, FollowsTheSupportMatrix) {
    tk::InstallPaletteBlitData();
    for (int mode = 0; mode < DRAW_MODE_COUNT + 2; mode++) {
        const FbSpanEntry e = DRW_FBSpanOf(mode);
        // Comparing the two null tests demands exactly one function: an entry with both set, or
        // with neither, fails here.
        ASSERT_TRUE((e.span != nullptr) != (e.blend != nullptr)) << mode;
        const bool copy = e.span == DRW_DrawBMP_FB_Copy;
        EXPECT_FALSE(e.pending) << mode;
        // Modes marked 'p' count as Copy too, since their colours are changed in the palette
        // beforehand: mode 9 and the unsupported mode 4 both land here, while mode 11 goes on to
        // the last branch.
        if (mode == DRAW_COPY || DRW_ModeSupport(FAM_FB, mode) != SUP_YES) {
            EXPECT_TRUE(copy) << mode;
            EXPECT_STREQ(e.tag, "Copy") << mode;
        } else if (e.pending) {
            // The check on pending above is not fatal, so this branch still runs for such an
            // entry. It draws the same source onto two equal targets, once with Copy and once with
            // the entry's span, and reports any difference.
            BmpB s;
            tk::RandomB(&s, 10, 7, true, 8);
            BmpF a, b;
            tk::RandomF(&a, 12, 9, 9);
            tk::RandomF(&b, 12, 9, 9);
            DrawParam p =
                DRW_MakeParamSimple(DRW_FMT_F, &a, 1, 1, 9, 6, DRW_FMT_B, &s, 0, 0, 9, 6, 128, 128, 128, -2,
                                    DrawClip::OfScreen(), uint32_t(mode) | 0x4080u << 16, 0);
            const PaletteSource src = DRW_PaletteSourceOf(s);
            DRW_DrawBMP_FB_Copy(&p, src);
            p.dst = &b;
            e.span(&p, src);
            EXPECT_EQ(std::memcmp(a.pixels, b.pixels, 12 * 9 * 3), 0) << "mode " << mode << " has landed";
        } else {
            EXPECT_FALSE(copy) << mode;
            EXPECT_STREQ(e.tag, DRW_ModeTag(mode)) << mode;
        }
    }
    EXPECT_STREQ(DRW_FBSpanOf(65535).tag, "Copy");
    EXPECT_STREQ(DRW_FBSpanOf(-1).tag, "Copy");
}

} // namespace
