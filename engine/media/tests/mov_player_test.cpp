// The full-window movie player on its own: opening and refusing files, pacing on the manual clock, frame
// dropping, the end of a movie, and the surface paths over the fake surface device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media/mov_player.h"
#include "engine/shell/services/config.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"
#include "testkit/engine/fake_surfaces.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace host = plat::host;
namespace media = plat::media;

// Holds what the three window hooks see during one test. Fills and blits are kept as plain number
// lists so that a failed comparison prints its values.
struct Drawn {
    std::vector<std::vector<int32_t>> fills, blits; // (x, y, w, h[, colour]) and (w, h, dx, dy, dw, dh)
    std::vector<std::vector<uint8_t>> pictures;     // what each blit drew
    int32_t depth = 32;
};
// The hooks are plain functions with no context argument, so they reach the running test's record
// through this pointer. It is set before the hooks are connected and cleared after they are put
// back, so no recording hook runs while it is null.
Drawn* g_drawn = nullptr;

void RecordBlit(host::Wnd, const uint8_t* bgr, int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t dw,
                int32_t dh) {
    g_drawn->blits.push_back({w, h, dx, dy, dw, dh});
    // Copies w * h * 3 bytes, which takes the rows as tightly packed BGR without padding. The copy
    // lets a test compare pictures after the player has reused its buffer.
    g_drawn->pictures.emplace_back(bgr, bgr + size_t(w) * size_t(h) * 3);
}
void RecordFill(host::Wnd, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    g_drawn->fills.push_back({x, y, w, h, int32_t(colour)});
}
int32_t RecordedDepth() {
    return g_drawn->depth;
}

host::LResult Proc(host::Wnd w, host::Msg k, host::WParam wp, host::LParam lp) {
    return host::DefaultHandling(w, k, wp, lp);
}

std::vector<uint8_t> MovieFile(int w, int h, int frames, int fps, int bframes = 2) {
    std::vector<std::vector<uint8_t>> pictures;
    // The bars change only every fourth frame (i / 4), so 12 frames show three different pictures.
    // Tests using this file can judge counts and times, but not which of four neighbouring frames
    // was drawn.
    for (int i = 0; i < frames; ++i) pictures.push_back(tk::ColourBars(w, h, i / 4));
    return tk::BuildMpeg4Avi(tk::EncodeMpeg4(pictures, w, h, fps, bframes, 8), w, h, fps);
}

class MoviePlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        tk::ResetScene();
        // The window class outlives a single test, so it is registered once per process. A failed
        // registration returns 0 and leaves the flag false, and the next test tries again.
        static bool registered = false;
        if (!registered) {
            host::WindowClass cls;
            cls.name = "MoviePlayerTest";
            cls.proc = &Proc;
            registered = host::RegisterClass(cls) != 0;
        }
        window = host::CreateWindow("MoviePlayerTest", "movie", 100, 50, 800, 600);
        ASSERT_NE(window, host::kNoWnd);
        g_drawn = &drawn;
        // The earlier hooks must be read before they are replaced, because TearDown puts this copy
        // back.
        saved = MOV_WindowHooks();
        MOV_ConnectWindowHooks({&RecordBlit, &RecordFill, &RecordedDepth});
        ASSERT_TRUE(game.MakeDir("game/mov"));
    }
    void TearDown() override {
        MOV_ConnectWindowHooks(saved);
        g_drawn = nullptr;
        host::DestroyWindow(window);
        // One test installs a factory that never yields a decoder. The factory is global, so
        // without this reset the tests after it would get no pictures.
        media::SetMpeg4DecoderFactory(nullptr);
        tk::ResetScene();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(game.WriteFile("game/mov/" + name, bytes));
    }
    // Steps like the message loop until the end (bounded); the Step results in order.
    static std::vector<int32_t> RunToEnd(XvidMoviePlayer& p, std::vector<uint32_t>* presentTimes = nullptr) {
        std::vector<int32_t> results;
        // The bound of 2000 steps turns a movie that never ends into a failed expectation instead
        // of a hang.
        for (int i = 0; i < 2000 && !p.AtEnd(); ++i) {
            const int32_t r = p.Step();
            // A Step that reaches the end is neither recorded nor presented, so the results hold
            // only steps taken while the movie was still running.
            if (p.AtEnd()) break;
            results.push_back(r);
            if (r) {
                p.Present();
                if (presentTimes) presentTimes->push_back(p.lastPresent);
            }
        }
        return results;
    }

    tk::TempGameDir game;
    // Starts at 1000 ms, which is the time of the first present in the pacing test.
    tk::InstalledManualClock clock{1000};
    host::Wnd window = host::kNoWnd;
    Drawn drawn;
    MovieWindowHooks saved{};
};

