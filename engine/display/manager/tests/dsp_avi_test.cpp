// The movie layers: AVI movies bound to image slots and refreshed by the composition, and the in-layer
// MPEG-4 movie decoded into image slot 255, over the testkit's movies and a manual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/display/manager/dsp_avi.h"
#include "engine/display/manager/tests/dsp_fixture.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace host = plat::host;

constexpr int kW = 4, kH = 480; // the movie services decode every movie 480 rows high
constexpr uint32_t kRate = 10;  // frames a second: 100 ms a frame

// Pixel (x, y) of frame n as B, G, R.
void Colour(int x, int y, int n, uint8_t* bgr) {
    // The factors keep neighbouring frames apart in all three bytes: a step of n moves blue by 8,
    // green by 1 and red by -16. Pixel (1, 7) is 40, 21, 201 in frame 0 and 48, 22, 185 in frame
    // 1. Green wraps past 255 from row 86 on.
    bgr[0] = uint8_t(x * 40 + n * 8);
    bgr[1] = uint8_t(y * 3 + n);
    bgr[2] = uint8_t(200 - n * 16 + x);
}

std::vector<uint8_t> Pixels(int n, int bits) {
    std::vector<uint8_t> p(size_t(kW) * kH * size_t(bits / 8));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t c[3];
            Colour(x, y, n, c);
            // Rows lie top row first with no padding between them, so pixel (1, 7) at 24 bits
            // starts at byte (7 * 4 + 1) * 3 = 87.
            uint8_t* d = &p[(size_t(y) * kW + x) * size_t(bits / 8)];
            if (bits == 8)
                d[0] = uint8_t(x + n);
            else if (bits == 16) {
                // Five bits a channel with red on top and the low byte stored first. Pixel (1, 7)
                // of frame 1 gives 23, 2 and 6, which pack to 0x5C46.
                const uint32_t v = uint32_t(c[2] >> 3) << 10 | uint32_t(c[1] >> 3) << 5 | uint32_t(c[0] >> 3);
                d[0] = uint8_t(v);
                d[1] = uint8_t(v >> 8);
            } else {
                std::memcpy(d, c, 3);
                // The vector starts out zeroed, so a nonzero filler marks the byte that carries no
                // colour.
                if (bits == 32) d[3] = 0x77;
            }
        }
    return p;
}

// Builds a whole AVI file in memory, one uncompressed picture a frame. Only 8-bit movies get a
// palette, a grey ramp of 256 four-byte entries. A count of 0 frames gives an empty vector without
// calling the builder.
std::vector<uint8_t> RgbMovie(int bits, int frames) {
    tk::AviVideoSpec v;
    v.width = kW;
    v.height = kH;
    v.bits = bits;
    v.rate = kRate;
    for (int n = 0; n < frames; ++n)
        v.frames.push_back(tk::DibRows(Pixels(n, bits).data(), kW, kH, bits / 8, false));
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            v.palette.insert(v.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    return v.frames.empty() ? std::vector<uint8_t>() : tk::BuildAvi(v);
}

// Each test writes its movie with Put, opens it by name, moves the clock and calls Compose, then
// reads the slot records. The game folder and the clock are members, so they outlive TearDown,
// where the players are stopped.
class MovieLayers : public dsptest::DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        ASSERT_TRUE(game_.MakeDir("game/mov"));
        DSP_SetMovieFolder("mov");
    }
    void TearDown() override {
        DSP_ResetMovieLayersForTests(); // the movies' players stop with the test
        DspTest::TearDown();
    }
    // A failed write ends only this helper: the test is marked failed but runs on with whatever
    // file was there before.
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(game_.WriteFile("game/mov/" + name, bytes));
    }
    // Frame n's pixel (x, y) is in the slot's 24-bit image.
    static bool Holds24(int32_t slot, int n, int x = 1, int y = 7) {
        // A slot that is unused, in another format or without pixels answers false instead of
        // being read. The default row 7 also tells an upside-down image: its green is 21 in frame
        // 0, while row 472, its mirror, has 136. Neither x nor y is checked against the image
        // size.
        const BmpSlot* s = DSP_SlotRecord(slot);
        if (!s->used || s->format != IMG_FORMAT_F || !s->f.pixels) return false;
        uint8_t c[3];
        Colour(x, y, n, c);
        return std::memcmp(s->f.pixels + (size_t(y) * s->f.width + x) * 3, c, 3) == 0;
    }
    // The small screen is thrown away. The call matters for its side effect, since the composition
    // is what moves the bound movies on.
    void Compose() {
        BmpF screen;
        IMG_CreateF(&screen, 16, 16);
        DSP_RenderFrame(&screen, 24, 0, 0, 1);
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : host::TakeBoxRecords()) out.push_back(b.text);
        return out;
    }

    tk::TempGameDir game_;
    tk::InstalledManualClock clock_{5000};
};

