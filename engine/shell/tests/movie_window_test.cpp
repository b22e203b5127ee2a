// Movies in the engine's window: the full-window player drawing its picture through the window's kept
// image, and movies run by the message loop to their end or cut short by a click.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/media/mov_player.h"
#include "engine/media/movie.h"
#include "engine/media/movie_players.h"
#include "engine/media/sound.h"
#include "engine/scenes/scn_movie.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/menus/resources.h"
#include "engine/shell/window.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "platform/system/event.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace host = plat::host;
namespace vk = plat::input::vk;

// Builds a complete AVI in memory. The bar pattern's index is i / 4, so the picture changes every
// fourth frame: 12 frames use patterns 0, 1 and 2.
std::vector<uint8_t> MovieFile(int w, int h, int frames, int fps) {
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < frames; ++i) pictures.push_back(tk::ColourBars(w, h, i / 4));
    return tk::BuildMpeg4Avi(tk::EncodeMpeg4(pictures, w, h, fps, 2, 8), w, h, fps);
}

// Gives each test a real 800x600 window on the host, a temporary game directory and a hand-driven
// clock. Tests either drive a player directly or start a movie and let message passes run it.
class MovieWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        tk::ResetScene();
        plat::input::Reset();
        APP_RegisterResources();
        APP_SetClassName(kProductTitle);
        // The window is created from this class, so resources, class name and registration come
        // before APP_CreateWindow.
        ASSERT_NE(APP_RegisterClass(), 0);
        APP_CreateWindow(kProductTitle, 0, 0, 800, 600);
        ASSERT_NE(MainWindow, host::kNoWnd);
        WindowActive = 1; // input counts only in the active window
        SYS_InitMouse(800, 600);
        plat::input::FeedPointer(100, 100);
        FrameClock.second_mark = 1;
        // The due time lies 100,000 seconds ahead on the manual clock, far beyond what the movies
        // here use up.
        FrameClock.due = clock.NowMs() + 100000000; // the frame loop stays held
        ASSERT_TRUE(game.MakeDir("game/mov"));
    }
    // The host goes last, since unregistering the class and resetting the scene may still need it.
    void TearDown() override {
        APP_UnregisterClass();
        tk::ResetScene();
        host::Shutdown();
    }
    // Returns the window's content as three bytes per pixel in blue, green, red order, rows packed
    // without padding: pixel (x, y) starts at (y * 800 + x) * 3.
    std::vector<uint8_t> Client() {
        std::vector<uint8_t> bgr;
        int w = 0, h = 0;
        EXPECT_TRUE(host::GrabClient(MainWindow, &bgr, &w, &h));
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        return bgr;
    }
    // Runs message passes until movie mode ends, the limit is reached or a pass returns false, and
    // returns how many succeeded. It watches MovieRunning and not the player, because the loop
    // deletes the player in one pass and leaves movie mode in a later one.
    int Passes(int most) {
        int code = -1, n = 0;
        while (MovieRunning && n < most && APP_MessagePass(&code)) ++n;
        return n;
    }

    tk::TempGameDir game;
    tk::InstalledManualClock clock{5000};
};

TEST_F(MovieWindow, TheOpeningBandIsTheNearestStretchOfThePictureOverTheKeyColour) {
    ASSERT_TRUE(game.WriteFile("game/mov/op.avi", MovieFile(48, 24, 4, 15)));
    XvidMoviePlayer p;
    ASSERT_EQ(p.Open(MainWindow, "op.avi", 0, 76, 800, 448), 1);
    ASSERT_EQ(p.kind, kMovieKindDib); // no surface device here
    ASSERT_EQ(p.Step(), 1);
    p.Present();
    const auto client = Client();
    // Steps of 7 and 13 sample 86 rows by 62 columns, 5,332 pixels in place of all 480,000.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 13) {
            const uint8_t* c = &client[(size_t(y) * 800 + size_t(x)) * 3];
            // The band covers rows 76 to 523. Above and below it the key colour must show, which
            // is 8, 0, 0 in blue, green, red order.
            if (y < 76 || y >= 76 + 448) {
                ASSERT_EQ(c[0], 8) << x << "," << y;
                ASSERT_EQ(c[1], 0);
                ASSERT_EQ(c[2], 0);
                continue;
            }
            // Integer division rounds down to the source pixel. For x = 403, y = 301: 403 * 48 /
            // 800 = 24 and 225 * 24 / 448 = 12.
            const int sx = x * 48 / 800, sy = (y - 76) * 24 / 448;
            const uint8_t* s = &p.dib[(size_t(sy) * 48 + size_t(sx)) * 3];
            ASSERT_EQ(std::vector<uint8_t>(c, c + 3), std::vector<uint8_t>(s, s + 3)) << x << "," << y;
        }
}

