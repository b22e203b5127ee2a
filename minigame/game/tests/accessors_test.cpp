// The accessors over the game state and the task manager, and the game state's creation.
#include <atomic>
#include <thread>

#include "minigame/framework/singleton.h"
#include "minigame/game/tests/game_fixture.h"
#include "testkit/minigame/task_probe.h"

TEST_F(GameStateTest, CreationValues) {
    const CGameState& s = State();
    EXPECT_EQ(s.sceneRequest, 0);
    EXPECT_EQ(s.idleCounter, 36000);
    EXPECT_EQ(s.clearColour, 0xFF000000u);
    EXPECT_EQ(s.highScore, 120000);
    EXPECT_EQ(s.level, 1);
    EXPECT_TRUE(s.optionFlag);
    EXPECT_EQ(s.gameMode, 0);
    EXPECT_EQ(s.dialogueCueRow, -1);
    EXPECT_EQ(s.dialogueCueLine, -1);
    EXPECT_EQ(s.timeLeftMs, 0);
    EXPECT_FALSE(s.collisionEnabled);
    EXPECT_FALSE(s.hudVisible);
    EXPECT_EQ(s.random.index, 625);
    // This one asserts rather than expects, because the next check reads entry 59 and must not run
    // on a shorter history.
    ASSERT_EQ(s.positionHistory.size(), 60u);
    EXPECT_EQ(s.positionHistory[59].x, 0);
    EXPECT_TRUE(s.unlocked[0]);
    for (int c = 1; c < 10; ++c) EXPECT_FALSE(s.unlocked[c]) << c;
    EXPECT_EQ(s.ranking.GetScore(0, 0, 1), 160000);
    EXPECT_EQ(State().font.Load("data/font.dat"), -1);
    EXPECT_EQ(GetSePlayer(), nullptr);
    // Comparing addresses shows that the accessor hands out the state's own table and not a copy,
    // so changes made through it reach the game state.
    EXPECT_EQ(&GetRanking(), &State().ranking);
}

TEST_F(GameStateTest, ScoreTimeAndEvents) {
    EXPECT_EQ(AddScore(100), 0); // no time left
    SetTimeLimit(3);
    // The limit is given in minutes and half a second is added: 3 × 60000 + 500 = 180500 ms.
    EXPECT_EQ(GetTimeLeft(), 180500);
    EXPECT_FALSE(State().clockStopped);
    EXPECT_EQ(AddScore(100), 100);
    EXPECT_EQ(GetScore(), 100);
    SetTimeLimit(INT32_MAX); // kept inside an int
    EXPECT_EQ(GetTimeLeft(), INT32_MAX);
    // The sum would pass INT32_MAX by 99, so the score must stop at the top of the range instead
    // of wrapping to a negative number. The time limit set just before still matters here, since
    // without time left nothing is added.
    State().score = INT32_MAX - 1;
    EXPECT_EQ(AddScore(100), INT32_MAX);

    EXPECT_EQ(GetGameEvent(0), -1);
    PushGameEvent(1);
    PushGameEvent(2);
    // Reading index 0 leaves the second event at index 1, so a reader counts up from 0 until it
    // gets -1. By the time that end has been reached the queue is empty.
    EXPECT_EQ(GetGameEvent(0), 1);
    EXPECT_EQ(GetGameEvent(1), 2);
    EXPECT_EQ(GetGameEvent(2), -1);
    EXPECT_TRUE(State().eventQueue.empty());
    EXPECT_EQ(GetGameEvent(-1), -1);

    SetDialogueCue(3, 4);
    int line = 0;
    EXPECT_EQ(GetDialogueCue(&line), 3);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(GetDialogueCue(nullptr), 3);
}

TEST_F(GameStateTest, PlayerHistoryAndHitRect) {
    // After these sixty pushes the entry n steps back holds 59 - n: index 0 gives 59, index 1
    // gives 58 and index 59 gives the oldest, 0. Index 60 is outside the history and gives the
    // same entry as index 0.
    for (int i = 0; i < 60; ++i) PushPlayerHistory(i, i);
    int p[2];
    GetPlayerHistory(p, 59);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    GetPlayerHistory(p, 60);
    EXPECT_EQ(p[0], 59);
    GetPlayerHistory(p, 0);
    EXPECT_EQ(p[0], 59);
    int x = 0, y = 0;
    GetPlayerHistoryXY(&x, &y, 1);
    EXPECT_EQ(x, 58);
    EXPECT_EQ(y, 58);
    ResetPlayerHistory(100, 200);
    RECT r;
    EXPECT_EQ(GetPlayerHitRect(&r, 5), 1);
    EXPECT_EQ(r.left, 92);
    EXPECT_EQ(r.top, 192);
    EXPECT_EQ(r.right, 108);
    EXPECT_EQ(r.bottom, 208);
    // A history of the wrong length must come back to 60 entries on a reset.
    State().positionHistory.resize(3);
    ResetPlayerHistory(1, 2);
    EXPECT_EQ(State().positionHistory.size(), 60u);
}