TEST_F(MovieLayers, ABoundSlotWrapsFrameZeroThenTheFrameTheClockHasReached) {
    Put("a.avi", RgbMovie(24, 6));
    // Frame 0 has to be in the slot as soon as the open returns, before any composition has run.
    ASSERT_EQ(DSP_OpenAvi(0, 106, kW, kH, 24, "a.avi"), 1);
    const BmpSlot* s = DSP_SlotRecord(106);
    EXPECT_TRUE(s->f.borrowed);
    EXPECT_TRUE(Holds24(106, 0));
    EXPECT_EQ(DSP_IsAviPlaying(0), 1);
    clock_.Advance(150); // frame 1 is due
    Compose();
    EXPECT_TRUE(Holds24(106, 1));
    // Compositions with nothing new due keep the frame (and end: one update a composition).
    Compose();
    Compose();
    EXPECT_TRUE(Holds24(106, 1));
    EXPECT_EQ(DSP_GetAviSoundPos(0), 1);
    // A slow frame jumps to the frame due.
    clock_.Advance(300);
    Compose();
    EXPECT_TRUE(Holds24(106, 4));
    EXPECT_EQ(DSP_GetAviFrameCount(0), 6);
    EXPECT_EQ(DSP_GetAviReadPos(0), 0);
    EXPECT_EQ(DSP_GetAviLength(0), 0);
}

TEST_F(MovieLayers, AfterTheLastFrameTheLastPictureStaysAndTheMovieHasEnded) {
    Put("a.avi", RgbMovie(24, 3));
    ASSERT_EQ(DSP_OpenAvi(1, 107, kW, kH, 24, "a.avi"), 1);
    // Three frames last 300 ms, so at 250 ms the last one, frame 2, is showing and the movie has
    // not run out yet.
    clock_.Advance(250);
    Compose();
    EXPECT_TRUE(Holds24(107, 2));
    clock_.Advance(1000);
    // Two compositions run before the check, so the test does not settle which of them notices the
    // end.
    Compose();
    Compose();
    EXPECT_EQ(DSP_IsAviPlaying(1), 0); // a waiting script goes on
    EXPECT_TRUE(Holds24(107, 2));
}

TEST_F(MovieLayers, ASlotConvertedToSixteenBitsGetsSixteenBitFrames) {
    Put("a.avi", RgbMovie(24, 6));
    ASSERT_EQ(DSP_OpenAvi(0, 106, kW, kH, 24, "a.avi"), 1);
    // The slot is converted while the movie is bound to it. The next frame has to follow the
    // slot's new format, not the 24 bits the movie was opened with.
    ASSERT_EQ(DSP_ConvertBmp(106, IMG_FORMAT_H), 1);
    clock_.Advance(150);
    Compose();
    const BmpSlot* s = DSP_SlotRecord(106);
    ASSERT_EQ(s->format, IMG_FORMAT_H);
    EXPECT_TRUE(s->h.borrowed);
    EXPECT_EQ(s->h.width, kW);
    uint8_t c[3];
    Colour(1, 7, 1, c);
    const uint16_t got = s->h.pixels[7 * kW + 1];
    // Colour writes blue first while IMG_PackH is given red first, hence the reversed indices.
    const uint16_t want = IMG_PackH(c[2], c[1], c[0]);
    EXPECT_EQ(got, want);
}

TEST_F(MovieLayers, ASlotFreedAndReloadedMidMovieIsBoundAgain) {
    Put("a.avi", RgbMovie(24, 6));
    ASSERT_EQ(DSP_OpenAvi(0, 106, kW, kH, 24, "a.avi"), 1);
    DSP_ResetBmp(106);
    // The size differs from the movie's 4 by 480 on purpose, so Holds24 can find frame 1 only if
    // the slot was bound afresh.
    DSP_CreateBmp(106, IMG_FORMAT_F, 30, 20); // an image of the slot's own, freed by the next binding
    clock_.Advance(150);
    Compose();
    EXPECT_TRUE(DSP_SlotRecord(106)->f.borrowed);
    EXPECT_TRUE(Holds24(106, 1));
}

