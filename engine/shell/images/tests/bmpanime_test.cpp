// Streamed frame files: timing at each speed, catching up, loops, pause and resume, the raw and packed
// decoders at every depth, doubling, the shared ring, and refused headers and frames.
#include "engine/shell/images/bmpanime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/images/img.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"
#include "testkit/engine/stream_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

// Frame k of a test movie fills every pixel with index k + 1 (ramp palette: pixel byte 0 is k + 1).
tk::StreamFrame Solid(int32_t w, int32_t h, uint8_t index, bool packed, uint32_t marker = 0) {
    // The index plane is laid out row by row, w * h bytes, all of one value. The marker goes into
    // the frame's header word; 0 leaves the frame unmarked, which the catching-up rules depend on.
    tk::StreamFrame f;
    f.palette = tk::RampPalette();
    f.indices.assign(size_t(w) * size_t(h), index);
    f.packed = packed;
    f.marker = marker;
    return f;
}

// Each test writes a movie into a temporary game folder, opens it by bare name and drives it with
// a hand-set clock, so a frame falls due at an exact millisecond. SetUp and TearDown both close
// every stream because the slots are global. TearDown runs before the members are destroyed, so no
// stream is open when the folder goes away.
class Stream : public ::testing::Test {
  protected:
    void SetUp() override {
        // The 16-bit layout is global too. The test of every depth expects 5-5-5 words, so a
        // layout left by an earlier test would break it.
        IMG_SetFormatH(0);
        // With all slots free the first open answers slot 0, which several tests assert and one
        // finds in a debug message.
        IMG_CloseAllBmpAnime();
    }
    void TearDown() override { IMG_CloseAllBmpAnime(); }

    // Returns the open call's answer unchanged: a slot number, -1 when the slots are used up or -2
    // for a refused file. Reusing the default name overwrites the previous test movie.
    int32_t OpenSpec(const tk::StreamSpec& s, const std::string& name = "m.bmn") {
        EXPECT_TRUE(game_.WriteFile("game/" + name, tk::BuildStream(s)));
        return IMG_OpenBmpAnime(name.c_str());
    }
    // n solid frames k = 1..n, raw or packed.
    int32_t OpenSolid(int32_t n, bool packed, uint8_t key = 0, int32_t w = 4, int32_t h = 2) {
        tk::StreamSpec s;
        s.width = w;
        s.height = h;
        s.key = key;
        // Numbering starts at 1 so that a target showing 0 was never drawn, and a value of 3 means
        // the third frame.
        for (int32_t k = 0; k < n; ++k) s.frames.push_back(Solid(w, h, uint8_t(k + 1), packed));
        return OpenSpec(s);
    }
    // The index the 24-bit target shows at pixel p (0 for untouched).
    int32_t Shown(size_t p = 0) const { return target_.pixels[p * 3]; }
    int32_t Update(int32_t slot, int32_t speed = 1) {
        return IMG_UpdateBmpAnime(slot, &target_, 24, 0, 0, speed);
    }

    tk::TempGameDir game_;
    tk::InstalledManualClock clock_{1000};
    plat::ScopedDebugCapture debug_;
    BmpF target_;
};