// At 15 frames a second a frame lasts 1000000 / 15 = 66666 whole microseconds. Counted from 1000
// ms, the second frame is due at 1066.666 and the third at 1133.332, which gives 1066 and 1133.
// The due times add up in microseconds: rounding each frame to 66 ms would put the third at 1132.
// The test never moves the clock itself, so these times come from the player's own waiting.
TEST_F(MoviePlayerTest, OnTimeFramesArePresentedAtTheirDueTimes) {
    Write("a.avi", MovieFile(32, 16, 6, 15));
    XvidMoviePlayer p;
    ASSERT_EQ(p.Open(window, "a.avi", 0, 0, 800, 600), 1);
    EXPECT_EQ(MovieRunning, 1);
    EXPECT_EQ(p.kind, kMovieKindDib);
    EXPECT_EQ(p.usPerFrame, 66666);
    // Open paints the movie's rectangle once in the key colour, before any picture is drawn.
    ASSERT_EQ(drawn.fills.size(), 1u);
    EXPECT_EQ(drawn.fills[0], (std::vector<int32_t>{0, 0, 800, 600, 0x080000}));
    std::vector<uint32_t> times;
    const auto results = RunToEnd(p, &times);
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(times[0], 1000u);
    EXPECT_EQ(times[1], 1066u);
    EXPECT_EQ(times[2], 1133u);
    EXPECT_EQ(times.size(), 6u);
    EXPECT_EQ(p.skipTotal, 0);
    for (const auto& b : drawn.blits) EXPECT_EQ(b, (std::vector<int32_t>{32, 16, 0, 0, 800, 600}));
}

// Sixty frames last four seconds, so a jump of ten seconds makes the rest of the movie late for
// good. The player then shows one late frame and drops the next 19. The 42 steps cover two such
// runs of 20 and the first two steps of a third.
TEST_F(MoviePlayerTest, AMachineThatStaysLateShowsOneFrameInTwenty) {
    Write("a.avi", MovieFile(32, 16, 60, 15));
    XvidMoviePlayer p;
    ASSERT_EQ(p.Open(window, "a.avi", 0, 0, 800, 600), 1);
    ASSERT_EQ(p.Step(), 1);
    p.Present();
    clock.Advance(10000);
    // Capture starts after the on-time frame, so the text has to begin with the first late one.
    plat::ScopedDebugCapture debug;
    std::vector<int32_t> results;
    for (int i = 0; i < 42; ++i) {
        const int32_t r = p.Step();
        results.push_back(r);
        if (r) p.Present();
    }
    std::vector<int32_t> want;
    for (int run = 0; run < 2; ++run) {
        want.push_back(1);
        for (int i = 0; i < 19; ++i) want.push_back(0);
    }
    want.push_back(1);
    want.push_back(0);
    EXPECT_EQ(results, want);
    EXPECT_EQ(debug.Text().rfind("skip1\nskip2\n", 0), 0u) << debug.Text();
    // The printed number counts late frames, including those shown: steps 1, 21 and 41 return 1,
    // yet the 42nd step still reaches skip42.
    EXPECT_NE(debug.Text().find("skip42\n"), std::string::npos);
    // One on-time picture and 42 late ones make 43. Later pictures are predicted from earlier
    // ones, so leaving out the decoding would spoil what is shown next.
    EXPECT_EQ(p.decoder.pictures, 43); // skipped frames are still decoded
}

