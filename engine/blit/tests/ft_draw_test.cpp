// 32-bit images onto 24-bit targets: a sweep against the reference model, the edge cases with their
// expected bytes, and the span table against the family's support matrix.
#include "engine/blit/onto24/from32.h"
#include "engine/display/simd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/display/interlace.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

using tk::RefBlitFT;

// Target and source get the same width and height, so nothing is scaled. The mode goes into the
// low sixteen bits and the level into the high ones: mode 11 at level 128 is 0x0080000B. The
// record does not carry r.step or r.phase; callers pass the step to the draw and set the phase
// separately. It refers to both images, which have to outlive it.
DrawParam MakeFT(BmpF* dst, BmpT* src, const RefBlitFT& r) {
    const DrawClip clip = r.clipKind == 0   ? DrawClip::OfScreen()
                          : r.clipKind == 1 ? DrawClip::Off()
                                            : DrawClip::Of(r.box);
    return DRW_MakeParamSimple(DRW_FMT_F, dst, r.dx, r.dy, r.w, r.h, DRW_FMT_T, src, r.sx, r.sy, r.w, r.h,
                               r.tone.r, r.tone.g, r.tone.b, r.key, clip,
                               uint32_t(r.mode) | (uint32_t(r.level) << 16), r.flags);
}

// A copy of all the pixel bytes, so that comparing two results also compares their sizes.
std::vector<uint8_t> Bytes(const BmpF& b) {
    return std::vector<uint8_t>(b.pixels, b.pixels + IMG_SizeF(&b));
}

void Fill(BmpF* b, uint8_t v) {
    std::memset(b->pixels, v, IMG_SizeF(b));
}

// The arguments follow the order in memory, blue first, unlike RefTone, which lists red first.
void FillT(BmpT* b, uint8_t B, uint8_t G, uint8_t R, uint8_t A) {
    for (size_t i = 0; i < IMG_SizeT(b); i += 4) {
        b->pixels[i] = B, b->pixels[i + 1] = G, b->pixels[i + 2] = R, b->pixels[i + 3] = A;
    }
}

// Points at the blue byte; green and red follow. Rows have no padding, and x and y are not
// checked.
const uint8_t* At(const BmpF& b, int x, int y) {
    return b.pixels + (size_t(y) * b.width + x) * 3;
}

// Names every setting of a failing case so that it can be rebuilt by hand. The last number is the
// index of the source image: 0 is the one made with true, 1 the one made with false.
std::string Describe(const RefBlitFT& r, int premult) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "mode %d level %d key %d tone %d,%d,%d flags 0x%x step %d phase %d clip %d dst %d,%d size "
                  "%dx%d src %d,%d premult %d",
                  r.mode, r.level, r.key, r.tone.r, r.tone.g, r.tone.b, r.flags, r.step, r.phase, r.clipKind,
                  r.dx, r.dy, r.w, r.h, r.sx, r.sy, premult);
    return buf;
}

// ---- the sweep ----------------------------------------------------------------------------------------

class FTMatchesReference : public ::testing::TestWithParam<int> {};