// The expected periods fit 110 - 10 * speed: 110 - 60 = 50 ms at speed 6 and 110 - 100 = 10 ms at
// speed 10. Speed 0 runs like speed 1, and 15 stays at the 10 ms of speed 10.
TEST_F(Stream, FramesFallDueByRateAndSpeed) {
    struct Case {
        int32_t speed;
        uint32_t period;
    } cases[] = {{1, 100}, {0, 100}, {6, 50}, {10, 10}, {15, 10}};
    for (const Case& c : cases) {
        IMG_CloseAllBmpAnime();
        const int32_t s = OpenSolid(5, false);
        ASSERT_EQ(s, 0);
        // Creating the target again blacks it, so the picture of the previous speed can't satisfy
        // the first check.
        IMG_CreateF(&target_, 4, 2);
        clock_.Set(1000);
        ASSERT_EQ(IMG_PlayBmpAnime(s, 1), 1);
        for (uint32_t k = 0; k < 4; ++k) {
            if (k > 0) {
                // One millisecond early must still show the old frame. At speed 6 and k = 2 the
                // clock reads 1099 and frame 2 stays; at 1100 frame 3 appears.
                clock_.Set(1000 + k * c.period - 1);
                Update(s, c.speed);
                EXPECT_EQ(Shown(), int32_t(k)) << "speed " << c.speed << " frame " << k;
            }
            clock_.Set(1000 + k * c.period);
            EXPECT_EQ(Update(s, c.speed), 1);
            EXPECT_EQ(Shown(), int32_t(k + 1)) << "speed " << c.speed << " frame " << k;
        }
    }
}

// Without a key each frame is a full picture, so a late update may decode just the newest one due.
// With a key a frame holds only changes, so skipping one would lose its pixels for good.
TEST_F(Stream, LateUpdatesSkipCompletePicturesAndDecodeEveryKeyedFrame) {
    // Frame k (0-based) of the keyed 8 x 4 movie writes only pixel k; index 255 leaves the rest.
    for (uint8_t key : {0, 1}) {
        IMG_CloseAllBmpAnime();
        tk::StreamSpec spec;
        spec.width = 8;
        spec.height = 4;
        spec.key = key;
        for (int32_t k = 0; k < 6; ++k) {
            tk::StreamFrame f = Solid(8, 4, 255, true);
            // Each frame leaves its own trace at its own pixel, so the target tells afterwards
            // which frames were decoded.
            f.indices[size_t(k)] = uint8_t(k + 1);
            spec.frames.push_back(f);
        }
        const int32_t s = OpenSpec(spec);
        IMG_CreateF(&target_, 8, 4);
        clock_.Set(1000);
        IMG_PlayBmpAnime(s, 1);
        // At 350 ms the frames of 0, 100, 200 and 300 ms are due. Keyed, pixels 0 to 3 read 1, 2,
        // 3, 4; unkeyed, only the fourth frame is drawn, giving 255, 255, 255, 4.
        clock_.Set(1350);
        EXPECT_EQ(Update(s), 1);
        for (size_t p = 0; p < 4; ++p) {
            const int32_t want = key ? int32_t(p + 1) : (p == 3 ? 4 : 255);
            EXPECT_EQ(Shown(p), want) << "key " << int(key) << " pixel " << p;
        }
        // Four frames were read: the fifth falls due at 400 ms.
        clock_.Set(1399);
        Update(s);
        // Pixel 4 belongs to the fifth frame. Before that is due it shows the black of the new
        // target when keyed, or the 255 written by the fourth frame when not.
        EXPECT_EQ(Shown(4), key ? 0 : 255);
        clock_.Set(1400);
        Update(s);
        EXPECT_EQ(Shown(4), 5);
    }
}

// A marked frame must be seen even when playback is late, so catching up stops there although
// later frames are due too.
TEST_F(Stream, AMarkerEndsCatchingUp) {
    tk::StreamSpec spec;
    for (int32_t k = 0; k < 6; ++k)
        spec.frames.push_back(Solid(4, 2, uint8_t(k + 1), false, k == 1 ? 0x80000001u : 0));
    spec.frames[3].marker = 0x80000000u; // bit 31 alone is no marker
    const int32_t s = OpenSpec(spec);
    IMG_CreateF(&target_, 4, 2);
    IMG_PlayBmpAnime(s, 1);
    // Four frames are due at 350 ms, but the second carries the marker, so this update stops at
    // picture 2. The next update, with the clock unchanged, makes up the rest and reaches picture
    // 4.
    clock_.Set(1350);
    Update(s);
    EXPECT_EQ(Shown(), 2);
    // Reading goes on from the third frame.
    Update(s);
    EXPECT_EQ(Shown(), 4);
}

