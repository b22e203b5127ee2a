// Frame composition: layer order, shake borders, hiding a graphic drawn into a slot, numbers and strings,
// zoom, render slot and capture, brightness and the frame dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/manager/tests/dsp_fixture.h"
#include "platform/system/files.h"
#include "testkit/platform/tempdir.h"

namespace {

using dsptest::InstallRecorder;
using dsptest::Rec;

// The frame is 64 x 48 at 24 bits, much smaller than the logical screen, so tests that need every
// screen pixel bring their own target.
class Compose : public dsptest::DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        IMG_CreateF(&screen_, 64, 48);
    }
    // Neither the frame dump nor interlacing is switched on here; tests that need the dump call
    // DSP_RenderFrame themselves.
    void Frame() { DSP_RenderFrame(&screen_, 24, 0, 0, 1); }
    // Keeps the blits from the common sequence and drops the texts, which start with "t:". Both
    // recorders write a prefix, so looking at the first character is always valid.
    std::vector<std::string> Blits() const {
        std::vector<std::string> out;
        for (const std::string& s : Rec().seq)
            if (s[0] == 'b') out.push_back(s);
        return out;
    }
    BmpF screen_;
};

// Each graphic's colour key equals its number, so "b10" names graphic 10. Layers go upward, and
// within a layer graphics come by number, not by order of setting, followed by the texts. Graphic
// 6 on layer 64, graphic 7 and text 9 with display 0 must be absent.
TEST_F(Compose, LayersGraphicsAndTextsInOrder) {
    dsptest::SolidSlot(1, IMG_FORMAT_F, 4, 4, 1, 2, 3);
    DSP_SetBmpGraphic(10, 1, 2, 1, 10);
    DSP_SetBmpGraphic(3, 1, 2, 1, 3);
    DSP_SetBmpGraphic(5, 1, 3, 1, 5);
    DSP_SetBmpGraphic(1, 1, 1, 1, 1);
    DSP_SetBmpGraphic(6, 1, 64, 1, 6);
    DSP_SetBmpGraphic(7, 1, 2, 0, 7);
    DSP_SetText(4, 2, 0, 1, "%s", "two");
    DSP_SetText(2, 1, 0, 1, "%s", "one");
    DSP_SetText(9, 2, 0, 0, "%s", "hidden");
    InstallRecorder();
    Frame();
    EXPECT_EQ(Rec().seq, (std::vector<std::string>{"b1", "t:one", "b3", "b10", "t:two", "b5"}));
}

TEST_F(Compose, ShakeBlackensTheUncoveredStripsAndMovesThePicture) {
    BmpF big;
    IMG_CreateF(&big, DSP_SCREEN_W, DSP_SCREEN_H);
    for (const auto& [sx, sy] : {std::pair{5, -3}, std::pair{0, 0}}) {
        // Filled white again for each shake, so the black strips of the first pass cannot be
        // counted in the second.
        std::memset(big.pixels, 255, IMG_SizeF(&big));
        DSP_SetShake(sx, sy);
        DSP_RenderFrame(&big, 24, 0, 0, 1);
        int black = 0;
        for (int y = 0; y < DSP_SCREEN_H; ++y) {
            for (int x = 0; x < DSP_SCREEN_W; ++x) {
                // Holds for the two shakes used: a positive x uncovers columns on the left, a
                // negative y uncovers rows at the bottom.
                const bool want = x < sx || y >= DSP_SCREEN_H + sy;
                const bool is = dsptest::PixelF(big, x, y)[0] == 0;
                black += is;
                if (want != is) {
                    ADD_FAILURE() << "shake " << sx << "," << sy << " pixel " << x << "," << y;
                    // Stops at the first wrong pixel; otherwise one shifted border could report
                    // thousands of failures.
                    return;
                }
            }
        }
        // The corner shared by both strips counts once: 5 full columns of 600 are 3000, and 3 rows
        // of the remaining 795 are 2385, 5385 in all.
        EXPECT_EQ(black, sx == 0 ? 0 : 5 * 600 + 795 * 3);
    }
    dsptest::SolidSlot(1, IMG_FORMAT_F, 4, 4, 1, 2, 3);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    DSP_SetGraphicPos(0, 10, 20);
    DSP_SetGraphicClip(0, 0, 0, 30, 40);
    DSP_SetShake(5, -3);
    InstallRecorder();
    Frame();
    ASSERT_EQ(Rec().blits.size(), 1u);
    const DrawParam& p = Rec().blits[0].p;
    // The shake is added to the position, 10 + 5 and 20 - 3, and the clip box moves by the same
    // amount, so the graphic is cut at the same place of the picture.
    EXPECT_EQ(p.dstPt[0], (DrawPoint{15, 17}));
    EXPECT_EQ(p.clip, DrawClip::Of({5, -3, 35, 37}));
    // The borders of a frame composed into a small target stay inside it.
    DSP_RestoreBlitTable();
    // With the real table back and the graphics gone, only the borders can blacken the white
    // target. The shake is far larger than 64 x 48, so the strips must be cut to the target or
    // they would write outside its pixels.
    DSP_ResetGraphicAll();
    std::memset(screen_.pixels, 255, IMG_SizeF(&screen_));
    DSP_SetShake(-30000, 30000);
    Frame();
    EXPECT_EQ(dsptest::PixelF(screen_, 0, 0)[0], 0);
}

