// The opening MPEG player over the memory sink: its band in the game window, its end reported once, the
// release that silences the sound before it stops, and a missing file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/movie_players.h"
#include "engine/media/tests/sound_fixture.h"
#include "platform/host/host.h"
#include "platform/system/clock.h"
#include "testkit/platform/movie_builder.h"

namespace {

namespace host = plat::host;

// Twelve pictures at 24 a second last half a second, as long as the tone in WriteMovie.
constexpr int kW = 64, kH = 48, kFrames = 12;

std::vector<uint8_t> Colour(int n) {
    // The third channel swings between 30 and 230 from one picture to the next, far beyond the
    // tolerance of 8 in ExpectNear, so neighbours cannot be confused. The first channel would wrap
    // at n = 13 (260), so kFrames must not exceed 13.
    return tk::FlatPicture(kW, kH, uint8_t(20 * n), uint8_t(200 - 15 * n), uint8_t(n % 2 ? 230 : 30));
}

host::LResult Proc(host::Wnd w, host::Msg k, host::WParam wp, host::LParam lp) {
    return host::DefaultHandling(w, k, wp, lp);
}

class OpeningPlayerTest : public soundtest::SoundFixture {
  protected:
    void SetUp() override {
        // The base fixture has to go first: it resets the scene and selects the memory sink, which
        // must be in place before Start opens the sound.
        SoundFixture::SetUp();
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        host::RegisterClass({"OpeningPlayerTest", &Proc, 0, 0, true}); // 0 when it is still registered
        window = host::CreateWindow("OpeningPlayerTest", "opening", 0, 0, 800, 600);
        ASSERT_NE(window, host::kNoWnd);
        Start({}, {}, {});
    }
    void TearDown() override {
        // The player goes before its window and before the sound, because its video view is a
        // child of the one and its playback uses the other.
        player.reset();
        host::DestroyWindow(window);
        host::Message m;
        // Empties the queue so that an end event left over here is not seen by the next test.
        while (host::PopIfAny(&m)) {
        }
        SoundFixture::TearDown();
    }
    void WriteMovie(bool audio) {
        tk::MpegMovieSpec s;
        s.width = kW;
        s.height = kH;
        s.fps = 24;
        for (int i = 0; i < kFrames; ++i) s.pictures.push_back(Colour(i));
        if (audio) s.audio = tk::MovieToneSamples(440, 0.5, 44100, 1);
        ASSERT_TRUE(tk::WriteBytes(dir_.GameDir() + "/Velquor.mpg", tk::BuildMpegProgramStream(s)));
    }
    // The centre of the band, as the child shows it.
    std::vector<int> Centre() {
        std::vector<uint8_t> bgr;
        int w = 0, h = 0;
        EXPECT_TRUE(host::GrabChildView(player->VideoWindow(), &bgr, &w, &h));
        const size_t at = (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3;
        return {bgr[at], bgr[at + 1], bgr[at + 2]};
    }
    static void ExpectNear(const std::vector<int>& got, const std::vector<uint8_t>& picture) {
        // MPEG coding and colour conversion are lossy, so each channel may be off by up to 8.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[size_t(c)], picture[size_t(c)], 8) << c;
    }
    int PostedEvents() {
        int n = 0;
        host::Message m;
        // Takes every message off the queue, so a second call counts only events posted since the
        // first.
        while (host::PopIfAny(&m))
            if (m.wnd == window && m.kind == kMsgMovieEvent) ++n;
        return n;
    }
    host::Wnd window = host::kNoWnd;
    std::unique_ptr<MpegOpeningPlayer> player = std::make_unique<MpegOpeningPlayer>();
};

TEST_F(OpeningPlayerTest, PlaysInTheBandWithItsSoundAndReportsItsEndOnce) {
    WriteMovie(true);
    ASSERT_TRUE(player->Play("velquor.MPG", window)); // found as every data name is
    EXPECT_EQ(OpeningPlaying, 1);
    int x, y, w, h;
    ASSERT_TRUE(host::GetChildViewRect(player->VideoWindow(), &x, &y, &w, &h));
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 76, 800, 448}));
    ASSERT_TRUE(player->Playback()->HasSound());

    // Rendering sound is what moves the playback on. 48000 * 260 / 1000 is 12480 frames, or 260
    // ms, and picture 6 is up from 250 to about 292 ms.
    Render(48000 * 260 / 1000);
    ExpectNear(Centre(), Colour(6));
    EXPECT_EQ(player->IsComplete(), 0);
    int rounds = 0;
    while (!player->IsComplete()) {
        // Each round renders 480 frames, 10 ms, so the limit allows two seconds. About 24 rounds
        // are needed from 260 ms to the tone's end at 500 ms.
        ASSERT_LT(++rounds, 200) << "no end";
        EXPECT_EQ(OpeningPlaying, 1);
        Render(480);
    }
    EXPECT_GT(rounds, 20); // the tone (half a second) outlasts the pictures' first 260 ms
    EXPECT_EQ(OpeningPlaying, 0);
    EXPECT_EQ(PostedEvents(), 1);
    // The loop above has already consumed the one report of the end, so asking again gives 0.
    EXPECT_EQ(player->IsComplete(), 0); // once
    ExpectNear(Centre(), Colour(kFrames - 1));
}