// The second argument of the rewind starts playback and the third sets the number of passes. Each
// pass that ends lowers the loop counter by one; when it reaches 0 the state becomes 3 and stays
// there.
TEST_F(Stream, LoopsRestartAndTheLastLoopEndsAtTheFirstFrame) {
    const int32_t s = OpenSolid(3, false);
    IMG_CreateF(&target_, 4, 2);
    clock_.Set(0);
    ASSERT_EQ(IMG_RewindBmpAnime(s, 1, 2), 1);
    Update(s);
    clock_.Set(100);
    Update(s);
    clock_.Set(200);
    EXPECT_EQ(Update(s), 1); // the last frame shows and the file ends
    EXPECT_EQ(Shown(), 3);
    EXPECT_EQ(IMG_GetBmpAnimeLoop(s), 1);
    // The clock still reads 200: the new pass counts its time from the end of the old one, so its
    // first frame is due at once and the other two follow at 300 and 400.
    Update(s);
    EXPECT_EQ(Shown(), 1);
    clock_.Set(300);
    Update(s);
    clock_.Set(400);
    EXPECT_EQ(Update(s), 3);
    EXPECT_EQ(IMG_GetBmpAnimeState(s), 3);
    EXPECT_EQ(IMG_GetBmpAnimeLoop(s), 0);
    // Ended: nothing more is read.
    clock_.Set(5000);
    EXPECT_EQ(Update(s), 3);
    EXPECT_EQ(Shown(), 3);
}

// A loop count of 0 given to the rewind means no limit. The counter then stays at 0 while the
// state stays 1, so a counter of 0 alone doesn't tell that a movie has ended.
TEST_F(Stream, EndlessLoopsPlayOn) {
    const int32_t s = OpenSolid(2, true);
    IMG_CreateF(&target_, 4, 2);
    clock_.Set(0);
    IMG_RewindBmpAnime(s, 1, 0);
    Update(s);
    clock_.Set(100);
    EXPECT_EQ(Update(s), 1);
    EXPECT_EQ(IMG_GetBmpAnimeLoop(s), 0);
    Update(s);
    EXPECT_EQ(Shown(), 1);
}

// The pause happens 50 ms into the second frame, which was due at 100. Resuming moves the whole
// schedule by the 5000 ms of the pause, so the third frame moves from 200 to 5200.
TEST_F(Stream, PauseAndResumeContinueAtThePausedFrame) {
    const int32_t s = OpenSolid(5, false);
    IMG_CreateF(&target_, 4, 2);
    clock_.Set(0);
    IMG_PlayBmpAnime(s, 1);
    Update(s);
    clock_.Set(100);
    Update(s);
    clock_.Set(150);
    EXPECT_EQ(IMG_PauseBmpAnime(s), 0);
    EXPECT_EQ(IMG_GetBmpAnimeState(s), 2);
    clock_.Set(5150);
    // While paused, an update answers the state 2 and draws nothing, however much time has passed.
    EXPECT_EQ(Update(s), 2);
    ASSERT_EQ(IMG_PlayBmpAnime(s, 1), 1);
    EXPECT_EQ(IMG_PlayBmpAnime(s, 1), 0); // already playing
    Update(s);
    EXPECT_EQ(Shown(), 2);
    clock_.Set(5199);
    Update(s);
    EXPECT_EQ(Shown(), 2);
    clock_.Set(5200);
    Update(s);
    EXPECT_EQ(Shown(), 3);
}

// Unlike a pause, this stop drops the position and the time already played. The first frame is due
// at the moment of the new start, 9000, and holds its full period, so 9099 still shows it.
TEST_F(Stream, AStopWithRewindResumesAtTheFirstFrameAtOnce) {
    const int32_t s = OpenSolid(5, false);
    IMG_CreateF(&target_, 4, 2);
    clock_.Set(0);
    IMG_PlayBmpAnime(s, 1);
    Update(s);
    clock_.Set(300);
    Update(s);
    IMG_RewindBmpAnime(s, 0, 0);
    EXPECT_EQ(IMG_GetBmpAnimeState(s), 0);
    clock_.Set(9000);
    IMG_PlayBmpAnime(s, 1);
    Update(s);
    EXPECT_EQ(Shown(), 1);
    clock_.Set(9099);
    Update(s);
    EXPECT_EQ(Shown(), 1);
}

