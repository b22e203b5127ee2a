// The lens pulse on the 800 x 600 screen and the wobbling tiles on rectangles of every tile shape, against
// the reference model byte for byte over the whole target.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/blit/onto24/plain.h"
#include "engine/display/clip.h"
#include "engine/display/interlace.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/draw/guarded_target.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Returns an empty text when the images agree, otherwise the place of the first differing byte.
// Both images must have the same size, since the loop is bounded by got alone. At width 800,
// offset 2405 is pixel 801, hence (1, 1), byte 2, which is red.
std::string FirstDifference(const BmpF& got, const BmpF& want) {
    size_t at = 0;
    while (at < IMG_SizeF(&got) && got.pixels[at] == want.pixels[at]) at++;
    // Has to come before the message is put together, because at then points just past the last
    // byte.
    if (at == IMG_SizeF(&got)) return "";
    return "pixel (" + std::to_string(at / 3 % got.width) + ", " + std::to_string(at / 3 / got.width) +
           ") byte " + std::to_string(at % 3) + " got " + std::to_string(got.pixels[at]) + " want " +
           std::to_string(want.pixels[at]);
}

class FxSweep : public ::testing::Test {
  protected:
    // The screen clip box is left to the tests, each of which sets its own before drawing.
    void SetUp() override { tk::ResetScene(); }
    tk::ScopedBlitTables tables_;
};

TEST_F(FxSweep, LensPulseRowsMatchTheReference) {
    ScreenClipBox = {0, 0, 800, 600};
    BmpF src, base;
    tk::RandomF(&src, 1000, 700, 1);
    tk::RandomF(&base, 800, 600, 2);
    struct Row {
        int level, fx, fy, sx, sy, variant, progress, clipKind;
        tk::RefTone tone;
    };
    // Besides ordinary pulses the rows hold a phase of 0, a focus in the corner and one far off
    // the screen, a progress of 0, and progress values above 256 up to the largest 16-bit number.
    const Row rows[] = {
        {0x00FF, 400, 300, 0, 0, 0, 256, 0, {128, 128, 128}},
        {0x40FF, 400, 300, 0, 0, 0, 128, 0, {128, 128, 128}},
        {0x40FF, 250, 420, 60, 40, 1, 128, 0, {128, 128, 128}},
        {0xC080, 600, 100, 100, 50, 0, 200, 1, {200, 90, 30}},
        {0x2000, 0, 0, 0, 0, 1, 256, 0, {128, 128, 128}},
        {0x9040, 799, 599, 150, 80, 1, 300, 1, {0, 0, 0}},
        {0x40FF, 400, 300, 30, 20, 0, 0, 0, {128, 128, 128}},
        {0xE0FF, -5000, 9000, 10, 10, 1, 65535, 1, {128, 128, 128}},
    };
    for (const Row& r : rows) {
        tk::RefBlitFF b;
        b.dx = 0, b.dy = 0, b.w = 800, b.h = 600, b.sx = r.sx, b.sy = r.sy;
        b.tone = r.tone;
        b.clipKind = r.clipKind;
        b.mode = 28;
        b.level = r.level;
        b.fx = r.fx, b.fy = r.fy, b.variant = r.variant, b.progress = r.progress;
        // Variant 0 is run with step 1 and variant 1 with step 0, so both ways of walking the rows
        // are met without doubling the table.
        b.step = r.variant ? 0 : 1;
        b.phase = 1;
        // The model takes the interlace phase from b and the blitter from this global setting. The
        // two must agree, or they would skip different rows.
        DRW_SetInterlacePhase(1);
        BmpF want, got;
        // Both targets start from the same random bytes, so a pixel that one side draws and the
        // other leaves shows up as a difference too.
        IMG_CopyF(&want, &base);
        IMG_CopyF(&got, &base);
        ASSERT_TRUE(tk::RefDrawFFAll(want, src, b));
        // The parameter is derived from the same b that drove the model, which keeps the two
        // descriptions of the draw from drifting apart.
        DRW_DrawBMP_FF(tk::RefParamFF(got, src, b), b.step);
        EXPECT_EQ(FirstDifference(got, want), "")
            << "level " << std::hex << r.level << std::dec << " focus " << r.fx << ", " << r.fy << " variant "
            << r.variant << " progress " << r.progress;
    }
}