// Each mode gets 220 cases: 11 levels, 5 kinds of key and 4 repeats. The running number n picks
// the other settings, and the generator picks size and position. The reference draws a case once,
// and every fast path setting is then compared with that one result.
TEST_P(FTMatchesReference, OverLevelsKeysBrightnessFlagsInterlaceAndPlacement) {
    tk::BlitTablesScope tables;
    // Smaller than the 24 x 18 target, so clipping to the screen box cuts differently from
    // clipping to the image edges.
    ScreenClipBox = {2, 1, 22, 17};
    const int mode = GetParam();
    constexpr int TW = 24, TH = 18, SW = 12, SH = 10;
    BmpT srcs[2];
    tk::MixedAlphaT(&srcs[0], SW, SH, 11, true);
    tk::MixedAlphaT(&srcs[1], SW, SH, 12, false);
    BmpF base;
    tk::RandomF(&base, TW, TH, 5);
    const tk::RefTone tones[4] = {{128, 128, 128}, {90, 90, 90}, {200, 60, 128}, {255, 0, 255}};
    const uint32_t flagSet[4] = {0, 0x10, 0x20, 0x30};
    const int levels[] = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
    // Seeded by the mode, so a failing case comes back on the next run. The draws are taken in
    // sequence: adding or removing one changes all the later cases.
    std::mt19937 g(1000 + mode);
    int n = 0;
    for (int level : levels)
        for (int keyKind = 0; keyKind < 5; keyKind++)
            for (int rep = 0; rep < 4; rep++, n++) {
                // Every fifth case takes the second source. Five shares no factor with the periods
                // of the flags and the clip kind, so they all meet.
                const int premult = n % 5 != 4 ? 0 : 1;
                BmpT& src = srcs[premult];
                RefBlitFT r;
                r.mode = mode;
                r.level = level;
                // The n / 4 moves the tones on by one after every four cases; without it each tone
                // would always come with the same flags. For n = 0 the pair is tone 0 with flags
                // 0, for n = 4 it is tone 1 with flags 0.
                r.tone = tones[(n + n / 4) % 4];
                r.flags = flagSet[n % 4];
                // Step and phase go through (0, 0), (1, 0) and (1, 1), each held for three cases
                // so that it meets all three clip kinds.
                r.step = (n / 3) % 3 == 0 ? 0 : 1;
                r.phase = (n / 3) % 3 == 2 ? 1 : 0;
                r.clipKind = n % 3;
                r.box = {3, 2, 20, 16};
                r.w = 1 + int(g() % SW);
                r.h = 1 + int(g() % SH);
                if (r.clipKind == 1) {
                    // Without a clip the rectangle has to fit both images. The + 1 lets it touch
                    // the far edge: at the full width of 12 the remainder is taken by 1 and sx can
                    // only be 0.
                    r.sx = int(g() % (SW - r.w + 1)), r.sy = int(g() % (SH - r.h + 1));
                    r.dx = int(g() % (TW - r.w + 1)), r.dy = int(g() % (TH - r.h + 1));
                } else {
                    // With a clip the corner may lie outside: sx runs from -3 to 8, dx from -6 to
                    // 23, so any side can be cut.
                    r.sx = int(g() % 12) - 3, r.sy = int(g() % 10) - 3;
                    r.dx = int(g() % 30) - 6, r.dy = int(g() % 22) - 5;
                }
                // The corner can be negative, so it is clamped before a source pixel is read there
                // for the colour key.
                const int px = std::clamp(r.sx, 0, SW - 1), py = std::clamp(r.sy, 0, SH - 1);
                const uint8_t* k = src.pixels + (size_t(py) * SW + px) * 4;
                // The fourth key is the colour of a real source pixel, so it matches at least once
                // in the image. 300 is blue 44, green 1, red 0, a key that does not fit in one
                // byte.
                const int32_t keys[5] = {-1, -2, -4, k[0] | (k[1] << 8) | (k[2] << 16), 300};
                r.key = keys[keyKind];

                BmpF want, got;
                IMG_CopyF(&want, &base);
                IMG_CopyF(&got, &base);
                DRW_SetInterlacePhase(r.phase);
                ASSERT_NO_THROW(tk::RefDrawFT(want, src, r)) << Describe(r, premult);
                // With the fast paths off, at each vector level the processor has, and on.
                for (int lv = -1; lv <= DRW_SimdDetected() + 1; lv++) {
                    IMG_CopyF(&got, &base);
                    DRW_SetFastPathsFT(lv >= 0);
                    // At -1 the fast paths are off and the limit does not matter. From 0 up to the
                    // detected level the limit is lv itself, and the last pass lifts it.
                    DRW_SetSimdLimit(lv > DRW_SimdDetected() || lv < 0 ? DRW_SIMD_AVX512 : lv);
                    DRW_DrawBMP_FT(MakeFT(&got, &src, r), r.step);
                    // Restored before the comparison, because a failing ASSERT leaves the test at
                    // once and would hand the changed switches to the tests that follow.
                    DRW_SetFastPathsFT(true);
                    DRW_SetSimdLimit(DRW_SIMD_AVX512);
                    ASSERT_EQ(Bytes(got), Bytes(want)) << Describe(r, premult) << " level " << lv;
                }
            }
}

// Modes 17 to 34 and 41 to 46 are not drawn by this sweep.
INSTANTIATE_TEST_SUITE_P(Modes, FTMatchesReference,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 35, 36,
                                           37, 38, 39, 40, 47));