// Skipping must not run past the end and leave the target undrawn: the last frame that exists is
// shown in the same update that reports state 3.
TEST_F(Stream, EndReachedWhileSkippingShowsTheLastFrame) {
    const int32_t s = OpenSolid(3, false);
    IMG_CreateF(&target_, 4, 2);
    clock_.Set(0);
    IMG_PlayBmpAnime(s, 1);
    clock_.Set(1000); // eleven frames due, three in the file
    EXPECT_EQ(Update(s), 3);
    EXPECT_EQ(Shown(), 3);
    EXPECT_EQ(IMG_GetBmpAnimeLoop(s), 0);
}

// The checks look at pixel 7, the last of the 4 x 2 picture, at byte 7 * 3 = 21 in 24 bits and 7 *
// 4 = 28 in 32 bits. A decoder that stops early or uses a wrong pixel size fails here.
TEST_F(Stream, OneFramePinnedAtEveryDepth) {
    // Index 9 has B, G, R, fourth = 9, 10, 11, 12.
    for (bool packed : {false, true}) {
        IMG_CloseAllBmpAnime();
        tk::StreamSpec spec;
        spec.frames.push_back(Solid(4, 2, 9, packed));
        const int32_t s = OpenSpec(spec);
        BmpB b;
        BmpH h;
        BmpF f;
        BmpT t;
        IMG_CreateB(&b, 4, 2, 0);
        IMG_CreateH(&h, 4, 2, 0);
        IMG_CreateF(&f, 4, 2);
        IMG_CreateT(&t, 4, 2);
        // The reader takes an untyped pointer and trusts the depth passed with it, so both arrays
        // must stay in the same order.
        void* targets[] = {&b, &h, &f, &t};
        const int32_t depths[] = {8, 16, 24, 32};
        for (int i = 0; i < 4; ++i) {
            // The movie has a single frame; without going back to it the second depth would meet
            // the end of the file.
            IMG_RewindBmpAnime(s, 0, 1);
            IMG_ReadBmpAnimeFrame(s, targets[i], depths[i], 0, 1, 1);
        }
        EXPECT_EQ(b.pixels[7], 9);
        EXPECT_EQ(b.palette[9 * 4 + 2], 11);
        // Each of 11, 10 and 9 loses its low three bits and becomes 1, so the word is 0x0421.
        EXPECT_EQ(h.pixels[7], (1 << 10) | (1 << 5) | 1) << "5-5-5 of 11, 10, 9";
        EXPECT_EQ(std::vector<uint8_t>(f.pixels + 21, f.pixels + 24), (std::vector<uint8_t>{9, 10, 11}));
        EXPECT_EQ(std::vector<uint8_t>(t.pixels + 28, t.pixels + 32), (std::vector<uint8_t>{9, 10, 11, 12}));
    }
}

// The brightness levels and the transparent index 255 apply to packed frames; a raw frame is
// copied through its palette as it is.
TEST_F(Stream, RawFramesIgnoreTheLevelsAndTheKey) {
    tk::StreamSpec spec;
    spec.key = 1;
    spec.frames.push_back(Solid(4, 2, 255, false));
    const int32_t s = OpenSpec(spec);
    IMG_SetBmpAnimeBright(s, 200, 90, 30);
    IMG_CreateF(&target_, 4, 2);
    IMG_ReadBmpAnimeFrame(s, &target_, 24, 0, 1, 1);
    // The ramp palette counts up from the index in single bytes, so index 255 gives 255, then 256
    // and 257 wrapped to 0 and 1.
    EXPECT_EQ(target_.pixels[0], 255);
    EXPECT_EQ(target_.pixels[1], 0);
    EXPECT_EQ(target_.pixels[2], 1);
}

