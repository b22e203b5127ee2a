// Movies by size: the file, rectangle and music of each kind at each movie size, the keys that cut a movie
// short, the end of a movie and its music, and players whose file is missing.
#include <string>

#include "engine/media/mov_player.h"
#include "engine/media/movie.h"
#include "engine/media/movie_players.h"
#include "engine/media/sound.h"
#include "engine/scenes/scn_movie.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/shell/app.h"
#include "engine/shell/services/input.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/window.h"
#include "engine/shell/menus/commands.h"
#include "platform/input/input.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace vk = plat::input::vk;
using scenetest::SceneTest;

std::string MissingText(const std::string& file) {
    return "ファイルが見つかりませんでした。(" + file + ")";
}

// A player whose end the test decides.
class HeldMovie : public MoviePlayer {
  public:
    explicit HeldMovie(int32_t* ended) : ended_(ended) {}
    int32_t Step() override { return 0; }
    void Present() override {}
    void Close() override {}
    void Restore() override {}
    int32_t AtEnd() const override { return *ended_; }

  private:
    int32_t* ended_;
};

class MovieTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        APP_SetWinNT5ForTests(0);
        plat::input::Reset();
        SYS_InitMouse(DSP_SCREEN_W, DSP_SCREEN_H);
        plat::input::FeedPointer(100, 100);
    }
    void TearDown() override {
        tk::ResetScene();
        plat::input::Reset();
        SceneTest::TearDown();
    }
    static void Poll() {
        SYS_PollKeyboard(1);
        SYS_PollMouse(nullptr, 1);
    }
    tk::TempGameDir game;
};

TEST_F(MovieTest, EachKindPlaysItsFileAtTheConfiguredSizeInItsRectangleWithItsMusic) {
    const struct {
        int32_t kind, n, movLv;
        const char* file;
        int32_t x, y, w, h;
        int32_t music; // -1: none
    } rows[] = {
        {0, 0, 0, "VQX_OP_480x272_2M.avi", 0, 76, 800, 448, 0},
        {0, 0, 1, "VQX_OP_640x352_4M.avi", 0, 76, 800, 448, 0},
        {0, 0, 2, "VQX_OP_800x448_5M.avi", 0, 76, 800, 448, 0},
        {0, 0, 7, "VQX_OP_480x272_2M.avi", 0, 76, 800, 448, 0},
        {1, 3, 0, "VQX_ED_03_640_1_5M.avi", 0, 0, 800, 600, 50},
        {1, 3, 1, "VQX_ED_03_640_1_5M.avi", 0, 0, 800, 600, 50},
        {1, 12, 2, "VQX_ED_12_800_3M.avi", 0, 0, 800, 600, 50},
        {1, 0, 7, "VQX_ED_00_640_1_5M.avi", 0, 0, 800, 600, 50},
        {1, 123, -1, "VQX_ED_123_640_1_5M.avi", 0, 0, 800, 600, 50},
        {2, 0, 0, "VQX_TR_480x360_2M.avi", 0, 0, 800, 600, 99},
        {2, 0, 1, "VQX_TR_640x480_4M.avi", 0, 0, 800, 600, 99},
        {2, 9, 2, "VQX_TR_800x600_5M.avi", 0, 0, 800, 600, 99},
        {3, 0, 0, "Brindel_480x360_2M.avi", 0, 0, 800, 600, -1},
        {3, 0, 1, "Brindel_640x480_4M.avi", 0, 0, 800, 600, -1},
        {3, 0, 2, "Brindel_800x600_5M.avi", 0, 0, 800, 600, -1},
    };
    for (const auto& r : rows) {
        const std::string at = std::string(r.file) + " at mov_lv " + std::to_string(r.movLv);
        SysConfig.mov_lv = r.movLv;
        g_currentBgm = -1;
        MNU_Grey(kCmdFullScreen, false);
        SCN_PlayMovieAvi(r.kind, r.n);
        const auto boxes = plat::host::TakeBoxRecords();
        ASSERT_EQ(boxes.size(), 1u) << at;
        EXPECT_EQ(boxes[0].text, MissingText(r.file)) << at;
        const auto* player = dynamic_cast<XvidMoviePlayer*>(MovieWindowPlayer);
        ASSERT_NE(player, nullptr) << at;
        EXPECT_EQ(player->outX, r.x) << at;
        EXPECT_EQ(player->outY, r.y) << at;
        EXPECT_EQ(player->outW, r.w) << at;
        EXPECT_EQ(player->outH, r.h) << at;
        EXPECT_EQ(MovieKind, r.kind) << at;
        EXPECT_EQ(g_currentBgm, r.music) << at;
        if (r.music >= 0) {
            EXPECT_EQ(g_currentBgmLoop, 0) << at;
            EXPECT_EQ(g_currentBgmVolume, 255) << at;
        }
        EXPECT_TRUE(MNU_IsGreyed(kCmdFullScreen)) << at;
    }
}

