// The playing character's shared frame: end of play, game events, banking, shots, speeds, movement, the
// spin-out and respawn, the quad and its draw, and the factory.
#include <cstring>
#include <ostream>

#include "minigame/actors/amvi.h"
#include "minigame/actors/cavrel.h"
#include "minigame/actors/dwessa.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/eklune.h"
#include "minigame/actors/hesmor.h"
#include "minigame/actors/irvu.h"
#include "minigame/actors/jorva.h"
#include "minigame/actors/lomva_nevu.h"
#include "minigame/actors/player.h"
#include "minigame/actors/zelbo.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/game/result_task.h"
#include "demo/quillrun/quillrun_demo.h"

namespace {

namespace d3d = plat::d3d;

// Drives one player straight through its own Move instead of the task manager's frame. The player
// is never added to a task group, so the shots, smoke and bursts it makes stay where they were
// created, and clearing the groups drops them without touching the player.
class PlayerTest : public qract::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        CreatePlayerCharacter(handle, 0, false);
        p = dynamic_cast<CDwessaPlayer*>(handle.Get());
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override {
        // p is a raw pointer into the object that handle holds, so it must not be used once the
        // handle has been released here.
        handle.Release();
        ActorTest::TearDown();
    }

    // One frame of play: this frame's input, fresh draw layers, the player's Move.
    void Frame(int dx = 0, int dy = 0, bool k0 = false, bool k1 = false, bool k2 = false) {
        Input(dx, dy, k0, k1, k2);
        // The layers are emptied before each Move, so Drawn answers for the latest frame only.
        Tasks().ClearLayers();
        p->Move(Context());
    }
    // The first Move, which leaves the player in play; then the tasks it made are dropped.
    void Start() {
        // This Move only puts the player in play: it neither moves nor draws her, and it drops
        // events already queued. Tests therefore push their events after Start, and the first
        // Frame that follows is the first real play frame.
        Frame();
        Tasks().ClearGroups();
    }
    bool Drawn(int layer) {
        const auto& l = Tasks().layers[layer];
        return std::find(l.begin(), l.end(), p) != l.end();
    }
    int Newest(int axis) {
        int xy[2];
        // Entry 0 of the history is the latest published position; axis 0 picks x and axis 1 picks
        // y.
        GetPlayerHistory(xy, 0);
        return xy[axis];
    }

    CSharedHandle<CTask> handle;
    CDwessaPlayer* p = nullptr;
};

// ---- game events ----

struct EventCase {
    // The table fills these fields by position, so a field added or moved here shifts the values
    // of every row below.
    const char* what;
    int power;
    int timeLeftMs;
    bool collision;
    std::vector<int> events;
    // expected
    bool down;
    int powerAfter;
    int scoreGain;
    int bonus;
    int voice; // -1: none queued
    int priority;
    int cueRow, cueLine;
    uint32_t flags;
    int downTimer;
    int invulnerable;
    // The number of down bursts expected in group 1; only a hit that puts the player down makes
    // one.
    size_t bursts;
    int se; // -1: none queued
};
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.what;
}

class PlayerEvents : public PlayerTest, public ::testing::WithParamInterface<EventCase> {};

// Calls HandleGameEvents alone, without a Move around it. No timer ticks between the event and the
// checks, so a fresh invulnerability reads exactly 300 and a fresh down timer exactly 6.
TEST_P(PlayerEvents, EachEventChangesWhatItShould) {
    const EventCase& c = GetParam();
    Start();
    p->power = c.power;
    State().timeLeftMs = c.timeLeftMs;
    State().collisionEnabled = c.collision;
    const int score = State().score;
    for (int e : c.events) PushGameEvent(e);

    // True means that the player went down. A hit that only costs her power returns false, as in
    // the row that starts at power 2.
    EXPECT_EQ(p->HandleGameEvents(), c.down);
    EXPECT_TRUE(State().eventQueue.empty());
    EXPECT_EQ(p->power, c.powerAfter);
    EXPECT_EQ(State().score - score, c.scoreGain);
    EXPECT_EQ(State().bonusValue, c.bonus);
    if (c.voice < 0) {
        EXPECT_TRUE(voice.Queue().empty());
    } else {
        ASSERT_EQ(voice.Queue().size(), 1u);
        EXPECT_EQ(voice.Queue()[0].index, c.voice);
        EXPECT_EQ(voice.Queue()[0].priority, c.priority);
    }
    EXPECT_EQ(State().dialogueCueRow, c.cueRow);
    EXPECT_EQ(State().dialogueCueLine, c.cueLine);
    EXPECT_EQ(p->flags, c.flags);
    EXPECT_EQ(p->downTimer, c.downTimer);
    EXPECT_EQ(p->invulnerableTimer, c.invulnerable);
    const auto bursts = Made<CDownBurst>(1);
    ASSERT_EQ(bursts.size(), c.bursts);
    for (CDownBurst* b : bursts) {
        // Start leaves the player at (400, 400), so the burst has to appear exactly on her, at
        // rest.
        EXPECT_EQ(b->x, 400.0f);
        EXPECT_EQ(b->y, 400.0f);
        EXPECT_EQ(b->vx, 0);
        EXPECT_EQ(b->vy, 0);
        EXPECT_EQ(b->drawLayer, 3);
    }
    if (c.se < 0) {
        EXPECT_TRUE(se.Queue().empty());
    } else {
        // Exactly one entry is expected even for two hits in one frame: the second hit adds no
        // second sound, voice or burst.
        ASSERT_EQ(se.Queue().size(), 1u);
        EXPECT_EQ(se.Queue()[0].index, c.se);
        EXPECT_EQ(se.Queue()[0].mode, 2);
    }
}