TEST_F(MoviePlayerTest, AMissingFileWarnsOnceAndEnds) {
    XvidMoviePlayer p;
    EXPECT_EQ(p.Open(window, "nothing.avi", 0, 76, 800, 448), 0);
    const auto boxes = host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ファイルが見つかりませんでした。(nothing.avi)");
    EXPECT_EQ(p.AtEnd(), 1);
    // The running flag is set even when Open fails. A caller learns of the failure from the return
    // value or from AtEnd, not from this flag.
    EXPECT_EQ(MovieRunning, 1);
    // Stepping a player that failed to open is harmless: it returns 0 and, as the next line
    // checks, shows no second box.
    EXPECT_EQ(p.Step(), 0);
    EXPECT_TRUE(host::TakeBoxRecords().empty());
}

TEST_F(MoviePlayerTest, FilesThatAreNotMoviesAreRefusedWithoutABox) {
    auto withSize = [](int32_t w, int32_t h) {
        std::vector<uint8_t> f = MovieFile(32, 16, 2, 15);
        for (int i = 0; i < 4; ++i) {
            // In an AVI file the main header's data starts at byte 32, and its width and height
            // lie 32 and 36 bytes further on, at 64 and 68. Both are little-endian: 5000 is 0x1388
            // and is written as 88 13 00 00.
            f[64 + size_t(i)] = uint8_t(uint32_t(w) >> (8 * i));
            f[68 + size_t(i)] = uint8_t(uint32_t(h) >> (8 * i));
        }
        return f;
    };
    std::vector<uint8_t> notRiff = MovieFile(32, 16, 2, 15);
    notRiff[0] = 'X';
    std::vector<uint8_t> shortHeader = MovieFile(32, 16, 2, 15);
    // Sixty bytes keep the RIFF mark but stop before the width field at byte 64.
    shortHeader.resize(60);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {{"not RIFF", notRiff},
                {"width 0", withSize(0, 16)},
                {"width 5000", withSize(5000, 16)},
                {"height 4097", withSize(32, 4097)},
                {"short header", shortHeader}};
    for (const auto& r : rows) {
        Write("bad.avi", r.bytes);
        // Cleared for each row, so that the check below proves this very Open set the flag and not
        // the row before it.
        MovieRunning = 0;
        drawn.fills.clear();
        XvidMoviePlayer p;
        EXPECT_EQ(p.Open(window, "bad.avi", 0, 0, 800, 600), 0) << r.what;
        EXPECT_TRUE(host::TakeBoxRecords().empty()) << r.what;
        EXPECT_EQ(p.AtEnd(), 1) << r.what;
        EXPECT_EQ(MovieRunning, 1) << r.what;
        EXPECT_TRUE(p.input.empty()) << r.what;
        // A refused file must not leave the window painted in the key colour, since no movie would
        // cover it.
        EXPECT_TRUE(drawn.fills.empty()) << r.what;
    }
}

// Open still returns 1 when no decoder can be had, and the failure only surfaces at the first
// Step. A message loop therefore has to test AtEnd after stepping and cannot rely on Open alone.
TEST_F(MoviePlayerTest, ADecoderThatCannotOpenEndsTheMovieAtTheFirstStep) {
    Write("a.avi", MovieFile(32, 16, 4, 15));
    media::SetMpeg4DecoderFactory([](int32_t, int32_t) { return std::unique_ptr<media::Mpeg4Decoder>(); });
    XvidMoviePlayer p;
    EXPECT_EQ(p.Open(window, "a.avi", 0, 0, 800, 600), 1);
    EXPECT_EQ(p.AtEnd(), 0);
    EXPECT_EQ(p.Step(), 0);
    EXPECT_EQ(p.AtEnd(), 1);
}

TEST_F(MoviePlayerTest, AFileCutMidFrameEndsAfterTheLastPictureOfTheFlush) {
    std::vector<uint8_t> f = MovieFile(32, 16, 12, 15);
    // Dropping the last quarter cuts into the frame data. The exact place depends on the encoded
    // sizes, which is why the checks below use lower bounds.
    f.resize(f.size() * 3 / 4);
    Write("cut.avi", f);
    XvidMoviePlayer p;
    ASSERT_EQ(p.Open(window, "cut.avi", 0, 0, 800, 600), 1);
    int32_t shownFromFlush = 0;
    for (int i = 0; i < 200 && !p.AtEnd(); ++i) {
        // Read before Step, because that step may itself start the flush. Only pictures shown by a
        // step that began in the flush are counted.
        const int32_t flushing = p.decoder.flush;
        if (p.Step()) {
            p.Present();
            shownFromFlush += flushing;
        }
    }
    EXPECT_EQ(p.AtEnd(), 1);
    EXPECT_GE(p.framesShown, 6);
    EXPECT_GE(shownFromFlush, 1);
}