TEST_F(MovieWindow, AnOutputOfTheMoviesSizeIsCopiedOneToOne) {
    ASSERT_TRUE(game.WriteFile("game/mov/small.avi", MovieFile(64, 32, 4, 15)));
    XvidMoviePlayer p;
    ASSERT_EQ(p.Open(MainWindow, "small.avi", 10, 20, 64, 32), 1);
    ASSERT_EQ(p.Step(), 1);
    p.Present();
    const auto client = Client();
    // With no scaling, each of the 2,048 pixels has to match its source exactly, shifted by the
    // output's corner at (10, 20).
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(0, std::memcmp(&client[(size_t(y + 20) * 800 + size_t(x + 10)) * 3],
                                     &p.dib[(size_t(y) * 64 + size_t(x)) * 3], 3))
                << x << "," << y;
    EXPECT_EQ(client[(size_t(19) * 800 + 10) * 3], 8); // around it: the key colour
}

TEST_F(MovieWindow, TheLoopRunsAMovieToItsEndThenStopsItsMusic) {
    // The name must be the one SCN_PlayMovieAvi picks for kind 2 at the movie size left by the
    // reset; a missing file would end the movie at once with a message box.
    ASSERT_TRUE(game.WriteFile("game/mov/VQX_TR_480x360_2M.avi", MovieFile(32, 16, 12, 15)));
    SCN_PlayMovieAvi(2, 0); // the trailer, with piece 99
    ASSERT_NE(MovieWindowPlayer, nullptr);
    EXPECT_EQ(MovieRunning, 1);
    EXPECT_EQ(g_currentBgm, 99);
    EXPECT_EQ(SCN_IsMoviePlaying(), 1);
    const uint32_t started = clock.NowMs();
    // The limit keeps a movie that fails to end from hanging the test.
    Passes(10000);
    EXPECT_EQ(MovieRunning, 0);
    EXPECT_EQ(MovieWindowPlayer, nullptr);
    // Twelve pictures have eleven gaps of 1000 / 15 = 66 ms, rounded down, so at least 726 ms must
    // pass.
    EXPECT_GE(clock.NowMs() - started, 11u * 66u); // paced at the file's frame rate
    EXPECT_TRUE(host::TakeBoxRecords().empty());
    // This call comes before the music check because it is what stops the music once the player
    // has gone.
    EXPECT_EQ(SCN_IsMoviePlaying(), 0);
    EXPECT_EQ(g_currentBgm, -1);
}

TEST_F(MovieWindow, AClickCutsTheLogoShortButNotTheOpeningWithoutFlag98) {
    // Sixty pictures at 15 per second last four seconds, so an end within a few passes comes from
    // the click.
    ASSERT_TRUE(game.WriteFile("game/mov/VQX_OP_480x272_2M.avi", MovieFile(32, 16, 60, 15)));
    ASSERT_TRUE(game.WriteFile("game/mov/Brindel_480x360_2M.avi", MovieFile(32, 16, 60, 15)));
    for (int32_t kind : {0, 3}) {
        SCN_PlayMovieAvi(kind, 0);
        // These passes see the button up first; a key counts as pressed just in the frame where it
        // goes down.
        Passes(3);
        ASSERT_NE(MovieWindowPlayer, nullptr) << kind;
        plat::input::FeedKey(vk::LButton, true);
        Passes(2);
        plat::input::FeedKey(vk::LButton, false);
        if (kind == 0) {
            EXPECT_NE(MovieWindowPlayer, nullptr) << "the opening goes on";
            EXPECT_FALSE(MovieWindowPlayer->AtEnd());
            // The opening is still running, so the test removes the player itself. The passes that
            // follow find none and leave movie mode before the logo starts.
            delete MovieWindowPlayer;
            MovieWindowPlayer = nullptr;
            Passes(2);
        } else {
            EXPECT_EQ(MovieWindowPlayer, nullptr) << "the logo ends";
            Passes(2);
            EXPECT_EQ(MovieRunning, 0);
        }
    }
}