TEST_F(MovieTest, IsMoviePlayingWhileThePlayerRunsThenStopsTheMusic) {
    // Before any movie: no player, so the music stops at once.
    AVG_PlayBgm(7, 0, 1, 255, 1);
    ASSERT_EQ(g_currentBgm, 7);
    EXPECT_EQ(SCN_IsMoviePlaying(), 0);
    EXPECT_EQ(g_currentBgm, -1);
    EXPECT_EQ(g_bgmSlots[g_currentBgmSlot].state, 4); // fading out

    // A running player keeps the music; its end stops it.
    int32_t ended = 0;
    MovieWindowPlayer = new HeldMovie(&ended);
    AVG_PlayBgm(50, 0, 0, 255, 1);
    EXPECT_EQ(SCN_IsMoviePlaying(), 1);
    EXPECT_EQ(g_currentBgm, 50);
    ended = 1;
    EXPECT_EQ(SCN_IsMoviePlaying(), 0);
    EXPECT_EQ(g_currentBgm, -1);
}

TEST_F(MovieTest, KindsOutsideTheTableStartNothing) {
    for (int32_t kind : {7, -1, 4}) {
        MovieKind = 2;
        SCN_PlayMovieAvi(kind, 0);
        EXPECT_EQ(MovieWindowPlayer, nullptr) << kind;
        EXPECT_EQ(MovieRunning, 0) << kind;
        EXPECT_EQ(MovieKind, 2) << kind;
        EXPECT_FALSE(MNU_IsGreyed(kCmdFullScreen)) << kind;
        EXPECT_TRUE(plat::host::TakeBoxRecords().empty()) << kind;
        EXPECT_EQ(SCN_IsMoviePlaying(), 0) << kind; // so the movie command goes on
    }
}

TEST_F(MovieTest, AMissingMovieWarnsOnceEndsAndTheMessageLoopReleasesIt) {
    SCN_PlayMovieAvi(3, 0);
    ASSERT_NE(MovieWindowPlayer, nullptr);
    EXPECT_EQ(plat::host::TakeBoxRecords().size(), 1u);
    EXPECT_EQ(MovieRunning, 1); // the loop takes its movie step
    EXPECT_EQ(MovieWindowPlayer->AtEnd(), 1);
    EXPECT_EQ(SCN_IsMoviePlaying(), 0);
    // The next pass finds the end and deletes the player; the one after leaves movie mode.
    APP_MovieStep();
    EXPECT_EQ(MovieWindowPlayer, nullptr);
    EXPECT_EQ(MovieRunning, 1);
    EXPECT_TRUE(MNU_IsGreyed(kCmdFullScreen));
    APP_MovieStep();
    EXPECT_EQ(MovieRunning, 0);
    EXPECT_FALSE(MNU_IsGreyed(kCmdFullScreen));
    EXPECT_EQ(SCN_IsMoviePlaying(), 0);
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());

    // A movie started while another player is still held replaces it (the old one is not leaked).
    SCN_PlayMovieAvi(0, 0);
    SCN_PlayMovieAvi(2, 0);
    EXPECT_EQ(MovieKind, 2);
    EXPECT_EQ(plat::host::TakeBoxRecords().size(), 2u);
}

