// Streamed-frame links: opening into slots and onto the screen, refused names and sizes, the debug copy,
// rebinding, resets, play and pause, and the frames the composition paints.
#include "engine/display/manager/dsp_bmpanime.h"

#include <string>
#include <vector>

#include "engine/display/manager/tests/dsp_fixture.h"
#include "engine/shell/images/bmpanime.h"
#include "platform/host/host.h"
#include "platform/system/files.h"
#include "testkit/platform/clock.h"
#include "testkit/engine/stream_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

// Tests write a stream with Movie, link it to a slot or to the screen (slot -1), start it, and
// call Render at chosen clock times. The first byte of a pixel then tells which frame was painted.
class Links : public dsptest::DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        ASSERT_TRUE(plat::CreateDirectory("mov"));
    }
    // n solid frames (every pixel index k + 1, ramp palette: byte 0 of a 24-bit pixel is k + 1).
    void Movie(const std::string& name, int32_t w, int32_t h, int32_t n = 3, bool packed = true) {
        tk::StreamSpec s;
        s.width = w;
        s.height = h;
        for (int32_t k = 0; k < n; ++k) {
            tk::StreamFrame f;
            f.palette = tk::RampPalette();
            // Counting from 1 keeps frame 0 apart from a blank image, whose bytes are 0. The value
            // is a byte, so n has to stay below 256.
            f.indices.assign(size_t(w) * size_t(h), uint8_t(k + 1));
            f.packed = packed;
            s.frames.push_back(f);
        }
        ASSERT_TRUE(game_.WriteFile("game/mov/" + name, tk::BuildStream(s)));
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : plat::host::TakeBoxRecords()) out.push_back(b.text);
        return out;
    }
    // The same screen is reused by every call in a test. A test that reads its pixels creates it
    // first with IMG_CreateF.
    void Render() { DSP_RenderFrame(&screen_, 24, 0, 0, 1); }

    tk::TempGameDir game_;
    // The clock starts at 0 and the tests set absolute times, unlike a clock that is advanced in
    // steps.
    tk::InstalledManualClock clock_{0};
    BmpF screen_;
};

TEST_F(Links, A33rdOpenOverflows) {
    Movie("m.bmn", 4, 2, 1);
    for (int32_t i = 0; i < DSP_BMPANIME_LINKS; ++i) ASSERT_EQ(DSP_LoadBmpAnime(i, 0, "m.bmn"), i);
    ClearDebug();
    // Slot 40 is free and in range, so only the lack of a 33rd link can refuse this open.
    EXPECT_EQ(DSP_LoadBmpAnime(40, 0, "m.bmn"), -1);
    EXPECT_NE(Debug().find(
                  "DSP_LoadBmpAnime "
                  "ハンドルオーバーフロー\nムービーを開きすぎたり閉じ忘れたりしてませんか？　[最大３２個]\n"),
              std::string::npos);
    EXPECT_EQ(DSP_IsBmp(40), 0);
}

TEST_F(Links, NamesThatDoNotOpenGiveTheBox) {
    ASSERT_TRUE(game_.WriteFile("game/x", "outside the movie folder"));
    // One name has no file, one climbs out of the folder to a file that does exist, and one starts
    // at the root. Taking the boxes on each pass means that exactly one is expected for each name.
    for (const char* name : {"missing.bmn", "..\\x", "/x"}) {
        EXPECT_EQ(DSP_LoadBmpAnime(3, 2, name), -1) << name;
        EXPECT_EQ(Boxes(),
                  std::vector<std::string>{std::string("動画ファイルオープン失敗[mov\\") + name + "]"});
        EXPECT_EQ(DSP_IsBmp(3), 0);
    }
}