// Movies with B-frames end on their last real picture, as libavcodec's decoder shows them. xvidcore's own
// encoder packs each reference with the B-frame after it; a stream that ends on such a pair holds a last
// B-frame whose place never comes, which is not shown. (Seven pictures end on a pair, six on the empty
// picture that holds a B-frame's place.)
TEST_F(MoviePlayerTest, MoviesWithBFramesEndOnTheirLastPictureAsTheReferenceDecoderShowsThem) {
    const struct {
        bool xvid;
        int bframes, pictures;
    } rows[] = {{true, 2, 7}, {true, 2, 6}, {true, 1, 9}, {true, 3, 8}, {false, 2, 7}};
    const int w = 64, h = 48;
    for (const auto& row : rows) {
        std::vector<std::vector<uint8_t>> pictures;
        // Unlike MovieFile, each picture gets its own bars here, so one that is missing, repeated
        // or out of order fails the comparison with the reference.
        for (int i = 0; i < row.pictures; ++i) pictures.push_back(tk::ColourBars(w, h, i));
        const auto video = row.xvid ? tk::EncodeXvid(pictures, w, h, 15, row.bframes, 4)
                                    : tk::EncodeMpeg4(pictures, w, h, 15, row.bframes, 4);
        const auto reference = tk::DecodeMpeg4Reference(video, w, h);
        // Guards against a reference decoder that returns nothing, which would let the comparison
        // loop pass without comparing.
        ASSERT_GE(reference.size(), 3u);
        Write("b.avi", tk::BuildMpeg4Avi(video, w, h, 15));
        drawn.pictures.clear();
        XvidMoviePlayer p;
        ASSERT_EQ(p.Open(window, "b.avi", 0, 0, 800, 600), 1);
        RunToEnd(p);
        const std::string what = std::string(row.xvid ? "xvid " : "lavc ") + std::to_string(row.bframes) +
                                 " B-frames, " + std::to_string(row.pictures) + " pictures";
        // Has to be an ASSERT: the loop indexes the drawn pictures by the reference's count and
        // would run past the end if fewer were drawn.
        ASSERT_EQ(drawn.pictures.size(), reference.size()) << what;
        for (size_t i = 0; i < reference.size(); ++i)
            EXPECT_GT(tk::PictureSnr(drawn.pictures[i], reference[i]), 40.0) << what << ", picture " << i;
    }
}

// ---- the surface paths --------------------------------------------------------------------------------

const media::PixelFormat k565{media::kFormatRgb, 0, 16, 0xF800, 0x7E0, 0x1F};
const media::PixelFormat k32{media::kFormatRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF};