// A clock whose Sleep hears what the sink plays meanwhile.
class ListeningClock : public tk::ManualClock {
  public:
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        // Renders 10 ms of sound during the wait, which catches a release that silences the sound
        // only after sleeping.
        if (device) heard = device->Render(480);
        // Notes whether playback is still alive during the wait, which fixes the order: silence,
        // wait, then stop.
        if (player && player->Playback()) threadDuringSleep = player->Playback()->ThreadRunning();
        ManualClock::Sleep(ms);
    }
    plat::sound::Device* device = nullptr;
    MpegOpeningPlayer* player = nullptr;
    std::vector<uint32_t> sleeps;
    std::vector<int16_t> heard;
    bool threadDuringSleep = false;
};

TEST_F(OpeningPlayerTest, ReleaseSilencesTheSoundAtOnceWaitsAndStopsThePlayback) {
    WriteMovie(true);
    ASSERT_TRUE(player->Play("Velquor.mpg", window));
    const auto loud = Render(4800);
    // Proves the tone can be heard before the release. Otherwise the silence checked later would
    // mean nothing.
    EXPECT_NE(loud, std::vector<int16_t>(loud.size(), 0));

    ListeningClock clock;
    clock.device = Mgr().Device();
    clock.player = player.get();
    const size_t views = host::LiveChildViewCount();
    {
        plat::ScopedClock scoped(&clock);
        player->Release();
        player->Release(); // once
    }
    // A single wait of 100 ms for two calls shows that the second Release does nothing.
    EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{100});
    EXPECT_EQ(clock.heard, std::vector<int16_t>(480 * 2, 0));
    EXPECT_TRUE(clock.threadDuringSleep);
    EXPECT_EQ(player->Playback(), nullptr); // stopped and joined before it was freed
    EXPECT_EQ(host::LiveChildViewCount(), views - 1);
    EXPECT_EQ(OpeningPlaying, 0);
    // After a release IsComplete answers 1, so a loop waiting for the end does not wait forever.
    EXPECT_EQ(player->IsComplete(), 1);
}

TEST_F(OpeningPlayerTest, AMissingOrUnplayableFileDoesNotPlay) {
    ASSERT_TRUE(dir_.WriteFile("game/Broken.mpg", std::string(1000, 'x')));
    WriteMovie(true);
    // Moves the good movie one level above the game folder. The plain name is now missing, while
    // "../Velquor.mpg" names a real, playable file that must still be refused for lying outside
    // the folder.
    ASSERT_EQ(std::rename((dir_.GameDir() + "/Velquor.mpg").c_str(), dir_.Join("Velquor.mpg").c_str()), 0);
    const size_t views = host::LiveChildViewCount();
    for (const char* file : {"Velquor.mpg", "Broken.mpg", "../Velquor.mpg"}) {
        MpegOpeningPlayer p;
        EXPECT_FALSE(p.Play(file, window)) << file;
        EXPECT_EQ(OpeningPlaying, 0) << file;
        EXPECT_EQ(p.IsComplete(), 1) << file;
        // Checked while p is still alive, so Play itself has to remove any view it made before it
        // failed.
        EXPECT_EQ(host::LiveChildViewCount(), views) << file;
    }
}

} // namespace
