// The regular enemies of types 0 to 4, frame by frame through the task manager: the frame routine, damage
// and the flash, contact and the hit rectangle, and each class's movement and fire.
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "minigame/actors/bullet.h"
#include "minigame/actors/enemy.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/tests/actor_fixture.h"

namespace d3d = plat::d3d;

namespace {

// The tests spawn enemies into the task manager and step whole frames, or build one directly,
// force its state and call Move. Each enemy walks through numbered states, from waiting above the
// field to -999 when finished, and the tests time these changes and look at what the enemy left in
// the draw log, the hit index, the event queue and the score. Since the global state is shared,
// loops over cases empty the parts they read before each case.
class EnemyTest : public qract::SpawnedTaskTest {
  protected:
    void SetUp() override {
        SpawnedTaskTest::SetUp();
        // Small sheets: the enemies only need a texture to draw with.
        ASSERT_TRUE(WriteSheets({"tex/EnemyA.cz2", "tex/EnemyB.cz2"}));
        // Hit points depend on the level, so each test starts from a known one.
        SetGameLevel(0);
    }

    // Moves until the enemy's state is `state` (at most `limit` frames); the frames taken, or -1.
    int FramesUntil(CEnemy* e, int state, int limit = 2000) {
        for (int n = 1; n <= limit; ++n) {
            Frame();
            if (e->state == state) return n;
        }
        return -1;
    }
    // Angles are 16 bits for a full turn, and the quarter turn of 0x4000 puts zero straight down.
    // An enemy directly above the player therefore gets 0, and one directly below gets 0x8000.
    static int Aim(int ex, int ey, int px, int py) {
        return (CAtanTable::Instance().Atan2(ex - px, ey - py) + 0x4000) & 0xFFFF;
    }
};

// The value is a colour, a seed or a height offset depending on the type, and the heavy takes
// none.
std::unique_ptr<CEnemy> Make(int type, int x, int delay, int value) {
    switch (type) {
    case 0:
        return std::make_unique<CAimerEnemy>(x, delay, value);
    case 1:
        return std::make_unique<CDiverEnemy>(x, delay, value);
    case 2:
        return std::make_unique<CHeavyEnemy>(x, delay);
    case 3:
        return std::make_unique<CCirclerEnemy>(x, delay, value);
    default:
        return std::make_unique<CSpreadEnemy>(x, delay, value);
    }
}

TEST_F(EnemyTest, HitPointsFollowTheLevelAndTheClassPaysItsPointsOnTheMoveAfterItsDestruction) {
    struct Case {
        int type, level, hp, points,
            firstHit; // a first hit short of hp leaves it alive, the rest destroys it
    } cases[] = {{0, 0, 100, 110, 100},   {0, 2, 300, 110, 299}, {1, 1, 200, 80, 199},
                 {2, 2, 1350, 480, 1349}, {3, 0, 100, 250, 100}, {4, 1, 200, 210, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Tasks().ClearGroups();
        SetGameLevel(c.level);
        State().score = 0;
        CEnemy* e = Spawn(Make(c.type, 300, 5, 0).release());
        EXPECT_EQ(e->GetHp(0), c.hp);
        Frame();
        if (c.firstHit < c.hp) {
            EXPECT_FALSE(e->Damage(0x7FFF, c.firstHit));
            EXPECT_TRUE(e->IsAlive(0));
            EXPECT_EQ(e->GetHp(0), c.hp - c.firstHit);
        }
        // Deals exactly what is left, for example 299 and then 1 out of 300, so reaching zero is
        // enough to destroy.
        EXPECT_TRUE(e->Damage(0x7FFF, c.firstHit < c.hp ? c.hp - c.firstHit : c.firstHit));
        EXPECT_FALSE(e->IsAlive(0));
        // Damage only marks the enemy as destroyed. The score, the explosion and the finished flag
        // all wait for its next Move.
        EXPECT_FALSE(e->finished);
        EXPECT_EQ(GetScore(), 0);
        EXPECT_TRUE(TasksOf<CExplosionTask>().empty());

        // A second handle keeps the enemy alive while it is moved directly through the plain
        // pointer below.
        const auto hold = Tasks().groups[1][0];
        // With the layers emptied, the later InLayer check can only see what this one Move puts
        // there.
        Tasks().ClearLayers();
        e->Move(Context());
        EXPECT_TRUE(e->finished);
        EXPECT_EQ(e->state, -999);
        EXPECT_EQ(GetScore(), c.points);
        EXPECT_FALSE(InLayer(e, 3));
        const auto blasts = TasksOf<CExplosionTask>();
        ASSERT_EQ(blasts.size(), 1u);
        EXPECT_EQ(blasts[0]->x, 300.0f);
        // The delay of 5 has not run out, so the enemy is still at its starting height of -96.
        EXPECT_EQ(blasts[0]->y, -96.0f);
        EXPECT_EQ(blasts[0]->flags, 0);
        EXPECT_EQ(blasts[0]->drawLayer, 3);
        EXPECT_FALSE(blasts[0]->loud);
        // A finished enemy that is moved again neither explodes nor pays twice.
        e->Move(Context());
        EXPECT_EQ(GetScore(), c.points);
        EXPECT_EQ(TasksOf<CExplosionTask>().size(), 1u);
    }
}

TEST_F(EnemyTest, AHitThatLeavesHitPointsFlashesTheSpriteWhileTheCounterIsAboveZero) {
    // The long delay keeps the enemy waiting in place, where it is drawn every frame without
    // moving or firing.
    auto* e = Spawn(new CHeavyEnemy(400, 100));
    Frame();
    ASSERT_NE(LastDraw(), nullptr);
    EXPECT_EQ(LastDraw()->drawState.stage[0][d3d::kTssColorOp], d3d::kTopModulate);
    EXPECT_FALSE(e->Damage(0x7FFF, 99));
    EXPECT_EQ(e->flash, 2);
    EXPECT_EQ(e->GetHp(0), 351);
    std::vector<uint32_t> ops;
    for (int i = 0; i < 3; ++i) {
        // Without this, LastDraw could return the quad of an earlier frame and hide a missing one.
        recorder->ClearLog();
        Frame();
        ops.push_back(LastDraw()->drawState.stage[0][d3d::kTssColorOp]);
    }
    // The counter goes down before the sprite is drawn: 2 becomes 1 and the sprite is added
    // bright, then 1 becomes 0 and it is drawn normally. A counter of 2 thus gives one bright
    // frame.
    EXPECT_EQ(ops, (std::vector<uint32_t>{d3d::kTopAdd, d3d::kTopModulate, d3d::kTopModulate}));
    EXPECT_EQ(e->flash, 0);
}

TEST_F(EnemyTest, TheSpriteIsOneQuadOfTheCellAroundThePositionWithEveryStateItNeeds) {
    auto* e = Spawn(new CAimerEnemy(400, 100, 0));
    Frame();
    const auto* draw = LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->primitive, d3d::kPrimTriangleStrip);
    EXPECT_EQ(draw->primitiveCount, 2u);
    const d3d::DrawState& st = draw->drawState;
    EXPECT_EQ(st.fvf, d3d::kFvfTextured);
    // Alpha comes from the texture alone, so the vertex colour has no effect on transparency.
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaOp], d3d::kTopSelectArg1);
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaArg1], d3d::kTaTexture);
    EXPECT_EQ(st.stage[0][d3d::kTssMagFilter], d3d::kFilterLinear);
    EXPECT_EQ(st.stage[0][d3d::kTssMinFilter], d3d::kFilterLinear);
    EXPECT_EQ(st.render[d3d::kRsAlphaBlendEnable], 1u);
    EXPECT_EQ(st.render[d3d::kRsSrcBlend], d3d::kBlendSrcAlpha);
    EXPECT_EQ(st.render[d3d::kRsDestBlend], d3d::kBlendInvSrcAlpha);
    // Cell 46: (136, 0)-(203, 29) standing at (-1, 17) in a 64 × 64 cell.
    const auto v = VerticesOf(*draw);
    ASSERT_EQ(v.size(), 4u);
    // The cell's place is taken from the middle of the 64 pixel square: left is -1 - 32 = -33 and
    // top is 17 - 32 = -15. Adding the cell's size of 67 by 29 gives 34 and 14.
    const float xs[4] = {-33, 34, -33, 34}, ys[4] = {-15, -15, 14, 14};
    const float us[4] = {136, 203, 136, 203}, vs[4] = {0, 0, 29, 29};
    for (int i = 0; i < 4; ++i) {
        // Direct3D pixel centres lie half a pixel away from texel centres, so the quad is shifted
        // by 0.5 to keep the sprite sharp.
        EXPECT_FLOAT_EQ(v[i].x, e->x + xs[i] - 0.5f) << i;
        EXPECT_FLOAT_EQ(v[i].y, e->y + ys[i] - 0.5f) << i;
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(v[i].u, us[i] / 512.0f);
        EXPECT_FLOAT_EQ(v[i].v, vs[i] / 512.0f);
    }
}