TEST_F(Compose, AGraphicDrawnIntoASlotSkipsOneFrame) {
    dsptest::SolidSlot(1, IMG_FORMAT_F, 4, 4, 1, 2, 3);
    DSP_CreateBmp(5, IMG_FORMAT_F, 16, 16);
    DSP_SetBmpGraphic(0, 1, 0, 1, 0);
    // Graphic 1 is not displayed, yet drawing it into the slot still blits. It must not become
    // visible afterwards.
    DSP_SetBmpGraphic(1, 1, 0, 0, 1);
    InstallRecorder();
    DSP_DrawGraphicToBmp(0, 5, 24);
    DSP_DrawGraphicToBmp(1, 5, 24);
    ASSERT_EQ(Rec().blits.size(), 2u);
    EXPECT_EQ(Rec().blits[0].p.dst.rec, &DSP_SlotRecord(5)->f);
    Rec().Clear();
    Frame();
    // The first frame leaves graphic 0 out and the second shows it again. Only "b0" returns,
    // because graphic 1 was hidden before it was drawn into the slot.
    EXPECT_TRUE(Blits().empty());
    Frame();
    EXPECT_EQ(Blits(), (std::vector<std::string>{"b0"}));
    // A later DSP_SetGraphicDisp cancels the pending show.
    DSP_DrawGraphicToBmp(0, 5, 24);
    DSP_SetGraphicDisp(0, 0);
    Rec().Clear();
    // Two frames are needed: the first would be empty in any case, and only the second would
    // reveal a show that was still pending.
    Frame();
    Frame();
    EXPECT_TRUE(Blits().empty());
}

// The sign of the digit count selects the padding: -3 fills with zeros (005), 3 keeps empty places
// on the left. It is a minimum, so 1234 with 2 digits still has four cells, and a negative value
// is drawn without its sign.
TEST_F(Compose, NumberCells) {
    struct Row {
        int32_t value, digits;
        std::vector<int32_t> cells; // digit per position from the left, -1 empty
    };
    const Row rows[] = {
        {5, -3, {0, 0, 5}},      {5, 3, {-1, -1, 5}}, {0, 0, {0}},
        {1234, 2, {1, 2, 3, 4}}, {-5, 0, {5}},        {90, -1, {9, 0}},
    };
    dsptest::SolidSlot(1, IMG_FORMAT_F, 100, 10, 1, 2, 3);
    for (const Row& r : rows) {
        DSP_SetNumberGraphic(0, 1, 0, 1, -1, r.value, r.digits);
        DSP_SetGraphicPos(0, 3, 4);
        InstallRecorder();
        Frame();
        // Starts with every place empty, so a place without a blit stays -1 and matches the padded
        // rows.
        std::vector<int32_t> cells(r.cells.size(), -1);
        for (const auto& c : Rec().blits) {
            // The strip is 100 wide, so a digit is 10. For value 5 with 3 digits the blit lands at
            // x 23, giving place (23 - 3) / 10 = 2, and its source x of 50 gives digit 5.
            const int32_t pos = (c.p.dstPt[0].x - 3) / 10;
            // Guards the index into cells: a digit outside the expected places ends the test
            // before it can write past the vector.
            ASSERT_TRUE(pos >= 0 && pos < int32_t(cells.size())) << r.value;
            EXPECT_EQ(c.p.width, 10);
            EXPECT_EQ(c.p.srcWidth, 10);
            cells[size_t(pos)] = c.p.srcPt[0].x / 10;
        }
        EXPECT_EQ(cells, r.cells) << r.value << " digits " << r.digits;
    }
    // The extreme: every one of the 32768 positions is a cell, the rightmost first.
    DSP_SetNumberGraphic(0, 1, 0, 1, -1, -32768, -32768);
    InstallRecorder();
    Frame();
    ASSERT_EQ(Rec().blits.size(), 32768u);
    EXPECT_EQ(Rec().blits[0].p.srcPt[0].x, 80); // 32768 ends in 8
}

