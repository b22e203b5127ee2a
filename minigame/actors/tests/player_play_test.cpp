// The player together with the objects it makes, over the task manager's whole frame: the player in group 0,
// its shots, flashes and smoke in group 2 and its burst in group 1, so each object moves first in the frame
// that made it.
#include <algorithm>
#include <utility>
#include <vector>

#include "minigame/actors/dwessa.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/actors/tests/actor_fixture.h"

namespace {

class PlayerPlayTest : public qract::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        CreatePlayerCharacter(handle, 0, false);
        p = dynamic_cast<CDwessaPlayer*>(handle.Get());
        ASSERT_NE(p, nullptr);
        AddTask(handle, 0);
    }
    void TearDown() override {
        Tasks().ClearGroups();
        handle.Release();
        ActorTest::TearDown();
    }

    // One frame of the game loop: this frame's input, fresh layers, every group's Move, the finished
    // tasks dropped.
    void Frame(int dx = 0, int dy = 0, bool k0 = false) {
        Input(dx, dy, k0);
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        Tasks().RemoveFinished();
    }
    // Drops the smoke, which every moving frame makes, so a test can follow its own objects.
    void DropSmoke() {
        for (CSmokePuff* puff : Made<CSmokePuff>(2)) puff->finished = true;
        Tasks().RemoveFinished();
    }

    CSharedHandle<CTask> handle;
    CDwessaPlayer* p = nullptr;
};

TEST_F(PlayerPlayTest, TheFlashShowsTwoFramesAboveThePlayerAfterFourHiddenFrames) {
    Frame(); // start
    Frame(); // first play frame
    Frame(1, 0, true);
    const auto flashes = Made<CMuzzleFlash>(2);
    ASSERT_EQ(flashes.size(), 1u);
    const CMuzzleFlash* flash = flashes[0];
    EXPECT_FALSE(InLayer(flash, 3)) << "the frame of the shot loads it";
    for (int f = 1; f <= 4; ++f) {
        Frame(1, 0);
        EXPECT_FALSE(InLayer(flash, 3)) << "hidden frame " << f;
    }
    for (int f = 1; f <= 2; ++f) {
        Frame(1, 0);
        ASSERT_TRUE(InLayer(flash, 3)) << "shown frame " << f;
        // The flash follows the player as it moves, 84 pixels above it.
        EXPECT_EQ(flash->x, float(p->ix + 1));
        EXPECT_EQ(flash->y, float(p->iy - 84));
    }
    Frame(1, 0);
    EXPECT_TRUE(Made<CMuzzleFlash>(2).empty());
}

TEST_F(PlayerPlayTest, EveryPlayFrameAfterTheFirstMakesOnePuffOfEightDraws) {
    Frame(); // start: no draws
    CMersenneTwister before = State().random;
    Frame(); // first play frame: no puff
    EXPECT_EQ(DrawsSince(before), 0);
    EXPECT_TRUE(Made<CSmokePuff>(2).empty());
    const int moves[][2] = {{0, 0}, {1, 0}, {-1, 1}, {0, -1}, {1, 1}};
    size_t puffs = 0;
    for (const auto& m : moves) {
        before = State().random;
        CMersenneTwister replay = before;
        uint32_t r[8];
        for (uint32_t& v : r) v = replay.Next() >> 1;
        Frame(m[0], m[1]);
        EXPECT_EQ(DrawsSince(before), 8);
        const auto made = Made<CSmokePuff>(2);
        ASSERT_EQ(made.size(), ++puffs);
        const CSmokePuff* puff = made.back();
        // Below the player's new position: (ix, iy + 50), spread by the first two draws.
        EXPECT_EQ(puff->x, float(p->ix + int(r[0] % 40) - 20));
        EXPECT_EQ(puff->y, float(p->iy + 50 + int(r[1] % 14) - 7));
        EXPECT_EQ(puff->fadeStep, 6 + int(r[4] & 3));
        EXPECT_FALSE(InLayer(puff, 3)) << "a puff loads in the frame that made it";
    }
}