// The first vector level at which the draw r of src onto a copy of base gives other bytes than want, or -1.
int VectorLevelDiffering(const BmpF& base, const BmpF& want, BmpT& src, const RefBlitFT& r) {
    // The draw is passed as a function so that it can be repeated onto a new target for each level
    // from SSSE3 up. The interlace step is always 0 here.
    return tk::LevelDiffering(
        base, want, [&](BmpF* got) { DRW_DrawBMP_FT(MakeFT(got, &src, r), 0); }, DRW_SIMD_SSSE3);
}

TEST(FTDraw, VectorRowsGiveThePlainBytes) {
    tk::BlitTablesScope tables;
    ScreenClipBox = {0, 0, 640, 480};
    // Widths of one step of each row width and a short rest, of every step twice (95 = 2 x 32 + 16 + 8 + 4 +
    // 3) and of two whole 64-pixel steps and a masked one (160).
    for (int width : {39, 95, 160})
        for (bool premult : {true, false}) {
            BmpT src;
            tk::MixedAlphaT(&src, width, 6, 9, premult);
            BmpF base;
            // The target is two pixels wider and higher than the image, which is drawn at (1, 1).
            // That leaves a border on all sides, where a vector step running past the end of a row
            // would show.
            tk::RandomF(&base, width + 2, 8, 10);
            for (int mode : {0, 1, 11, 13, 14, 35, 36, 37, 38, 39, 40})
                for (int32_t key : {-1, -2})
                    for (int level : {1, 77, 128, 255}) {
                        // Only some of these modes use the level, but all of them are drawn at
                        // each one; for the blinds 77 also brings in the uneven tone.
                        RefBlitFT r;
                        r.dx = 1, r.dy = 1, r.w = width, r.h = 6, r.mode = mode, r.level = level, r.key = key;
                        if (mode >= 35 && level == 77)
                            r.tone = {200, 60, 128}; // the blinds ignore brightness
                        BmpF want;
                        IMG_CopyF(&want, &base);
                        tk::RefDrawFT(want, src, r);
                        ASSERT_EQ(-1, VectorLevelDiffering(base, want, src, r))
                            << mode << " " << key << " " << level << " " << premult << " width " << width;
                    }
        }
}

// The alpha key leaves exactly the cells of alpha 0: alphas at 0 and next to it, and either side of the
// sign bit, under colours the premultiplied form would not give, through every row width.
TEST(FTDraw, VectorRowsKeyOnAlphaZeroAlone) {
    tk::BlitTablesScope tables;
    ScreenClipBox = {0, 0, 640, 480};
    constexpr int kWidth = 95;
    const uint8_t alphas[] = {0, 1, 2, 127, 128, 129, 254, 255};
    BmpT src;
    IMG_CreateT(&src, kWidth, 2);
    for (int i = 0; i < kWidth * 2; i++) {
        uint8_t* p = src.pixels + i * 4;
        // The sums wrap at 256, and many colours are larger than their alpha, which premultiplied
        // pixels never are.
        p[0] = uint8_t(40 + i), p[1] = uint8_t(90 + 3 * i), p[2] = uint8_t(200 - i);
        // The width of 95 is one short of a multiple of 8, and i / kWidth makes up for it: i = 95
        // gives (95 + 1) % 8 = 0, so both rows start at alpha 0 and each column has the same alpha
        // twice.
        p[3] = alphas[(i + i / kWidth) % 8];
    }
    BmpF base;
    tk::RandomF(&base, kWidth, 2, 3);
    for (int mode : {0, 1, 11}) {
        RefBlitFT r;
        // The level matters to mode 11 only. Key -2 is the alpha key.
        r.w = kWidth, r.h = 2, r.mode = mode, r.level = 200, r.key = -2;
        BmpF want;
        IMG_CopyF(&want, &base);
        tk::RefDrawFT(want, src, r);
        ASSERT_EQ(-1, VectorLevelDiffering(base, want, src, r)) << "mode " << mode;
    }
}

// ---- fixed cases on uniform images --------------------------------------------------------------------

struct UniformCase {
    const char* what;
    int mode, level;
    tk::RefTone tone;
    int32_t key;
    uint8_t src[4]; // B, G, R, A
    uint8_t dst;    // every target byte
    // In memory order: blue, green, red.
    uint8_t want[3];
};