TEST_F(EnemyTest, ADelayOfDWaitsDPlusOneFramesAndANegativeDelayCountsAsZero) {
    struct Case {
        int delay, firstMovingFrame;
    } cases[] = {{0, 2}, {3, 5}, {-5, 2}, {INT32_MIN, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        Tasks().ClearGroups();
        auto* e = Spawn(new CHeavyEnemy(400, c.delay));
        int moved = 0;
        // Stops at the first frame in which the height changes, so moved holds that frame's
        // number, or 0 if the enemy never moved.
        for (int n = 1; n <= 10 && !moved; ++n) {
            Frame();
            if (e->y != -96.0f) moved = n;
        }
        EXPECT_EQ(moved, c.firstMovingFrame);
    }
}

TEST_F(EnemyTest, TheBodyTouchesThePlayerOnlyWhenTheBoxesOverlapStrictly) {
    // The player's box is ±8 around its position; the aimer's ±8, the diver's x ±8, y -45..+7.
    struct Case {
        // dx and dy are the player's offset from the enemy. Two boxes of 8 touch at 16, which is
        // no hit, while 15 is one. For the diver the limits are -45 - 8 = -53 and 7 + 8 = 15, both
        // of them misses. The last rows show that bit 8 in the flags prevents contact whatever the
        // lower bits are.
        int type, dx, dy, flags;
        bool hit;
    } cases[] = {{0, 15, 0, 0, true},  {0, 16, 0, 0, false},  {0, -15, -15, 0, true}, {0, 0, -16, 0, false},
                 {1, 0, -52, 0, true}, {1, 0, -53, 0, false}, {1, 0, 14, 0, true},    {1, 0, 15, 0, false},
                 {0, 0, 0, 8, false},  {0, 0, 0, 9, false},   {0, 0, 0, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.dx << " " << c.dy << " " << c.flags);
        Tasks().ClearGroups();
        State().eventQueue.clear();
        State().playerFlags = c.flags;
        Spawn(Make(c.type, 400, 100, 0).release()); // waits at (400, -96), posing every frame
        ResetPlayerHistory(400 + c.dx, -96 + c.dy);
        Frame();
        // Comparing the whole queue also catches a contact that is reported twice in one frame.
        EXPECT_EQ(State().eventQueue, c.hit ? std::vector<int32_t>{2} : std::vector<int32_t>{});
    }
}

TEST_F(EnemyTest, EveryPoseRegistersTheHitRectangleAroundTheTruncatedPositionWithId7FFF) {
    struct Case {
        int type;
        RECT rect;
    } cases[] = {{0, {384, -112, 416, -80}},
                 {1, {392, -144, 408, -48}},
                 {2, {376, -120, 424, -72}},
                 {3, {384, -112, 416, -80}},
                 {4, {384, -112, 416, -80}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Tasks().ClearGroups();
        CEnemy* e = Spawn(Make(c.type, 400, 100, 0).release());
        Frame();
        const auto& ev = State().hitIndex.events;
        // The index stores a rectangle as two events, so this count means the enemy registered
        // exactly once.
        ASSERT_EQ(ev.size(), 2u); // its start and its end
        EXPECT_EQ(ev[0].owner, e);
        EXPECT_EQ(ev[0].id, 0x7FFF);
        EXPECT_EQ(ev[0].rect.left, c.rect.left);
        EXPECT_EQ(ev[0].rect.top, c.rect.top);
        EXPECT_EQ(ev[0].rect.right, c.rect.right);
        EXPECT_EQ(ev[0].rect.bottom, c.rect.bottom);
    }
}

TEST_F(EnemyTest, OnlyTheDiverAndTheHeavyStillPoseInTheFrameTheyLeave) {
    struct Case {
        // The state is the one in which the type leaves, and one step of vy carries y over the
        // edge: 1 - 4 = -3 at the top, 632 + 1 = 633 at the bottom.
        int type, state;
        float x, y, vy;
        bool posed;
    } cases[] = {{0, 5, 400, 1, -4, false},
                 {1, 2, 400, 632, 1.2f, true},
                 {2, 2, 400, 632, 1, true},
                 {3, 4, 400, 5, -12, false},
                 {4, 5, 400, 1, -8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Tasks().ClearGroups();
        State().hitIndex.Clear();
        Tasks().ClearLayers();
        // The enemy belongs to this test alone and not to the task manager, so exactly one Move
        // runs.
        auto hold = Make(c.type, 400, 0, 0);
        CEnemy* e = hold.get();
        e->state = c.state;
        e->x = c.x;
        e->y = c.y;
        e->vx = 0;
        e->vy = c.vy;
        e->Move(Context());
        EXPECT_TRUE(e->finished);
        EXPECT_EQ(e->state, -999);
        EXPECT_EQ(InLayer(e, 3), c.posed);
        // Drawing and registering for hits go together: an enemy that skips its last pose cannot
        // be shot in that frame either.
        EXPECT_EQ(State().hitIndex.events.empty(), !c.posed);
        // Emptied before the enemy goes out of scope, so that no layer still refers to it.
        Tasks().ClearLayers();
    }
}

TEST_F(EnemyTest, AColourOutsideZeroToTwoIsTakenAsZero) {
    struct Case {
        // Type 0 uses cell 46 for colour 0 and 40 for colour 1. Type 1 starts at cell 9 and goes
        // on by 8 per colour, so colour 2 gives 9 + 16 = 25. The values out of range must end at
        // the cell of colour 0.
        int type, colour, cell;
        bool sheetB;
    } cases[] = {{0, 1, 40, false}, {0, -1, 46, false}, {0, 3, 46, false},
                 {1, 2, 25, true},  {1, 7, 9, true},    {1, INT32_MIN, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.colour);
        auto e = Make(c.type, 400, 10, c.colour);
        e->Move(Context());
        const CSpriteCell& cell = (c.sheetB ? EnemyBCells : EnemyACells)[c.cell];
        EXPECT_FLOAT_EQ(e->uv[0], cell.left / 512.0f);
        EXPECT_FLOAT_EQ(e->uv[1], cell.top / 512.0f);
        EXPECT_FLOAT_EQ(e->uv[3], cell.bottom / 512.0f);
        Tasks().ClearLayers();
    }
}

TEST_F(EnemyTest, TurnToPlayerStepsByThePositiveDifference) {
    // From (400, 100) the player at (400, 400) lies at angle 0; the facing starts d below it.
    struct Case {
        // The distance from facing to aim, counted upwards and wrapped to 16 bits. The larger it
        // is, the bigger the step, from 256 up to 1024, and in the rows above half a turn the step
        // goes backwards. 0xFF00 is only 0x100 away the short way, yet it is not taken as facing
        // and still turns by 1024.
        int d;
        bool faces;
        int turned; // the facing afterwards, relative to the aim
    } cases[] = {{0, true, 0},
                 {0x100, true, 0},
                 {0x800, false, -0x800 + 256},
                 {0x1800, false, -0x1800 + 512},
                 {0x3000, false, -0x3000 + 768},
                 {0x5000, false, -0x5000 + 1024},
                 {0x9000, false, -0x9000 - 1024},
                 {0xFF00, false, -0xFF00 - 1024}};
    ResetPlayerHistory(400, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        CAimerEnemy e(400, 0, 0);
        e.y = 100;
        // The minus applies before the mask, so 0x800 becomes 0xF800. One step of 256 then leads
        // to 0xF900.
        e.angle = -c.d & 0xFFFF;
        EXPECT_EQ(e.TurnToPlayer(), c.faces);
        EXPECT_EQ(e.angle, c.turned & 0xFFFF);
    }
}

TEST_F(EnemyTest, AnAimerComesDownBrakesTurnsFiresOnceAtThePlayerAndFlees) {
    ResetPlayerHistory(400, 520);
    // A copy of the shared generator, compared at the end to prove that the aimer never draws from
    // it.
    const CMersenneTwister before = State().random;
    auto* e = Spawn(new CAimerEnemy(400, 0, 0));
    EXPECT_EQ(FramesUntil(e, 2), 1);
    const int down = FramesUntil(e, 3);
    // After 72 steps it is at 336, still 184 above the player's 520; the 73rd brings it to 342,
    // which is 178 away.
    EXPECT_EQ(e->y, 342.0f); // -96 + 6 × 73: the first step within 180 pixels of the player
    EXPECT_EQ(down, 73);
    FramesUntil(e, 4);
    EXPECT_EQ(e->vx, 0.0f);
    EXPECT_EQ(e->vy, 0.0f);
    EXPECT_EQ(e->timer, 30);
    EXPECT_TRUE(TasksOf<CEnemyBullet>().empty());
    // The timer runs from 30 down to 0 and the change comes one frame later, hence 31.
    EXPECT_EQ(FramesUntil(e, 5), 31);
    const auto bullets = TasksOf<CEnemyBullet>();
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_EQ(bullets[0]->x, std::trunc(e->x));
    EXPECT_FLOAT_EQ(bullets[0]->targetY, 8.0f); // straight down at the player below
    EXPECT_EQ(e->angle, 0);
    EXPECT_FLOAT_EQ(e->vy, -1.0f);
    const float y = e->y;
    EXPECT_GT(FramesUntil(e, -999), 0);
    EXPECT_LT(e->y, y);
    EXPECT_TRUE(e->finished);
    EXPECT_EQ(DrawsSince(before), 0);
}

TEST_F(EnemyTest, AnAimerStillTurningWhenItsThirtyOneFramesAreOverFleesWithoutFiring) {
    struct Case {
        // From 0x7F00 the aim is more than half a turn ahead, so the aimer turns back by 1024 a
        // frame. Even 31 such steps take only 31744 off 32512, and the 768 left over is too much
        // to count as facing.
        int facing, bullets;
    } cases[] = {{0, 1}, {0x7F00, 0}}; // facing the player, or half a turn off going the long way
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facing);
        Tasks().ClearGroups();
        ResetPlayerHistory(400, 400);
        auto* e = Spawn(new CAimerEnemy(400, 0, 0));
        // Lets the spawned enemy get through its first frame before the state is overwritten.
        Frame();
        e->state = 4;
        e->timer = 30;
        e->y = 100;
        e->vy = 0;
        e->angle = c.facing;
        for (int n = 1; n <= 30; ++n) Frame();
        EXPECT_EQ(e->state, 4);
        Frame();
        EXPECT_EQ(e->state, 5);
        EXPECT_EQ(int(TasksOf<CEnemyBullet>().size()), c.bullets);
        // It flees opposite to where it faces, starting at speed 1 whether it fired or not.
        EXPECT_FLOAT_EQ(e->vx, float(AngleSin(e->angle)));
        EXPECT_FLOAT_EQ(e->vy, float(-AngleCos(e->angle)));
    }
}

TEST_F(EnemyTest, TheDiverDivesWhenItIsAboveThePlayerWithinThirtyOnePixelsOfItsX) {
    struct Case {
        // An x distance of 31 dives and 32 does not. Heights are compared after the step: 100
        // becomes 101.2, which is above a player at 102 but not at 101. A step that ends at 0 does
        // not dive either, while one that ends at 1 does.
        int px, py;
        float y; // before the step of 1.2
        bool dives;
    } cases[] = {{368, 300, 100, false},   {369, 300, 100, true},  {431, 300, 100, true},
                 {432, 300, 100, false},   {400, 101, 100, false}, {400, 102, 100, true},
                 {400, 300, -1.2f, false}, {400, 300, -0.2f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << " " << c.py << " " << c.y);
        ResetPlayerHistory(c.px, c.py);
        CDiverEnemy e(400, 0, 0);
        e.state = 2;
        e.y = c.y;
        e.Move(Context());
        EXPECT_EQ(e.state, c.dives ? 3 : 2);
        Tasks().ClearLayers();
    }
}

TEST_F(EnemyTest, ADivingDiverSpeedsUpToTenAndAnimatesEverySecondPose) {
    ResetPlayerHistory(400, 500);
    auto* e = Spawn(new CDiverEnemy(400, 0, 0));
    // Sinking, the frame advances every 7th pose.
    std::vector<int> frames;
    for (int n = 0; n < 8; ++n) Frame(), frames.push_back(e->animFrame);
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
    // Put directly above the player, the diver changes to its dive on the next frame.
    e->y = 100;
    Frame();
    ASSERT_EQ(e->state, 3);
    float last = e->vy;
    // It may leave the field before 60 frames are up, so the loop also ends when it is finished.
    for (int n = 0; n < 60 && !e->finished; ++n) {
        Frame();
        EXPECT_LE(e->vy, 10.2f);
        last = e->vy;
    }
    // The loop tolerates values slightly over ten on the way, but the final speed must be exactly
    // ten.
    EXPECT_EQ(last, 10.0f);
    // The sprite is one and a half times the cell's height.
    const CSpriteCell& c = EnemyBCells[9 + e->animFrame];
    EXPECT_FLOAT_EQ(e->cornerY[2] - e->cornerY[0], 1.5f * float(c.bottom - c.top));
}

TEST_F(EnemyTest, TheHeavyCyclesTwelveStepsEveryFourthPoseTheLastSixMirrored) {
    auto* e = Spawn(new CHeavyEnemy(400, 1000));
    struct Seen {
        int step;
        bool mirrored;
    };
    std::vector<Seen> seen;
    // 52 frames give 13 samples, one more than the cycle has steps, so the return from step 11 to
    // 0 is covered too.
    for (int n = 1; n <= 52; ++n) {
        Frame();
        // A left texture edge greater than the right one means that the sprite is drawn mirrored.
        if (n % 4 == 0) seen.push_back({e->animFrame, e->uv[0] > e->uv[2]});
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].step, int((i + 1) % 12)) << i;
        EXPECT_EQ(seen[i].mirrored, (i + 1) % 12 >= 6) << i;
    }
}

