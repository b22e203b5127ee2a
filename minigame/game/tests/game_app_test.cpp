// The game loop and its scene switches, driven frame by frame on the test's thread.
#include <gtest/gtest.h>

#include <typeinfo>

#include "minigame/framework/sound_players.h"
#include "minigame/game/app.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/message_window.h"
#include "minigame/game/pause_menu.h"
#include "minigame/game/score_display.h"
#include "minigame/game/char_select.h"
#include "minigame/actors/stage_task.h"
#include "minigame/game/stage.h"
#include "minigame/game/tests/frame_driver.h"
#include "minigame/game/title.h"
#include "testkit/minigame/quillrun_files.h"

namespace {

namespace in = plat::input;
using qrtest::FrameDriver;
using RD = plat::d3d::RecordingDevice;

// The type names of a group's tasks, in order.
std::vector<std::string> GroupTypes(FrameDriver& d, int group) {
    std::vector<std::string> out;
    for (auto& h : d.Tasks().groups[group]) {
        CTask* t = h.Get();
        // The title's pictures, logo, items and sprites are left out.
        if (dynamic_cast<CTitlePicture*>(t) || dynamic_cast<CTitleLogo*>(t) ||
            dynamic_cast<CTitleMenuItem*>(t) || dynamic_cast<CTitleSprite*>(t))
            continue;
        // A task that matches none of the casts is reported as "player", so a new kind of task
        // needs its own branch here before a test can tell it from the player.
        if (dynamic_cast<CTitleTask*>(t))
            out.push_back("title");
        else if (dynamic_cast<CCharSelectTask*>(t))
            out.push_back("select");
        else if (dynamic_cast<CMessageWindow*>(t))
            out.push_back("message");
        else if (dynamic_cast<CStageBgTask*>(t))
            out.push_back("stagebg");
        else if (dynamic_cast<CCloudLayerTask*>(t))
            out.push_back("cloud");
        else if (dynamic_cast<CStageTask*>(t))
            out.push_back("stage");
        else if (dynamic_cast<CScoreDisplay*>(t))
            out.push_back("score");
        else if (dynamic_cast<CPauseMenu*>(t))
            out.push_back("pause");
        else
            out.push_back("player");
    }
    return out;
}

using Names = std::vector<std::string>;

// Each row is one switch made from a running title. The checks read the state directly after
// ChangeScene, with no further frame in between, so they see what the switch itself did and not
// what a later Move changed.
TEST(SceneSwitch, EveryKindSetsItsTasksFlagsClockMusicAndVoices) {
    struct Case {
        const char* what;
        int kind;
        int mode;      // game mode (or the replay's, written into the demonstration file)
        int character; // the playing character before the switch (or the replay's)
        Names groups[3];
        bool clearEachFrame;
        bool recording, playback;
        int timeLeftMs; // -1: not set by the switch
        int music;      // -2: the title's kept
        size_t voices;
        bool overlay;
    };
    const Names game0 = {"player"}, game1 = {"stagebg", "cloud", "stage", "score"}, game2 = {"message"};
    // The clock values are the mode's minutes plus half a second: 3 * 60000 + 500 = 180500 in mode
    // 0 and 6 * 60000 + 500 = 360500 in mode 1. Characters 4 and 5 have one voice more than
    // character 0, 30 against 29. The overlay rows keep the title's music entry 2 and have no
    // voices, because the title stays in place under them.
    const Case cases[] = {
        {"title", 2, 0, 0, {{}, {"title"}, {}}, true, false, false, -1, 2, 0, false},
        {"select", 3, 0, 6, {{"select"}, {}, {}}, false, false, false, -1, 3, 20, false},
        {"game, mode 0", 4, 0, 0, {game0, game1, game2}, true, true, false, 180500, 0, 29, false},
        {"game, mode 1, character 4",
         4,
         1,
         4,
         {game0, game1, game2},
         true,
         true,
         false,
         360500,
         0,
         30,
         false},
        {"game, character 5", 4, 0, 5, {game0, game1, game2}, true, true, false, 180500, 0, 30, false},
        {"demonstration, mode 1", 5, 1, 0, {game0, game1, game2}, true, false, true, 360500, -2, 29, false},
        {"pause", 1, 0, 0, {{"title", "pause"}, {"title"}, {}}, true, false, false, -1, 2, 0, true},
        {"option", 6, 0, 0, {{"title", "pause"}, {"title"}, {}}, true, false, false, -1, 2, 0, true},
        {"ranking view", 7, 0, 0, {{"title", "pause"}, {"title"}, {}}, true, false, false, -1, 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameDriver d;
        // The file has to exist before the demonstration switch reads it. Its header carries the
        // mode for that row, while a live game takes the mode from gameMode, set below.
        d.Write("data/00D_Dwessa.dat", tk::ReplayFile(0, 1, 0, uint8_t(c.mode), {0, 0, 0}, true));
        d.Start();
        d.Step();
        d.State().gameMode = c.mode;
        d.State().character = c.character;
        // No row expects a switch to write -1, so the value survives exactly when the switch
        // leaves the clock alone.
        d.State().timeLeftMs = -1;
        const bool overlay = d.app->ChangeScene(c.kind);
        EXPECT_EQ(overlay, c.overlay);
        std::vector<Names> groups;
        for (int g = 0; g < 3; ++g) {
            Names n = GroupTypes(d, g);
            // The title that an overlay leaves in place sits in group 1; the overlay joins group 0.
            if (c.overlay && g == 0) n.insert(n.begin(), "title");
            EXPECT_EQ(n, c.groups[g]) << "group " << g;
        }
        EXPECT_EQ(d.State().clearEachFrame, c.clearEachFrame);
        EXPECT_EQ(d.State().clearColour, 0xFF5589D0u);
        EXPECT_EQ(d.State().recording, c.recording);
        EXPECT_EQ(d.State().playback, c.playback);
        EXPECT_EQ(d.State().timeLeftMs, c.timeLeftMs);
        EXPECT_EQ(d.app->MusicEntryPlaying(), c.music == -2 ? 2 : c.music);
        EXPECT_EQ(d.app->VoicePlayer()->VoiceCount(), c.voices);
        // A request left standing would be returned again by the next frame's PollInput and switch
        // the scene a second time.
        EXPECT_EQ(d.State().sceneRequest, 0);
        if (c.kind == 4 || c.kind == 5) {
            EXPECT_TRUE(d.State().hudVisible);
            EXPECT_EQ(d.State().breakBonus, 100);
            EXPECT_EQ(d.State().dialogueCueRow, -1);
        }
        // The select row starts with character 6, so a 0 here shows that the switch itself reset
        // the choice.
        if (c.kind == 3) {
            EXPECT_EQ(d.State().character, 0);
        }
    }
}

TEST(SceneSwitch, TheDemonstrationCyclesOverUnlockedCharactersUnlessTheLocksAskForTheReplay) {
    FrameDriver d;
    // Each file's header names its own character, so the character in the state after a switch
    // tells which file was loaded.
    for (int c = 0; c < 10; ++c) d.Write(DemoFiles[c], tk::ReplayFile(uint8_t(c), 1, 0, 0, {0, 0}, true));
    d.Write("replay.dat", tk::ReplayFile(9, 2, 0, 0, {0, 0}, true));
    d.Start();
    auto demo = [&] {
        d.app->ChangeScene(5);
        return d.State().character;
    };
    // Only character 0: every demonstration is Dwessa's.
    EXPECT_EQ(demo(), 0);
    EXPECT_EQ(demo(), 0);
    EXPECT_EQ(demo(), 0);
    // Characters 0, 3 and 7, in order, wrapping.
    d.State().unlocked[3] = d.State().unlocked[7] = true;
    // The calls above have already used the cycle, so it is set back to 0 to give the order a
    // known start.
    d.app->nextDemoCharacter = 0;
    EXPECT_EQ(demo(), 0);
    EXPECT_EQ(demo(), 3);
    // With all three toggles on, the switch loads replay.dat, whose header has character 9 and
    // level 2. Character 9 is not unlocked here, so the 9 cannot come from the cycle.
    in::FeedLockToggles(true, true, true);
    EXPECT_EQ(demo(), 9) << "replay.dat";
    EXPECT_EQ(d.State().replayLevel, 2);
    EXPECT_EQ(demo(), 9);
    // Turning the middle toggle off returns to the cycle at 7, the one after 3, so the two runs of
    // replay.dat did not move the cycle on.
    in::FeedLockToggles(true, false, true);
    EXPECT_EQ(demo(), 7);
    EXPECT_EQ(demo(), 0);
}

TEST(GameLoop, StartUpOpensTheTitleAndKeyZeroStartsAGameThatPlaysItsCueAfter90Frames) {
    FrameDriver d;
    d.Start();
    EXPECT_EQ(GroupTypes(d, 1), Names{"title"});
    EXPECT_EQ(d.app->MusicEntryPlaying(), 2);
    EXPECT_EQ(d.app->SePlayer()->EffectCount(), 16u);
    EXPECT_EQ(d.app->BgmPlayer()->EntryCount(), 5u);
    d.Steps(3);
    d.AskForGame();
    // One frame is enough to turn the request into the game, and it takes nothing off the clock,
    // which still reads the full 180500 afterwards.
    d.Step();
    EXPECT_EQ(GroupTypes(d, 1), (Names{"stagebg", "cloud", "stage", "score"}));
    EXPECT_EQ(d.State().highScore, d.State().ranking.GetScore(0, 1, 1));
    const int time = d.State().timeLeftMs;
    EXPECT_EQ(time, 180500);
    // The cue row stays -1 through 90 game frames and is set in the 91st. By then the clock has
    // lost 91 * 16 = 1456 ms, going from 180500 to 179044: a frame costs a fixed 16 ms, whatever
    // real time has passed.
    d.Steps(90);
    EXPECT_EQ(d.State().dialogueCueRow, -1);
    d.Step();
    EXPECT_EQ(d.State().dialogueCueRow, 5);
    EXPECT_EQ(d.State().dialogueCueLine, 10);
    EXPECT_EQ(d.State().timeLeftMs, time - 91 * 16);
}

TEST(GameLoop, TheTitleStartsTheDemonstrationAfter1500IdleFrames) {
    FrameDriver d;
    d.Start();
    d.Steps(1500);
    EXPECT_FALSE(d.State().playback);
    // The limit is exact: after 1500 idle frames the title is still waiting, and the 1501st makes
    // the switch.
    d.Step();
    EXPECT_TRUE(d.State().playback);
    EXPECT_EQ(GroupTypes(d, 1).back(), "score");
}

TEST(GameLoop, AnOverlayFreezesTheSceneAndASceneItAsksForFollowsItsEnd) {
    FrameDriver d;
    d.Start();
    d.Step();
    d.AskForGame();
    d.Steps(10);
    ASSERT_EQ(d.Tasks().groups[1].size(), 4u);
    // The index relies on the order in which the game scene fills group 1: background, cloud,
    // stage, score. The size check above keeps it in range, and the cast stops the test if the
    // order changes.
    auto* stage = dynamic_cast<CStageTask*>(d.Tasks().groups[1][2].Get());
    ASSERT_NE(stage, nullptr);
    d.Press(in::vk::A + 15); // P, key 2: the player asks for the pause
    // These values are taken after the key press, during which the game still ran, and before the
    // step that opens the pause, so they are the ones the frozen scene has to keep.
    const int countdown = stage->countdown;
    const int time = d.State().timeLeftMs;
    const std::vector<CTask*> layer5 = d.Tasks().layers[5];
    ASSERT_FALSE(layer5.empty());
    d.Step(); // the request becomes the pause
    ASSERT_TRUE(d.app->OverlayRunning());
    for (int i = 0; i < 20; ++i) {
        d.Step();
        EXPECT_TRUE(d.app->OverlayRunning());
        // Layer 5 is compared pointer by pointer, so clearing it or filling it again on top of the
        // old entries would show. Layer 6 must hold the overlay alone in each frame, so its
        // entries may not pile up.
        EXPECT_EQ(d.Tasks().layers[5], layer5);
        ASSERT_EQ(d.Tasks().layers[6].size(), 1u);
        EXPECT_NE(dynamic_cast<CPauseMenu*>(d.Tasks().layers[6][0]), nullptr);
    }
    EXPECT_EQ(stage->countdown, countdown);
    EXPECT_EQ(d.State().timeLeftMs, time);
    // An overlay that asks for the title as it closes: the title comes in the next frame.
    struct Closing : CTask {
        // The request and the end come in the same Move, which brings out their order: the frame
        // that drops the overlay still has the game in group 1, and the next frame acts on request
        // 2.
        void Move(CGameContext*) override {
            RequestScene(2);
            finished = true;
        }
        void Draw(CD3DDevice*) override {}
    };
    d.app->overlay = CSharedHandle<CTask>(new Closing);
    d.Step();
    EXPECT_FALSE(d.app->OverlayRunning());
    EXPECT_EQ(GroupTypes(d, 1).back(), "score");
    d.Step();
    EXPECT_EQ(GroupTypes(d, 1), Names{"title"});
}

TEST(GameLoop, ALateFrameMovesButNeitherDrawsNorUpdatesSoundNorPresents) {
    FrameDriver d;
    d.Start();
    d.AskForGame();
    d.Steps(3);
    ASSERT_EQ(d.Tasks().groups[1].size(), 4u);
    auto* stage = dynamic_cast<CStageTask*>(d.Tasks().groups[1][2].Get());
    ASSERT_NE(stage, nullptr);
    d.Step(true); // uses up its time: the next frame is late
    // The log is cleared after the slow frame, so the counts begin with the late one. It is not
    // cleared again, so the later count of one Present covers two frames: none from the late frame
    // and one from the frame after it.
    d.recorder->ClearLog();
    const int countdown = stage->countdown;
    d.app->SePlayer()->Play(3, 0, 0);
    d.Step();
    // A countdown lower by one shows that Move ran, so the game keeps its pace even when drawing
    // is left out.
    EXPECT_EQ(stage->countdown, countdown - 1);
    EXPECT_EQ(d.Count(RD::kPresent), 0);
    EXPECT_EQ(d.Count(RD::kClear), 0);
    EXPECT_EQ(d.Count(RD::kViewport), 0);
    EXPECT_EQ(d.app->SePlayer()->Queue().size(), 1u) << "the effect update waits for a drawn frame";
    d.Step();
    EXPECT_EQ(d.Count(RD::kPresent), 1);
    EXPECT_EQ(d.Count(RD::kClear), 1);
    EXPECT_TRUE(d.app->SePlayer()->Queue().empty());
}

TEST(GameLoop, AFailingPresentPostsTheRestoreOncePerFrame) {
    FrameDriver d;
    // Calls 2, 3 and 4 report a lost device and the others succeed, so seven frames must post
    // exactly three messages: one for each failing Present and none once it works again.
    d.script.presentResult = [](int n) {
        return n >= 2 && n < 5 ? plat::d3d::kErrDeviceLost : plat::d3d::kOk;
    };
    d.Start();
    d.Steps(7);
    EXPECT_EQ(d.app->posts,
              (std::vector<uint32_t>{kRestoreDeviceMessage, kRestoreDeviceMessage, kRestoreDeviceMessage}));
}

TEST(GameLoop, RandomNumbersDrawnBeforeAGameDoNotChangeIt) {
    std::vector<int> first;
    for (int draws : {0, 17}) {
        FrameDriver d;
        d.Start();
        // The draws move the generator by a different amount in each round, yet the five numbers
        // read after the start must agree. A recording holds a short header and one byte a frame,
        // with no random state, so the start of a game has to bring the generator to the same
        // point.
        for (int i = 0; i < draws; ++i) Random();
        d.AskForGame();
        d.Step();
        std::vector<int> next;
        for (int i = 0; i < 5; ++i) next.push_back(Random());
        if (first.empty())
            first = next;
        else
            EXPECT_EQ(next, first);
    }
}

TEST(GameLoop, PowerSavingIsAllowedOnlyAfterTheIdleTimeAndWithdrawnAtTheNextInput) {
    FrameDriver d;
    d.Start();
    d.Step();
    EXPECT_FALSE(d.context.Get()->powerSaveAllowed);
    // A frame without input takes the counter from 0 to -1, which stands in for running the whole
    // idle time.
    d.State().idleCounter = 0;
    d.Step();
    EXPECT_TRUE(d.context.Get()->powerSaveAllowed);
    d.Press(in::vk::Left);
    EXPECT_FALSE(d.context.Get()->powerSaveAllowed);
}

TEST(GameLoop, ShutdownClearsThePlayersAndTasksAndSavesBothFiles) {
    FrameDriver d;
    d.Start();
    d.Steps(2);
    d.app->Shutdown();
    EXPECT_EQ(d.app->SePlayer()->EffectCount(), 0u);
    EXPECT_EQ(d.app->BgmPlayer()->EntryCount(), 0u);
    for (int g = 0; g < 3; ++g) EXPECT_TRUE(d.Tasks().groups[g].empty());
    CFile f;
    // Load returns 0 on success. Reading the files back checks their sizes too, 28 and 9600 bytes,
    // so a change to the size of either saved layout fails here.
    EXPECT_EQ(f.Load("system.sav"), 0);
    EXPECT_EQ(f.GetSize(), 28u);
    EXPECT_EQ(f.Load("ranking.dat"), 0);
    EXPECT_EQ(f.GetSize(), 9600u);
}

} // namespace

namespace {

TEST(GameLoop, TheHookAllowsPowerSavingOnlyAfter36000IdleFrames) {
    qrtest::FrameDriver d;
    CAppMessageHook hook;
    // The hook gets the driver's own context, so its answers follow the permission that the frames
    // set there.
    hook.context.Assign(d.context);
    // The messages are sent anew on each call, so the same lambda can be asked before, during and
    // after the idle time. An allowed message gets 0; a refused system command gets 1 and a
    // refused suspend request PWR_FAIL.
    const auto answers = [&] {
        return std::vector<int32_t>{
            hook.OnMessage(nullptr, plat::gamehost::WM_SYSCOMMAND, SC_SCREENSAVE, 0),
            hook.OnMessage(nullptr, plat::gamehost::WM_SYSCOMMAND, SC_MONITORPOWER, 0),
            hook.OnMessage(nullptr, WM_POWER, PWR_SUSPENDREQUEST, 0)};
    };
    const std::vector<int32_t> refused = {1, 1, PWR_FAIL}, allowed = {0, 0, 0};
    d.Start();
    d.Press(in::vk::Left);
    d.Steps(35990);
    EXPECT_EQ(answers(), refused) << "input inside the last 36,000 frames";
    // The frames that change scenes (the title's demonstrations come and go meanwhile) take no input step,
    // so the count runs a few frames longer than 36,000.
    int more = 0;
    // The bound of 200 ends the loop even if the permission does not come, and the check after it
    // then fails.
    while (answers() != allowed && more < 200) {
        d.Step();
        ++more;
    }
    EXPECT_EQ(answers(), allowed);
    EXPECT_LT(d.State().idleCounter, 0);
    // 35,990 frames plus 10 make 36,000, so more than 10 extra frames confirm that the permission
    // did not come early.
    EXPECT_GT(more, 10);
    d.Press(in::vk::Left);
    EXPECT_EQ(answers(), refused);
}

} // namespace
