// The palette blitters onto 16-bit and 8-bit targets: their edge cases with the expected pixels, and their
// spans against the support matrix.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/display/blit8_16/bb.h"
#include "engine/display/blit8_16/hb.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_bb.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Checks the palette blitters with small images whose results can be worked out by hand, and
// checks which modes have drawing code of their own. The 16-bit cases are a table of named lambdas
// run in turn under one tables scope, each building its own images and a parameter record through
// OntoH. The 8-bit tests share a fixture that installs palette tables made from a grey ramp, so an
// index can be read as a brightness. The dispatch tests at the end of each group compare behaviour
// or span pointers with DRW_ModeSupport.
struct Case {
    const char* name;
    std::function<void()> check;
};

// ---- onto 16 bits ---------------------------------------------------------------------------------------

DrawParam OntoH(BmpH* dst, BmpB* src, int w, int h, int mode, int level, int32_t key = -1) {
    DrawParam p;
    p.dstFormat = DRW_FMT_H;
    p.dst = dst;
    p.srcFormat = DRW_FMT_B;
    p.src = src;
    p.width = p.srcWidth = w;
    p.height = p.srcHeight = h;
    p.colour[0] = {128, 128, 128};
    p.colourKey = key;
    p.mode = uint16_t(mode);
    p.level = uint16_t(level);
    return p;
}

void Fill(BmpH* b, uint16_t v) {
    for (size_t i = 0; i < IMG_PixelsH(b); i++) b->pixels[i] = v;
}

// i is a palette index, not a pixel position. Entries are four bytes in the order blue, green,
// red, unused here, and the result follows the layout in force.
uint16_t Packed(const BmpB& s, int i) {
    return IMG_PackH(s.palette[4 * i + 2], s.palette[4 * i + 1], s.palette[4 * i]);
}