// With OverLay 1 the three overlay kinds come first, and the search stops at the first one the
// device grants. With OverLay 0 they are passed over even when the device offers one. The
// off-screen kind follows the primary's format: 6 for 565, 3 for 32 bits. An 8-bit primary matches
// none, so the player falls back to the DIB.
TEST_F(MoviePlayerTest, SurfaceKindsAreTriedInOrderAndOverLayZeroStartsAtTheOffScreenOnes) {
    const struct {
        int32_t overLay;
        std::vector<uint32_t> overlays;
        media::PixelFormat primary;
        std::vector<int32_t> tried; // kinds in order
        int32_t kind;
    } rows[] = {
        {1, {}, k565, {0, 1, 2, 6}, 6},
        {1, {tk::FourCC("UYVY"), tk::FourCC("YV12")}, k565, {0, 1}, 1},
        {0, {tk::FourCC("YUY2")}, k565, {6}, 6},
        {0, {}, k32, {3}, 3},
        {1, {}, media::PixelFormat{media::kFormatRgb, 0, 8, 0, 0, 0}, {0, 1, 2}, kMovieKindDib},
    };
    for (const auto& r : rows) {
        auto state = std::make_shared<tk::FakeSurfaceState>();
        state->overlayFourccs = r.overlays;
        state->primaryFormat = r.primary;
        // Declared before the player so that the player is destroyed first and lets go of its
        // surfaces while the fake device is still installed.
        tk::InstalledFakeSurfaces fake(state);
        SysConfig.OverLay = r.overLay;
        Write("a.avi", MovieFile(32, 16, 2, 15));
        plat::ScopedDebugCapture debug;
        XvidMoviePlayer p;
        ASSERT_EQ(p.Open(window, "a.avi", 0, 0, 800, 600), 1);
        std::vector<int32_t> tried;
        for (const auto& a : state->attempts)
            for (int32_t k = 0; k < kMovieSurfaceKinds; ++k)
                if (kMovieSurfaceFormats[k].format == a.format) tried.push_back(k);
        EXPECT_EQ(tried, r.tried) << r.kind;
        EXPECT_EQ(p.kind, r.kind);
        EXPECT_EQ(p.dib.empty(), r.kind != kMovieKindDib);
        const bool printed = debug.Text().find("ムービーの再生速度が低下します[" + std::to_string(r.kind) +
                                               "]") != std::string::npos;
        // The message says that playback will be slower. Overlay kinds, 0 to 2, must not print it.
        EXPECT_EQ(printed, r.kind >= 3) << debug.Text();
        EXPECT_EQ(p.decoder.csp, kMovieSurfaceFormats[r.kind].csp);
    }
}

// The key 0x080000 has 8 in its high byte, which is blue. A 32-bit surface stores that as
// 0x000008, while 565 keeps the top five bits of blue, 8 >> 3 = 1, giving 0x0001. The result is 64
// bits wide, so -1 cannot be mistaken for a pixel value.
TEST_F(MoviePlayerTest, ColorMatchReadsTheKeyThroughTheSurfaceAndPutsThePixelBack) {
    for (const auto& [format, want] : {std::pair{k565, int64_t(0x0001)}, std::pair{k32, int64_t(0x000008)}}) {
        auto state = std::make_shared<tk::FakeSurfaceState>();
        state->primaryFormat = format;
        state->primaryPixel = 0x00ABCDEF;
        tk::InstalledFakeSurfaces fake(state);
        auto device = media::CreateSurfaceDevice();
        auto primary = device->CreatePrimary(window);
        EXPECT_EQ(MOV_ColorMatch(primary.get(), kMovieKeyColour), want);
        EXPECT_EQ(state->primaryPixel, 0x00ABCDEFu);
        state->failLock = true;
        EXPECT_EQ(MOV_ColorMatch(primary.get(), kMovieKeyColour), -1);
        // The pixel has to be put back on the failing path too, or a dot in the key colour would
        // stay on the screen.
        EXPECT_EQ(state->primaryPixel, 0x00ABCDEFu);
    }
}