TEST_F(Stream, KeyedPackedIndex255LeavesThePixel) {
    tk::StreamSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.key = 1;
    tk::StreamFrame fr = Solid(8, 4, 255, true);
    fr.indices[1] = 7;
    spec.frames.push_back(fr);
    const int32_t s = OpenSpec(spec);
    IMG_CreateF(&target_, 8, 4);
    // The background of 99 is neither black nor the drawn 7, so a skipped pixel can be told from
    // one that was written as 0 or 255.
    std::fill(target_.pixels, target_.pixels + IMG_SizeF(&target_), uint8_t(99));
    IMG_ReadBmpAnimeFrame(s, &target_, 24, 0, 1, 1);
    EXPECT_EQ(target_.pixels[0], 99);
    EXPECT_EQ(target_.pixels[3], 7);
    EXPECT_EQ(target_.pixels[6], 99);
}

// A doubled 320 x 240 movie is 640 x 480. In a target 600 rows high it leaves 120 rows, 60 above
// and 60 below, which must stay black. The 400 x 300 movie fills 800 x 600 exactly.
TEST_F(Stream, DoubledFramesAreCentredAndFillBlocks) {
    struct Case {
        int32_t mw, mh, th, firstRow;
    } cases[] = {{320, 240, 600, 60}, {400, 300, 600, 0}};
    for (const Case& c : cases) {
        IMG_CloseAllBmpAnime();
        tk::StreamSpec spec;
        spec.width = c.mw;
        spec.height = c.mh;
        // The solid fill of 3 only sizes the plane. The loop below replaces it with values 1 to 5
        // that change with every step right or down, so a shift by one source pixel shows, and
        // none equals the black of the bars.
        tk::StreamFrame fr = Solid(c.mw, c.mh, 3, true);
        for (int32_t y = 0; y < c.mh; ++y)
            for (int32_t x = 0; x < c.mw; ++x) fr.indices[size_t(y * c.mw + x)] = uint8_t(1 + (x + y) % 5);
        spec.frames.push_back(fr);
        const int32_t s = OpenSpec(spec);
        IMG_CreateF(&target_, 2 * c.mw, c.th);
        IMG_ReadBmpAnimeFrame(s, &target_, 24, 1, 1, 1);
        const int32_t tw = 2 * c.mw;
        int32_t wrong = 0;
        for (int32_t y = 0; y < c.th; ++y)
            for (int32_t x = 0; x < tw; ++x) {
                const int32_t my = (y - c.firstRow) / 2, mx = x / 2;
                // The row test on y is needed besides the one on my: integer division rounds
                // toward zero, so row 59 gives -1 / 2 = 0 and would pass for the first source row.
                // Row 540 gives 240 and is outside.
                const bool inside = y >= c.firstRow && my < c.mh;
                const int32_t want = inside ? 1 + (mx + my) % 5 : 0;
                // Differences are counted and checked once, as a check for each of the 640 * 600 =
                // 384000 pixels could flood the log.
                wrong += Shown(size_t(y * tw + x)) != want;
            }
        EXPECT_EQ(wrong, 0) << c.mw;
    }
}