TEST_F(MovieLayers, ResettingABindingClearsItsSlot) {
    Put("a.avi", RgbMovie(32, 3));
    ASSERT_EQ(DSP_OpenAvi(2, 108, kW, kH, 32, "a.avi"), 1);
    EXPECT_EQ(DSP_SlotRecord(108)->format, IMG_FORMAT_T);
    EXPECT_EQ(DSP_ResetAvi(2), 1);
    EXPECT_EQ(DSP_SlotRecord(108)->used, 0);
    // The slot had only borrowed its pixels from the movie, so the pointer must go along with the
    // binding.
    EXPECT_EQ(DSP_SlotRecord(108)->t.pixels, nullptr);
    // The answer -1 means an unused binding, as opposed to 0 for a movie that has ended.
    EXPECT_EQ(DSP_IsAviPlaying(2), -1);
    EXPECT_EQ(DSP_AviBindingRecord(2)->used, 0);
}

TEST_F(MovieLayers, NumbersOutOfRangeUnusedBindingsAndMissingFiles) {
    Put("a.avi", RgbMovie(16, 3));
    // A good movie one level above the movie folder: when "..\\x.avi" is refused below, it is not
    // because the file is missing.
    ASSERT_TRUE(game_.WriteFile("game/x.avi", RgbMovie(16, 3)));
    // An unused binding answers as a free movie slot does.
    EXPECT_EQ(DSP_IsAviPlaying(3), -1);
    EXPECT_EQ(DSP_GetAviFrameCount(3), -1);
    EXPECT_EQ(DSP_GetAviSoundPos(3), -1);
    EXPECT_EQ(DSP_GetAviReadPos(3), -1);
    EXPECT_EQ(DSP_GetAviLength(3), -1);
    for (const int32_t b : {4, -1}) {
        // Clearing inside the loop makes each number leave a debug message of its own.
        ClearDebug();
        EXPECT_EQ(DSP_OpenAvi(b, 106, kW, kH, 16, "a.avi"), 0);
        EXPECT_EQ(DSP_IsAviPlaying(b), -1);
        EXPECT_EQ(DSP_ResetAvi(b), 0);
        EXPECT_NE(Debug(), "");
    }
    EXPECT_EQ(DSP_OpenAvi(0, 256, kW, kH, 16, "a.avi"), 0);
    EXPECT_EQ(DSP_OpenAvi(0, -1, kW, kH, 16, "a.avi"), 0);
    ASSERT_EQ(DSP_OpenAvi(0, 106, kW, kH, 16, "a.avi"), 1);
    // This is a copy, not a pointer into the record, so the failed opens below cannot change the
    // values they are compared with.
    const AviBinding before = *DSP_AviBindingRecord(0);
    // A missing file, and a name leaving the folder, leave the binding as it was.
    EXPECT_EQ(DSP_OpenAvi(0, 110, kW, kH, 16, "missing.avi"), 0);
    EXPECT_EQ(DSP_OpenAvi(0, 110, kW, kH, 16, "..\\x.avi"), 0);
    EXPECT_EQ(DSP_AviBindingRecord(0)->movie, before.movie);
    EXPECT_EQ(DSP_AviBindingRecord(0)->slot, 106);
    EXPECT_EQ(DSP_IsAviPlaying(0), 1);
    EXPECT_EQ(DSP_SlotRecord(110)->used, 0);
    Boxes();
}

TEST_F(MovieLayers, AnEightBitMovieStaysUnboundForItsFramesHaveNoPalette) {
    Put("p.avi", RgbMovie(8, 3));
    // The open itself succeeds and the movie goes on playing; only the slot stays empty, both at
    // once and after a frame has come due.
    ASSERT_EQ(DSP_OpenAvi(0, 106, kW, kH, 8, "p.avi"), 1);
    EXPECT_EQ(DSP_SlotRecord(106)->used, 0);
    clock_.Advance(150);
    Compose();
    EXPECT_EQ(DSP_SlotRecord(106)->used, 0);
    EXPECT_EQ(DSP_IsAviPlaying(0), 1);
}

// ---- the in-layer MPEG-4 movie ----------------------------------------------------------------------