TEST(HBCases, EdgeCasesDrawTheirPixels) {
    // The cases capture nothing and rely on the globals set here, so this scope and the clip box
    // must be in place before they run.
    tk::BlitTablesScope tables; // 5-5-5
    ScreenClipBox = {0, 0, 640, 480};
    const std::vector<Case> cases = {
        {"Nega sets bit 15 in every pixel",
         [] {
             BmpH d;
             BmpB s;
             IMG_CreateH(&d, 5, 4, false);
             tk::RandomB(&s, 5, 4, false, 3);
             DRW_DrawBMP_HB(OntoH(&d, &s, 5, 4, DRAW_NEGA, 0));
             for (size_t i = 0; i < IMG_PixelsH(&d); i++) {
                 EXPECT_TRUE(d.pixels[i] & 0x8000) << i;
                 // A 5-5-5 colour leaves bit 15 clear, so inverting the whole word sets it: 0x0000
                 // becomes 0xFFFF and 0x7FFF becomes 0x8000.
                 EXPECT_EQ(d.pixels[i], uint16_t(~Packed(s, s.pixels[i])));
             }
         }},
        {"Mono at level 0 is pure grey, at 256 the colour",
         [] {
             BmpH d;
             BmpB s;
             IMG_CreateH(&d, 4, 4, false);
             tk::RandomB(&s, 4, 4, false, 4);
             DRW_DrawBMP_HB(OntoH(&d, &s, 4, 4, DRAW_MONO, 0));
             for (size_t i = 0; i < IMG_PixelsH(&d); i++) {
                 const uint8_t* e = s.palette + 4 * s.pixels[i];
                 // The two scales run opposite ways: full grey is level 0 for the blitter but 256
                 // for this helper. The grey is worked out on 8-bit channels and packed
                 // afterwards.
                 const uint32_t grey = DRW_GreyColT(uint32_t(e[2]) << 16 | e[1] << 8 | e[0], 256);
                 EXPECT_EQ(d.pixels[i], IMG_PackH(grey >> 16 & 255, grey >> 8 & 255, grey & 255)) << i;
             }
             DRW_DrawBMP_HB(OntoH(&d, &s, 4, 4, DRAW_MONO, 256));
             for (size_t i = 0; i < IMG_PixelsH(&d); i++) EXPECT_EQ(d.pixels[i], Packed(s, s.pixels[i])) << i;
         }},
        {"Blend at 128 halves the target exactly and adds the half colour",
         [] {
             BmpH d;
             BmpB s;
             IMG_CreateH(&d, 3, 1, false);
             IMG_CreateB(&s, 3, 1, 0);
             s.palette[4 * 1 + 2] = 255; // red
             for (int i = 0; i < 3; i++) s.pixels[i] = 1;
             Fill(&d, 0x7FFF);
             DRW_DrawBMP_HB(OntoH(&d, &s, 3, 1, DRAW_BLEND, 128));
             // (31, 31, 31) >> 1 = 15 each; red 31 at half weight is 15.
             for (int i = 0; i < 3; i++) EXPECT_EQ(d.pixels[i], uint16_t(30 << 10 | 15 << 5 | 15)) << i;
         }},
        {"Wobble at amplitude 0 with a phase copies",
         [] {
             BmpH a, b;
             BmpB s;
             IMG_CreateH(&a, 20, 20, false);
             IMG_CreateH(&b, 20, 20, false);
             tk::RandomB(&s, 19, 17, false, 5);
             // The low part of the level, the amplitude, is 0 and only the phase above it is set,
             // so nothing may sway.
             DrawParam p = OntoH(&a, &s, 19, 17, DRAW_WOBBLE, 0x4000);
             DRW_DrawBMP_HB(p);
             p = OntoH(&b, &s, 19, 17, DRAW_COPY, 0);
             DRW_DrawBMP_HB(p);
             // The whole 20x20 targets are compared, including the column and three rows beyond
             // the 19x17 image, so both must also start with the same contents.
             EXPECT_EQ(std::memcmp(a.pixels, b.pixels, IMG_PixelsH(&a) * 2), 0);
         }},
        {"key -2 on an image without a plane draws every pixel in Copy",
         [] {
             BmpH d;
             BmpB s;
             IMG_CreateH(&d, 6, 3, false);
             tk::RandomB(&s, 6, 3, false, 6);
             // A background that is not plain black helps to show a pixel the key wrongly skipped.
             Fill(&d, 0x1234);
             DRW_DrawBMP_HB(OntoH(&d, &s, 6, 3, DRAW_COPY, 0, -2));
             for (size_t i = 0; i < IMG_PixelsH(&d); i++) EXPECT_EQ(d.pixels[i], Packed(s, s.pixels[i])) << i;
         }},
        {"WobbleBlend at amplitude 0 copies through the halved colours",
         [] {
             BmpH d;
             BmpB s;
             IMG_CreateH(&d, 16, 16, false);
             IMG_CreateB(&s, 16, 16, 0);
             s.palette[4 * 1] = 255; // blue
             for (size_t i = 0; i < IMG_PixelsB(&s); i++) s.pixels[i] = 1;
             for (int level : {0, 0x4000}) {
                 Fill(&d, uint16_t(20 << 10 | 10 << 5));
                 DRW_DrawBMP_HB(OntoH(&d, &s, 16, 16, DRAW_WOBBLEBLEND, level));
                 // Blue 255 packs to 31 and halves to 15. The target's red 20 and green 10 must be
                 // gone, unlike at amplitude 1, where half of them stays.
                 for (size_t i = 0; i < IMG_PixelsH(&d); i++) ASSERT_EQ(d.pixels[i], 15) << level << " " << i;
             }
         }},
        {"WobbleBlend tiles give target / 2 + colour / 2",
         [] {
             BmpH d;
             BmpB s;
             IMG_CreateH(&d, 16, 16, false);
             IMG_CreateB(&s, 16, 16, 0);
             s.palette[4 * 1] = 255; // blue
             for (size_t i = 0; i < IMG_PixelsB(&s); i++) s.pixels[i] = 1;
             Fill(&d, uint16_t(20 << 10 | 10 << 5));
             DRW_DrawBMP_HB(OntoH(&d, &s, 16, 16, DRAW_WOBBLEBLEND, 1)); // amplitude 1 sways by 0
             for (size_t i = 0; i < IMG_PixelsH(&d); i++)
                 ASSERT_EQ(d.pixels[i], uint16_t(10 << 10 | 5 << 5 | 15)) << i;
         }},
        {"a placed wobble draws its tiles from the origin of the target and of the image",
         [] {
             BmpH d;
             BmpB s;
             IMG_CreateH(&d, 40, 30, false);
             tk::RandomB(&s, 24, 20, false, 8);
             for (int mode : {DRAW_WOBBLE, DRAW_WOBBLEBLEND}) {
                 Fill(&d, 0);
                 DrawParam p = OntoH(&d, &s, 16, 16, mode, 1); // amplitude 1 sways by 0
                 // Neither point may have an effect: the expected 16x16 block sits at the target's
                 // 0,0 and reads the image from its own 0,0.
                 p.dstPt[0] = {20, 10};
                 p.srcPt[0] = {3, 2};
                 DRW_DrawBMP_HB(p);
                 for (int y = 0; y < 30; y++)
                     for (int x = 0; x < 40; x++) {
                         uint16_t want = 0;
                         if (x < 16 && y < 16) {
                             const uint16_t c = Packed(s, s.pixels[y * 24 + x]);
                             // WobbleBlend over 0 leaves the halved colour.
                             want = mode == DRAW_WOBBLE ? c : uint16_t((c >> 1) & (15 << 10 | 15 << 5 | 15));
                         }
                         ASSERT_EQ(d.pixels[y * 40 + x], want) << mode << " at " << x << "," << y;
                     }
             }
         }},
        {"levels 65535 and wobbles under 8 pixels stay inside",
         [] {
             BmpH d;
             BmpB s;
             IMG_CreateH(&d, 7, 5, false);
             tk::RandomB(&s, 7, 5, true, 7);
             for (const int mode : {DRAW_BLEND, DRAW_MESH, DRAW_WOBBLE, DRAW_WOBBLEBLEND, DRAW_MONO})
                 EXPECT_EQ(DRW_DrawBMP_HB(OntoH(&d, &s, 7, 5, mode, 0xFFFF, -2)), 1) << mode;
         }},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure, which would otherwise show only a line inside a
        // lambda.
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// ---- onto 8 bits ----------------------------------------------------------------------------------------

// Entry i of the grey ramp is (i, i, i): the table results are readable as levels.
std::vector<uint8_t> GreyRamp() {
    // 256 entries of four bytes; the fourth byte of each stays 0.
    std::vector<uint8_t> p(1024);
    for (int i = 0; i < 256; i++) p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = uint8_t(i);
    return p;
}

class BBCases : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scene is reset first so that the tables are installed on top of the reset state.
        // DrwPaletteTablesB is a view of store_, so store_ has to live as long as the view is in
        // use; TearDown drops it before the members are destroyed.
        tk::ResetScene();
        store_ = tk::BuildPaletteTablesB(GreyRamp().data());
        DrwPaletteTablesB = store_.View();
        IMG_CreateB(&dst_, 8, 4, 0);
        IMG_CreateB(&src_, 8, 4, 0);
        const std::vector<uint8_t> ramp = GreyRamp();
        std::memcpy(src_.palette, ramp.data(), 1024);
    }
    void TearDown() override { DRW_ResetPaletteTablesBForTests(); } // the tables are this fixture's
    // The mode fills the low 16 bits of the word and the level the high 16: mode 11 at level 8 is
    // 0x0008000B.
    DrawParamB Rec(int w, int h, uint32_t mode, uint32_t level, uint32_t flags = 0) {
        DrawParamB p;
        p.dst = &dst_;
        p.src = &src_;
        p.width = w;
        p.height = h;
        p.modeWord = mode | level << 16;
        p.flags = flags;
        return p;
    }
    void FillDst(uint8_t v) { std::memset(dst_.pixels, v, IMG_PixelsB(&dst_)); }
    void FillSrc(uint8_t v) { std::memset(src_.pixels, v, IMG_PixelsB(&src_)); }

    tk::PaletteTablesBStore store_;
    BmpB dst_, src_;
    plat::ScopedDebugCapture debug_;
};

