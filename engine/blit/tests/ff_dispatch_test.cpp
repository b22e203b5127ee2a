// The plain 24-bit dispatcher: its results and debug lines, the clips it applies and the records it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/blit/onto24/plain.h"
#include "engine/display/interlace.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

using tk::RefBlitFF;

namespace {

// Checks the dispatcher around the pixel loops: return values, debug text, and which box limits a
// draw. Every test starts from the same seeded 16x12 target and 10x8 source. Both draws one record
// with the dispatcher and with the reference onto separate copies of the target, leaving the
// target itself as the untouched original; Same then compares the bytes. Where both sides could
// share a mistake about a clip, the tests also compare single pixels with that original.
class FFDispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        tk::RandomF(&target_, 16, 12, 3);
        tk::RandomF(&source_, 10, 8, 4);
    }
    // Draws through the dispatcher and through the reference onto copies of the target; both results.
    void Both(const RefBlitFF& b, BmpF* got, BmpF* want, int32_t step) {
        IMG_CopyF(got, &target_);
        IMG_CopyF(want, &target_);
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(tk::RefDrawFFAll(*want, source_, b));
        // The dispatcher gets step from the argument, while the record's own step field stays as
        // the caller left it, so a test can hand the two sides different steps.
        EXPECT_EQ(DRW_DrawBMP_FF(tk::RefParamFF(*got, source_, b), step), 1);
    }
    // The length is taken from a alone, so both images must have the same size. All callers
    // compare the target with copies of it.
    static bool Same(const BmpF& a, const BmpF& b) {
        return std::memcmp(a.pixels, b.pixels, IMG_SizeF(&a)) == 0;
    }

    tk::ScopedBlitTables tables_;
    BmpF target_, source_;
};

TEST_F(FFDispatch, ReportsMissingPixelsAndEmptyClipsWithTheirResults) {
    BmpF none;
    RefBlitFF b;
    b.w = 4, b.h = 4;
    b.clipKind = 2;
    b.box = {0, 0, 100, 100};
    // Three outcomes are told apart: missing pixels give 0 and a debug line, an empty clip gives 0
    // in silence, and a draw that has no effect gives 1 in silence.
    const struct {
        const char* what;
        BmpF* dst;
        BmpF* src;
        RefBlitFF blit;
        int32_t result;
        const char* line;
    } cases[] = {
        {"no target pixels", &none, &source_, b, 0, "描画領域がありません[DRW_DrawBMP_FF]\n"},
        {"no source pixels", &target_, &none, b, 0, "画像領域がありません[DRW_DrawBMP_FF]\n"},
        {"clipped to nothing", &target_, &source_,
         [&] {
             RefBlitFF c = b;
             // The target's columns are 0 to 15, so a rectangle starting at 16 lies just past the
             // right edge.
             c.dx = 16;
             return c;
         }(),
         0, ""},
        {"Blend at level 0", &target_, &source_,
         [&] {
             RefBlitFF c = b;
             c.mode = 11;
             return c;
         }(),
         1, ""},
    };
    for (const auto& c : cases) {
        BmpF before;
        IMG_CopyF(&before, &target_);
        plat::ScopedDebugCapture capture;
        EXPECT_EQ(DRW_DrawBMP_FF(tk::RefParamFF(*c.dst, *c.src, c.blit), 0), c.result) << c.what;
        EXPECT_EQ(capture.Text(), c.line) << c.what;
        EXPECT_TRUE(Same(target_, before)) << c.what;
    }
    // A record whose format code disagrees with its image has no pixels either.
    DrawParam p = tk::RefParamFF(target_, source_, b);
    // The image itself has pixels; only the format code is changed, and the result and text must
    // be those of a missing source.
    p.srcFormat = DRW_FMT_T;
    plat::ScopedDebugCapture capture;
    EXPECT_EQ(DRW_DrawBMP_FF(p, 0), 0);
    EXPECT_EQ(capture.Text(), "画像領域がありません[DRW_DrawBMP_FF]\n");
}