TEST_F(PlayerPlayTest, TheCommonShotFollowsThePlayerAndEveryHitDealsOneHundred) {
    Frame();
    Frame();
    Frame(1, 0, true);
    const auto shots = Made<CPlayerShot>(2);
    ASSERT_EQ(shots.size(), 1u);
    const CPlayerShot* shot = shots[0];
    for (int f = 1; f <= 3; ++f) {
        Frame(1, 0);
        EXPECT_EQ(shot->x, float(p->ix)) << "moving frame " << f;
        EXPECT_TRUE(InLayer(shot, 4));
    }
    const float x = shot->x;
    Frame(1, 0);
    EXPECT_FLOAT_EQ(shot->x, x) << "straight up after the three frames";
    EXPECT_GT(float(p->ix), shot->x);

    // Every shot that meets the target deals 100 and is never drawn.
    Tasks().ClearGroups();
    AddTask(handle, 0);
    qract::FakeTarget target(1000);
    // A shot leaves (ix, iy - 36) and first moves to iy - 51: its box spans iy - 59..iy - 43.
    State().hitIndex.AddRect(RECT{p->ix - 20, p->iy - 50, p->ix + 20, p->iy - 45}, &target, 9);
    // Each shot is held once seen, so that a later shot cannot take a finished one's memory and pass for it.
    std::vector<CSharedHandle<CTask>> fired;
    for (int f = 1; f <= 15; ++f) {
        Frame(0, 0, true);
        for (auto& h : Tasks().groups[2]) {
            const auto* s = dynamic_cast<const CPlayerShot*>(h.Get());
            if (!s) continue;
            if (std::none_of(fired.begin(), fired.end(), [&](const auto& k) { return k.Get() == s; }))
                fired.push_back(h);
            EXPECT_FALSE(InLayer(s, 4)) << "frame " << f;
        }
        DropSmoke();
    }
    EXPECT_EQ(fired.size(), 3u) << "frames 1, 8 and 15";
    EXPECT_EQ(target.damageCalls, (std::vector<std::pair<int, int>>{{9, 100}, {9, 100}}))
        << "the third shot is still loading";
}

TEST_F(PlayerPlayTest, HerPoweredShotsDeal120Each) {
    Frame();
    Frame();
    p->power = 2;
    qract::FakeTarget target(10000);
    // Her fan leaves 60 above her and first moves 14 further.
    State().hitIndex.AddRect(RECT{0, p->iy - 80, 800, p->iy - 70}, &target, 4);
    Frame(0, 0, true);
    ASSERT_EQ(Made<CDwessaShot>(2).size(), 3u);
    Frame();
    EXPECT_EQ(target.damageCalls, (std::vector<std::pair<int, int>>(3, {4, 120})));
    EXPECT_TRUE(Made<CDwessaShot>(2).empty());
}

TEST_F(PlayerPlayTest, AnItemTouchedByThePlayerRaisesItsPowerOnTheNextFrame) {
    Frame();
    Frame();
    AddTask(CSharedHandle<CTask>(new CItemTask(p->ix, p->iy - 60)), 1);
    Frame(); // the item loads
    Frame(); // it falls to 59 above the player, inside its box: event 1, after the player's Move
    EXPECT_TRUE(Made<CItemTask>(1).empty());
    EXPECT_EQ(State().eventQueue, std::vector<int32_t>{1});
    EXPECT_EQ(p->power, 0);
    Frame();
    EXPECT_EQ(p->power, 1);
    EXPECT_EQ(State().playerPower, 0) << "published at the start of the Move, before the events";
    ASSERT_EQ(voice.Queue().size(), 1u);
    EXPECT_EQ(voice.Queue()[0].index, 6);
    EXPECT_EQ(State().dialogueCueRow, 1);
    EXPECT_EQ(State().dialogueCueLine, 6);
    Frame();
    EXPECT_EQ(State().playerPower, 1);
}

TEST_F(PlayerPlayTest, GoingDownLeavesABurstThatEndsLongBeforeTheSpinOut) {
    Frame();
    Frame(1, 1);
    const int ix = p->ix, iy = p->iy;
    PushGameEvent(2);
    Frame();
    ASSERT_EQ(p->state, 2);
    const auto bursts = Made<CDownBurst>(1);
    ASSERT_EQ(bursts.size(), 1u);
    const CDownBurst* burst = bursts[0];
    EXPECT_EQ(burst->x, float(ix));
    EXPECT_EQ(burst->y, float(iy));
    EXPECT_TRUE(InLayer(burst, 3)) << "the burst shows in the frame of the hit";
    EXPECT_TRUE(InLayer(p, 3));
    int moves = 1;
    while (!Made<CDownBurst>(1).empty() && moves < 100) {
        Frame();
        ++moves;
    }
    EXPECT_EQ(moves, 28);
    EXPECT_EQ(p->state, 2);
    EXPECT_EQ(p->lives, 3) << "the life goes only when the spin-out ends";
    int frames = 0;
    while (p->state == 2 && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(p->state, 3);
    EXPECT_EQ(p->lives, 2);
    // After the frame of the hit, six still frames and 67 sinking ones; the burst took 27 of them.
    EXPECT_EQ(frames, 6 + 67 - 27);
    EXPECT_TRUE(Made<CDownBurst>(1).empty());
}

} // namespace