TEST(FTDraw, UniformCasesGiveTheirBytes) {
    tk::BlitTablesScope tables;
    ScreenClipBox = {0, 0, 640, 480};
    // The bytes can be worked out by hand. Nega takes each channel from 255, so 10, 20, 30 become
    // 245, 235, 225. Blend at 128 puts 200 over 100 at 150. Sub would reach 60 - 90 and stops at
    // 0. With key -2 a colour of 250 at alpha 10 over 255 would come to about 495 and stops at
    // 255. Key 300 matches blue 44 with green 1, but not blue 45.
    const UniformCase cases[] = {
        {"key -2 under black brightness darkens by coverage",
         0,
         0,
         {0, 0, 0},
         -2,
         {50, 50, 50, 128},
         200,
         {99, 99, 99}},
        {"Add at brightness 0 leaves the target",
         1,
         0,
         {0, 0, 0},
         -1,
         {100, 100, 100, 255},
         50,
         {50, 50, 50}},
        {"Dodge at brightness 0 leaves the target",
         2,
         0,
         {0, 0, 0},
         -1,
         {100, 100, 100, 255},
         50,
         {50, 50, 50}},
        {"Sub at brightness 0 leaves the target",
         3,
         0,
         {0, 0, 0},
         -1,
         {100, 100, 100, 255},
         50,
         {50, 50, 50}},
        {"Dodge at s 255 saturates", 2, 0, {128, 128, 128}, -1, {255, 255, 255, 255}, 10, {255, 255, 255}},
        {"Dodge at s 255 keeps black", 2, 0, {128, 128, 128}, -1, {255, 255, 255, 255}, 0, {0, 0, 0}},
        {"Sub below zero writes 0", 3, 0, {128, 128, 128}, -1, {90, 90, 90, 255}, 60, {0, 0, 0}},
        {"Mono at 0 takes the grey", 12, 0, {128, 128, 128}, -1, {40, 100, 200, 255}, 0, {110, 110, 110}},
        {"Nega of an opaque pixel", 9, 0, {128, 128, 128}, -1, {10, 20, 30, 255}, 0, {245, 235, 225}},
        {"Blend 128 halves both", 11, 128, {128, 128, 128}, -1, {200, 200, 200, 255}, 100, {150, 150, 150}},
        {"Scatter at 256 leaves opaque cells' targets",
         16,
         256,
         {128, 128, 128},
         -1,
         {200, 10, 90, 255},
         77,
         {77, 77, 77}},
        {"key -1 ignores alpha", 0, 0, {128, 128, 128}, -1, {40, 50, 60, 0}, 7, {40, 50, 60}},
        {"key -2 at alpha 0 leaves the target", 0, 0, {128, 128, 128}, -2, {40, 50, 60, 0}, 7, {7, 7, 7}},
        {"a colour key that matches skips", 0, 0, {128, 128, 128}, 44 + 256, {44, 1, 0, 255}, 7, {7, 7, 7}},
        {"a colour key of 300 matches only 300", 0, 0, {128, 128, 128}, 300, {45, 1, 0, 255}, 7, {45, 1, 0}},
        {"a colour that breaks premultiplication saturates",
         0,
         0,
         {128, 128, 128},
         -2,
         {250, 250, 250, 10},
         255,
         {255, 255, 255}},
        {"Blend above 256 counts as 256", 11, 300, {128, 128, 128}, -1, {9, 8, 7, 255}, 100, {9, 8, 7}},
    };
    for (const UniformCase& c : cases) {
        BmpF dst;
        IMG_CreateF(&dst, 4, 4);
        Fill(&dst, c.dst);
        BmpT src;
        IMG_CreateT(&src, 4, 4);
        FillT(&src, c.src[0], c.src[1], c.src[2], c.src[3]);
        RefBlitFT r;
        r.w = r.h = 4;
        r.mode = c.mode, r.level = c.level, r.tone = c.tone, r.key = c.key;
        // The return value is 1 also for the cases that leave the target as it was, such as Add at
        // brightness 0.
        EXPECT_EQ(DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 0), 1) << c.what;
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(0, std::memcmp(dst.pixels + i * 3, c.want, 3))
                << c.what << ": got " << int(dst.pixels[i * 3]) << "," << int(dst.pixels[i * 3 + 1]) << ","
                << int(dst.pixels[i * 3 + 2]);
    }
}