TEST_F(BBCases, BlendWeighsTheSourceByTheLevelAndCopiesAt256WithoutTheFlags) {
    FillDst(200);
    FillSrc(40);
    DRW_DrawBMP_BB(Rec(8, 4, 11, 8));
    // An exact mix would be (200 * 248 + 40 * 8) / 256 = 195, and at level 248 it would be 45. The
    // margin of 16 leaves room for the coarser table results.
    EXPECT_NEAR(dst_.pixels[0], 200, 16);
    FillDst(200);
    DRW_DrawBMP_BB(Rec(8, 4, 11, 248));
    EXPECT_NEAR(dst_.pixels[0], 40, 16);
    // Distinct values from 0 to 31, so a mirrored or flipped copy would not compare equal.
    for (size_t i = 0; i < IMG_PixelsB(&src_); i++) src_.pixels[i] = uint8_t(i);
    DRW_DrawBMP_BB(Rec(8, 4, 11, 256, 0x30));
    EXPECT_EQ(std::memcmp(dst_.pixels, src_.pixels, IMG_PixelsB(&src_)), 0);
    // Above 256 the level counts as 256.
    FillDst(0);
    DRW_DrawBMP_BB(Rec(8, 4, 11, 257, 0x10));
    EXPECT_EQ(std::memcmp(dst_.pixels, src_.pixels, IMG_PixelsB(&src_)), 0);
}