TEST_F(EnemyTest, CirclersRingTheMiddleFromTheirOwnGeneratorAndLeaveUpwards) {
    struct Case {
        int x, seed;
        float startX, startY, leaveX, leaveY;
        double laps;
        bool clockwise;
    } cases[] = {{500, 7, 500, 300, 300, 300, 2.5, true}, {300, 99, 300, 300, 400, 400, 2.25, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Tasks().ClearGroups();
        // Far from the ring in the corner, so the player does not get in the way of the path.
        ResetPlayerHistory(780, 580);
        const CMersenneTwister before = State().random;
        auto* e = Spawn(new CCirclerEnemy(c.x, 0, c.seed));
        FramesUntil(e, 3);
        // A second generator with the same seed predicts the shots. It starts only when the ring
        // begins, which holds because the circler draws nothing from its own generator before
        // that.
        CMersenneTwister own;
        own.Seed(static_cast<uint32_t>(c.seed));
        int expectedShots = 0, frames = 0;
        std::set<uint64_t> shots;
        double turned = 0, lastAngle = 0;
        while (e->state == 3) {
            // One draw per ring frame, and it has to come before Frame so that both generators
            // stay in step. About one draw in 200 fires.
            if ((own.Next() >> 1) % 200 == 0) ++expectedShots;
            Frame();
            // Bullets live for several frames, so they are collected by serial number and each one
            // counts once.
            for (auto* b : TasksOf<CEnemyBullet>()) shots.insert(b->Serial());
            const double a = std::atan2(e->y - 300.0, e->x - 400.0);
            EXPECT_NEAR(std::hypot(e->x - 400.0, e->y - 300.0), 100.0, 0.5);
            if (frames++ == 0) {
                // One ring step (about 5 degrees) past the start.
                EXPECT_NEAR(e->x, c.startX, 7.0);
                EXPECT_NEAR(e->y, c.startY, 7.0);
            } else {
                double step = a - lastAngle;
                // atan2 jumps at half a turn: going from 3.1 to -3.1 looks like -6.2 but is a
                // small step of about +0.08. Without this correction the sum of the laps would be
                // wrong.
                if (step > M_PI) step -= 2 * M_PI;
                if (step < -M_PI) step += 2 * M_PI;
                turned += step;
            }
            lastAngle = a;
        }
        EXPECT_EQ(e->state, 4);
        // Zero points down, so 0x8000 points straight up.
        EXPECT_EQ(e->angle, 0x8000);
        EXPECT_NEAR(e->x, c.leaveX, 7.0);
        EXPECT_NEAR(e->y, c.leaveY, 7.0);
        // With y growing downwards, a rising atan2 angle is a clockwise turn on the screen.
        EXPECT_EQ(c.clockwise, turned > 0);
        // The sum starts after the first ring step, so one step of about 5 degrees is missing from
        // it. The tolerance of 0.015 laps, or 5.4 degrees, allows for that.
        EXPECT_NEAR(std::fabs(turned) / (2 * M_PI), c.laps, 0.015);
        EXPECT_EQ(int(shots.size()), expectedShots);
        const float y = e->y;
        Frame();
        EXPECT_EQ(e->y, y - 12.0f);
        EXPECT_GT(FramesUntil(e, -999), 0);
        EXPECT_EQ(DrawsSince(before), 0);
    }
}

TEST_F(EnemyTest, TheSpreadFiresThreeBulletsAtSpeedFourAtTheAimAndEitherSide) {
    ResetPlayerHistory(250, 560);
    const CMersenneTwister before = State().random;
    auto* e = Spawn(new CSpreadEnemy(500, 0, 200));
    EXPECT_GT(FramesUntil(e, 3), 0);
    EXPECT_EQ(e->vx, -1.5f); // right of the middle: drifts left
    EXPECT_EQ(e->pose, 0);
    FramesUntil(e, 4);
    EXPECT_EQ(e->pose, 1);
    EXPECT_TRUE(TasksOf<CEnemyBullet>().empty());
    FramesUntil(e, 5);
    EXPECT_EQ(e->pose, 2);
    EXPECT_EQ(e->vx, 0.0f);
    EXPECT_EQ(e->vy, -8.0f);
    const auto bullets = TasksOf<CEnemyBullet>();
    ASSERT_EQ(bullets.size(), 3u);
    // The aim is worked out from whole pixels, so the expected angle has to use the same truncated
    // position.
    const int bx = int(e->x), by = int(e->y);
    const int a = Aim(bx, by, 250, 560);
    // The side bullets are 3072 off the aim, which is 16.875 degrees, and the mask wraps the
    // result when the aim is close to 0 or to a full turn.
    const int angles[3] = {a, (a - 3072) & 0xFFFF, (a + 3072) & 0xFFFF};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bullets[i]->x, bx, 1.0); // one fifth of a step on from where they were fired
        EXPECT_NEAR(bullets[i]->y, by, 1.0);
        // Angle 0 is straight down, so x takes the negative sine and y the cosine, both scaled to
        // speed 4.
        EXPECT_FLOAT_EQ(bullets[i]->targetX, float(4.0 * -AngleSin(angles[i])));
        EXPECT_FLOAT_EQ(bullets[i]->targetY, float(4.0 * AngleCos(angles[i])));
    }
    EXPECT_GT(FramesUntil(e, -999), 0);
    EXPECT_EQ(DrawsSince(before), 0);
}