constexpr const char* kOpening = "Velquor_OP_400x224_XVID._2M.avi";
// At 10 frames a second a picture lasts 100 ms. Both sides are multiples of 16, so the picture is
// made of whole MPEG-4 macroblocks.
constexpr int kMW = 32, kMH = 16, kFps = 10;

std::vector<uint8_t> Mpeg4Movie(int frames) {
    std::vector<std::vector<uint8_t>> pictures;
    for (int n = 0; n < frames; ++n) pictures.push_back(tk::ColourBars(kMW, kMH, n));
    return tk::BuildMpeg4Avi(tk::EncodeMpeg4(pictures, kMW, kMH, kFps, 0, 4), kMW, kMH, kFps);
}

// Overwrites four bytes, low byte first as RIFF stores its numbers: 5000 (0x1388) becomes 88 13 00
// 00. The caller must keep at + 3 inside the vector.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) b[at + k] = uint8_t(v >> (8 * k));
}

TEST_F(MovieLayers, TheMovieDecodesAtMostOnePictureAFrameTime) {
    Put(kOpening, Mpeg4Movie(8));
    int32_t w = 0, h = 0;
    ASSERT_EQ(DSP_OpenXvidMovie(&w, &h, 24), 0);
    EXPECT_EQ(w, kMW);
    EXPECT_EQ(h, kMH);
    EXPECT_EQ(DSP_IsXvidMoviePlaying(0), 1);
    const BmpSlot* image = DSP_SlotRecord(255);
    ASSERT_EQ(image->format, IMG_FORMAT_F);
    // The first picture is due at once. The second call finds the clock unmoved and decodes
    // nothing, so the count stays at 1.
    EXPECT_EQ(DSP_StepXvidMovie(0, nullptr, 24), 1);
    EXPECT_EQ(DSP_StepXvidMovie(0, nullptr, 24), 0);
    EXPECT_EQ(DSP_XvidSlotRecord(0)->frames, 1);
    size_t lit = 0;
    for (size_t i = 0; i < IMG_SizeF(&image->f); i++) lit += image->f.pixels[i] != 0;
    EXPECT_GT(lit, 0u);
    clock_.Advance(100);
    EXPECT_EQ(DSP_StepXvidMovie(0, nullptr, 24), 1);
    EXPECT_EQ(DSP_XvidSlotRecord(0)->frames, 2);
    // At 24 bits graphic 0 shows slot 255 doubled into the frame.
    const DspGraphic* g = DSP_GraphicRecord(0);
    EXPECT_EQ(g->used, 1);
    EXPECT_EQ(g->slot, 255);
    EXPECT_EQ(g->layer, 0);
    EXPECT_EQ(g->visible, 1);
    EXPECT_EQ(g->corner[0].x, 0);
    // The graphic is 448 rows high on a 600-row screen, so centring puts its top at (600 - 448) /
    // 2 = 76. The size does not come from this 32 by 16 movie.
    EXPECT_EQ(g->corner[0].y, 76);
    EXPECT_EQ(g->width, 800);
    EXPECT_EQ(g->height, 448);
    // Run to the end: the slot closes.
    for (int i = 0; i < 40 && DSP_IsXvidMoviePlaying(0); i++) {
        clock_.Advance(100);
        DSP_StepXvidMovie(0, nullptr, 24);
    }
    EXPECT_EQ(DSP_IsXvidMoviePlaying(0), 0);
    EXPECT_EQ(DSP_PlayOpeningMovie(0), 1);
}