TEST_F(MovieWindow, TheOpeningMpegPlaysInTheBandUntilItsEndOrAClick) {
    clock.SetHeld(true); // the passes' sleeps move the time; the player's thread follows
    tk::MpegMovieSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.fps = 25;
    // Ten pictures at 25 per second last 0.4 s. Just the middle value changes, from 0 to 180, so
    // the first and third can be checked whichever picture is showing.
    for (int i = 0; i < 10; ++i) spec.pictures.push_back(tk::FlatPicture(32, 16, 200, uint8_t(20 * i), 40));
    ASSERT_TRUE(tk::WriteBytes(game.GameDir() + "/Velquor.mpg", tk::BuildMpegProgramStream(spec)));
    // A known grey fills the window beforehand, so any drawing outside the band shows up as a
    // changed byte.
    const std::vector<uint8_t> grey(800 * 600 * 3, 0x50);
    ASSERT_TRUE(host::Present(MainWindow, grey.data(), 800, 600, 800 * 3));
    const size_t views = host::LiveChildViewCount();

    SCN_PlayOpeningMpg();
    ASSERT_NE(OpeningPlayer, nullptr);
    EXPECT_EQ(OpeningPlaying, 1);
    EXPECT_EQ(host::LiveChildViewCount(), views + 1);
    int code = 0;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(APP_MessagePass(&code));
    plat::SettleWokenThreads();
    host::Message m;
    host::Peek(&m); // the repaint the player asked for
    auto client = Client();
    // Rows 75 and 524 are the ones directly outside the band; byte 300 of a row is the blue of x =
    // 100.
    for (int y : {0, 75, 524, 599}) EXPECT_EQ(client[size_t(y) * 800 * 3 + 300], 0x50) << y;
    for (int y : {76, 300, 523}) {
        const uint8_t* c = &client[(size_t(y) * 800 + 400) * 3];
        // The encoding is lossy, hence the tolerance of 8. The green byte is left out because it
        // depends on the picture.
        EXPECT_NEAR(c[0], 200, 8) << y;
        EXPECT_NEAR(c[2], 40, 8) << y;
    }
    // Left alone it ends after its last picture (0.4 s), and the frame loop takes over again.
    int passes = 0;
    while (OpeningPlayer && passes < 5000) {
        ASSERT_TRUE(APP_MessagePass(&code));
        plat::SettleWokenThreads(); // the player's thread keeps up with the time the pass moved on
        ++passes;
    }
    EXPECT_EQ(OpeningPlayer, nullptr);
    EXPECT_EQ(OpeningPlaying, 0);
    EXPECT_EQ(host::LiveChildViewCount(), views);
    // With the earlier hundred, this demands at least 350 passes, so a player that stops early
    // fails.
    EXPECT_GE(passes, 250); // the first hundred passes went before

    // A click cuts it short.
    SCN_PlayOpeningMpg();
    ASSERT_NE(OpeningPlayer, nullptr);
    // One pass with the button up makes the next a fresh press, and shows that the movie does not
    // end by itself.
    ASSERT_TRUE(APP_MessagePass(&code));
    ASSERT_NE(OpeningPlayer, nullptr);
    plat::input::FeedKey(vk::LButton, true);
    // A single pass must both release the player and clear OpeningPlaying, whereas an AVI movie
    // needs a further pass to leave movie mode.
    ASSERT_TRUE(APP_MessagePass(&code));
    plat::input::FeedKey(vk::LButton, false);
    EXPECT_EQ(OpeningPlayer, nullptr);
    EXPECT_EQ(OpeningPlaying, 0);
    EXPECT_EQ(host::LiveChildViewCount(), views);
}

} // namespace
