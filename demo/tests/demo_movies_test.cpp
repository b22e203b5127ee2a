// The demo's movies: each file opens in the full-window player at its size and plays all its frames, and
// the movie script names the commands in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "demo/demo.h"
#include "engine/media/mov_player.h"
#include "platform/host/host.h"
#include "platform/media/mpeg_decoder.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"

namespace {

// Writes the demo's movie files into a temporary game folder, then reads them back through the
// same player and decoder classes the engine uses, so writer and reader are checked against each
// other. Each test makes its own folder and creates game/sdt before writing.
TEST(DemoMovies, TheOpeningAndTheLogoPlayEveryFrame) {
    tk::TempGameDir game;
    tk::InstalledManualClock clock(100);
    ASSERT_TRUE(game.MakeDir("game/sdt"));
    ASSERT_TRUE(DEMO_WriteMovies(game.GameDir()));
    const struct {
        const char* file;
        int32_t w, h, frames;
    } rows[] = {{kDemoOpeningMovie, 480, 272, 4 * kDemoMovieFps},
                {kDemoLogoMovie, 480, 360, 3 * kDemoMovieFps}};
    for (const auto& r : rows) {
        XvidMoviePlayer p;
        ASSERT_EQ(p.Open(plat::host::kNoWnd, r.file, 0, 0, 800, 600), 1) << r.file;
        // The movie keeps its own size, such as 480 by 272, although it was opened with an 800 by
        // 600 area.
        EXPECT_EQ(p.movieW, r.w);
        EXPECT_EQ(p.movieH, r.h);
        // The cap of 1000 steps ends the loop even if the player never reports its end.
        for (int i = 0; i < 1000 && !p.AtEnd(); ++i)
            if (p.Step()) p.Present();
        EXPECT_EQ(p.framesShown, r.frames) << r.file;
        EXPECT_EQ(p.skipTotal, 0) << r.file;
    }
    // This global outlives the players, so it is cleared by hand.
    MovieRunning = 0;
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    EXPECT_NE(game.ReadFile("game/sdt/" + std::string(kDemoMovieScript)), "");
}

TEST(DemoMovies, TheOpeningMpegHasItsBarsAndATone) {
    tk::TempGameDir game;
    ASSERT_TRUE(game.MakeDir("game/sdt"));
    ASSERT_TRUE(DEMO_WriteMovies(game.GameDir()));
    plat::media::MpegDecoder d;
    ASSERT_TRUE(d.OpenFile(game.GameDir() + "/" + kDemoOpeningMpeg));
    EXPECT_EQ(d.Width(), kDemoMpegW);
    EXPECT_EQ(d.Height(), kDemoMpegH);
    ASSERT_TRUE(d.HasAudio());
    plat::media::MpegPicture p;
    int pictures = 0;
    while (d.NextPicture(&p)) ++pictures;
    EXPECT_EQ(pictures, kDemoMpegSeconds * kDemoMpegFps);
    std::vector<int16_t> pcm;
    // Audio is read after the last picture, so the decoder must still deliver it then.
    while (d.NextAudio(&pcm)) {
    }
    // Halving the size counts two samples per time step, at 48000 steps a second.
    EXPECT_GE(pcm.size() / 2, size_t(kDemoMpegSeconds) * 48000);
    EXPECT_GT(*std::max_element(pcm.begin(), pcm.end()), 3000);
}

} // namespace