// A cell is found from the character code minus 32, sixteen to a row: 'A' is 65 - 32 = 33, row 2
// and column 1. The space and the lower-case 'b' give no blit but still take up their places, so
// '!' stands at 3 * 16 = 48.
TEST_F(Compose, StringCells) {
    dsptest::SolidSlot(1, IMG_FORMAT_F, 256, 64, 1, 2, 3);
    DSP_SetStringGraphic(0, 1, 0, 1, -1, "A b!");
    const DspGraphic* g = DSP_GraphicRecord(0);
    EXPECT_EQ(g->width, 16);
    EXPECT_EQ(g->height, 16);
    InstallRecorder();
    Frame();
    ASSERT_EQ(Rec().blits.size(), 2u);
    EXPECT_EQ(Rec().blits[0].p.dstPt[0].x, 0);
    EXPECT_EQ(Rec().blits[0].p.srcPt[0], (DrawPoint{16, 32})); // 'A': column 1, row 2
    EXPECT_EQ(Rec().blits[1].p.dstPt[0].x, 48);
    EXPECT_EQ(Rec().blits[1].p.srcPt[0], (DrawPoint{16, 0})); // '!': column 1, row 0
    // A string graphic without a string draws nothing.
    DspGraphic* raw = DSP_GraphicRecord(0);
    // The record's string is an array from new[], so it is released here by hand, and the pointer
    // is nulled so that nothing reads or frees it again.
    delete[] raw->string;
    raw->string = nullptr;
    Rec().Clear();
    Frame();
    EXPECT_TRUE(Rec().blits.empty());
}

// The scale is (256 + zoom) / 256. With 256 the left edge, 25 from the centre, moves to 125 - 50 =
// 75. With -1 the width 50 * 255 / 256 = 49.8 becomes 49.
TEST_F(Compose, ZoomAboutTheCentre) {
    dsptest::SolidSlot(1, IMG_FORMAT_F, 50, 40, 1, 2, 3);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    DSP_SetGraphicPos(0, 100, 100);
    struct Row {
        int32_t zoom;
        int32_t x, y, w, h;
    };
    // -256: nothing left to draw; 256: doubled about (125, 120); -1 rounds toward minus infinity.
    const Row rows[] = {{-256, 125, 120, 0, 0}, {256, 75, 80, 100, 80}, {-1, 100, 100, 49, 39}};
    for (const Row& r : rows) {
        DSP_SetGraphicZoomCenter(0, 125, 120, r.zoom);
        InstallRecorder();
        Frame();
        // Holds for zoom -256 too: a graphic of size 0 x 0 still reaches the blitter.
        ASSERT_EQ(Rec().blits.size(), 1u);
        const DrawParam& p = Rec().blits[0].p;
        EXPECT_EQ((std::vector<int32_t>{p.dstPt[0].x, p.dstPt[0].y, p.width, p.height}),
                  (std::vector<int32_t>{r.x, r.y, r.w, r.h}))
            << r.zoom;
    }
}

