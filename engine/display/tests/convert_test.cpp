/*
 * Checks the pixel format converters on small images whose results can be worked out by hand. The
 * fixture builds a new set of drawing tables, makes it the current one before each test and puts
 * the earlier set back afterwards. Conversions to 8-bit look colours up in ColorCube, so a test
 * that expects them to succeed must first point it at the fixture's cube. The later tests cover
 * refused conversions, which return 0 and keep the target as it was, and targets with no spare
 * bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/display/convert.h"
#include "engine/display/tables.h"
#include "engine/shell/images/img.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Fresh tables, a recorded debug output, and a cube installed only by the tests that want one.
class Convert : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        IMG_SetFormatH(0);
        saved_ = DrwTables;
        DRW_BuildTables(t_.get());
        DrwTables = t_.get();
        // Neighbouring entries mostly differ by 7, so a wrong index is likely to show: entry 251
        // holds 1757 mod 256 = 221.
        for (int i = 0; i < 32768; i++) cube_[i] = uint8_t(i * 7 + (i >> 8));
    }
    void TearDown() override {
        // Has to happen before the fixture dies, since t_ frees the tables that the global pointer
        // still refers to.
        DrwTables = saved_;
        DRW_ResetPaletteForTests(); // the cube is this fixture's
    }
    std::unique_ptr<DrawTables> t_ = std::make_unique<DrawTables>();
    DrawTables* saved_ = nullptr;
    std::vector<uint8_t> cube_ = std::vector<uint8_t>(32768);
};

TEST_F(Convert, PixelRules) {
    ColorCube = cube_.data();
    BmpF f;
    BmpB b;
    ASSERT_EQ(IMG_CreateF(&f, 2, 1), 1);
    ASSERT_EQ(IMG_CreateB(&b, 2, 1, 0), 1);
    const uint8_t grey7[6] = {7, 7, 7, 0, 0, 0};
    std::copy(grey7, grey7 + 6, f.pixels);
    ASSERT_EQ(DRW_ChangeBMP_F2B(&b, &f), 1);
    // 7 >> 3 is 0, so 7 and 0 share one cube cell, entry 0.
    EXPECT_EQ(b.pixels[0], b.pixels[1]);
    EXPECT_EQ(b.pixels[0], cube_[0]);

    BmpH h;
    ASSERT_EQ(IMG_CreateH(&h, 2, 1, 0), 1);
    h.pixels[0] = 0x7FFF;
    h.pixels[1] = 0x0000;
    ASSERT_EQ(DRW_ChangeBMP_H2F(&f, &h), 1);
    EXPECT_EQ(std::vector<uint8_t>(f.pixels, f.pixels + 6), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));

    BmpT tt;
    ASSERT_EQ(IMG_CreateT(&tt, 2, 1), 1);
    const uint8_t half[8] = {128, 128, 128, 128, 1, 2, 3, 4};
    std::copy(half, half + 8, tt.pixels);
    ASSERT_EQ(DRW_ChangeBMP_T2F(&f, &tt), 1);
    EXPECT_EQ(std::vector<uint8_t>(f.pixels, f.pixels + 6), (std::vector<uint8_t>{128, 128, 128, 1, 2, 3}));

    // The 0xAA fill proves that F2T writes the fourth byte as 0 instead of leaving it alone.
    std::fill(tt.pixels, tt.pixels + 8, 0xAA);
    ASSERT_EQ(DRW_ChangeBMP_F2T(&tt, &f), 1);
    EXPECT_EQ(std::vector<uint8_t>(tt.pixels, tt.pixels + 8),
              (std::vector<uint8_t>{128, 128, 128, 0, 1, 2, 3, 0}));

    // F -> H -> T round trip through the tables, with the T2H alpha option.
    BmpH ha;
    ASSERT_EQ(IMG_CreateH(&ha, 2, 1, 1), 1);
    // With the option set, the fourth byte goes to the alpha plane and back at full precision,
    // while a colour of 128 is cut to five bits and becomes 16.
    tt.pixels[3] = 77;
    ASSERT_EQ(DRW_ChangeBMP_T2H(&ha, &tt, 1), 1);
    EXPECT_EQ(ha.pixels[0], (16 << 10) | (16 << 5) | 16);
    EXPECT_EQ(ha.alpha[0], 77);
    ASSERT_EQ(DRW_ChangeBMP_H2T(&tt, &ha, 1), 1);
    EXPECT_EQ(tt.pixels[3], 77);
    EXPECT_EQ(tt.pixels[0], 132); // 16 expands to 8 * 16 + 16 / 4
    // The second pixel of f is still 1, 2, 3; each is below 8 and so drops to 0 in five bits.
    ASSERT_EQ(DRW_ChangeBMP_F2H(&h, &f), 1);
    EXPECT_EQ(h.pixels[1], 0);
    ASSERT_EQ(DRW_ChangeBMP_T2B(&b, &tt), 1);
    EXPECT_EQ(b.pixels[0], cube_[16 * 1024 + 16 * 32 + 16]);
}

TEST_F(Convert, SixteenBitBit15IsIgnored) {
    ColorCube = cube_.data();
    BmpH h;
    BmpB b1, b2;
    ASSERT_EQ(IMG_CreateH(&h, 64, 2, 0), 1);
    ASSERT_EQ(IMG_CreateB(&b1, 64, 2, 0), 1);
    ASSERT_EQ(IMG_CreateB(&b2, 64, 2, 0), 1);
    // The largest value is 127 * 251 = 31877, below 0x8000, so bit 15 is clear for the whole first
    // pass.
    for (int i = 0; i < 128; i++) h.pixels[i] = uint16_t(i * 251);
    ASSERT_EQ(DRW_ChangeBMP_H2B(&b1, &h), 1);
    for (int i = 0; i < 128; i++) h.pixels[i] |= 0x8000;
    ASSERT_EQ(DRW_ChangeBMP_H2B(&b2, &h), 1);
    EXPECT_EQ(std::vector<uint8_t>(b1.pixels, b1.pixels + 128),
              std::vector<uint8_t>(b2.pixels, b2.pixels + 128));
    EXPECT_EQ(b1.pixels[1], cube_[251]);
    BmpT t1;
    ASSERT_EQ(IMG_CreateT(&t1, 64, 2), 1);
    ASSERT_EQ(DRW_ChangeBMP_H2T(&t1, &h, 0), 1);
    EXPECT_EQ(t1.pixels[4 * 1 + 0], t_->ColorExpandH[251][0]);
    EXPECT_EQ(t1.pixels[4 * 1 + 3], 0);
}

TEST_F(Convert, PaletteSources) {
    for (int k = 0; k < 4; k++) ScreenPalette[4 * 5 + k] = uint8_t(10 * (k + 1));
    BmpB b;
    ASSERT_EQ(IMG_CreateB(&b, 1, 1, 0), 1);
    b.pixels[0] = 5;
    BmpT t;
    BmpF f;
    BmpH h;
    ASSERT_EQ(IMG_CreateT(&t, 1, 1), 1);
    ASSERT_EQ(IMG_CreateF(&f, 1, 1), 1);
    ASSERT_EQ(IMG_CreateH(&h, 1, 1, 0), 1);
    ASSERT_EQ(DRW_ChangeBMP_B2T(&t, &b), 1);
    EXPECT_EQ(std::vector<uint8_t>(t.pixels, t.pixels + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    ASSERT_EQ(DRW_ChangeBMP_B2F(&f, &b), 1);
    EXPECT_EQ(std::vector<uint8_t>(f.pixels, f.pixels + 3), (std::vector<uint8_t>{10, 20, 30}));
    ASSERT_EQ(DRW_ChangeBMP_B2H(&h, &b), 1);
    // Palette bytes run blue, green, red: 10, 20 and 30 shifted down by three give 1, 2 and 3,
    // with red in the top field.
    EXPECT_EQ(h.pixels[0], (3 << 10) | (2 << 5) | 1);
    // The palette is global, so entry 5 is cleared here for the tests that follow.
    std::fill(ScreenPalette, ScreenPalette + 1024, 0);
}

TEST_F(Convert, RefusalsLeaveTheTargetUntouched) {
    plat::ScopedDebugCapture capture;
    BmpF f, small, empty;
    BmpT t;
    BmpB b;
    BmpH h;
    ASSERT_EQ(IMG_CreateF(&f, 3, 2), 1);
    ASSERT_EQ(IMG_CreateF(&small, 2, 2), 1);
    ASSERT_EQ(IMG_CreateT(&t, 3, 2), 1);
    ASSERT_EQ(IMG_CreateB(&b, 3, 2, 0), 1);
    ASSERT_EQ(IMG_CreateH(&h, 3, 2, 0), 1);
    // Marks all 3 * 2 * 4 bytes, so that a refusal which wrote something first would be caught
    // below.
    std::fill(t.pixels, t.pixels + 24, 0x55);
    EXPECT_EQ(DRW_ChangeBMP_F2T(&t, &empty), 0);
    EXPECT_EQ(DRW_ChangeBMP_T2F(&empty, &t), 0);
    EXPECT_EQ(DRW_ChangeBMP_F2T(&t, &small), 0);
    for (int i = 0; i < 24; i++) ASSERT_EQ(t.pixels[i], 0x55);
    // No cube: the 8-bit targets are not written.
    b.pixels[0] = 9;
    // This test never sets ColorCube, and TearDown resets it after the tests that do.
    EXPECT_EQ(DRW_ChangeBMP_F2B(&b, &f), 0);
    EXPECT_EQ(DRW_ChangeBMP_H2B(&b, &h), 0);
    EXPECT_EQ(DRW_ChangeBMP_T2B(&b, &t), 0);
    EXPECT_EQ(b.pixels[0], 9);
    // The option without an alpha plane acts as the option clear.
    EXPECT_EQ(DRW_ChangeBMP_H2T(&t, &h, 1), 1);
    EXPECT_EQ(t.pixels[3], 0);
    EXPECT_EQ(DRW_ChangeBMP_T2H(&h, &t, 1), 1);
    const std::string& text = capture.Text();
    // rfind from position 0 is a prefix test: the two messages must come first and in call order.
    EXPECT_EQ(
        text.rfind("画像領域がありません[DRW_ChangeBMP_F2T]\n描画領域がありません[DRW_ChangeBMP_T2F]\n", 0),
        0u)
        << text;
    // Skips the two lines already checked; the rest must name the function and both sizes of the
    // mismatched pair.
    const std::string size = text.substr(text.find('\n', text.find('\n') + 1) + 1);
    EXPECT_NE(size.find("DRW_ChangeBMP_F2T"), std::string::npos) << text;
    EXPECT_NE(size.find("3x2"), std::string::npos);
    EXPECT_NE(size.find("2x2"), std::string::npos);
}

TEST_F(Convert, ExactSizeTwentyFourBitTargetIsNotOverrun) {
    // Odd widths leave no padding: a write past the last pixel would leave the buffer (ASan).
    for (int w : {1, 3, 5}) {
        std::vector<uint8_t> exact(size_t(w) * 3 * 3);
        BmpF f;
        ASSERT_EQ(IMG_BorrowF(&f, exact.data(), w, 3), 1);
        BmpT t;
        BmpH h;
        ASSERT_EQ(IMG_CreateT(&t, w, 3), 1);
        ASSERT_EQ(IMG_CreateH(&h, w, 3, 0), 1);
        std::fill(t.pixels, t.pixels + 4 * 3 * w, 0xFF);
        EXPECT_EQ(DRW_ChangeBMP_T2F(&f, &t), 1);
        EXPECT_EQ(DRW_ChangeBMP_H2F(&f, &h), 1);
        // T2F has just set this byte to 0xFF, so a 0 shows that H2F reached the last byte.
        EXPECT_EQ(exact.back(), 0);
    }
}

} // namespace