// An item adds one power up to 3; at 3 it pays 3000 points instead, and with no time left it does
// nothing. A hit at power 2 drops the power to 0 and grants 300 frames, while a hit at power 0
// puts the player down with flag 8. Hits with collisions off and unknown codes leave everything as
// it was but are still taken from the queue.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerEvents,
    ::testing::Values(
        EventCase{
            "item at power 3", 3, 60000, true, {1}, false, 3, 3000, 3000, -1, 0, -1, -1, 0, 0, 0, 0, 11},
        EventCase{"item at power 1", 1, 60000, true, {1}, false, 2, 0, 0, 6, 0, 1, 6, 0, 0, 0, 0, 11},
        EventCase{"item with 0 ms left", 1, 0, true, {1}, false, 1, 0, 0, -1, 0, -1, -1, 0, 0, 0, 0, -1},
        EventCase{"two hits in one frame at power 0",
                  0,
                  60000,
                  true,
                  {2, 2},
                  true,
                  0,
                  0,
                  0,
                  22,
                  8,
                  17,
                  22,
                  8,
                  6,
                  0,
                  1,
                  12},
        EventCase{"hit at power 2", 2, 60000, true, {2}, false, 0, 0, 0, 8, 0, 3, 8, 0, 0, 300, 0, 12},
        EventCase{
            "hit with collisions off", 0, 60000, false, {2}, false, 0, 0, 0, -1, 0, -1, -1, 0, 0, 0, 0, -1},
        EventCase{
            "unknown codes", 0, 60000, true, {0, 7, -5}, false, 0, 0, 0, -1, 0, -1, -1, 0, 0, 0, 0, -1}));

TEST_F(PlayerTest, StageClearEventEndsTheNextCheckWithResultKind2) {
    Start();
    PushGameEvent(3);
    // The event only sets stageClear. The result task is made by the next CheckPlayEnd, which is
    // why group 0 is still empty between the two calls.
    EXPECT_FALSE(p->HandleGameEvents());
    EXPECT_TRUE(p->stageClear);
    EXPECT_TRUE(Made<CResultTask>(0).empty());
    p->CheckPlayEnd();
    const auto results = Made<CResultTask>(0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->resultKind, 2);
}

TEST_F(PlayerTest, AHitTheSameFrameAsAnItemStillCountsOnceAndLaterEventsAreHandled) {
    Start();
    p->power = 1;
    // From power 1 the first hit takes the power to 0 and starts the 300 frames. The second would
    // put her down at power 0, but the invulnerability just gained blocks it. The item then raises
    // the power from 0 to 1.
    for (int e : {2, 2, 1}) PushGameEvent(e);
    EXPECT_FALSE(p->HandleGameEvents());
    EXPECT_EQ(p->power, 1) << "the hit takes the power, the item after it gives one back";
    EXPECT_EQ(p->invulnerableTimer, 300);
}

// ---- end of play ----

struct EndCase {
    const char* what;
    // The states used in these tests are 1 in play, 2 spinning out, 3 about to respawn, 4 preview
    // and -999 after the end.
    int state;
    int timeLeftMs;
    int lives;
    bool stageClear;
    int score;
    bool key2;
    // expected
    int kind;  // -1: no result task
    // Voice 0 is a real voice, the one for time up, so "none" has to be -1 and the check below
    // tests for a negative value.
    int voice; // -1: none queued
    int stateAfter;
    int sceneRequest;
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.what;
}

class PlayerEnd : public PlayerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PlayerEnd, TheEndOfPlayByCase) {
    const EndCase& c = GetParam();
    Start();
    p->state = c.state;
    p->lives = c.lives;
    p->stageClear = c.stageClear;
    // Power 2 and speed level 1 differ from what Start leaves, so the last checks can tell
    // published values from untouched ones.
    p->power = 2;
    p->speedLevel = 1;
    State().timeLeftMs = c.timeLeftMs;
    State().score = c.score;
    State().hudVisible = true;
    Input(0, 0, false, false, c.key2);

    p->CheckPlayEnd();