TEST_F(BBCases, TheClipDecidesWhetherThePaletteIsReplaced) {
    FillDst(9);
    // A filler that the grey ramp does not contain as a whole palette, so a replaced palette can
    // be told from an untouched one.
    std::memset(dst_.palette, 0xAB, 1024);
    DrawParamB p = Rec(4, 2, 256, 0);
    p.r = 200; // a toned Remap draws nothing
    // The draw counts as done and returns 1 although no pixel changes; the palette is still taken
    // from the source.
    EXPECT_EQ(DRW_DrawBMP_BB(p), 1);
    EXPECT_EQ(std::memcmp(dst_.palette, src_.palette, 1024), 0);
    for (size_t i = 0; i < IMG_PixelsB(&dst_); i++) EXPECT_EQ(dst_.pixels[i], 9);
    std::memset(dst_.palette, 0xAB, 1024);
    // The target is 8 wide, so nothing remains after clipping: the call returns 0 and the palette
    // keeps its filler.
    p.dx = 100; // clipped to nothing
    EXPECT_EQ(DRW_DrawBMP_BB(p), 0);
    EXPECT_EQ(dst_.palette[0], 0xAB);
}

TEST_F(BBCases, AddAtWidthFiveChangesAllFivePixelsOfEachRow) {
    FillDst(10);
    FillSrc(50);
    DRW_DrawBMP_BB(Rec(5, 4, 1, 0));
    // 56 is the result through the tables, not the plain sum of 60. Width 5 leaves one pixel after
    // a group of four, and columns 5 to 7 must keep their 10.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(dst_.pixels[y * 8 + x], x < 5 ? 56 : 10) << x << "," << y;
}