// ---- fixed cases over whole pictures ------------------------------------------------------------------

class FTDrawPicture : public ::testing::Test {
  protected:
    // The target gets one known value, so that pixels left alone can be told from drawn ones.
    // Tests that need a plain source fill src again themselves.
    void SetUp() override {
        tk::ResetScene(); // the screen clip box 640 x 480
        IMG_CreateF(&dst, 16, 12);
        Fill(&dst, 33);
        tk::MixedAlphaT(&src, 16, 12, 3);
    }
    // Draws the whole source at the origin and returns the target.
    void Draw(int mode, int level, tk::RefTone tone, int32_t key, int32_t step = 0, uint32_t flags = 0) {
        // The phase is not set here, so a draw with a step other than 0 uses whichever phase is
        // current.
        RefBlitFT r;
        r.w = 16, r.h = 12, r.mode = mode, r.level = level, r.tone = tone, r.key = key, r.flags = flags;
        DRW_DrawBMP_FT(MakeFT(&dst, &src, r), step);
    }
    tk::BlitTablesScope tables;
    BmpF dst;
    BmpT src;
};

TEST_F(FTDrawPicture, FlatBrightnessFillsEveryRowWithoutReadingTheSource) {
    for (tk::RefTone tone : {tk::RefTone{0, 0, 0}, tk::RefTone{255, 0, 255}, tk::RefTone{255, 255, 255}}) {
        Fill(&dst, 33);
        // The step is 1, yet all 12 rows are expected to be filled: a tone made only of 0 and 255
        // ignores the interlace.
        Draw(0, 0, tone, -1, 1);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 16; x++) {
                const uint8_t* p = At(dst, x, y);
                ASSERT_EQ(p[0], tone.b);
                ASSERT_EQ(p[1], tone.g);
                ASSERT_EQ(p[2], tone.r);
            }
    }
}

TEST_F(FTDrawPicture, MeshUnderFlatBrightnessLightsItsCells) {
    FillT(&src, 100, 100, 100, 255);
    Draw(13, 128, {255, 0, 255}, -1);
    // Mesh cells are named row first, so cell (0, 1) is the pixel at x = 1, y = 0.
    const uint8_t* p = At(dst, 1, 0); // cell (0, 1) is set at level 128
    EXPECT_EQ(p[0], 253);             // light(255, 100)
    EXPECT_EQ(p[1], 0);               // light(0, 100)
    EXPECT_EQ(p[2], 253);
    EXPECT_EQ(At(dst, 0, 0)[0], 33); // cell (0, 0) is not
}

TEST_F(FTDrawPicture, ColourKeySkipsExactlyItsColour) {
    FillT(&src, 0, 200, 0, 255);
    // The pixel at (5, 2) becomes 0x00FF00, which is the key 65280. All the others have green 200
    // and have to be drawn.
    uint8_t* green = src.pixels + (2 * 16 + 5) * 4;
    green[0] = 0, green[1] = 255, green[2] = 0;
    Draw(0, 0, {128, 128, 128}, 65280);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) EXPECT_EQ(At(dst, x, y)[1], x == 5 && y == 2 ? 33 : 200);
}

TEST_F(FTDrawPicture, MeshSixteenDrawsOneCellInSixteenAndLowerLevelsNone) {
    FillT(&src, 9, 9, 9, 255);
    // Level 16 sets one cell of each 4 x 4 tile, the one in row 0 and column 3. On the 16 x 12
    // target that makes 12 pixels of 192.
    Draw(13, 16, {128, 128, 128}, -1);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) EXPECT_EQ(At(dst, x, y)[0], (y % 4 == 0 && x % 4 == 3) ? 9 : 33);
    Fill(&dst, 33);
    // All the levels go onto the same target without refilling it, since none of them may change a
    // pixel; a single check afterwards covers all 15.
    for (int level = 1; level < 16; level++) Draw(13, level, {128, 128, 128}, -1);
    EXPECT_EQ(Bytes(dst), std::vector<uint8_t>(IMG_SizeF(&dst), 33));
}