    const auto results = Made<CResultTask>(0);
    if (c.kind < 0) {
        EXPECT_TRUE(results.empty());
        // Without a result, collisions and the HUD must stay on. Pressing key 2 also takes this
        // branch: it asks for another scene but does not end play with a result.
        EXPECT_TRUE(State().collisionEnabled);
        EXPECT_TRUE(State().hudVisible);
    } else {
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0]->resultKind, c.kind);
        EXPECT_EQ(results[0]->minimumWait, 180);
        EXPECT_EQ(results[0]->maximumWait, 360);
        EXPECT_FALSE(State().collisionEnabled);
        EXPECT_FALSE(State().hudVisible);
    }
    if (c.voice < 0) {
        EXPECT_TRUE(voice.Queue().empty());
    } else {
        ASSERT_EQ(voice.Queue().size(), 1u);
        EXPECT_EQ(voice.Queue()[0].index, c.voice);
        EXPECT_EQ(voice.Queue()[0].priority, 9);
    }
    EXPECT_EQ(p->state, c.stateAfter);
    EXPECT_EQ(State().sceneRequest, c.sceneRequest);
    // Power, lives and speed step are published in every row, including the preview and the state
    // after the end, where nothing else happens.
    EXPECT_EQ(State().playerPower, 2);
    EXPECT_EQ(State().playerLives, c.lives);
    EXPECT_EQ(State().playerSpeedStep, 1);
}

// Rows with this score expect voice 21 in place of the voice that belongs to their kind of ending.
constexpr int kBest = 99999999;
// Time up is the one ending that leaves the state at 1, so the player can still fly; running out
// of lives and clearing the stage both set -999. Time counts as up at 0 and below, as the -16 row
// shows. The no-lives rows start in states 2 and 3, so the check must also work while she is down.
// The last two rows set every ending condition at once and expect none to act.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerEnd,
    ::testing::Values(EndCase{"time up", 1, 0, 3, false, 0, false, 1, 0, 1, 0},
                      EndCase{"time up, new best", 1, -16, 3, false, kBest, false, 1, 21, 1, 0},
                      EndCase{"no lives", 2, 60000, 0, false, 0, false, 0, 1, -999, 0},
                      EndCase{"no lives, new best", 3, 60000, 0, false, kBest, false, 0, 21, -999, 0},
                      EndCase{"stage clear", 1, 60000, 3, true, 0, false, 2, 23, -999, 0},
                      EndCase{"stage clear, new best", 1, 60000, 3, true, kBest, false, 2, 21, -999, 0},
                      EndCase{"key 2 pressed", 1, 60000, 3, false, 0, true, -1, -1, 1, 1},
                      EndCase{"preview", 4, 0, 0, true, 0, true, -1, -1, 4, 0},
                      EndCase{"after the end", -999, 0, 0, true, 0, true, -1, -1, -999, 0}));

TEST_F(PlayerTest, TimeUpLeavesThePlayerMovingWithoutShotsAndIsNotRepeated) {
    Start();
    State().timeLeftMs = 0;
    Frame(1, 0, true);
    EXPECT_EQ(p->state, 1);
    EXPECT_EQ(Made<CResultTask>(0).size(), 1u);
    EXPECT_TRUE(Made<CPlayerShot>(2).empty());
    // The key is released for a frame so that the next frame is a new press, which would fire at
    // once in normal play. Neither a held nor a fresh press may shoot after time up.
    Frame(1, 0, false);
    Frame(1, 0, true);
    EXPECT_EQ(Made<CResultTask>(0).size(), 1u) << "collisions are off: the time-up comes once";
    EXPECT_TRUE(Made<CPlayerShot>(2).empty());
    // Three frames to the right at the starting speed of 6 give 400 + 18 = 418, so the time-up
    // frame itself moves her too.
    EXPECT_FLOAT_EQ(p->x, 400.0f + 3 * 6.0f);
}

TEST_F(PlayerTest, EventsRaisedBeforeTheStartAreDropped) {
    PushGameEvent(1);
    PushGameEvent(2);
    Frame();
    EXPECT_EQ(p->state, 1);
    EXPECT_TRUE(State().eventQueue.empty());
    Frame();
    EXPECT_EQ(p->power, 0);
    EXPECT_EQ(p->state, 1);
}

// ---- the frame ----

TEST_F(PlayerTest, TheFirstFrameStartsPlayWithoutDrawing) {
    // Both values are set to the opposite of what the start must leave, so the checks see a reset
    // and not a default.
    State().collisionEnabled = false;
    State().playerFlags = 8;
    Frame();
    EXPECT_EQ(p->state, 1);
    EXPECT_TRUE(State().collisionEnabled);
    EXPECT_EQ(State().playerFlags, 0);
    EXPECT_FALSE(Drawn(3));
    EXPECT_EQ(Newest(0), 0) << "the history starts at (0, 0) and the first frame has not moved yet";
    EXPECT_EQ(Newest(1), 0);
    EXPECT_EQ(p->texture.Get(), nullptr) << "no texture in the folder";
    Frame();
    EXPECT_TRUE(Drawn(3));
    EXPECT_EQ(Newest(0), 400);
    EXPECT_EQ(Newest(1), 400);
}

TEST_F(PlayerTest, TheFirstFrameLoadsTheCharacterTexture) {
    ASSERT_TRUE(Write("tex/msDwessa.cz2", tk::QrPortrait(0)));
    Frame();
    EXPECT_NE(p->texture.Get(), nullptr);
    // Loading takes the device lock; a count left above 0 would mean that the first Move returned
    // while still holding it.
    EXPECT_EQ(Context()->deviceLock.LockedElementAt(0)->users, 0) << "the lock is given back";
}