TEST_F(EnemyTest, TheSpreadsBrakingPoseStaysOnItsSecondCell) {
    auto* e = Spawn(new CSpreadEnemy(300, 0, -1000));
    FramesUntil(e, 4);
    std::vector<int> frames{e->animFrame};
    // A frame is recorded as long as the enemy was still braking before it ran, so six entries
    // also prove that the braking lasts at least five frames.
    for (int n = 0; n < 5 && e->state == 4; ++n) Frame(), frames.push_back(e->animFrame);
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 1, 1, 1}));
}

} // namespace

namespace {

TEST_F(EnemyTest, ExtremeFormationValuesRunCleanly) {
    // The outermost integers and values just past the limit of 1,000,000, where negating, adding
    // or converting to float would first go wrong.
    const int values[] = {INT32_MIN, -1000001, -1, 0, 1000001, INT32_MAX};
    ResetPlayerHistory(400, 500);
    for (int type = 0; type <= 4; ++type)
        for (int x : values)
            for (int v : values) Spawn(Make(type, x, v == INT32_MAX ? 3 : v, v).release());
    for (int n = 0; n < 700; ++n) {
        // Keeps the draw log from growing over 700 frames with this many enemies.
        recorder->ClearLog();
        Frame();
        for (auto& h : held) {
            auto* e = static_cast<CEnemy*>(h.Get());
            ASSERT_TRUE(std::isfinite(e->x) && std::isfinite(e->y));
            // Looser than the limit on starting positions, because enemies that are under way may
            // move beyond it.
            ASSERT_LE(std::fabs(e->x), 2000000.0f);
        }
    }
    // Positions from the file are kept within ±1,000,000 pixels.
    for (auto& h : held) {
        auto* e = static_cast<CEnemy*>(h.Get());
        // Those still in state 1 have not moved, so their x is the starting position as it was
        // limited.
        if (e->state == 1) {
            EXPECT_LE(std::fabs(e->x), 1000000.0f);
        }
    }
}

} // namespace