TEST_F(FTDrawPicture, InterlaceDrawsEveryOtherTargetRowFromThePhase) {
    FillT(&src, 9, 9, 9, 255);
    RefBlitFT r;
    r.dy = 3, r.w = 4, r.h = 6, r.key = -1;
    DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 1);
    // The rows are chosen by their number in the target, not in the image: the picture starts at
    // row 3, and rows 4, 6 and 8 are drawn.
    for (int y = 0; y < 12; y++) EXPECT_EQ(At(dst, 0, y)[0], (y >= 3 && y < 9 && y % 2 == 0) ? 9 : 33) << y;
}

TEST_F(FTDrawPicture, MirroredUnclippedDrawReadsOnlyItsRectangle) {
    // 0xEE is 238, while the rectangle below holds values from 32 to 85, so a pixel read from
    // outside it cannot pass the check.
    FillT(&src, 0xEE, 0xEE, 0xEE, 255);
    // Each pixel holds x * 10 + y in its three colour bytes, which tells where it came from. The
    // memset covers 3 bytes and leaves alpha at 255.
    for (int y = 2; y < 6; y++)
        for (int x = 3; x < 9; x++) std::memset(src.pixels + (y * 16 + x) * 4, x * 10 + y, 3);
    for (int mode : {0, 14, 38}) {
        Fill(&dst, 33);
        RefBlitFT r;
        r.sx = 3, r.sy = 2, r.w = 6, r.h = 4, r.dx = 1, r.dy = 1, r.key = -1, r.clipKind = 1, r.flags = 0x30;
        r.mode = mode, r.level = mode == 38 ? 200 : 128;
        DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 0);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 6; j++) {
                const uint8_t v = At(dst, 1 + j, 1 + i)[0];
                // Both flags turn the picture by 180 degrees: the first cell, i = 0 and j = 0,
                // takes source (8, 5), which holds 85. 33 is accepted too, because modes 14 and 38
                // may leave cells undrawn at these levels.
                EXPECT_TRUE(v == 33 || v == (3 + 5 - j) * 10 + (2 + 3 - i)) << mode << " " << i << "," << j;
            }
    }
}

TEST_F(FTDrawPicture, ScatterAtZeroIsCopy) {
    // Taken before the draw, so both pictures start from the same target.
    BmpF copy;
    IMG_CopyF(&copy, &dst);
    Draw(16, 0, {128, 128, 128}, -2);
    RefBlitFT r;
    r.w = 16, r.h = 12, r.key = -2;
    DRW_DrawBMP_FT(MakeFT(&copy, &src, r), 0);
    EXPECT_EQ(Bytes(dst), Bytes(copy));
}

TEST(FTScatter, WritesOutsideTheClipBoxButInsideTheTarget) {
    tk::BlitTablesScope tables;
    ScreenClipBox = {0, 0, 1400, 1400};
    BmpF dst, want;
    // Large enough for the farthest offset: cells from 700 to 707, moved by up to 640, land
    // between 60 and 1347.
    IMG_CreateF(&dst, 1400, 1400);
    Fill(&dst, 100); // a scattered cell writes mul(255, 100) + mul(1, s) = 99
    BmpT src;
    IMG_CreateT(&src, 8, 8);
    FillT(&src, 200, 200, 200, 255);
    RefBlitFT r;
    r.dx = 700, r.dy = 700, r.w = 8, r.h = 8, r.key = -1, r.mode = 16, r.level = 255, r.clipKind = 2;
    // The box is exactly the rectangle of the image, so each changed pixel beyond it comes from
    // scattering.
    r.box = {700, 700, 708, 708};
    DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 0);
    int outside = 0;
    for (int y = 0; y < 1400; y++)
        for (int x = 0; x < 1400; x++)
            if ((x < 700 || x >= 708 || y < 700 || y >= 708) && At(dst, x, y)[0] != 100) outside++;
    // The image has 64 cells, so more than half that number of pixels has to change outside the
    // box.
    EXPECT_GT(outside, 32); // offsets at level 255 reach up to 640 pixels away
    IMG_CreateF(&want, 1400, 1400);
    Fill(&want, 100);
    tk::RefDrawFT(want, src, r);
    // The count alone would accept wrong positions; the reference settles where each cell lands.
    EXPECT_EQ(Bytes(dst), Bytes(want));
}