TEST_F(MovieTest, SkipKeysDependOnTheKindAndTheGameFlags) {
    enum Flags { None = 0, F98 = 1, F99 = 2, F80 = 4, All = 7 };
    const struct {
        int32_t kind;
        int code; // 0: no input
        int flags;
        int32_t want;
    } rows[] = {
        // The opening: any skip key, once flag 98 is set.
        {0, vk::LButton, None, 0},
        {0, vk::Return, F98, 1},
        {0, vk::LButton, F99 | F80, 0},
        {0, vk::Escape, None, 0},
        {0, vk::Space, F98, 1},
        {0, vk::RButton, F98, 1},
        // The ending: never the left button or Return; the others once flag 80 is set.
        {1, vk::LButton, All, 0},
        {1, vk::Return, All, 0},
        {1, vk::RButton, None, 0},
        {1, vk::Space, F80, 1},
        {1, vk::Escape, F98 | F99, 0},
        {1, vk::Escape, F80, 1},
        // The trailer: any skip key, once flag 99 is set.
        {2, vk::Return, None, 0},
        {2, vk::LButton, F99, 1},
        {2, vk::RButton, F98 | F80, 0},
        {2, vk::Escape, F99, 1},
        // The logo: any skip key, always.
        {3, vk::LButton, None, 1},
        {3, vk::Return, None, 1},
        {3, vk::RButton, None, 1},
        {3, vk::Space, None, 1},
        {3, vk::Escape, None, 1},
        // Nothing pressed, or another key or button: never.
        {0, 0, All, 0},
        {1, 0, All, 0},
        {2, 0, All, 0},
        {3, 0, None, 0},
        {3, vk::MButton, None, 0},
        {3, vk::A, None, 0},
    };
    for (const auto& r : rows) {
        const std::string at = "kind " + std::to_string(r.kind) + " code " + std::to_string(r.code) +
                               " flags " + std::to_string(r.flags);
        SysSaveData.flag[98] = (r.flags & F98) != 0;
        SysSaveData.flag[99] = (r.flags & F99) != 0;
        SysSaveData.flag[80] = (r.flags & F80) != 0;
        MovieKind = r.kind;
        plat::input::Reset();
        plat::input::FeedPointer(100, 100);
        Poll(); // nothing held
        if (r.code) plat::input::FeedKey(r.code, true);
        Poll();
        EXPECT_EQ(SCN_CanSkipMovie(), r.want) << at;
        // Held on, the key no longer counts as pressed this frame.
        Poll();
        EXPECT_EQ(SCN_CanSkipMovie(), 0) << at;
        if (r.code) plat::input::FeedKey(r.code, false);
    }
}

TEST_F(MovieTest, MpegMoviesWhoseFileIsMissingGoOnAtOnce) {
    MpegOpeningPlayer fresh;
    EXPECT_EQ(fresh.Playback(), nullptr);
    EXPECT_EQ(fresh.VideoWindow(), 0u);
    EXPECT_FALSE(fresh.Play("Velquor.mpg", MainWindow));
    EXPECT_EQ(fresh.IsComplete(), 1);

    for (void (*start)() : {SCN_PlayOpeningMpg, SCN_PlayEndingMpg}) {
        start();
        EXPECT_EQ(OpeningPlayer, nullptr); // a player that cannot play is released at once
        EXPECT_EQ(OpeningPlaying, 0);
        EXPECT_EQ(MovieWindowPlayer, nullptr);
        EXPECT_EQ(SCN_IsMoviePlaying(), 0);
        EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    }
}

} // namespace