// The packed decoder keeps its 4096-byte history in one ring for all slots and doesn't clear it
// between frames. A frame that refers to bytes it has not yet written gets what another stream
// left there.
TEST_F(Stream, TheRingsLastBytesCarryOverFromAnotherSlot) {
    // Slot A's frame writes 11..18 first, at ring positions 4078..4085.
    tk::StreamSpec a;
    a.width = 8;
    a.height = 4;
    tk::StreamFrame fa = Solid(8, 4, 11, true);
    for (size_t p = 0; p < 8; ++p) fa.indices[p] = uint8_t(11 + p);
    a.frames.push_back(fa);
    tk::StreamSpec b;
    tk::StreamFrame fb = Solid(4, 2, 0, true);
    // Flag byte 0x00 announces references. The position is 0xEE plus the high half of 0xF5 as its
    // upper four bits, 0xFEE = 4078, and the low half 5 plus 3 gives the length 8.
    fb.stream = {0x00, 0xEE, 0xF5}; // one reference: 8 bytes from ring position 4078
    b.frames.push_back(fb);
    const int32_t sa = OpenSpec(a, "a.bmn");
    const int32_t sb = OpenSpec(b, "b.bmn");
    BmpF big;
    IMG_CreateF(&big, 8, 4);
    IMG_ReadBmpAnimeFrame(sa, &big, 24, 0, 1, 1);
    // Makes sure the first stream was really decoded, as the second one borrows its bytes.
    ASSERT_EQ(big.pixels[7 * 3], 18);
    IMG_CreateF(&target_, 4, 2);
    IMG_ReadBmpAnimeFrame(sb, &target_, 24, 0, 1, 1);
    for (size_t p = 0; p < 8; ++p) EXPECT_EQ(Shown(p), int32_t(11 + p)) << p;
    // Writing starts at 4078, so 18 pixels reach the ring's end at 4095 and the 19th, an 11, wraps
    // to position 0. It is still there after the second stream's frame.
    EXPECT_EQ(IMG_BmpAnimeRingForTests()[0], 11);
}

// Packed frames can be cut in height but are refused when the target is narrower; raw frames are
// cut in both directions.
TEST_F(Stream, SmallTargetsGetNothingOutside) {
    const int32_t s = OpenSolid(1, true, 0, 8, 4);
    IMG_CreateF(&target_, 8, 2); // shorter: the first two rows
    IMG_ReadBmpAnimeFrame(s, &target_, 24, 0, 1, 1);
    EXPECT_EQ(Shown(15), 1);
    BmpF narrow;
    IMG_CreateF(&narrow, 4, 4);
    // Drops earlier output so that the message found below comes from this read.
    debug_.Clear();
    IMG_RewindBmpAnime(s, 0, 1);
    IMG_ReadBmpAnimeFrame(s, &narrow, 24, 0, 1, 1);
    EXPECT_EQ(narrow.pixels[0], 0);
    EXPECT_NE(debug_.Text().find("stream 0 is 8 wide and does not fit a target 4 wide"), std::string::npos);
    // Raw frames write what both hold.
    IMG_CloseAllBmpAnime();
    const int32_t r = OpenSolid(1, false, 0, 8, 4);
    IMG_RewindBmpAnime(r, 0, 1);
    IMG_ReadBmpAnimeFrame(r, &narrow, 24, 0, 1, 1);
    // The last pixel of the 4 x 4 target: the raw copy reached the fourth column of the fourth row
    // without running on into the movie's other four columns.
    EXPECT_EQ(narrow.pixels[IMG_SizeF(&narrow) - 3], 1);
}