TEST_F(Links, ASlotLinkMakesItsSlotAndItsGraphicShowsEachFrame) {
    Movie("m.bmn", 4, 2);
    const int32_t link = DSP_LoadBmpAnime(5, IMG_FORMAT_F, "m.bmn");
    ASSERT_EQ(link, 0);
    EXPECT_EQ(DSP_GetBmpFormat(5), IMG_FORMAT_F);
    int32_t w, h;
    DSP_GetBmpSize(5, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    DSP_GetBmpAnimeSize(link, &w, &h);
    EXPECT_EQ(w, 4);
    // The link only fills slot 5. The frame reaches the screen through this graphic, which is why
    // screen pixels can be checked below.
    DSP_SetBmpGraphic(3, 5, 0, 1, -1);
    IMG_CreateF(&screen_, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_PlayBmpAnime(link, 1, 1);
    EXPECT_EQ(DSP_GetBmpAnimeState(link), 1);
    Render();
    EXPECT_EQ(screen_.pixels[0], 1);
    // At 100 ms the second frame is due, and its pixels hold 2.
    clock_.Set(100);
    Render();
    EXPECT_EQ(screen_.pixels[0], 2);
}

TEST_F(Links, FullScreenStreamsPaintTheFrameOrCloseWhenTooNarrow) {
    Movie("wide.bmn", DSP_SCREEN_W, 4);
    const int32_t link = DSP_LoadBmpAnime(-1, 2, "wide.bmn");
    ASSERT_EQ(link, 0);
    IMG_CreateF(&screen_, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_PlayBmpAnime(link, 1, 1);
    Render();
    // Packed, so centred: (600 - 4) / 2 rows down.
    EXPECT_EQ(dsptest::PixelF(screen_, 799, 298)[0], 1);
    clock_.Set(100);
    Render();
    EXPECT_EQ(dsptest::PixelF(screen_, 0, 299)[0], 2);

    // 400 is exactly half the screen width and is still refused here: opening straight onto the
    // screen takes no doubling, unlike a link that is moved there later.
    for (int32_t width : {400, 640}) {
        Movie("n.bmn", width, 4);
        ClearDebug();
        EXPECT_EQ(DSP_LoadBmpAnime(-1, 2, "n.bmn"), -1) << width;
        EXPECT_NE(Debug().find("画面サイズと直展開ムービーの横サイズが合いません、画像が破壊されます\n"),
                  std::string::npos);
        EXPECT_EQ(IMG_GetBmpAnimeState(1), 0);
        // The wide stream holds number 0. Getting 1 again shows that the refused open gave its
        // stream back, and closing it leaves 1 free for the next width.
        EXPECT_EQ(IMG_OpenBmpAnime("mov\\n.bmn"), 1) << "the stream was closed";
        IMG_CloseBmpAnime(1);
    }
}

TEST_F(Links, AHalfWidthLinkReboundToTheScreenIsDoubled) {
    Movie("half.bmn", 400, 300);
    const int32_t link = DSP_LoadBmpAnime(5, 2, "half.bmn");
    ASSERT_EQ(link, 0);
    ClearDebug();
    // The width message is logged, yet the call returns 1 and the link stays open. Slot 5 is freed
    // as the link leaves it.
    EXPECT_EQ(DSP_SetBmpAnimeSlot(link, -1), 1);
    EXPECT_NE(Debug().find("画面サイズと直展開ムービーの横サイズが合いません"), std::string::npos);
    EXPECT_EQ(DSP_IsBmp(5), 0);
    IMG_CreateF(&screen_, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_PlayBmpAnime(link, 1, 1);
    Render();
    EXPECT_EQ(dsptest::PixelF(screen_, 0, 0)[0], 1);
    // The stream is 400 by 300, so the far corner of the 800 by 600 screen can hold 1 only if
    // every pixel was doubled both ways.
    EXPECT_EQ(dsptest::PixelF(screen_, 799, 599)[0], 1);
    // And back into a slot of its format.
    EXPECT_EQ(DSP_SetBmpAnimeSlot(link, 9), 1);
    EXPECT_EQ(DSP_GetBmpFormat(9), 2);
}

TEST_F(Links, ResetsTestTheNumberAndFreeOnlyTheirOwnSlot) {
    Movie("wide.bmn", DSP_SCREEN_W, 2, 1);
    // Slot 7 belongs to no link. It is there to show that resetting a screen link, which has no
    // slot, frees nobody else's image.
    dsptest::SolidSlot(7, IMG_FORMAT_F, 2, 2, 1, 2, 3);
    ClearDebug();
    for (int32_t link : {-1, 32, 1000}) DSP_ResetBmpAnime(link);
    EXPECT_NE(Debug().find("DSP_ResetBmpAnime: link -1 is not 0-31"), std::string::npos);
    EXPECT_NE(Debug().find("DSP_ResetBmpAnime: link 1000 is not 0-31"), std::string::npos);
    const int32_t screenLink = DSP_LoadBmpAnime(-1, 2, "wide.bmn");
    const int32_t slotLink = DSP_LoadBmpAnime(8, 2, "wide.bmn");
    DSP_ResetBmpAnime(screenLink);
    EXPECT_EQ(DSP_IsBmp(7), 1);
    EXPECT_EQ(DSP_IsBmp(8), 1);
    DSP_ResetBmpAnime(slotLink);
    EXPECT_EQ(DSP_IsBmp(8), 0);
    // Numbers outside are refused everywhere.
    EXPECT_EQ(DSP_LoadBmpAnime(256, 2, "wide.bmn"), -1);
    EXPECT_EQ(DSP_LoadBmpAnime(3, 4, "wide.bmn"), -1);
    EXPECT_EQ(DSP_GetBmpAnimeState(32), 0);
    EXPECT_EQ(DSP_SetBmpAnimeSlot(0, -1), 0); // not open
}

TEST_F(Links, PlayResumesAfterAPauseOrRestarts) {
    Movie("m.bmn", 4, 2, 5, false);
    const int32_t link = DSP_LoadBmpAnime(5, 2, "m.bmn");
    // Points into the slot's own record, so the checks read the decoded frame directly without any
    // graphic on the screen.
    BmpF* f = &DSP_SlotRecord(5)->f;
    IMG_CreateF(&screen_, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_PlayBmpAnime(link, 1, 1);
    Render();
    clock_.Set(100);
    Render();
    EXPECT_EQ(f->pixels[0], 2);
    EXPECT_EQ(DSP_StopBmpAnime(link, 0), 0);
    // The 2900 ms spent paused must not count. Playing on at 3000 still shows the second frame,
    // and the third comes 100 ms later, at 3100.
    clock_.Set(3000);
    DSP_PlayBmpAnime(link, 0, 1);
    Render();
    EXPECT_EQ(f->pixels[0], 2);
    clock_.Set(3100);
    Render();
    EXPECT_EQ(f->pixels[0], 3);
    // With 1 as its second argument the call starts over, so the next render gives the first frame
    // although the clock has not moved.
    DSP_PlayBmpAnime(link, 1, 2);
    EXPECT_EQ(DSP_GetBmpAnimeLoop(link), 2);
    Render();
    EXPECT_EQ(f->pixels[0], 1);
    // The stop with rewind, and the other uncalled entries.
    EXPECT_EQ(DSP_StopBmpAnime(link, 1), 1);
    EXPECT_EQ(DSP_GetBmpAnimeState(link), 0);
    EXPECT_EQ(DSP_SetBmpAnimeLoop(link, 4), 1);
    EXPECT_EQ(DSP_GetBmpAnimeLoop(link), 4);
    EXPECT_EQ(DSP_GetBmpAnimeDepth(link), 0);
}

TEST_F(Links, BrightnessTonesPackedFramesThroughTheDrawingCore) {
    Movie("m.bmn", 4, 2, 2, true);
    const int32_t link = DSP_LoadBmpAnime(5, 2, "m.bmn");
    EXPECT_EQ(DSP_SetBmpAnimeParam(link, 255, 255, 255), 1);
    IMG_CreateF(&screen_, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_PlayBmpAnime(link, 1, 1);
    Render();
    const BmpF& f = DSP_SlotRecord(5)->f;
    // The frame's index 1 stands for a pixel byte of 1, so 255 here can only come from the
    // brightness set above.
    EXPECT_EQ(f.pixels[0], 255);
    EXPECT_EQ(f.pixels[2], 255);
    // A 16-bit slot takes the drawing core's table of the palette.
    Movie("h.bmn", 4, 2, 1, true);
    const int32_t h = DSP_LoadBmpAnime(6, 1, "h.bmn");
    DSP_PlayBmpAnime(h, 1, 1);
    Render();
    uint16_t table[256];
    const std::vector<uint8_t> pal = tk::RampPalette();
    DRW_PaletteToTableH(table, pal.data());
    // Pixel 7 is the last of the 4 by 2 image. Frame 0 is filled with index 1, so it must equal
    // the table's entry 1.
    EXPECT_EQ(DSP_SlotRecord(6)->h.pixels[7], table[1]);
}

TEST_F(Links, TheDebugCopyIsMadeOnceAndNeverOverwritten) {
    ASSERT_TRUE(plat::CreateDirectory("mov/buf"));
    Movie("m.bmn", 4, 2, 1);
    const std::string first = game_.ReadFile("game/mov/m.bmn");
    // Opening makes the copy, and resetting at once closes the link before the file is written
    // again.
    DSP_ResetBmpAnime(DSP_LoadBmpAnime(5, 2, "m.bmn"));
    EXPECT_EQ(game_.ReadFile("game/mov/buf/m.bmn"), first);
    // Two frames instead of one give the file different bytes, so an overwritten copy would no
    // longer match the first.
    Movie("m.bmn", 4, 2, 2);
    DSP_ResetBmpAnime(DSP_LoadBmpAnime(5, 2, "m.bmn"));
    EXPECT_EQ(game_.ReadFile("game/mov/buf/m.bmn"), first);
}

} // namespace