TEST_F(MovieLayers, EveryMovieSlotUsedOrAFileThatIsNoMovieGivesEight) {
    Put(kOpening, Mpeg4Movie(2));
    // Each open takes the next slot and returns its number. The sizes are not wanted, so null
    // pointers are passed for them.
    for (int32_t i = 0; i < DSP_XVID_SLOTS; i++) EXPECT_EQ(DSP_OpenXvidMovie(nullptr, nullptr, 16), i);
    EXPECT_EQ(DSP_OpenXvidMovie(nullptr, nullptr, 16), 8);
    DSP_ResetMovieLayersForTests();
    // The rows below expect slot 255 to be unused after a failed open, so the image left by the
    // opens above has to go first.
    DSP_ResetBmp(255);

    const std::vector<uint8_t> good = Mpeg4Movie(2);
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Row> rows;
    // Patches a fresh copy of the good movie, so each row has exactly one fault.
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        PutLe32(b, at, v);
        return b;
    };
    // Flipping the lowest bit turns the leading R into S.
    rows.push_back({"not RIFF", patched(0, 0x46464952u ^ 1)});
    // In an AVI file the main header's data starts at byte 32, with the width 32 bytes into it and
    // the height 36, hence 64 and 68.
    rows.push_back({"width 0", patched(64, 0)});
    rows.push_back({"height -1", patched(68, 0xFFFFFFFFu)});
    rows.push_back({"width 5000", patched(64, 5000)});
    // Each cut ends one byte short of a boundary: the 12-byte RIFF header, the list header ending
    // at 24, and the main header ending at 88.
    for (const size_t cut : {11u, 23u, 87u})
        rows.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.what) + " " + std::to_string(r.bytes.size()));
        Put(kOpening, r.bytes);
        EXPECT_EQ(DSP_OpenXvidMovie(nullptr, nullptr, 24), 8);
        // A failed open must leave nothing behind in the first slot: no open file, buffer or
        // decoder.
        const XvidMovieSlot* m = DSP_XvidSlotRecord(0);
        EXPECT_EQ(m->used, 0);
        EXPECT_FALSE(m->file.IsOpen());
        EXPECT_EQ(m->buffer, nullptr);
        EXPECT_EQ(m->decoder.handle, nullptr);
        EXPECT_EQ(DSP_SlotRecord(255)->used, 0);
    }
    std::remove((game_.GameDir() + "/mov/" + kOpening).c_str());
    EXPECT_EQ(DSP_OpenXvidMovie(nullptr, nullptr, 24), 8);
}

TEST_F(MovieLayers, ASmallerImageInSlotTwoFiftyFiveEndsTheMovie) {
    Put(kOpening, Mpeg4Movie(4));
    ASSERT_EQ(DSP_OpenXvidMovie(nullptr, nullptr, 24), 0);
    EXPECT_EQ(DSP_StepXvidMovie(0, nullptr, 24), 1);
    // One column narrower than the movie is enough: a 32-pixel row no longer fits in 31.
    DSP_CreateBmp(255, IMG_FORMAT_F, kMW - 1, kMH);
    // Makes the second picture due, so the 0 from the next step comes from the image and not from
    // the clock.
    clock_.Advance(100);
    ClearDebug();
    EXPECT_EQ(DSP_StepXvidMovie(0, nullptr, 24), 0);
    EXPECT_EQ(DSP_IsXvidMoviePlaying(0), 0);
    EXPECT_NE(Debug().find("DSP_StepXvidMovie"), std::string::npos);
    // The new image has to stay all zero, which shows that no part of the picture was written into
    // it.
    for (size_t i = 0; i < IMG_SizeF(&DSP_SlotRecord(255)->f); i++)
        ASSERT_EQ(DSP_SlotRecord(255)->f.pixels[i], 0);
}

TEST_F(MovieLayers, ADecoderThatCannotOpenWarnsOnceAndTheFirstStepClosesTheSlot) {
    Put(kOpening, Mpeg4Movie(2));
    host::TakeBoxRecords();
    // The open still returns slot 0 although the decoder failed at 8 bits, so the movie counts as
    // playing until it is stepped.
    ASSERT_EQ(DSP_OpenXvidMovie(nullptr, nullptr, 8), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"XVIDの初期化に失敗しました"});
    EXPECT_EQ(DSP_IsXvidMoviePlaying(0), 1);
    EXPECT_EQ(DSP_StepXvidMovie(0, nullptr, 24), 0);
    EXPECT_EQ(DSP_IsXvidMoviePlaying(0), 0);
    EXPECT_EQ(DSP_StepXvidMovie(-1, nullptr, 24), 0);
    EXPECT_EQ(DSP_StepXvidMovie(8, nullptr, 24), 0);
}

TEST_F(MovieLayers, AtOtherDepthsTheMovieLeavesGraphicZeroAlone) {
    Put(kOpening, Mpeg4Movie(2));
    ASSERT_EQ(DSP_OpenXvidMovie(nullptr, nullptr, 16), 0);
    // The picture is decoded as usual; only the setting up of graphic 0 is left out at 16 bits.
    EXPECT_EQ(DSP_StepXvidMovie(0, nullptr, 16), 1);
    EXPECT_EQ(DSP_GraphicRecord(0)->used, 0);
}

} // namespace
