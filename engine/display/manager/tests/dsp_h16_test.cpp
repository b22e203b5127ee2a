// The display manager on 16-bit images: the table's 16-bit cells, composition into a 16-bit render slot,
// the 16-bit capture, copies with baked brightness, and restores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/manager/tests/dsp_fixture.h"
#include "engine/display/tables.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/grpdir.h"
#include "platform/system/files.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

class H16 : public dsptest::DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        FIL_ResetLookupSteps();
        IMG_SetGrpDir("grp");
        ASSERT_TRUE(plat::CreateDirectory("grp"));
        IMG_CreateH(&screen_, 64, 48, false);
    }
    void Frame() { DSP_RenderFrame(&screen_, 16, 0, 0, 1); }
    static uint16_t At(const BmpH& b, int x, int y) { return b.pixels[size_t(y) * b.width + x]; }
    BmpH screen_;
    tk::TempGameDir game_;
};

TEST_F(H16, PaletteGraphicsAndTheDebugFontDrawThroughTheirColourTable) {
    dsptest::SolidSlot(1, IMG_FORMAT_B, 8, 8, 0, 0, 255);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    DSP_SetGraphicPos(0, 4, 2);
    DSP_SetGraphicBright(0, 64, 128, 128);
    Frame();
    EXPECT_EQ(At(screen_, 4, 2), DRW_ToneColT2H(0xFF0000, 64, 128, 128));
    EXPECT_EQ(At(screen_, 11, 9), At(screen_, 4, 2));
    EXPECT_EQ(At(screen_, 12, 9), 0);
    // The debug font's white strokes on the 16-bit frame; its key entry leaves the frame.
    for (size_t i = 0; i < IMG_PixelsH(&screen_); i++) screen_.pixels[i] = 0x0421;
    DRW_LoadDebugFont(108);
    const int32_t drawn = DRW_DrawDebugChar(&screen_, 30, 30, 'H', 0, 16);
    DRW_FreeDebugFont();
    ASSERT_EQ(drawn, 1);
    int white = 0, kept = 0;
    for (int y = 30; y < 38; y++)
        for (int x = 30; x < 38; x++) {
            white += At(screen_, x, y) == IMG_PackH(255, 255, 255);
            kept += At(screen_, x, y) == 0x0421;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(kept, 0);
}

TEST_F(H16, NumberGraphicsDrawTheirDigitsThroughThePaletteTable) {
    // Ten 10 x 10 digit cells; digit d is palette index d + 1, whose colour is (20 d, 100, 255 - 20 d).
    DSP_CreateBmp(2, IMG_FORMAT_B, 100, 10);
    BmpB& b = DSP_SlotRecord(2)->b;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 100; x++) b.pixels[y * 100 + x] = uint8_t(x / 10 + 1);
    for (int d = 0; d < 10; d++) {
        uint8_t* e = b.palette + 4 * (d + 1);
        e[0] = uint8_t(255 - 20 * d), e[1] = 100, e[2] = uint8_t(20 * d);
    }
    DSP_SetNumberGraphic(0, 2, 0, 1, -1, 42, 0);
    DSP_SetGraphicPos(0, 20, 30);
    Frame();
    EXPECT_EQ(At(screen_, 25, 35), IMG_PackH(80, 100, 175));
    EXPECT_EQ(At(screen_, 35, 35), IMG_PackH(40, 100, 215));
    EXPECT_EQ(At(screen_, 45, 35), 0);
}

TEST_F(H16, ARenderSlotComposesScaledTurnedAndWobbledGraphics) {
    const uint16_t red = IMG_PackH(255, 0, 0), green = IMG_PackH(0, 255, 0), blue = IMG_PackH(0, 0, 255);
    dsptest::SolidSlot(1, IMG_FORMAT_H, 8, 8, 0, 0, 255);
    dsptest::SolidSlot(2, IMG_FORMAT_H, 8, 8, 0, 255, 0);
    dsptest::SolidSlot(3, IMG_FORMAT_H, 16, 16, 255, 0, 0);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    DSP_SetGraphicZoom(0, 2, 2, 16, 16);
    DSP_SetBmpGraphic(1, 2, 0, 1, -1);
    DSP_SetGraphicRotate(1, 40, 12, 0, 30, 0, 0, 8, 8);
    DSP_SetBmpGraphic(2, 3, 0, 1, -1);
    DSP_SetGraphicPos(2, 20, 28);
    DSP_SetGraphicMode(2, 22 | (0x4010 << 16));
    DSP_CreateBmp(7, IMG_FORMAT_H, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_SetRenderBmp(7);
    // The capture taken with this frame holds the frame before it.
    for (size_t i = 0; i < IMG_PixelsH(&screen_); i++) screen_.pixels[i] = 0x1234;
    DSP_CaptureScreen(8, 16);
    Frame();
    const BmpH& slot = DSP_SlotRecord(7)->h;
    // The wobbled graphic's tiles sit at the target's origin, over the scaled one, whatever its position.
    EXPECT_EQ(At(slot, 3, 3), blue);
    EXPECT_EQ(At(slot, 17, 17), red);
    EXPECT_EQ(At(slot, 40, 12), green);
    EXPECT_EQ(At(slot, 28, 36), 0);
    EXPECT_EQ(At(slot, 60, 45), 0);
    EXPECT_EQ(At(screen_, 3, 3), 0x1234);
    EXPECT_EQ(At(DSP_SlotRecord(8)->h, 0, 0), 0x1234);
    EXPECT_EQ(At(DSP_SlotRecord(8)->h, 63, 47), 0x1234);
}

TEST_F(H16, ACopyWithBrightnessStoresTheTonedImage) {
    // Image files load as 8, 24 or 32 bits; a 16-bit slot's toned copy draws through the 16-bit blitter.
    dsptest::SolidSlot(1, IMG_FORMAT_H, 3, 2, 0, 0, 0);
    BmpH& src = DSP_SlotRecord(1)->h;
    tk::RandomH(&src, 3, 2, false, 9);
    DSP_CopyBmpTone(2, 1, nullptr, 256, 200, 90, 30);
    const BmpSlot* d = DSP_SlotRecord(2);
    ASSERT_EQ(d->format, IMG_FORMAT_H);
    for (int i = 0; i < 6; i++) EXPECT_EQ(d->h.pixels[i], DRW_ToneColH(src.pixels[i], 200, 90, 30)) << i;
}

TEST_F(H16, ARestoredSlotEqualsTheSavedOne) {
    BmpSlot rec;
    rec.used = 1;
    rec.format = IMG_FORMAT_H;
    rec.logicalW = 7;
    rec.logicalH = 5;
    tk::RandomH(&rec.h, 7, 5, false, 3);
    DSP_RestoreBmp(4, rec);
    const BmpH& d = DSP_SlotRecord(4)->h;
    ASSERT_EQ(d.width, 7);
    ASSERT_EQ(d.height, 5);
    EXPECT_NE(d.pixels, rec.h.pixels);
    EXPECT_EQ(std::vector<uint16_t>(d.pixels, d.pixels + 35),
              std::vector<uint16_t>(rec.h.pixels, rec.h.pixels + 35));
}

} // namespace