TEST_F(BBCases, WithoutTablesATonedCopyIsTheCopyUnderTheTonedPalette) {
    // An empty view stands for a screen without tables; TearDown resets it like the full one.
    DrwPaletteTablesB = PaletteTablesB{};
    for (size_t i = 0; i < IMG_PixelsB(&src_); i++) src_.pixels[i] = uint8_t(i * 5);
    DrawParamB p = Rec(8, 4, 0, 0, 0x10);
    p.r = 200, p.g = 90, p.b = 30;
    DRW_DrawBMP_BB(p);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(dst_.pixels[y * 8 + x], src_.pixels[y * 8 + 7 - x]);
    for (int i = 0; i < 256; i++) {
        // The ramp's entry i has i in every channel, so each channel is looked up at i in the row
        // of its own tone: 30 for blue, 90 for green, 200 for red.
        EXPECT_EQ(dst_.palette[4 * i], DrwTables->LightTable[30][i]);
        EXPECT_EQ(dst_.palette[4 * i + 1], DrwTables->LightTable[90][i]);
        EXPECT_EQ(dst_.palette[4 * i + 2], DrwTables->LightTable[200][i]);
    }
    // The other modes copy the indices and say the picture does not suit the screen.
    debug_.Clear();
    FillDst(0);
    DRW_DrawBMP_BB(Rec(8, 4, 1, 0));
    EXPECT_EQ(dst_.pixels[9], src_.pixels[9]);
    EXPECT_EQ(debug_.Text(), "画像と画面モードが合いません。");
}

TEST_F(BBCases, TheScaledCopyDoublesNeutralPicturesOnly) {
    for (size_t i = 0; i < IMG_PixelsB(&src_); i++) src_.pixels[i] = uint8_t(i);
    EXPECT_EQ(
        DRW_DrawZOOM_BB(&dst_, 0, 0, 8, 4, &src_, 0, 0, 4, 2, -1, DrawClip::OfScreen(), 128, 128, 128, 0), 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(dst_.pixels[y * 8 + x], src_.pixels[(y / 2) * 8 + x / 2]);
    FillDst(3);
    // With a tone the call still returns 1 but leaves the target alone; a missing target returns
    // 0.
    EXPECT_EQ(DRW_DrawZOOM_BB(&dst_, 0, 0, 8, 4, &src_, 0, 0, 4, 2, -1, DrawClip::Off(), 200, 90, 30, 0), 1);
    EXPECT_EQ(dst_.pixels[0], 3);
    EXPECT_EQ(DRW_DrawZOOM_BB(nullptr, 0, 0, 8, 4, &src_, 0, 0, 4, 2, -1, DrawClip::Off(), 128, 128, 128, 0),
              0);
}

TEST_F(BBCases, OnlyAddSubHardLightAndBlendHaveSpansOfTheirOwn) {
    for (size_t i = 0; i < IMG_PixelsB(&src_); i++) src_.pixels[i] = uint8_t(i * 7);
    for (int mode = 0; mode < DRAW_MODE_COUNT; mode++) {
        const bool own = DRW_ModeSupport(FAM_BB, mode) != SUP_COPY && mode != DRAW_COPY;
        FillDst(100);
        // The level must stay below 256, where Blend turns into a plain copy and would look as if
        // it had no span of its own.
        DRW_DrawBMP_BB(Rec(8, 4, uint32_t(mode), 100));
        const bool copied = std::memcmp(dst_.pixels, src_.pixels, IMG_PixelsB(&src_)) == 0;
        EXPECT_EQ(copied, !own) << mode;
    }
}

TEST(HBDispatchMatrix, TheSpanTableFollowsTheSupportMatrix) {
    for (int mode = 0; mode < DRAW_MODE_COUNT; mode++) {
        const DrawSupport s = DRW_ModeSupport(FAM_HB, mode);
        // SUP_PALETTE modes are expected to share the Copy span, just like the unsupported ones
        // marked SUP_COPY.
        const bool own = s != SUP_COPY && s != SUP_PALETTE && mode != DRAW_COPY;
        EXPECT_EQ(DRW_HBSpanOf(mode) != DRW_DrawBMP_HB_Copy, own) << mode;
    }
    EXPECT_EQ(DRW_HBSpanOf(47), DRW_DrawBMP_HB_Copy);
    // A number outside the modes must fall back to Copy rather than index the span table.
    EXPECT_EQ(DRW_HBSpanOf(-1), DRW_DrawBMP_HB_Copy);
}

} // namespace