TEST_F(Stream, HostileHeadersAndFramesAreRefused) {
    EXPECT_EQ(IMG_OpenBmpAnime("missing.bmn"), -2);
    EXPECT_EQ(IMG_OpenBmpAnime("../m.bmn"), -2);
    std::vector<uint8_t> shortFile = tk::BuildStream(tk::StreamSpec{});
    shortFile.resize(23);
    ASSERT_TRUE(game_.WriteFile("game/short.bmn", shortFile));
    EXPECT_EQ(IMG_OpenBmpAnime("short.bmn"), -2);
    for (int32_t side : {0, -1, 4097}) {
        tk::StreamSpec s;
        s.width = side;
        // The frame is built at 1 x 2 whatever the header claims, because a side of -1 turned into
        // size_t would ask for an enormous plane.
        s.frames.push_back(Solid(1, 2, 1, false));
        EXPECT_EQ(OpenSpec(s), -2) << side;
        // The width goes back to a valid 4, so the second refusal can only come from the height.
        s.width = 4;
        s.height = side;
        EXPECT_EQ(OpenSpec(s), -2) << side;
    }
    // Chunk lengths under 8 or past the frame buffer, or data cut short: the end, nothing decoded.
    for (int64_t length :
         {int64_t(0), int64_t(7), int64_t(4 * 2 + 1033), int64_t(0xFFFFFFFF), int64_t(2000)}) {
        IMG_CloseAllBmpAnime();
        tk::StreamSpec s;
        s.frames.push_back(Solid(4, 2, 5, false));
        // The length counts its own 8-byte chunk header. A full raw frame here is 8 + 1024 + 8 =
        // 1040 bytes, so 1041 is the first length that is too large.
        s.frames[0].length = length;
        const int32_t h = OpenSpec(s);
        ASSERT_EQ(h, 0);
        IMG_CreateF(&target_, 4, 2);
        EXPECT_EQ(IMG_ReadBmpAnimeFrame(h, &target_, 24, 0, 1, 1), 0) << length;
        EXPECT_EQ(Shown(), 0) << length;
    }
    // A packed frame shorter than its palette.
    IMG_CloseAllBmpAnime();
    tk::StreamSpec s;
    s.frames.push_back(Solid(4, 2, 5, false));
    std::vector<uint8_t> bytes = tk::BuildStream(s);
    bytes[16] = 100; // chunk length 100: 92 bytes of data
    // The real length 1040 is stored low byte first as 0x10, 0x04. Without clearing the second
    // byte the length would become 0x0464 = 1124 instead of 100.
    bytes[17] = 0;
    ASSERT_TRUE(game_.WriteFile("game/p.bmn", bytes));
    const int32_t h = IMG_OpenBmpAnime("p.bmn");
    IMG_CreateF(&target_, 4, 2);
    IMG_ReadBmpAnimeFrame(h, &target_, 24, 0, 1, 1);
    EXPECT_EQ(Shown(), 0);
    // A file cut inside the frame's data.
    IMG_CloseAllBmpAnime();
    bytes = tk::BuildStream(s);
    bytes.resize(bytes.size() - 10);
    ASSERT_TRUE(game_.WriteFile("game/cut.bmn", bytes));
    const int32_t c = IMG_OpenBmpAnime("cut.bmn");
    // The target is still black from the previous case, so the check after this also proves that
    // no part of the cut frame was drawn.
    EXPECT_EQ(IMG_ReadBmpAnimeFrame(c, &target_, 24, 0, 1, 1), 0);
    EXPECT_EQ(Shown(), 0);
}

// An open takes the lowest free slot, so closing slot 5 of a full table makes the next open answer
// 5. Calls on a closed slot or on a number outside the table, such as -1 or 40, answer 0.
TEST_F(Stream, SlotsRunOutAfter32AndFreeSlotsAnswerZero) {
    for (int32_t i = 0; i < IMG_BMPANIME_SLOTS; ++i) ASSERT_EQ(OpenSolid(1, false), i);
    EXPECT_EQ(OpenSolid(1, false), -1);
    EXPECT_EQ(IMG_CloseBmpAnime(5), 1);
    EXPECT_EQ(OpenSolid(1, false), 5);
    IMG_CloseAllBmpAnime();
    EXPECT_EQ(IMG_RewindBmpAnime(3, 1, 1), 0);
    EXPECT_EQ(IMG_PlayBmpAnime(3, 1), 0);
    EXPECT_EQ(IMG_SetBmpAnimeLoop(3, 1), 0);
    EXPECT_EQ(IMG_UpdateBmpAnime(-1, &target_, 24, 0, 0, 1), 0);
    EXPECT_EQ(IMG_GetBmpAnimeDepth(40), 0);
    tk::StreamSpec k;
    k.key = 1;
    k.frames.push_back(Solid(4, 2, 1, false));
    // On an open stream this getter answers 1 for a file whose key is 1, whatever its name
    // suggests.
    EXPECT_EQ(IMG_GetBmpAnimeDepth(OpenSpec(k)), 1);
}

} // namespace