TEST_F(FxSweep, WobbleTilesOfEverySizeMatchTheReference) {
    ScreenClipBox = {3, 2, 90, 80};
    BmpF src, base;
    tk::RandomF(&src, 90, 90, 3);
    tk::RandomF(&base, 100, 90, 4);
    // 7 holds no whole tile of 8, 8 exactly one, 17 two with one pixel over, and 64 eight.
    const int sizes[] = {7, 8, 17, 64};
    // The high byte is the phase and the low byte the amplitude: a plain copy for word 0,
    // amplitudes at phase 0, and amplitude 1 at the last phase among them.
    const int words[] = {0x0000, 0x0040, 0x00FF, 0x8020, 0xFF01, 0x40FF, 0x4080};
    const uint32_t flags[] = {0, 0x10, 0x20, 0x30};
    // n numbers the 2 * 4 * 4 * 7 * 4 = 896 cases, and its remainders vary the other settings
    // without further loops.
    int n = 0, failures = 0;
    for (int mode : {22, 23})
        for (int w : sizes)
            for (int h : sizes)
                for (int word : words)
                    for (uint32_t f : flags) {
                        tk::RefBlitFF b;
                        b.dx = n % 3 == 0 ? -2 : 5, b.dy = n % 5 == 0 ? -1 : 4;
                        // With sy 30 and h 64 the source rectangle would end at row 94, past the
                        // 90 rows of src, so the cut at the source's edge is compared as well.
                        b.w = w, b.h = h, b.sx = n % 2 ? 3 : 20, b.sy = n % 7 == 0 ? 30 : 2;
                        // The flags form the innermost loop of four, so n % 4 equals their index:
                        // the coloured tone goes with flags 0 and step 1 with flags 0x10. Changing
                        // the number of flags changes these pairs.
                        b.tone = n % 4 == 0 ? tk::RefTone{200, 90, 30} : tk::RefTone{128, 128, 128};
                        // The key is the colour of the source's first pixel, packed with blue
                        // lowest, so at least one pixel of the image matches it; -1 stands for no
                        // key.
                        b.key = n % 6 == 0 ? int32_t(src.pixels[0] | src.pixels[1] << 8 | src.pixels[2] << 16)
                                           : -1;
                        b.clipKind = n % 3;
                        b.box = {1, 0, 60, 50};
                        b.mode = mode;
                        b.level = word;
                        b.flags = f;
                        b.step = n % 4 == 1 ? 1 : 0;
                        b.phase = 0;
                        DRW_SetInterlacePhase(0);
                        n++;
                        BmpF want, got;
                        IMG_CopyF(&want, &base);
                        IMG_CopyF(&got, &base);
                        ASSERT_TRUE(tk::RefDrawFFAll(want, src, b));
                        DRW_DrawBMP_FF(tk::RefParamFF(got, src, b), b.step);
                        const std::string d = FirstDifference(got, want);
                        if (!d.empty()) {
                            ADD_FAILURE()
                                << "mode " << mode << " " << w << " x " << h << " word " << std::hex << word
                                << " flags " << f << std::dec << " clip " << b.clipKind << ": " << d;
                            // Stops the whole sweep at the fifth mismatch, to keep one broken mode
                            // from filling the log.
                            if (++failures >= 5) return;
                        }
                    }
}

TEST_F(FxSweep, WobbleOnASinglePixelAndPerspectiveFarOffStayInside) {
    // The screen box is much larger than the 17 x 11 target, so it cannot by itself keep a draw
    // inside the image.
    ScreenClipBox = {0, 0, 800, 600};
    BmpF one, base;
    tk::RandomF(&one, 1, 1, 5);
    tk::RandomF(&base, 17, 11, 6);
    for (int mode : {22, 23, 28})
        for (int clip : {0, 1}) {
            tk::RefBlitFF b;
            b.w = 1, b.h = 1;
            b.clipKind = clip;
            b.mode = mode;
            b.level = 0x40FF;
            b.fx = -5000, b.fy = 9000, b.variant = 1, b.progress = 256;
            // The guarded target reports writes around the image, which a comparison of the
            // image's own bytes could not show. Hence the two checks below, Damage first and the
            // pixels after it.
            tk::GuardedF got(base);
            BmpF want;
            IMG_CopyF(&want, &base);
            ASSERT_TRUE(tk::RefDrawFFAll(want, one, b));
            DRW_DrawBMP_FF(tk::RefParamFF(got.Image(), one, b), 0);
            EXPECT_EQ(got.Damage(), "") << "mode " << mode << " clip " << clip;
            EXPECT_EQ(FirstDifference(got.Image(), want), "") << "mode " << mode << " clip " << clip;
        }
}

} // namespace