TEST_F(MoviePlayerTest, TheOverlayFollowsTheWindowWithBothAlignments) {
    auto state = std::make_shared<tk::FakeSurfaceState>();
    state->overlayFourccs = {tk::FourCC("YUY2")};
    state->caps.flags = media::kCapsAlignSizeSrc | media::kCapsAlignSizeDest | media::kCapsKeyDestOverlay;
    state->caps.alignSizeSrc = 8;
    state->caps.alignSizeDest = 16;
    state->primaryFormat = k565;
    tk::InstalledFakeSurfaces fake(state);
    Write("a.avi", MovieFile(36, 16, 6, 15));
    XvidMoviePlayer p;
    ASSERT_EQ(p.Open(window, "a.avi", 0, 76, 800, 448), 1);
    ASSERT_EQ(p.kind, 0);
    EXPECT_EQ(p.keyValue, 0x0001u);
    // Works out the overlay rectangle afresh at each call, so the same lambda serves before and
    // after the window moves.
    auto expected = [&] {
        int wx = 0, wy = 0;
        host::GetWindowPos(window, &wx, &wy);
        // Overlays are placed in screen coordinates, so the frame, caption, border and menu sizes
        // are added to the window's outer position and to the movie's own offset of 76.
        const int32_t left = wx + host::SystemMetric(host::Metric::DlgFrameX);
        const int32_t top = wy + 76 + host::SystemMetric(host::Metric::DlgFrameY) +
                            host::SystemMetric(host::Metric::CaptionButton) +
                            2 * host::SystemMetric(host::Metric::BorderY) +
                            host::SystemMetric(host::Metric::MenuHeight);
        const int32_t sw = host::SystemMetric(host::Metric::ScreenWidth);
        const int32_t sh = host::SystemMetric(host::Metric::ScreenHeight);
        auto c = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
        media::SurfaceRect d{c(left, sw), c(top, sh), c(left + 800, sw), c(top + 448, sh)};
        // The right edge is rounded up to the next multiple of 16 after clamping: 905 would become
        // 912.
        d.right = (d.right + 15) / 16 * 16;
        return d;
    };
    ASSERT_EQ(p.Step(), 1);
    p.Present();
    ASSERT_EQ(state->overlays.size(), 1u);
    // The source width is rounded down, 36 to 32 with an alignment of 8, since rounding up would
    // read past the picture.
    EXPECT_EQ(state->overlays[0].src, (media::SurfaceRect{0, 0, 32, 16}));
    EXPECT_EQ(state->overlays[0].dst, expected());
    EXPECT_EQ(state->overlays[0].flags,
              media::kOverlayShow | media::kOverlayEffects | media::kOverlayKeyDestOverride);
    EXPECT_EQ(state->overlays[0].keyLow, 0x0001u);
    // Moved: the next present follows.
    host::MoveWindow(window, 300, 200);
    ASSERT_EQ(p.Step(), 1);
    p.Present();
    ASSERT_EQ(state->overlays.size(), 2u);
    EXPECT_EQ(state->overlays[1].dst, expected());
    // Under 16 bits the key is not used.
    drawn.depth = 8;
    ASSERT_EQ(p.Step(), 1);
    p.Present();
    // The device still offers the destination key, so the depth alone turns it off. It is asked
    // for again at each present, which is why a change in mid-movie takes effect.
    EXPECT_EQ(state->overlays.back().flags, media::kOverlayShow | media::kOverlayEffects);
}

TEST_F(MoviePlayerTest, ALostPrimarySkipsOutputWhileDecodingGoesOnAndRestoreShowsTheOverlayAgain) {
    auto state = std::make_shared<tk::FakeSurfaceState>();
    state->overlayFourccs = {tk::FourCC("YUY2")};
    tk::InstalledFakeSurfaces fake(state);
    Write("a.avi", MovieFile(32, 16, 8, 15));
    XvidMoviePlayer p;
    ASSERT_EQ(p.Open(window, "a.avi", 0, 0, 800, 600), 1);
    ASSERT_EQ(p.Step(), 1);
    p.Present();
    state->primaryLost = true;
    const int32_t pictures = p.decoder.pictures;
    EXPECT_EQ(p.Step(), 0);
    // Decoding has to go on while nothing can be shown, so that the movie keeps its place and
    // later pictures keep their references.
    EXPECT_EQ(p.decoder.pictures, pictures + 1);
    EXPECT_EQ(state->overlays.size(), 1u);
    // WM_PAINT while lost restores the surfaces.
    p.Restore();
    EXPECT_FALSE(state->primaryLost);
    EXPECT_GE(state->restores, 1);
    // Restore on a kept primary paints the key and shows the overlay.
    drawn.fills.clear();
    p.Restore();
    ASSERT_EQ(drawn.fills.size(), 1u);
    EXPECT_EQ(drawn.fills[0], (std::vector<int32_t>{0, 0, 800, 600, 0x080000}));
    // One overlay came from the first Present and one from this Restore. The earlier Restore, on
    // the lost primary, brought the surfaces back but showed nothing.
    ASSERT_EQ(state->overlays.size(), 2u);
    EXPECT_NE(state->overlays[1].flags & media::kOverlayShow, 0u);
}

} // namespace