TEST_F(FFDispatch, ClipNullUsesTheScreenBox) {
    ScreenClipBox = {3, 2, 9, 7};
    RefBlitFF b;
    b.dx = 0, b.dy = 0, b.w = 10, b.h = 8;
    b.clipKind = 0;
    b.mode = 1;
    BmpF got, want;
    Both(b, &got, &want, 0);
    EXPECT_TRUE(Same(got, want));
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++)
            if (x < 3 || x >= 9 || y < 2 || y >= 7) {
                // Checked against the original target, not the reference. Right and bottom are
                // exclusive: the box 3, 2, 9, 7 allows columns 3 to 8 and rows 2 to 6.
                EXPECT_EQ(tk::RefGet(got, x, y), tk::RefGet(target_, x, y)) << x << ", " << y;
            }
}

TEST_F(FFDispatch, CopysFillStaysInsideTheScreenBoxUnderAWiderClip) {
    ScreenClipBox = {2, 2, 6, 6};
    RefBlitFF b;
    b.w = 10, b.h = 8;
    b.clipKind = 2;
    b.box = {0, 0, 16, 12};
    b.tone = {255, 0, 0};
    BmpF got, want;
    Both(b, &got, &want, 0);
    EXPECT_TRUE(Same(got, want));
    // Levels 255, 0, 0 fill with pure red, written here as B, G, R. Column 2 is the first inside
    // the screen box and column 6 the first outside, though the record's own clip would allow
    // both.
    EXPECT_EQ(tk::RefGet(got, 2, 2), (tk::RefPixel{0, 0, 255}));
    EXPECT_EQ(tk::RefGet(got, 6, 2), tk::RefGet(target_, 6, 2));
}

TEST_F(FFDispatch, ClipNoneStillKeepsTheRectangleInsideBothImages) {
    // The caller's promise is broken on every side; nothing outside either image is touched.
    for (uint32_t flags : {0u, 0x10u, 0x20u, 0x30u})
        for (int mode : {0, 11, 26}) {
            RefBlitFF b;
            // The source span is columns -1 to 20 and rows -2 to 11 of a 10x8 image; the target
            // span starts at (-3, -2) and runs to column 18 of 16.
            b.dx = -3, b.dy = -2, b.w = 22, b.h = 14, b.sx = -1, b.sy = -2;
            b.clipKind = 1;
            b.mode = mode;
            // One level serves all three modes: for Blend it is above 255 and so copies, and for
            // mode 26 its low byte 0xC0 is a wave amplitude of 192.
            b.level = 0x80C0;
            b.flags = flags;
            BmpF got, want;
            Both(b, &got, &want, 0);
            EXPECT_TRUE(Same(got, want)) << "mode " << mode << " flags " << flags;
        }
}

TEST_F(FFDispatch, ANegativeInterlaceStepDrawsEveryRow) {
    RefBlitFF b;
    b.w = 10, b.h = 8;
    b.clipKind = 2;
    b.box = {0, 0, 16, 12};
    b.mode = 1;
    BmpF got, want;
    // Only the dispatcher receives -1. The record's step is left alone, so the reference's picture
    // is the one to match.
    Both(b, &got, &want, -1);
    EXPECT_TRUE(Same(got, want));
}

TEST_F(FFDispatch, AnImageDrawnOntoItselfIsLeftAsItWas) {
    BmpF before;
    IMG_CopyF(&before, &target_);
    RefBlitFF b;
    b.w = 16, b.h = 12;
    b.clipKind = 2;
    b.box = {0, 0, 16, 12};
    for (int step : {0, 1}) {
        // Source and target are the same image at the same position, so each pixel is copied onto
        // itself, whether all rows are drawn or every other one.
        EXPECT_EQ(DRW_DrawBMP_FF(tk::RefParamFF(target_, target_, b), step), 1);
        EXPECT_TRUE(Same(target_, before));
    }
}

} // namespace