// The images are one pixel wide or high and just long enough to hold the row or column in
// question. Mode 35 at level 0 draws row 511 but not row 510, mode 36 at level 256 does the
// reverse; modes 37 and 38 do the same with columns 671 and 670.
TEST(FTBlinds, BandStepsReachRow511AndColumn671) {
    tk::BlitTablesScope tables;
    ScreenClipBox = {0, 0, 1024, 1024};
    struct Case {
        int mode, level, w, h, x, y; // (x, y): the cell checked
        bool drawn;
    } cases[] = {
        {35, 0, 1, 520, 0, 511, true},    {35, 0, 1, 520, 0, 510, false},  {36, 256, 1, 520, 0, 511, false},
        {36, 256, 1, 520, 0, 510, true},  {37, 0, 680, 1, 671, 0, true},   {37, 0, 680, 1, 670, 0, false},
        {38, 256, 680, 1, 671, 0, false}, {38, 256, 680, 1, 670, 0, true},
    };
    for (const Case& c : cases) {
        BmpF dst;
        IMG_CreateF(&dst, c.w, c.h);
        BmpT src;
        IMG_CreateT(&src, c.w, c.h);
        FillT(&src, 7, 7, 7, 255);
        RefBlitFT r;
        r.w = c.w, r.h = c.h, r.mode = c.mode, r.level = c.level;
        DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 0);
        // The target is not filled first, so the 0 for an undrawn cell relies on a new image
        // starting out black.
        EXPECT_EQ(At(dst, c.x, c.y)[0], c.drawn ? 7 : 0) << c.mode << " at " << c.level;
    }
}

TEST(FTBlinds, CentreModesMirrorTheirHalvesAndSkipTheOddColumn) {
    tk::BlitTablesScope tables;
    ScreenClipBox = {0, 0, 640, 480};
    for (int mode : {39, 40})
        for (int w : {40, 41})
            for (int level = 0; level <= 256; level += 32) {
                BmpF dst;
                IMG_CreateF(&dst, w, 2);
                BmpT src;
                IMG_CreateT(&src, w, 2);
                FillT(&src, 7, 7, 7, 0); // key -2 transparent pixels are still copied, as black
                RefBlitFT r;
                r.w = w, r.h = 2, r.mode = mode, r.level = level, r.key = -2;
                Fill(&dst, 33);
                DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 0);
                // Integer division: for widths 40 and 41 the half is 20. Column 0 is compared with
                // 39 and column 19 with 20; at width 41 the last column, 40, belongs to neither
                // half and keeps its 33.
                const int half = w / 2;
                for (int y = 0; y < 2; y++) {
                    for (int j = 0; j < half; j++)
                        EXPECT_EQ(At(dst, j, y)[0], At(dst, 2 * half - 1 - j, y)[0]) << mode << " " << w;
                    if (w % 2) {
                        EXPECT_EQ(At(dst, w - 1, y)[0], 33);
                    }
                }
            }
}

TEST(FTDraw, MissingPixelsAndEmptyClipsReturnZero) {
    tk::BlitTablesScope tables;
    ScreenClipBox = {0, 0, 640, 480};
    // none and noSrc never get pixels, which is what the first two draws are about.
    BmpF dst, none;
    IMG_CreateF(&dst, 8, 8);
    BmpT src, noSrc;
    IMG_CreateT(&src, 4, 4);
    RefBlitFT r;
    r.w = r.h = 4;
    plat::ScopedDebugCapture cap;
    EXPECT_EQ(DRW_DrawBMP_FT(MakeFT(&none, &src, r), 0), 0);
    // The text says that there is no drawing area; the one for the source, below, says that there
    // is no image area.
    EXPECT_EQ(cap.Text(), "描画領域がありません[DRW_DrawBMP_FT]\n");
    // Without this the next comparison would see both messages.
    cap.Clear();
    EXPECT_EQ(DRW_DrawBMP_FT(MakeFT(&dst, &noSrc, r), 0), 0);
    EXPECT_EQ(cap.Text(), "画像領域がありません[DRW_DrawBMP_FT]\n");
    // The target is 8 pixels wide, so at x = 20 nothing is left after clipping and the draw
    // returns 0.
    r.dx = 20;
    EXPECT_EQ(DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 0), 0);
    // Blend at level 0 draws nothing but returns 1: the return value tells that the draw was
    // accepted, not that pixels changed.
    r.dx = 0, r.mode = 11, r.level = 0;
    EXPECT_EQ(DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 0), 1);
}