TEST_F(GameStateTest, SettingsAndReplayOverrides) {
    // A level outside the range is ignored, not clamped: clamping would turn 3 into 2 and -1 into
    // 0, but the level stays 1.
    SetGameLevel(3);
    EXPECT_EQ(State().level, 1);
    SetGameLevel(-1);
    EXPECT_EQ(State().level, 1);
    SetGameLevel(2);
    SetOptionFlag(false);
    State().gameMode = 1;
    EXPECT_EQ(GetGameLevel(), 2);
    EXPECT_FALSE(GetOptionFlag());
    EXPECT_EQ(GetGameMode(), 1);
    // The live settings were made different from the replay's on purpose, so that each getter
    // shows which source it reads during playback.
    State().playback = true;
    State().replayLevel = 0;
    State().replayOptionFlag = true;
    State().replayMode = 0;
    EXPECT_TRUE(IsReplayPlaying());
    EXPECT_EQ(GetGameLevel(), 0);
    EXPECT_TRUE(GetOptionFlag());
    EXPECT_EQ(GetGameMode(), 0);

    EXPECT_FALSE(IsCharacterUnlocked(10));
    EXPECT_FALSE(IsCharacterUnlocked(-1));
    EXPECT_TRUE(IsCharacterUnlocked(0));
    // The setter keeps the locked choice and the getter does the check, so unlocking character 3
    // makes it appear without choosing it again.
    SetSelectedCharacter(3);
    EXPECT_EQ(GetSelectedCharacter(), 0); // locked
    State().unlocked[3] = true;
    EXPECT_EQ(GetSelectedCharacter(), 3);
    SetSelectedCharacter(12);
    EXPECT_EQ(GetSelectedCharacter(), 0);
}

TEST_F(GameStateTest, KeyPressedLastsOneFrame) {
    plat::input::FeedFocus(true);
    plat::input::FeedKey(plat::input::vk::Space, true);
    Poll();
    EXPECT_TRUE(IsKeyHeld(0));
    EXPECT_TRUE(IsKeyPressed(0));
    Poll();
    EXPECT_TRUE(IsKeyHeld(0));
    EXPECT_FALSE(IsKeyPressed(0));
    plat::input::FeedKey(plat::input::vk::Space, false);
    Poll();
    EXPECT_FALSE(IsKeyHeld(0));
    EXPECT_FALSE(IsKeyPressed(4));
    EXPECT_FALSE(IsKeyHeld(-1));
}

TEST_F(GameStateTest, TasksAndCollisionsThroughTheAccessors) {
    EXPECT_EQ(AddTask(CSharedHandle<CTask>(), 0), -1);
    CSharedHandle<CTask> probe(new tk::TaskProbe("p"));
    EXPECT_EQ(AddTask(probe, 3), -1);
    EXPECT_EQ(AddTask(probe, 1), 0);
    EXPECT_EQ(probe.UseCount(), 2); // the group's reference; the accessor's own copy is gone
    EXPECT_EQ(AddTaskToLayer(probe.Get(), 6), 0);
    EXPECT_EQ(AddTaskToLayer(nullptr, 0), -1);

    // The rectangle overlaps the query in 10..20 on both axes. The same query is asked twice, so
    // only the collision switch can explain the different answers.
    State().hitIndex.AddRect({10, 10, 50, 50}, probe.Get(), 4);
    CTask* owner = nullptr;
    int32_t id = 0;
    EXPECT_FALSE(FindHitRect({0, 0, 20, 20}, &owner, &id)); // collisions off
    SetCollisionEnabled(true);
    EXPECT_TRUE(IsCollisionEnabled());
    EXPECT_TRUE(FindHitRect({0, 0, 20, 20}, &owner, &id));
    EXPECT_EQ(owner, probe.Get());
    EXPECT_EQ(id, 4);
}

TEST_F(GameStateTest, TheResultScreenComesFromTheMakerTheGameStateHolds) {
    EXPECT_EQ(OpenResultScreen(0, 180, 360), -1) << "no maker installed";
    EXPECT_TRUE(CTaskManager::Instance()->groups[0].empty());

    // Static storage lets the maker below write the arguments without capturing anything.
    static int asked[3];
    State().makeResultScreen = [](int kind, int minimumWait, int maximumWait) -> CTask* {
        asked[0] = kind, asked[1] = minimumWait, asked[2] = maximumWait;
        return new tk::TaskProbe("result");
    };
    EXPECT_EQ(OpenResultScreen(2, 180, 360), 0);
    EXPECT_EQ(asked[0], 2);
    EXPECT_EQ(asked[1], 180);
    EXPECT_EQ(asked[2], 360);
    ASSERT_EQ(CTaskManager::Instance()->groups[0].size(), 1u);
    EXPECT_NE(dynamic_cast<tk::TaskProbe*>(CTaskManager::Instance()->groups[0][0].Get()), nullptr);
}

TEST_F(GameStateTest, RandomIsTheGeneratorShiftedRight) {
    // The generator's first output is 3499211612, that of a 32-bit Mersenne Twister with its
    // default seed 5489. Shifted right by one bit it is 1749605806, and the shift keeps results
    // from being negative as an int.
    EXPECT_EQ(Random(), 1749605806);
}

TEST_F(GameStateTest, RacingThreadsAfterTheMarkGetOneObject) {
    CGameState::DestroyInstance();
    SetMultiThreaded(true);
    for (int round = 0; round < 20; ++round) {
        // Each round has to begin without an object, or both threads would merely fetch the
        // existing one. The threads then wait for each other so that their calls overlap, and
        // twenty rounds give a race more chances to show.
        CGameState::DestroyInstance();
        std::atomic<int> ready{0};
        CGameState* seen[2] = {};
        auto run = [&](int i) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            seen[i] = CGameState::Instance();
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_NE(seen[0], nullptr);
    }
    SetMultiThreaded(false);
}