TEST_F(PlayerTest, AfterTheEndThePlayerOnlyPublishes) {
    Start();
    Frame(1, 1);
    p->state = -999;
    // Flag 8 is set by hand to show that publishing still copies the flags after play has ended,
    // while movement, drawing and firing have stopped.
    p->flags = 8;
    const float x = p->x;
    Frame(1, 1, true);
    EXPECT_EQ(p->x, x);
    EXPECT_FALSE(Drawn(3));
    EXPECT_TRUE(Tasks().groups[2].empty());
    EXPECT_EQ(Newest(0), p->ix);
    EXPECT_EQ(State().playerFlags, 8);
}

TEST_F(PlayerTest, SmokeTrailsFromTheSecondPlayFrameOn) {
    Start();
    // The first play frame makes no puff. The two frames after it make one each, one moving and
    // one still, so smoke does not depend on movement.
    Frame();
    EXPECT_TRUE(Made<CSmokePuff>(2).empty());
    Frame(1, 0);
    Frame(0, 0);
    const auto puffs = Made<CSmokePuff>(2);
    ASSERT_EQ(puffs.size(), 2u);
    EXPECT_EQ(p->puffCounter, -3);
}

// ---- banking ----

TEST_F(PlayerTest, BankingStepsAfterItsDelays) {
    // Poses 1 and 2 are the half and full bank to the left, 3 and 4 the same to the right, and 0
    // is level. From rest the first step comes on the fifth held frame: input starts in frame 2
    // and the pose changes in frame 6, then again six frames later in frame 12. A change of
    // direction from a full bank takes six frames for each step.
    struct Case {
        const char* what;
        std::vector<int> inputs;                  // dx by frame
        std::vector<std::pair<int, int>> changes; // (frame from 1, new pose)
    };
    auto hold = [](int dx, int n) { return std::vector<int>(size_t(n), dx); };
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"left from rest", join({0}, hold(-1, 14)), {{6, 1}, {12, 2}}},
        {"right from rest", join({0}, hold(1, 14)), {{6, 3}, {12, 4}}},
        {"left, then let go",
         join(join({0}, hold(-1, 11)), hold(0, 14)),
         {{6, 1}, {12, 2}, {18, 1}, {24, 0}}},
        {"full left, then right",
         join(join({0}, hold(-1, 11)), hold(1, 14)),
         {{6, 1}, {12, 2}, {18, 3}, {24, 4}}},
        {"full right, then left",
         join(join({0}, hold(1, 11)), hold(-1, 14)),
         {{6, 3}, {12, 4}, {18, 3}, {24, 0}}},
        {"tapping left", {0, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1}, {{11, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one player, so the pose, the last pose seen and the timer must be put
        // back, or the delay left from one case would shift the frames of the next.
        p->pose = p->poseSeen = 0;
        p->poseTimer = 8;
        std::vector<std::pair<int, int>> changes;
        for (size_t f = 0; f < c.inputs.size(); ++f) {
            Input(c.inputs[f], 0);
            const int before = p->pose;
            // The index is moved off 0 before each call, so that a step which resets it can be
            // seen.
            p->animIndex = 1;
            p->MoveByInput(4, 8);
            if (p->pose != before) {
                changes.push_back({int(f) + 1, p->pose});
                EXPECT_EQ(p->animIndex, 0) << "a step restarts the row";
            }
        }
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(PlayerTest, EachPoseShowsItsRowTwoFramesAnEntry) {
    struct Case {
        int pose;
        std::vector<int> sprites;
    };
    // The first entry of a row shows for one frame and each later one for two, because the tick
    // starts at 0. Pose 0 thus reads 0, then 1, 0 and 2 for two frames each, and wraps to 0. Poses
    // 2 and 4 hold each sprite for three entries: 1 + 2 + 2 = 5 frames at first, then 6.
    const Case cases[] = {
        {0, {0, 1, 1, 0, 0, 2, 2, 0, 0, 1}},
        {1, {3, 3, 3, 3}},
        {2, {4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 4, 4}},
        {4, {7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pose);
        p->pose = c.pose;
        p->animIndex = 0;
        p->animTick = 0;
        for (size_t f = 0; f < c.sprites.size(); ++f) {
            p->UpdateSpriteQuad();
            // The sprite is recognised by its left edge. The sheet is 512 wide, a power of two, so
            // multiplying back is exact and the equality holds without a tolerance.
            EXPECT_EQ(p->uv[0] * 512.0f, float(CDwessaPlayer::SpriteTable[c.sprites[f]].left))
                << "frame " << f;
        }
    }
}

// A character of the test's own: one cell of odd size that every pose shows.
class OddCharacter : public CPlayerCharacter {
  public:
    OddCharacter() : CPlayerCharacter(false, tables) {}

    // The first four numbers are the texel rectangle, the next two the offset and the last two the
    // cell size. The size is odd both ways, so halving it has to round.
    static constexpr CSpriteCell cells[1] = {{10, 20, 40, 70, 3, 4, 67, 55}};
    static constexpr int32_t row[] = {0, -1};
    static constexpr const int32_t* rows[5] = {row, row, row, row, row};
    static constexpr CCharacterTables tables = {"tex/none.cz2", cells, 1, rows, 0.0f, 0.0f, 1, 0};

  protected:
    // The overrides are empty because the test calls nothing but UpdateSpriteQuad.
    void Attack(bool) override {}
    void PreviewStep() override {}
};

TEST_F(PlayerTest, TheQuadTruncatesTheHalfCell) {
    OddCharacter c;
    c.UpdateSpriteQuad();
    // left 3 - 67 / 2 = -30, top 4 - 55 / 2 = -23; 30 × 50 texels.
    const float expected[8] = {-30, -23, 0, -23, -30, 27, 0, 27};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.corners[i], expected[i]) << i;
    EXPECT_EQ(c.uv[0], 10 / 512.0f);
    EXPECT_EQ(c.uv[1], 20 / 512.0f);
    EXPECT_EQ(c.uv[2], 40 / 512.0f);
    EXPECT_EQ(c.uv[3], 70 / 512.0f);
}

TEST_F(PlayerTest, TheQuadTurnsWithTheAngleAndThenScales) {
    p->pose = 2; // sprite 4: (1, 1)-(77, 121) in a 102 × 120 cell at (0, 0)
    p->UpdateSpriteQuad();
    const float plain[8] = {-51, -60, 25, -60, -51, 60, 25, 60};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p->corners[i], plain[i]) << i;

    // A full turn is 0x10000. The first corner (-51, -60) turns to (60, -51) and at half scale
    // ends at (30, -25.5). The tolerance covers the rounding of sine and cosine.
    p->angle = 0x4000; // a quarter turn: (px, py) becomes (-py, px)
    p->scale = 0.5f;
    p->UpdateSpriteQuad();
    for (int i = 0; i < 8; i += 2) {
        EXPECT_NEAR(p->corners[i], -plain[i + 1] * 0.5f, 1e-4) << i;
        EXPECT_NEAR(p->corners[i + 1], plain[i] * 0.5f, 1e-4) << i;
    }
}

// ---- shots and speeds ----

TEST_F(PlayerTest, HoldingFiresOnThePressThenEverySeventhFrame) {
    Start();
    std::vector<int> fired;
    for (int f = 1; f <= 24; ++f) {
        Frame(0, 0, true);
        if (!Made<CPlayerShot>(2).empty()) fired.push_back(f);
        // Dropping the shots after every frame means that one found later was made in that very
        // frame.
        Tasks().ClearGroups();
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 8, 15, 22}));
}