// The rectangle covers columns -3 to 6 and rows 5 to 14 of an 8 x 8 target, so only columns 0 to 6
// and rows 5 to 7 can be written.
TEST(FTDraw, UnclippedRecordOutsideTheTargetIsClippedToIt) {
    tk::BlitTablesScope tables;
    ScreenClipBox = {0, 0, 640, 480};
    BmpF dst, want;
    IMG_CreateF(&dst, 8, 8);
    IMG_CreateF(&want, 8, 8);
    BmpT src;
    tk::MixedAlphaT(&src, 10, 10, 4);
    for (uint32_t flags : {0u, 0x30u}) {
        RefBlitFT r;
        r.dx = -3, r.dy = 5, r.w = 10, r.h = 10, r.key = -2, r.clipKind = 1, r.flags = flags;
        DRW_DrawBMP_FT(MakeFT(&dst, &src, r), 0);
        // The reference gets the target itself as its box. The change comes after the blitter's
        // draw, which has to see the record without a clip. Neither target is reset between the
        // two flag values, so the second draw lies over the first in both.
        r.clipKind = 2, r.box = {0, 0, 8, 8};
        tk::RefDrawFT(want, src, r);
        EXPECT_EQ(Bytes(dst), Bytes(want));
    }
}

TEST(FTDraw, SpansCalledDirectlyApplyTheirOwnLevelRules) {
    tk::BlitTablesScope tables;
    BmpT src;
    tk::MixedAlphaT(&src, 8, 8, 6);
    BmpF base;
    tk::RandomF(&base, 8, 8, 7);
    struct Case {
        // Called through this pointer, the span does not pass through DRW_DrawBMP_FT, so it has to
        // handle the ends of the level range by itself.
        DRW_FTSpan span;
        int mode, level;
        bool asCopy; // else nothing drawn
    } cases[] = {
        {DRW_DrawBMP_FT_Blend, 11, 0, false},  {DRW_DrawBMP_FT_Blend, 11, 256, true},
        {DRW_DrawBMP_FT_Blend, 0, 300, true},  {DRW_DrawBMP_FT_Mesh, 13, 0, false},
        {DRW_DrawBMP_FT_Mesh, 13, 15, false},  {DRW_DrawBMP_FT_Mesh, 0, 65535, true},
        {DRW_DrawBMP_FT_Blinds, 36, 0, false}, {DRW_DrawBMP_FT_Blinds, 35, 256, true},
    };
    for (const Case& c : cases) {
        // The copy starts as the untouched base. If the case expects nothing to be drawn it stays
        // that way, and the comparison then shows that the span changed no byte.
        BmpF got, copy;
        IMG_CopyF(&got, &base);
        IMG_CopyF(&copy, &base);
        RefBlitFT r;
        r.w = r.h = 8, r.key = -2, r.mode = c.mode, r.level = c.level, r.clipKind = 1;
        DrawParam p = MakeFT(&got, &src, r);
        EXPECT_EQ(c.span(&p, 0), 1);
        if (c.asCopy) {
            // Mode 0 with the same key is the expected picture when a level means full coverage,
            // such as Blend at 256 or above.
            r.mode = 0;
            DRW_DrawBMP_FT(MakeFT(&copy, &src, r), 0);
        }
        EXPECT_EQ(Bytes(got), Bytes(copy)) << c.mode << " at " << c.level;
    }
}

TEST(FTDraw, SpanTableFollowsTheSupportMatrix) {
    // Runs three past the last mode, so numbers outside the range are looked up as well.
    for (int mode = 0; mode < DRAW_MODE_COUNT + 3; mode++) {
        const bool copy = DRW_FTSpanOf(mode) == DRW_DrawBMP_FT_Copy;
        // An equality rather than an implication: a mode that falls back to Copy without being
        // listed as SUP_COPY fails, and so does a listed one that gets another span.
        EXPECT_EQ(copy, mode == 0 || DRW_ModeSupport(FAM_FT, mode) == SUP_COPY) << mode;
    }
}

} // namespace