TEST_F(Compose, RenderSlotKeepsTheScreenAndTheCaptureReadsIt) {
    std::memset(screen_.pixels, 200, IMG_SizeF(&screen_));
    dsptest::SolidSlot(1, IMG_FORMAT_F, 8, 8, 9, 9, 9);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    DSP_CreateBmp(7, IMG_FORMAT_F, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_SetRenderBmp(7);
    // Only queues the capture; the next frame carries it out, after which the pending slot is -1
    // again. It reads the screen record and not the render slot, so slot 8 holds 200 while slot 7
    // gets the graphic's 9.
    DSP_CaptureScreen(8, 24);
    Frame();
    EXPECT_EQ(dsptest::PixelF(screen_, 0, 0)[0], 200);
    EXPECT_EQ(dsptest::PixelF(DSP_SlotRecord(7)->f, 0, 0)[0], 9);
    EXPECT_EQ(dsptest::PixelF(DSP_SlotRecord(8)->f, 0, 0)[0], 200);
    EXPECT_EQ(dsptest::PixelF(DSP_SlotRecord(8)->f, 63, 47)[0], 200);
    EXPECT_EQ(DSP_PendingCapture(), -1);
    // Back on the screen.
    DSP_ResetRenderBmp();
    Frame();
    EXPECT_EQ(dsptest::PixelF(screen_, 0, 0)[0], 9);
}

TEST_F(Compose, CopyOfTheScreenAfterAFrame) {
    std::memset(screen_.pixels, 77, IMG_SizeF(&screen_));
    // The copy from slot -1 reads the target of the last frame, so a frame has to run first. With
    // no graphics set it leaves the 77s in place.
    Frame();
    // Copying an empty slot onto itself must not create it.
    DSP_CopyBmp(5, 5);
    EXPECT_EQ(DSP_IsBmp(5), 0);
    DSP_CopyBmp(5, -1);
    const BmpSlot* s = DSP_SlotRecord(5);
    EXPECT_EQ(s->format, IMG_FORMAT_F);
    EXPECT_EQ(s->logicalW, DSP_SCREEN_W);
    // The pixels keep the real size of the target, 64 wide, while the logical width above reports
    // the full screen. The copy owns its pixels, so it does not depend on screen_ staying alive.
    EXPECT_EQ(s->f.width, 64);
    EXPECT_EQ(dsptest::PixelF(s->f, 10, 10)[1], 77);
    EXPECT_FALSE(s->f.borrowed);
}

TEST_F(Compose, BrightnessCombine) {
    struct Row {
        int32_t g;
        uint8_t plain, own;
    };
    // Up to 128 the value is scaled down: 100 * 64 / 128 = 50. Above it, the distance to 255 is
    // closed: 100 + 155 * 72 / 128 = 187 for 200. With the own-brightness flag the global value is
    // ignored.
    const Row rows[] = {{0, 0, 100}, {64, 50, 100}, {128, 100, 100}, {200, 187, 100}, {255, 253, 100}};
    for (const Row& r : rows) {
        EXPECT_EQ(DSP_CombineBright(100, r.g, false), r.plain) << r.g;
        EXPECT_EQ(DSP_CombineBright(100, r.g, true), r.own) << r.g;
    }
    // The global brightness is not limited; the result is stored as a byte.
    EXPECT_EQ(DSP_CombineBright(100, 1000, false), uint8_t(100 + 155 * 872 / 128));
    // Through a frame: colour 0 of the graphic with the global values, the text with them as they stand.
    dsptest::SolidSlot(1, IMG_FORMAT_F, 4, 4, 1, 2, 3);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    DSP_SetGraphicBright(0, 100, 100, 100);
    DSP_SetText(0, 0, 0, 1, "x");
    DSP_SetText(1, 0, 0, 1, "y");
    DSP_SetTextOwnBright(1, 1);
    DSP_SetGlobalBright(0, 64, 200);
    InstallRecorder();
    Frame();
    ASSERT_EQ(Rec().blits.size(), 1u);
    EXPECT_EQ(Rec().blits[0].p.colour[0], (ColourTriple{0, 50, 187}));
    ASSERT_EQ(Rec().texts.size(), 2u);
    EXPECT_EQ((std::vector<int32_t>{Rec().texts[0].r, Rec().texts[0].g, Rec().texts[0].b}),
              (std::vector<int32_t>{0, 64, 200}));
    // Text 1 was given its own brightness, so it gets the neutral 128 instead of the global
    // values.
    EXPECT_EQ((std::vector<int32_t>{Rec().texts[1].r, Rec().texts[1].g, Rec().texts[1].b}),
              (std::vector<int32_t>{128, 128, 128}));
}

TEST_F(Compose, ClipLinksThatFindNoSpriteUseTheScreenBox) {
    dsptest::SolidSlot(1, IMG_FORMAT_F, 4, 4, 1, 2, 3);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    // This box differs from the screen box, so the check shows that a link without a sprite does
    // not fall back to the graphic's own clip.
    DSP_SetGraphicClip(0, 1, 1, 2, 2);
    for (const int32_t link : {3, 32767, -5}) {
        DSP_SetGraphicClipLink(0, link);
        InstallRecorder();
        Frame();
        ASSERT_EQ(Rec().blits.size(), 1u);
        EXPECT_EQ(Rec().blits[0].p.clip, DrawClip::Of({0, 0, DSP_SCREEN_W, DSP_SCREEN_H})) << link;
    }
}

// The third argument of DSP_RenderFrame switches the dump on. Two 24-bit frames write files 0 and
// 1; the 16-bit frame writes none and does not advance the counter, so it stays at 2.
TEST_F(Compose, FrameDumpWritesNumbered24BitFiles) {
    tk::TempGameDir dir;
    ASSERT_TRUE(plat::CreateDirectory("buf"));
    DSP_RenderFrame(&screen_, 24, 1, 0, 1);
    DSP_RenderFrame(&screen_, 24, 1, 0, 1);
    BmpH h;
    IMG_CreateH(&h, 8, 8, 0);
    DSP_RenderFrame(&h, 16, 1, 0, 1);
    EXPECT_TRUE(plat::FileExists("buf/000000.bmp"));
    EXPECT_TRUE(plat::FileExists("buf/000001.bmp"));
    EXPECT_FALSE(plat::FileExists("buf/000002.bmp"));
    EXPECT_EQ(DSP_DumpCount(), 2);
}

} // namespace