TEST_F(PlayerTest, TappingFiresOnEveryPress) {
    Start();
    std::vector<int> fired;
    for (int f = 1; f <= 8; ++f) {
        // The key is down on odd frames only. Each release lets the next press fire at once, so
        // the seven-frame wait applies only while the key stays held.
        Frame(0, 0, f % 2 == 1);
        if (!Made<CPlayerShot>(2).empty()) fired.push_back(f);
        Tasks().ClearGroups();
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 3, 5, 7}));
}

TEST_F(PlayerTest, TheCommonShotStartsAboveThePlayerWithItsFlashAndSound) {
    Start();
    Frame(1, 0, true);
    const auto shots = Made<CPlayerShot>(2);
    const auto flashes = Made<CMuzzleFlash>(2);
    ASSERT_EQ(shots.size(), 1u);
    ASSERT_EQ(flashes.size(), 1u);
    // Movement comes before firing within a Move: the shot starts at 400 + 6, the position after
    // this frame's step.
    EXPECT_EQ(shots[0]->x, 406.0f);
    EXPECT_EQ(shots[0]->y, 400.0f - 36.0f);
    EXPECT_EQ(shots[0]->angle, 0);
    EXPECT_EQ(shots[0]->variant, 0);
    EXPECT_EQ(shots[0]->kind, 2);
    EXPECT_EQ(flashes[0]->ox, 1.0f);
    EXPECT_EQ(flashes[0]->oy, -84.0f);
    ASSERT_EQ(se.Queue().size(), 1u);
    EXPECT_EQ(se.Queue()[0].index, 4);
    EXPECT_EQ(se.Queue()[0].mode, 2);
    // The flash variant turns 1, 2, 0, 1 with every shot at power 0.
    std::vector<int> variants = {flashes[0]->variant};
    for (int i = 0; i < 3; ++i) {
        Tasks().ClearGroups();
        // The frame without the key makes the following one a new press; the old flash was dropped
        // just before, so the one read back is the new one.
        Frame(0, 0, false);
        Frame(0, 0, true);
        variants.push_back(Made<CMuzzleFlash>(2).at(0)->variant);
    }
    EXPECT_EQ(variants, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(PlayerTest, KeyOneStepsTheSpeedThroughSixEightTenAndBack) {
    Start();
    // Level 0 is speed 6, so the first press gives 8 and the third wraps back to 6. Four presses
    // end on level 1.
    const float expected[] = {8.0f, 10.0f, 6.0f, 8.0f};
    for (float speed : expected) {
        Frame(0, 0, false, true);
        EXPECT_EQ(p->speed, speed);
        Frame(0, 0, false, true); // held: no step
        EXPECT_EQ(p->speed, speed);
        Frame();
    }
    EXPECT_EQ(p->speedLevel, 1);
    EXPECT_EQ(State().playerSpeedStep, 1);
    p->speedLevel = 7; // anything else is level 0
    // The key is up here, so no step is taken and the call returns false, yet the invalid level is
    // still brought back to 0 with its speed.
    EXPECT_FALSE(p->CycleSpeed());
    EXPECT_EQ(p->speedLevel, 0);
    EXPECT_EQ(p->speed, 6.0f);
}

// ---- movement ----

TEST_F(PlayerTest, ADiagonalStepIsFourPointTwoAndTheFieldClamps) {
    Start();
    Frame(1, 1);
    // Each axis moves 6 × 0.7 = 4.2 on a diagonal, and the whole-number position drops the
    // fraction to give 404.
    EXPECT_FLOAT_EQ(p->x, 404.2f);
    EXPECT_FLOAT_EQ(p->y, 404.2f);
    EXPECT_EQ(p->ix, 404);
    EXPECT_EQ(p->iy, 404);
    EXPECT_EQ(Newest(0), 404);
    Frame(-1, -1);
    EXPECT_FLOAT_EQ(p->x, 400.0f);

    // One diagonal step would reach 801.2 and 602.7, so both axes must stop at the far corner of
    // the 800 × 600 field. Below, 2 and 3 would go to -2.2 and -1.2 and stop at 0.
    p->x = 797.0f;
    p->y = 598.5f;
    Frame(1, 1);
    EXPECT_EQ(p->x, 800.0f);
    EXPECT_EQ(p->y, 600.0f);
    EXPECT_EQ(Newest(0), 800);
    EXPECT_EQ(Newest(1), 600);
    p->x = 2.0f;
    p->y = 3.0f;
    Frame(-1, -1);
    EXPECT_EQ(p->x, 0.0f);
    EXPECT_EQ(p->y, 0.0f);
}

// ---- going down, the spin-out and the respawn ----

TEST_F(PlayerTest, TheSpinOutPausesThenSinksAndTakesTheLifeOnlyAtItsEnd) {
    Start();
    PushGameEvent(2);
    Frame();
    ASSERT_EQ(p->state, 2);
    EXPECT_EQ(State().playerFlags, 8);
    // With the frame of the hit, the player stays put for seven frames.
    const float y = p->y;
    for (int f = 1; f <= 6; ++f) {
        PushGameEvent(1); // dropped while down
        Frame(1, 1, true);
        EXPECT_EQ(p->y, y) << "pause frame " << f;
        EXPECT_EQ(p->x, 400.0f);
        EXPECT_TRUE(State().eventQueue.empty());
        EXPECT_TRUE(Drawn(3));
    }
    EXPECT_EQ(p->power, 0);
    int moving = 0;
    // The limit of 200 keeps the test from hanging if the state never changes.
    while (p->state == 2 && moving < 200) {
        Frame();
        ++moving;
        EXPECT_FLOAT_EQ(p->y, y + 2.5f * float(moving));
        // The angle gains a sixteenth of a turn each frame and wraps at 16 bits: after 67 frames
        // it is 0x3000, four full turns and three steps.
        EXPECT_EQ(p->angle, (moving * 0x1000) & 0xFFFF);
        // The frame that ends the spin-out already takes the life and clears alpha, so these two
        // checks hold only while she is still in state 2.
        if (p->state == 2) {
            EXPECT_EQ(p->lives, 3) << "moving frame " << moving;
            EXPECT_EQ(p->alpha, 255 - 3 * moving);
        }
        EXPECT_EQ(State().playerFlags, 8);
    }
    ASSERT_EQ(p->state, 3);
    EXPECT_GE(moving, 66);
    EXPECT_LE(moving, 67);
    EXPECT_EQ(p->lives, 2);
    // Fading by 3 a frame would take 85 frames to reach 0, more than the spin-out lasts, so this 0
    // is set at its end and not reached by fading.
    EXPECT_EQ(p->alpha, 0);
    EXPECT_EQ(p->scale, 0.01f);
    EXPECT_TRUE(Made<CPlayerShot>(2).empty());
}

TEST_F(PlayerTest, RespawnComesBackAtTheCentreAndBlinksWhileInvulnerable) {
    Start();
    // The respawn is entered by hand with the leftovers of a spin-out, so each value checked below
    // has to be restored by this one Move. The input to the right must not move her either.
    p->state = 3;
    p->x = 100.0f;
    p->angle = 0x3000;
    p->scale = 0.01f;
    p->alpha = 0;
    Frame(1, 0);
    EXPECT_EQ(p->state, 1);
    EXPECT_FALSE(Drawn(3));
    EXPECT_EQ(p->x, 400.0f);
    EXPECT_EQ(p->y, 400.0f);
    EXPECT_EQ(p->angle, 0);
    EXPECT_EQ(p->scale, 1.0f);
    EXPECT_EQ(p->alpha, 255);
    EXPECT_EQ(p->invulnerableTimer, 300);
    EXPECT_EQ(State().playerFlags, 8);
    EXPECT_EQ(Newest(0), 400);
    ASSERT_EQ(voice.Queue().size(), 1u);
    EXPECT_EQ(voice.Queue()[0].index, 5);
    EXPECT_EQ(voice.Queue()[0].priority, 0);
    EXPECT_EQ(State().dialogueCueRow, 0);
    EXPECT_EQ(State().dialogueCueLine, 5);

    std::vector<bool> shown;
    for (int f = 0; f < 300; ++f) {
        Frame();
        shown.push_back(Drawn(3));
        ASSERT_EQ(State().playerFlags, 8) << f;
    }
    for (int f = 0; f < 300; ++f) {
        // The timer drops before the blink is decided, so the first of these frames sees 299. She
        // is hidden whenever it is a multiple of 4: first at f = 3 with 296, last at f = 295 with
        // 4. At 0 she is shown again.
        const int timer = 299 - f;
        EXPECT_EQ(shown[size_t(f)], !(timer > 0 && timer % 4 == 0)) << f;
    }
    EXPECT_EQ(p->invulnerableTimer, 0);
    Frame();
    // Flag 8 is still published in the frame that brings the timer to 0 and is gone one frame
    // later.
    EXPECT_EQ(State().playerFlags, 0);
    EXPECT_TRUE(Drawn(3));
}

TEST_F(PlayerTest, TheLastLifeLostEndsTheGameInsteadOfRespawning) {
    Start();
    p->lives = 1;
    PushGameEvent(2);
    Frame();
    ASSERT_EQ(p->state, 2) << "down";
    for (int f = 0; f < 200 && p->state == 2; ++f) Frame();
    EXPECT_EQ(p->state, 3);
    EXPECT_EQ(p->lives, 0);
    // The end check comes before the respawn, so with no lives left state 3 turns into -999
    // instead of 1.
    Frame();
    EXPECT_EQ(p->state, -999);
    const auto results = Made<CResultTask>(0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->resultKind, 0);
    EXPECT_EQ(State().playerLives, 0);
}

// ---- drawing ----

TEST_F(PlayerTest, DrawCommonDrawsTheFadedQuadWithEveryStateItUses) {
    Frame();
    EXPECT_EQ(p->texture.Get(), nullptr);
    p->Draw(Context()->GetDevice());
    // Without a texture Draw must issue no draw call at all.
    for (const auto& call : recorder->Calls()) EXPECT_NE(call.kind, d3d::RecordingDevice::kDraw);

    // An empty texture is enough here, since the test reads the recorded calls and not pixels.
    ASSERT_EQ(CTextureCache::Instance()->CreateTexture(recorder, p->texture, {512, 512}, 1), 0);
    p->x = 100.25f;
    p->y = 200.0f;
    p->pose = 2; // sprite 4
    p->alpha = 0x80;
    p->UpdateSpriteQuad();
    // States left behind by an earlier draw do not carry over.
    recorder->SetRenderState(d3d::kRsAlphaBlendEnable, 0);
    recorder->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendOne);
    recorder->SetTextureStageState(0, d3d::kTssColorOp, d3d::kTopAdd);
    recorder->SetTextureStageState(0, d3d::kTssAlphaOp, d3d::kTopSelectArg1);
    recorder->SetTextureStageState(0, d3d::kTssMagFilter, d3d::kFilterPoint);
    recorder->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaCurrent);
    // Clears the calls that set up the wrong states, so everything searched below comes from this
    // Draw.
    recorder->ClearLog();
    p->Draw(Context()->GetDevice());

    const d3d::RecordingDevice::Call* draw = LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->primitive, d3d::kPrimTriangleStrip);
    EXPECT_EQ(draw->primitiveCount, 2u);
    // Four position floats, a 32-bit colour and two texture coordinates make 16 + 4 + 8 = 28
    // bytes.
    ASSERT_EQ(draw->stride, 28u);
    ASSERT_EQ(draw->vertices.size(), 4u * 28u);
    const d3d::DrawState& st = draw->drawState;
    EXPECT_EQ(st.fvf, d3d::kFvfTextured);
    EXPECT_EQ(st.render[d3d::kRsAlphaBlendEnable], 1u);
    EXPECT_EQ(st.render[d3d::kRsSrcBlend], uint32_t(d3d::kBlendSrcAlpha));
    EXPECT_EQ(st.render[d3d::kRsDestBlend], uint32_t(d3d::kBlendInvSrcAlpha));
    EXPECT_EQ(st.stage[0][d3d::kTssColorOp], uint32_t(d3d::kTopModulate));
    EXPECT_EQ(st.stage[0][d3d::kTssColorArg1], uint32_t(d3d::kTaTexture));
    EXPECT_EQ(st.stage[0][d3d::kTssColorArg2], uint32_t(d3d::kTaDiffuse));
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaOp], uint32_t(d3d::kTopModulate));
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaArg1], uint32_t(d3d::kTaTexture));
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaArg2], uint32_t(d3d::kTaDiffuse));
    EXPECT_EQ(st.stage[0][d3d::kTssMagFilter], uint32_t(d3d::kFilterLinear));
    EXPECT_EQ(st.stage[0][d3d::kTssMinFilter], uint32_t(d3d::kFilterLinear));
    bool textured = false;
    for (const auto& call : recorder->Calls())
        if (call.kind == d3d::RecordingDevice::kSetTexture && call.texture == p->texture.Get()->texture)
            textured = true;
    EXPECT_TRUE(textured);

    const std::vector<CQuadVertex> v = VerticesOf(*draw);
    const float xs[4] = {-51, 25, -51, 25}, ys[4] = {-60, -60, 60, 60};
    const float us[4] = {1, 77, 1, 77}, vs[4] = {1, 1, 121, 121};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Half a pixel is taken off to line texels up with pixels in Direct3D, and the fraction of
        // the position is kept: the left edge is 100.25 - 51 - 0.5 = 48.75.
        EXPECT_EQ(v[i].x, 100.25f + xs[i] - 0.5f);
        EXPECT_EQ(v[i].y, 200.0f + ys[i] - 0.5f);
        EXPECT_EQ(v[i].z, 1.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
        // Alpha sits in the top byte over white, so modulating fades the sprite without tinting
        // it.
        EXPECT_EQ(v[i].diffuse, 0x80FFFFFFu);
        EXPECT_EQ(v[i].u, us[i] / 512.0f);
        EXPECT_EQ(v[i].v, vs[i] / 512.0f);
    }
}

// ---- the factory and the lives setter ----

TEST_F(PlayerTest, TheFactoryMakesACharacterForIndexesZeroToNineOnly) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    for (int index : {-1, 10, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(index);
        // The handle starts out holding another task, so a null afterwards proves that the factory
        // emptied it for a bad index.
        CSharedHandle<CTask> h(new qract::FakeTarget);
        CreatePlayerCharacter(h, index, false);
        EXPECT_EQ(h.Get(), nullptr);
    }
    struct Case {
        int index;
        const char* texture;
        bool (*is)(CTask*);
    };
    static const Case cases[] = {
        {0, "tex/msDwessa.cz2", [](CTask* t) { return dynamic_cast<CDwessaPlayer*>(t) != nullptr; }},
        {1, "tex/msCavrel.cz2", [](CTask* t) { return dynamic_cast<CCavrelPlayer*>(t) != nullptr; }},
        {2, "tex/msHesmor.cz2", [](CTask* t) { return dynamic_cast<CHesmorPlayer*>(t) != nullptr; }},
        {3, "tex/msJorva.cz2", [](CTask* t) { return dynamic_cast<CJorvaPlayer*>(t) != nullptr; }},
        {4, "tex/msLomva.cz2", [](CTask* t) { return dynamic_cast<CLomvaPlayer*>(t) != nullptr; }},
        {5, "tex/msNevu.cz2", [](CTask* t) { return dynamic_cast<CNevuPlayer*>(t) != nullptr; }},
        {6, "tex/msIrvu.cz2", [](CTask* t) { return dynamic_cast<CIrvuPlayer*>(t) != nullptr; }},
        {7, "tex/msAmvi.cz2", [](CTask* t) { return dynamic_cast<CAmviPlayer*>(t) != nullptr; }},
        {8, "tex/msZelbo.cz2", [](CTask* t) { return dynamic_cast<CZelboPlayer*>(t) != nullptr; }},
        {9, "tex/msEklune.cz2", [](CTask* t) { return dynamic_cast<CEklunePlayer*>(t) != nullptr; }},
    };
    for (const Case& c : cases) {
        // Each character gets a sheet only under its own path, so a wrong path in its tables would
        // leave the texture null in the check below.
        ASSERT_TRUE(Write(c.texture, tk::QrPortrait(c.index)));
        for (bool preview : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.index << (preview ? " preview" : ""));
            CSharedHandle<CTask> h;
            CreatePlayerCharacter(h, c.index, preview);
            ASSERT_TRUE(c.is(h.Get()));
            CPlayerCharacter* d = AsPlayerCharacter(h.Get());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(h.UseCount(), 1);
            EXPECT_EQ(d->preview, preview);
            EXPECT_EQ(d->x, 400.0f);
            EXPECT_EQ(d->y, 400.0f);
            EXPECT_EQ(d->lives, 3);
            float where[2];
            // Before the first Move there is no position to report: the call returns false and
            // writes -999.
            EXPECT_FALSE(d->GetPosition(where));
            EXPECT_EQ(where[0], -999.0f);
            // The first Move loads her own sheet and starts her in play or in the preview.
            d->Move(Context());
            EXPECT_NE(d->texture.Get(), nullptr);
            EXPECT_EQ(d->state, preview ? 4 : 1);
            Tasks().ClearGroups();
        }
    }
}

TEST_F(PlayerTest, TheResultScreenReachesTheLivesThroughTheCheckedCast) {
    EXPECT_EQ(AsPlayerCharacter(p), p);
    qract::FakeTarget other;
    // The cast needs both the right kind and the right type: a different task with kind 1 fails,
    // and so does a real player whose kind was changed to 2.
    other.kind = 1;
    EXPECT_EQ(AsPlayerCharacter(&other), nullptr);
    EXPECT_EQ(AsPlayerCharacter(nullptr), nullptr);
    p->kind = 2;
    EXPECT_EQ(AsPlayerCharacter(p), nullptr);
    p->kind = 1;
    AsPlayerCharacter(p)->SetLives(-1);
    // SetLives stores what it is given, with no lower limit.
    EXPECT_EQ(p->lives, -1);
}

} // namespace
