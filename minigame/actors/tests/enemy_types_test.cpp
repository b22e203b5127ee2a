// The regular enemies of types 5 to 10, frame by frame through the task manager: hit points and points, the
// ring's satellites and last shot, the weaver's lean and fire, the crosser's drops, the dasher's fade and
// charge around other tasks of kind 7, the hopper's hops, the sway enemy's turn and pulse, the frame they
// leave in, and the spawn table creating all eleven types.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/bullet.h"
#include "minigame/actors/enemy.h"
#include "minigame/actors/enemy_types.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/spawn.h"
#include "minigame/actors/stage_task.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "testkit/minigame/quillrun_formation.h"

namespace d3d = plat::d3d;

namespace {

// Gives each test the two enemy sheets and level 0. The tests step an enemy in two ways: Frame()
// runs the task manager, while a direct Move(Context()) runs a single enemy, often a local one, so
// that its result can be read before anything else happens. After a direct Move the layers are
// cleared by hand, because Move may have entered the enemy for drawing and a local enemy is about
// to go out of scope.
class EnemyTypes : public qract::SpawnedTaskTest {
  protected:
    void SetUp() override {
        SpawnedTaskTest::SetUp();
        ASSERT_TRUE(WriteSheets({"tex/EnemyA.cz2", "tex/EnemyB.cz2"}));
        SetGameLevel(0);
    }

    // The bullets not seen before, remembered from now on.
    std::vector<CEnemyBullet*> NewBullets() {
        std::vector<CEnemyBullet*> out;
        // The insert reports true only the first time a serial is met, so a bullet is returned
        // once however many frames it lives. Serials are compared instead of pointers because a
        // later bullet may be allocated at a dead one's address.
        for (auto* b : TasksOf<CEnemyBullet>())
            if (seen_.insert(b->Serial()).second) out.push_back(b);
        return out;
    }
    // Tells whether the task has put a hit rectangle into the collision index. Owners are compared
    // by pointer, so entries of a destroyed enemy must be cleared before the answer means anything
    // for a new one.
    bool Registered(const CTask* t) {
        for (const auto& e : State().hitIndex.events)
            if (e.owner == t) return true;
        return false;
    }

    // Not emptied between the cases of a test's loop, so bullets from an earlier case are not
    // reported again in a later one.
    std::set<uint64_t> seen_;
};

// The meaning of a, b and c depends on the type. For 5, 6 and 10 they are x, delay and look or
// colour; for 7 they are y, delay and speed; for 8 they are x, y and tint. Type 9 takes x and
// delay and drops c. Any number outside 5 to 9 gives the sway enemy. The caller takes ownership,
// through Spawn or a smart pointer.
CEnemy* Make(int type, int a, int b, int c) {
    switch (type) {
    case 5:
        return new CRingEnemy(a, b, c);
    case 6:
        return new CWeaverEnemy(a, b, c);
    case 7:
        return new CCrosserEnemy(a, b, c);
    case 8:
        return new CDasherEnemy(a, b, c);
    case 9:
        return new CHopperEnemy(a, b);
    default:
        return new CSwayEnemy(a, b, c);
    }
}

// A task of kind 7 that stands where the test puts it.
class Kind7Post : public CTask {
  public:
    // The kind is a parameter so that the same post can also stand in as kind 6 or 0, which must
    // not hold a dasher up.
    Kind7Post(float px, float py, int k) {
        x = px;
        y = py;
        kind = k;
    }
    void Move(CGameContext*) override {}
    void Draw(CD3DDevice*) override {}
    bool GetPosition(float out[2]) override {
        out[0] = x;
        out[1] = y;
        return true;
    }
};

// The hit points fit a base value times level plus one, while the points do not depend on the
// level: type 5 has 200 hit points at level 0 and 600 at level 2, and pays 200 both times.
TEST_F(EnemyTypes, HitPointsFollowTheLevelAndTheClassPaysItsPointsOnTheMoveAfterItsDestruction) {
    struct Case {
        int type, level, hp, points;
    } cases[] = {{5, 0, 200, 200}, {5, 2, 600, 200}, {6, 1, 300, 160}, {7, 0, 150, 120},
                 {8, 2, 450, 180}, {9, 1, 200, 240}, {10, 2, 300, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Tasks().ClearGroups();
        SetGameLevel(c.level);
        State().score = 0;
        CEnemy* e = Spawn(Make(c.type, 300, 200, 0));
        EXPECT_EQ(e->GetHp(0), c.hp);
        Frame();
        // Leaves exactly one hit point, so Damage must still answer false; the next single point
        // brings it to zero and answers true. 0x7FFF is the id under which these enemies register
        // their hit rectangle.
        EXPECT_FALSE(e->Damage(0x7FFF, c.hp - 1));
        EXPECT_EQ(e->flash, 2);
        EXPECT_TRUE(e->Damage(0x7FFF, 1));
        // Damage itself pays nothing. The score, the finished flag and the explosion all come from
        // the enemy's next Move, so they are checked only after the following Frame.
        EXPECT_EQ(GetScore(), 0);
        // Read before the frame that ends the enemy, because the explosion must stand where the
        // enemy was when it was destroyed, with the fractions cut off toward zero.
        const float x = e->x, y = e->y;
        Frame();
        EXPECT_TRUE(e->finished);
        EXPECT_EQ(GetScore(), c.points);
        const auto blasts = TasksOf<CExplosionTask>();
        ASSERT_EQ(blasts.size(), 1u);
        EXPECT_EQ(blasts[0]->x, std::trunc(x));
        EXPECT_EQ(blasts[0]->y, std::trunc(y));
    }
}

TEST_F(EnemyTypes, TheRingFiresItsLastShotBeforeItExplodesAtFourOrEightByLevel) {
    struct Case {
        int level;
        float speed; // 0: no shot
    } cases[] = {{0, 0.0f}, {1, 4.0f}, {2, 8.0f}};
    ResetPlayerHistory(100, 500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Tasks().ClearGroups();
        SetGameLevel(c.level);
        auto* e = Spawn(new CRingEnemy(400, 100, 1));
        e->y = 200.7f;
        e->Damage(0, 10000);
        // Moved directly instead of through Frame(), so the group holds the ring, its shot and its
        // explosion just as this one Move left them.
        e->Move(Context());
        ASSERT_TRUE(e->finished);
        const auto& group = Tasks().groups[1];
        if (c.speed == 0.0f) {
            EXPECT_TRUE(TasksOf<CEnemyBullet>().empty());
            continue;
        }
        // Group 1 keeps the order of creation: the finished ring at 0, then the shot, then the
        // explosion. Swapping the two creations in the ring would break the casts below.
        ASSERT_EQ(group.size(), 3u);
        auto* b = dynamic_cast<CEnemyBullet*>(group[1].Get());
        ASSERT_NE(b, nullptr) << "the shot comes before the explosion";
        EXPECT_NE(dynamic_cast<CExplosionTask*>(group[2].Get()), nullptr);
        EXPECT_EQ(b->x, 400.0f);
        EXPECT_EQ(b->y, 200.0f);
        // Angles count 65536 to a turn, so 0x4000 is a quarter and the mask wraps the sum. The
        // ring is at (400, 200) and the player at (100, 500): Atan2(300, -300) is minus an eighth
        // of a turn, the quarter makes it plus an eighth, and the step (-sin, cos) points down and
        // left. At speed 4 that is about (-2.83, 2.83). The y used is 200, cut from 200.7.
        const int a = (CAtanTable::Instance().Atan2(400 - 100, 200 - 500) + 0x4000) & 0xFFFF;
        EXPECT_FLOAT_EQ(b->targetX, float(c.speed * -AngleSin(a)));
        EXPECT_FLOAT_EQ(b->targetY, float(c.speed * AngleCos(a)));
    }
}

TEST_F(EnemyTypes, TheSatellitesStandInARingSortedByHeightThoseBelowTheCentreInFront) {
    struct Case {
        int look, front, back;
        // Looks 1 and 2 have cells and quad rows of their own; 0 and the values outside the range,
        // 3 and -1, share cells 90 and 91 and the first pair of rows.
        int quadRow; // the first of its pair of quad rows
    } cases[] = {{1, 88, 89, 2}, {2, 92, 93, 4}, {0, 90, 91, 0}, {3, 90, 91, 0}, {-1, 90, 91, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        Tasks().ClearGroups();
        // The second argument is the delay, so the ring is still waiting and keeps the position
        // set below, yet its satellites are already laid out and drawn.
        auto* e = Spawn(new CRingEnemy(400, 100, c.look));
        e->x = 400.25f;
        e->y = 100.5f;
        // Satellite 0 at a quarter turn: level with the centre, so behind it.
        e->ringPhase = 0x4000;
        // Drops the calls logged so far, so that the draws counted further down come from this one
        // frame.
        recorder->ClearLog();
        Frame();
        std::vector<CRingEnemy::Satellite> s(e->satellites, e->satellites + 7);
        bool levelSeen = false;
        // The array runs from the smallest y to the largest. Since it is also the drawing order,
        // satellites higher on the screen are painted first and the lower ones cover them.
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            if (i) {
                EXPECT_LE(s[i - 1].y, s[i].y);
            }
            // The comparison is strict and uses whole pixels: the centre 100.5 becomes 100.
            // Satellite 0 at a quarter turn stands at (400.25 + 20, 100.5 - 0), cut to (420, 100),
            // which is level with the centre and therefore counts as behind.
            EXPECT_EQ(s[i].front, s[i].y > 100);
            if (s[i].x == 420) {
                levelSeen = true;
                EXPECT_EQ(s[i].y, 100);
                EXPECT_FALSE(s[i].front);
            }
            const CSpriteCell& cell = EnemyACells[s[i].front ? c.front : c.back];
            EXPECT_FLOAT_EQ(s[i].uv[0], cell.left / 512.0f);
            EXPECT_FLOAT_EQ(s[i].uv[3], cell.bottom / 512.0f);
            // Each look has two neighbouring quad rows, the front one first. Look 2 with a
            // satellite behind the centre reads row 4 + 1 = 5.
            const CFloatRect& q = EnemyQuadRects[c.quadRow + (s[i].front ? 0 : 1)];
            EXPECT_EQ(s[i].cornerX[0], q.x);
            EXPECT_EQ(s[i].cornerX[3], -10.5f + 21.0f);
            EXPECT_EQ(s[i].cornerY[0], -10.5f);
            EXPECT_EQ(s[i].cornerY[3], q.y + q.height);
        }
        EXPECT_TRUE(levelSeen);
        // Drawn in that order, each a 21 × 21 quad around its satellite.
        std::vector<std::vector<CQuadVertex>> draws;
        for (const auto& call : recorder->Calls())
            if (call.kind == d3d::RecordingDevice::kDraw) draws.push_back(VerticesOf(call));
        ASSERT_EQ(draws.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            // The corner at -10.5 plus a further half pixel gives 11 to the left, and the lower
            // edge is 10.5 - 0.5 = 10 below. The satellite at x 420 therefore starts at 409.
            EXPECT_FLOAT_EQ(draws[i][0].x, s[i].x - 11.0f);
            EXPECT_FLOAT_EQ(draws[i][3].y, s[i].y + 10.0f);
        }
    }
}

TEST_F(EnemyTypes, SatellitesOfEqualHeightKeepTheirOrder) {
    // The order a stable sort by height gives, for many phases and positions; ties do occur.
    int ties = 0;
    // A step of 331 gives 198 phases spread over the whole turn, and the remainders by 7 and 5
    // vary the fractions of the position, so that rounding falls differently from ring to ring.
    for (int q = 0; q < 65536; q += 331) {
        CRingEnemy e(400, 100, 1);
        e.x = 400.0f + float(q % 7) * 0.13f;
        e.y = 200.0f + float(q % 5) * 0.21f;
        e.ringPhase = q;
        e.Move(Context());
        std::vector<std::pair<int, int>> expected;
        for (int k = 0; k < 7; ++k) {
            // Seven steps of 9362 make 65534, two short of a full turn, so the satellites are
            // evenly spaced to within the whole-number rounding.
            const int a = (q + 9362 * k) & 0xFFFF;
            expected.push_back(
                {TruncToInt(double(e.x) + 20.0 * AngleSin(a)), TruncToInt(double(e.y) - 16.0 * AngleCos(a))});
        }
        // The enemy's own sort must give exactly this order. If satellites of equal height changed
        // places, their overlap on the screen would change with them.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& l, const auto& r) { return l.second < r.second; });
        for (int k = 0; k + 1 < 7; ++k) ties += expected[k].second == expected[k + 1].second;
        for (int k = 0; k < 7; ++k) {
            ASSERT_EQ(e.satellites[k].x, expected[k].first) << q << " " << k;
            ASSERT_EQ(e.satellites[k].y, expected[k].second) << q << " " << k;
        }
        Tasks().ClearLayers();
    }
    // Without ties an unstable sort would pass as well, so the test insists that enough neighbours
    // of equal height have occurred.
    EXPECT_GT(ties, 10);
}

TEST_F(EnemyTypes, TheRingWeavesDownAndLeavesBelow) {
    auto* e = Spawn(new CRingEnemy(400, 0, 2));
    float minX = 400, maxX = 400, lastY = e->y;
    int frames = 0;
    // The frame limit only ends the loop if the ring should fail to leave; the check of finished
    // after the loop then reports it.
    while (!e->finished && frames < 2000) {
        Frame();
        ++frames;
        minX = std::min(minX, e->x);
        maxX = std::max(maxX, e->x);
        EXPECT_GE(e->y, lastY);
        lastY = e->y;
    }
    EXPECT_TRUE(e->finished);
    // The ring starts at y -96, so it has 728 pixels to go to 632. At an average of one a frame
    // this gives the 728 frames expected below, plus two at the ends.
    EXPECT_GT(e->y, 632.0f);
    // Nine pixels a frame along the cosine of a phase that turns once in 128 frames.
    EXPECT_NEAR(maxX - 400, 188, 1);
    // Summing 9 times the cosine over 128 frames swings 9 * 128 / 2π, about 183.3, to each side.
    // The first step is a full 9 to the right, which shifts the whole path by half a step, 4.5:
    // hence 188 to the right but 179 to the left.
    EXPECT_NEAR(400 - minX, 179, 1);
    // Two pixels along the squared sine: one a frame on average.
    EXPECT_NEAR(frames, 728 + 2, 4);
}

TEST_F(EnemyTypes, TheWeaverFiresOnTheHundredAndTwentyEighthFrameOfItsWeavingThenEvery128) {
    ResetPlayerHistory(100, 560);
    // A copy of the shared generator, compared at the end: neither the weaver's movement nor its
    // shots may draw from it.
    const CMersenneTwister before = State().random;
    auto* e = Spawn(new CWeaverEnemy(400, 0, 1));
    Frame();
    ASSERT_EQ(e->state, 2);
    std::vector<int> shots;
    // The frame before the loop ends with the enemy in state 2, so n counts frames of weaving from
    // 1. A third shot would be due at 384, but the weaver has left by then.
    for (int n = 1; !e->finished && n < 1000; ++n) {
        Frame();
        const auto fresh = NewBullets();
        if (fresh.empty()) continue;
        shots.push_back(n);
        ASSERT_EQ(fresh.size(), 1u);
        // The bullet's step is aimed at the player, so only its length is fixed: 8 in whatever
        // direction.
        EXPECT_NEAR(std::hypot(fresh[0]->targetX, fresh[0]->targetY), 8.0, 1e-4);
    }
    EXPECT_TRUE(e->finished);
    EXPECT_EQ(shots, (std::vector<int>{128, 256}));
    EXPECT_EQ(DrawsSince(before), 0);
}

TEST_F(EnemyTypes, TheLeanIndexFollowsFiveBands) {
    const struct {
        double lean;
        int index;
    } cases[] = {{0.0, 2}, {0.3, 2},   {-0.3, 2}, {0.31, 1},  {0.7, 1}, {0.71, 0},
                 {1.0, 0}, {-0.31, 3}, {-0.7, 3}, {-0.71, 4}, {-1.0, 4}};
    // The limits 0.3 and 0.7 belong to the band nearer the middle: 0.3 still gives 2, 0.31 gives
    // 1, 0.7 still 1 and 0.71 gives 0. Positive leans count down from 2 and negative ones count
    // up.
    for (const auto& c : cases) EXPECT_EQ(CWeaverEnemy::LeanIndex(c.lean), c.index) << c.lean;
}

TEST_F(EnemyTypes, TheWeaversCellFollowsColourAndLeanWithIndexesZeroAndOneMirrored) {
    const struct {
        int colour;
        double lean;
        int cell;
        bool mirrored;
    } cases[] = {{0, 0.9, 85, true},   {0, 0.5, 86, true},  {0, 0.0, 87, false}, {0, -0.5, 86, false},
                 {0, -0.9, 85, false}, {1, 0.9, 82, true},  {1, 0.0, 84, false}, {2, 0.5, 80, true},
                 {2, -0.9, 79, false}, {3, 0.0, 87, false}, {-1, 0.9, 85, true}};
    // Five leans share three cells per colour. For colour 0, leans 0.9 and -0.9 both use cell 85,
    // the first flipped. Colours 3 and -1 fall back to the cells of colour 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << " " << c.lean);
        CWeaverEnemy e(400, 100, c.colour);
        e.lean = c.lean;
        e.Move(Context());
        const CSpriteCell& cell = EnemyACells[c.cell];
        // A mirrored cell is the same picture with its left and right texture edges exchanged, so
        // the expected values trade places while the top edge stays.
        EXPECT_FLOAT_EQ(e.uv[c.mirrored ? 2 : 0], cell.left / 512.0f);
        EXPECT_FLOAT_EQ(e.uv[c.mirrored ? 0 : 2], cell.right / 512.0f);
        EXPECT_FLOAT_EQ(e.uv[1], cell.top / 512.0f);
        Tasks().ClearLayers();
    }
}

TEST_F(EnemyTypes, TheCrosserDropsOnTheNthFrameThePlayerSpendsWithinThirtyTwoPixelsThenEveryThirteen) {
    struct Case {
        int level, first;
    } cases[] = {{2, 7}, {1, 13}, {0, 19}};
    // The first drop comes six frames earlier with each level. At level 0 the shot counter starts
    // at 18 and the nineteenth frame within reach fires; after that the interval is 13 at every
    // level.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Tasks().ClearGroups();
        SetGameLevel(c.level);
        // Held still in the middle; the player comes within reach (x 431) every other frame.
        auto* e = Spawn(new CCrosserEnemy(300, 0, 0));
        e->x = 400.0f;
        Frame();
        std::vector<int> drops;
        int within = 0;
        for (int n = 0; n < 120; ++n) {
            // Reach is strict: 431 is 31 pixels from x 400 and counts, 432 is 32 and does not.
            // Alternating them shows that the counter pauses while the player is away and does not
            // start over. The 60 near frames are enough for the third drop at 19 + 26 = 45.
            const bool near = n % 2 == 1;
            ResetPlayerHistory(near ? 431 : 432, 500);
            Frame();
            within += near;
            if (NewBullets().empty()) continue;
            EXPECT_TRUE(near) << n;
            drops.push_back(within);
        }
        EXPECT_EQ(e->x, 400.0f);
        ASSERT_GE(drops.size(), 3u);
        EXPECT_EQ(drops[0], c.first);
        EXPECT_EQ(drops[1], c.first + 13);
        EXPECT_EQ(drops[2], c.first + 26);
    }
}

TEST_F(EnemyTypes, TheCrosserDropsUpAtAPlayerAboveAndDownOtherwise) {
    const struct {
        int py;
        float targetY;
    } cases[] = {{299, -8.0f}, {300, 8.0f}, {301, 8.0f}};
    SetGameLevel(2);
    State().playerFlags = 8; // the bullets pass through the player
    // The player's height is compared with the crosser's y cut to a whole number. At 300.9 a
    // player at 300 is level and gets a downward shot; compared with the uncut y he would count as
    // above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.py);
        Tasks().ClearGroups();
        ResetPlayerHistory(400, c.py);
        auto* e = Spawn(new CCrosserEnemy(300, 0, 0));
        e->x = 400.0f;
        e->y = 300.9f;
        std::vector<CEnemyBullet*> b;
        // At level 2 the seventh frame within reach fires, so ten frames are enough. The loop
        // stops on the frame of the drop, while the bullet has made only its first part step.
        for (int n = 0; n < 10 && b.empty(); ++n) Frame(), b = NewBullets();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_FLOAT_EQ(b[0]->targetX, 0.0f);
        EXPECT_FLOAT_EQ(b[0]->targetY, c.targetY);
        EXPECT_FLOAT_EQ(b[0]->y, 300.0f + 0.2f * c.targetY); // a fifth of a step from the truncated position
    }
}

TEST_F(EnemyTypes, TheCrosserStartsOnTheSideItsSpeedComesFromAndLeavesPastTheOther) {
    const struct {
        int speed;
        float startX;
    } starts[] = {{-1, 832.0f}, {0, -32.0f}, {3, -32.0f}, {INT_MIN, 832.0f}};
    for (const auto& c : starts) {
        CCrosserEnemy e(250, 0, c.speed);
        EXPECT_EQ(e.x, c.startX) << c.speed;
        EXPECT_EQ(e.y, 250.0f);
        EXPECT_EQ(e.vx, float(c.speed));
    }
    const struct {
        float x, y, vx;
        bool leaves;
    } steps[] = {{828, 300, 4, false},   {829, 300, 4, true},    {-28, 300, -4, false},
                 {-29, 300, -4, true},   {-32, 300, 0, false},   {-32, -32, 0, false},
                 {-32, -32.5f, 0, true}, {-32, 632.5f, 0, true}, {400, 632, 4, false}};
    // The limits are tested after the step and are themselves still inside: 828 + 4 = 832 stays,
    // 829 + 4 = 833 leaves. The height is tested too, with -32 inside and -32.5 outside. State 2
    // is set by hand to skip the wait.
    for (const auto& c : steps) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.vx);
        CCrosserEnemy e(0, 0, 0);
        e.state = 2;
        e.x = c.x;
        e.y = c.y;
        e.vx = c.vx;
        e.Move(Context());
        EXPECT_EQ(e.finished, c.leaves);
        Tasks().ClearLayers();
    }
}

TEST_F(EnemyTypes, ACrosserOfSpeedZeroNeverLeavesAndStaysOffTheCollisionIndex) {
    auto* e = Spawn(new CCrosserEnemy(300, 0, 0));
    // At speed 0 the crosser stays on x -32, which is on the limit but not past it, so the test
    // for leaving is never met. It is still entered for drawing, but cannot be hit.
    for (int n = 0; n < 3000; ++n) {
        Frame();
        ASSERT_FALSE(e->finished);
        ASSERT_FALSE(Registered(e));
    }
    EXPECT_EQ(e->x, -32.0f);
    EXPECT_TRUE(InLayer(e, 3));
}

TEST_F(EnemyTypes, TheDasherFadesInByTwoAFrameTo204Or236ForTintOne) {
    const struct {
        int tint;
        int alpha;
        uint32_t colour;
    } cases[] = {{0, 204, 0xCCFF0000u},
                 {1, 236, 0xEC003C00u},
                 {2, 204, 0xCC0028FFu},
                 {3, 204, 0xCC480090u},
                 {-5, 204, 0xCC480090u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tint);
        Tasks().ClearGroups();
        auto* e = Spawn(new CDasherEnemy(400, 300, c.tint));
        int n = 0;
        // The state is not yet 1 before the first frame, so the n == 0 clause is needed to enter
        // the loop.
        while (e->state == 1 || n == 0) {
            Frame();
            ++n;
            if (e->state == 1) {
                ASSERT_EQ(e->alpha, 2 * n);
            }
        }
        // Steps of 2 reach 202 after 101 frames. The 102nd ends the fade and sets the final alpha,
        // which is 204 except for tint 1, where it jumps to 236. That alpha is the top byte of the
        // colour: 204 is 0xCC and 236 is 0xEC.
        EXPECT_EQ(n, 102);
        EXPECT_EQ(e->state, 2);
        EXPECT_EQ(e->alpha, c.alpha);
        EXPECT_EQ(e->TintColour(), c.colour);
    }
}

TEST_F(EnemyTypes, AFadingDasherNeitherHurtsNorCanBeHit) {
    ResetPlayerHistory(400, 300); // right on it
    auto* e = Spawn(new CDasherEnemy(400, 300, 0));
    for (int n = 1; n <= 101; ++n) {
        Frame();
        ASSERT_EQ(e->state, 1);
        ASSERT_FALSE(Registered(e)) << n;
        ASSERT_TRUE(State().eventQueue.empty()) << n;
        ASSERT_TRUE(InLayer(e, 3));
    }
    // The 102nd frame ends the fade and already counts in full: the same Move registers the
    // rectangle, 18 pixels to each side of (400, 300), and the contact with the player standing
    // there queues event 2.
    Frame();
    EXPECT_EQ(e->state, 2);
    ASSERT_TRUE(Registered(e));
    const RECT& r = State().hitIndex.events[0].rect;
    EXPECT_EQ(r.left, 382);
    EXPECT_EQ(r.top, 282);
    EXPECT_EQ(r.right, 418);
    EXPECT_EQ(r.bottom, 318);
    EXPECT_EQ(State().eventQueue, std::vector<int32_t>{2});
}

TEST_F(EnemyTypes, TheDasherAddsItsTintAndFadesByItsAlphaAndFlashesWhite) {
    auto* e = Spawn(new CDasherEnemy(400, 100, 2));
    Frame();
    const auto* draw = LastDraw();
    ASSERT_NE(draw, nullptr);
    const d3d::DrawState& st = draw->drawState;
    // The tint is added to the texture's colour instead of multiplying it, while the alpha is
    // multiplied, so the transparent parts of the cell stay transparent under the tint.
    EXPECT_EQ(st.stage[0][d3d::kTssColorOp], d3d::kTopAdd);
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaOp], d3d::kTopModulate);
    EXPECT_EQ(st.stage[0][d3d::kTssColorArg2], d3d::kTaDiffuse);
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaArg2], d3d::kTaDiffuse);
    EXPECT_EQ(st.render[d3d::kRsSrcBlend], d3d::kBlendSrcAlpha);
    EXPECT_EQ(st.render[d3d::kRsDestBlend], d3d::kBlendInvSrcAlpha);
    const auto v = VerticesOf(*draw);
    ASSERT_EQ(v.size(), 4u);
    // One frame into the fade the alpha is 2, which gives the top byte 0x02 over the colour of
    // tint 2.
    for (const auto& vx : v) EXPECT_EQ(vx.diffuse, 0x020028FFu);
    // Cell 65: (404, 179)-(462, 226) standing at (3, 13) in a 64 × 64 cell.
    EXPECT_FLOAT_EQ(v[0].x, 400.0f - 29.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[3].y, 100.0f - 19.0f + 47.0f - 0.5f);
    // The cell is 58 by 47 pixels. Its offset from the middle of the 64 × 64 square is 3 - 32 =
    // -29 and 13 - 32 = -19, which puts the left edge at 370.5 and the lower edge at 127.5.
    EXPECT_FLOAT_EQ(v[1].u, 462.0f / 512.0f);
    e->Damage(0, 1);
    recorder->ClearLog();
    Frame();
    // The flash replaces the alpha as well as the tint: the dasher is drawn fully opaque although
    // its fade has barely begun.
    for (const auto& vx : VerticesOf(*LastDraw())) EXPECT_EQ(vx.diffuse, 0xFFFFFFFFu);
}

TEST_F(EnemyTypes, ADasherWhoseStepComesWithin48PixelsOfAnotherKind7TaskStaysWhileItsSpeedDecays) {
    // From (400, 300) at (5, 0) its step would take it to (405, 300).
    const struct {
        float dx, dy;
        int kind;
        bool stays;
    } cases[] = {{47.9f, 0, 7, true}, {48, 0, 7, false},  {-47, 47.9f, 7, true}, {0, 48, 7, false},
                 {0, -47, 7, true},   {-48, 0, 7, false}, {10, 10, 6, false},    {10, 10, 0, false}};
    // The test is a square around the place the step would reach, strict on both axes: (-47, 47.9)
    // blocks although it is about 67 pixels away, while 48 on either axis is clear. Kinds 6 and 0
    // do not block even at (10, 10).
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.kind);
        Tasks().ClearGroups();
        Spawn(new Kind7Post(405.0f + c.dx, 300.0f + c.dy, c.kind));
        auto* e = Spawn(new CDasherEnemy(400, 300, 0));
        e->state = 3;
        e->vx = 5.0f;
        e->vy = 0.0f;
        e->Move(Context());
        EXPECT_EQ(e->x, c.stays ? 400.0f : 405.0f);
        EXPECT_EQ(e->y, 300.0f);
        // The speed falls whether or not the step was taken, from 5 to about 4.79. A blocked
        // dasher therefore still slows down and can aim again, instead of pushing at full speed
        // forever.
        EXPECT_FLOAT_EQ(e->vx, 5.0f - 5.0f / 24.0f);
        EXPECT_EQ(e->state, 3);
        Tasks().ClearLayers();
    }
    // Alone in the group it is never in its own way.
    Tasks().ClearGroups();
    auto* e = Spawn(new CDasherEnemy(400, 300, 0));
    e->state = 3;
    e->vx = 5.0f;
    e->Move(Context());
    EXPECT_EQ(e->x, 405.0f);
}

TEST_F(EnemyTypes, TheDasherChargesAtThePlayerAgainAndAgain) {
    ResetPlayerHistory(400, 590);
    auto* e = Spawn(new CDasherEnemy(400, 100, 1));
    while (e->state == 1 || e->state == 0) Frame();
    // The fade ends in state 2; the next Move aims and enters state 3 with a speed of 5.
    Frame();
    ASSERT_EQ(e->state, 3);
    EXPECT_EQ(e->vx, 0.0f);
    EXPECT_FLOAT_EQ(e->vy, 5.0f); // straight down at the player
    int charges = 1;
    float lastY = e->y;
    for (int n = 0; n < 150; ++n) {
        const int before = e->state;
        Frame();
        // Only a change from 2 to 3 is a new charge. The count starts at 1 because the first one
        // began before the loop.
        charges += before == 2 && e->state == 3;
        EXPECT_GE(e->y, lastY);
        lastY = e->y;
    }
    EXPECT_GE(charges, 3);
    EXPECT_LT(std::fabs(e->x - 400.0f), 0.01f);
    EXPECT_FALSE(e->finished);
}

TEST_F(EnemyTypes, TwoDashersThatCloseHoldEachOtherUp) {
    ResetPlayerHistory(400, 500);
    auto* a = Spawn(new CDasherEnemy(380, 200, 0));
    auto* b = Spawn(new CDasherEnemy(420, 200, 2));
    // The two stand 40 pixels apart at the same height. Each step of at most 5 toward the player
    // ends less than 48 from the other on both axes, so neither may go, and since neither goes,
    // that stays true in every later charge.
    for (int n = 0; n < 102; ++n) Frame();
    ASSERT_EQ(a->state, 2);
    ASSERT_EQ(b->state, 2);
    std::set<int> states;
    for (int n = 0; n < 300; ++n) {
        Frame();
        states.insert(a->state);
        ASSERT_EQ(a->x, 380.0f);
        ASSERT_EQ(a->y, 200.0f);
        ASSERT_EQ(b->x, 420.0f);
        ASSERT_EQ(b->y, 200.0f);
    }
    EXPECT_EQ(states, (std::set<int>{2, 3})) << "they slow down, aim again and stay blocked";
}

TEST_F(EnemyTypes, EveryFourthHopIsAnInstantRiseOf33PixelsAndTheNextHopFollows19FramesLater) {
    auto* e = Spawn(new CHopperEnemy(400, 0));
    Frame();
    ASSERT_EQ(e->state, 2);
    EXPECT_EQ(e->y, 672.0f);
    std::vector<int> hops, rises;
    for (int n = 1; n <= 60; ++n) {
        const float y = e->y, vy = e->vy;
        Frame();
        // The upward speed is exactly -4 only on the frame a hop begins, so that value marks the
        // start of each hop.
        if (e->vy == -4.0f) hops.push_back(n);
        // Looks for a jump of at least 33 pixels beyond what the previous speed explains, which
        // separates the instant rise from an ordinary hop.
        if (e->y <= y + vy - 33.0f) {
            rises.push_back(n);
            EXPECT_EQ(e->vy, 0.0f);
        }
        if (n > 20 && n < 39) {
            EXPECT_EQ(e->y, y) << n; // at rest until the next hop
        }
    }
    // One round takes 34 frames: three hops five frames apart, the rise five frames after the
    // third, then 19 frames until the next hop. So 5, 10, 15 and 20 return as 39, 44, 49 and 54.
    EXPECT_EQ(hops, (std::vector<int>{5, 10, 15, 39, 44, 49}));
    EXPECT_EQ(rises, (std::vector<int>{20, 54}));
}

TEST_F(EnemyTypes, TheHoppersCellFollowsItsHopStepAndStep3Stands17PixelsHigher) {
    const struct {
        int step, cell;
        float lift;
    } cases[] = {{0, 55, 0}, {1, 56, 0}, {2, 57, 0}, {3, 56, 17}};
    // Step 3 shows cell 56 again, as step 1 does, and differs only by moving the whole quad up 17
    // pixels; the top and the bottom edge are both checked so that a stretched quad would fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        CHopperEnemy e(400, 100);
        e.hopStep = c.step;
        e.Move(Context());
        const CSpriteCell& cell = EnemyACells[c.cell];
        EXPECT_FLOAT_EQ(e.uv[0], cell.left / 512.0f);
        EXPECT_FLOAT_EQ(e.cornerY[0], float(cell.anchorY - cell.height / 2) - c.lift);
        EXPECT_FLOAT_EQ(e.cornerY[2],
                        float(cell.anchorY - cell.height / 2 + cell.bottom - cell.top) - c.lift);
        Tasks().ClearLayers();
    }
}

TEST_F(EnemyTypes, TheSwayEnemyMoves102FramesTurnsOnThe103rdAndPulsesBetween07And1) {
    const CMersenneTwister before = State().random;
    auto* e = Spawn(new CSwayEnemy(400, 0, 1));
    Frame();
    ASSERT_EQ(e->state, 2);
    // Both start outside the possible range, so the first frame replaces them.
    double low = 2, high = 0;
    int moved = 0, n = 0;
    while (e->state == 2) {
        const float x = e->x, y = e->y;
        Frame();
        ++n;
        // The state is read after the frame: as long as it is still 2 the enemy moved 4 down. The
        // 103rd frame only reverses the speed and leaves the position alone, so the way down is
        // 102 * 4 = 408 pixels.
        if (e->state == 2) {
            ++moved;
            EXPECT_EQ(e->y, y + 4.0f);
        } else {
            EXPECT_EQ(e->x, x);
            EXPECT_EQ(e->y, y);
        }
        low = std::min(low, e->scale);
        high = std::max(high, e->scale);
    }
    EXPECT_EQ(moved, 102);
    EXPECT_EQ(n, 103);
    EXPECT_EQ(e->state, 3);
    EXPECT_EQ(e->vy, -4.0f);
    while (!e->finished) {
        const float y = e->y;
        Frame();
        if (!e->finished) {
            EXPECT_EQ(e->y, y - 4.0f);
        }
        low = std::min(low, e->scale);
        high = std::max(high, e->scale);
    }
    EXPECT_GE(low, 0.7 - 1e-9);
    EXPECT_LT(low, 0.71);
    // The scale is 1 + 0.15 * (sine - 1), which runs from 0.7 at sine -1 to 1.0 at sine 1. The
    // small margins only allow for rounding.
    EXPECT_LE(high, 1.0 + 1e-9);
    EXPECT_GT(high, 0.99);
    EXPECT_EQ(DrawsSince(before), 0);
}

TEST_F(EnemyTypes, TheSwayEnemysPulseStartsFromItsOwnGeneratorSeededWithTheDelay) {
    const struct { int delay, colour, cell; } cases[] = {{0, 0, 3}, {5, 1, 4}, {-3, 2, 5}, {INT_MIN, 7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        CSwayEnemy e(400, c.delay, c.colour);
        CMersenneTwister own;
        // The seed is the delay as given, before negative values are raised to 0: -3 seeds with
        // its unsigned form although the stored delay is 0. Seeding after the clamp would give
        // every negative delay the same pulse.
        own.Seed(uint32_t(c.delay));
        const int w0 = int((own.Next() >> 1) & 0xFFFF);
        EXPECT_EQ(e.pulse, w0);
        EXPECT_EQ(e.delay, std::max(c.delay, 0));
        e.Move(Context());
        // Each Move first advances the pulse by 0x800, also while the enemy waits out its delay,
        // and then computes scale and offset from the new value. 65536 / 2048 makes 32 frames a
        // pulse.
        const int w = (w0 + 0x800) & 0xFFFF;
        EXPECT_EQ(e.pulse, w);
        const double scale = 1.0 + 0.15 * (AngleSin(w) - 1.0);
        EXPECT_DOUBLE_EQ(e.scale, scale);
        // The cell's quad scaled, and moved along x against the pulse's cosine.
        const CSpriteCell& cell = EnemyACells[c.cell];
        EXPECT_FLOAT_EQ(e.uv[0], cell.left / 512.0f);
        EXPECT_NEAR(e.cornerX[0], (cell.anchorX - cell.width / 2) * scale - 14.0 * AngleCos(w), 1e-4);
        EXPECT_NEAR(e.cornerY[3], (cell.anchorY - cell.height / 2 + cell.bottom - cell.top) * scale, 1e-4);
        Tasks().ClearLayers();
    }
}

TEST_F(EnemyTypes, TypesEightToTenPoseInTheFrameTheyLeaveAndFiveToSevenDoNot) {
    const struct {
        int type, state;
        float x, y, vx, vy;
        bool posed;
    } cases[] = {{5, 2, 795, 300, 0, 2, false}, {6, 2, 797, 300, 0, 2.5f, false},
                 {7, 2, 830, 300, 4, 0, false}, {8, 3, 400, 660, 0, 5, true},
                 {9, 2, 400, -63, 0, -4, true}, {10, 3, 400, 1, 0, -4, true}};
    // Each case stands within one step of its limit. The crosser at 830 with speed 4 reaches 834,
    // past 832, and is gone without being drawn; types 8 to 10 still enter the layer and the
    // collision index in that last Move.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Nothing else empties the index when Move is called directly, and a new enemy may get the
        // address of the one before it, which would make an old entry look like its own.
        State().hitIndex.Clear();
        Tasks().ClearLayers();
        std::unique_ptr<CEnemy> e(Make(c.type, 400, 0, 0));
        e->state = c.state;
        e->x = c.x;
        e->y = c.y;
        e->vx = c.vx;
        e->vy = c.vy;
        e->Move(Context());
        EXPECT_TRUE(e->finished);
        EXPECT_EQ(e->state, -999);
        EXPECT_EQ(InLayer(e.get(), 3), c.posed);
        EXPECT_EQ(Registered(e.get()), c.posed);
        Tasks().ClearLayers();
    }
}

TEST_F(EnemyTypes, TheHitRectangleAndContactBoxOfEachClass) {
    // The player's box is ±8; the contact boxes: ring ±8, weaver ±8, crosser ±6, hopper x ±10, y -10..+22.
    const struct {
        int type;
        RECT hit;
        int dx, dy;
        bool touches;
    } cases[] = {{5, {376, 76, 424, 124}, 15, 0, true},  {5, {376, 76, 424, 124}, 16, 0, false},
                 {6, {376, 76, 424, 124}, 0, -15, true}, {7, {376, 76, 424, 124}, 13, 0, true},
                 {7, {376, 76, 424, 124}, 14, 0, false}, {9, {392, 68, 408, 116}, 0, 29, true},
                 {9, {392, 68, 408, 116}, 0, 30, false}, {9, {392, 68, 408, 116}, 17, 0, true},
                 {9, {392, 68, 408, 116}, 18, 0, false}, {10, {384, 84, 416, 116}, 15, 15, true}};
    // Boxes must overlap, not just touch. For the ring 8 + 8 = 16, so 15 hits and 16 misses; for
    // the hopper the reach is 10 + 8 = 18 sideways and 22 + 8 = 30 with the player below.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.dx << " " << c.dy);
        Tasks().ClearGroups();
        State().eventQueue.clear();
        CEnemy* e = Spawn(Make(c.type, 400, 100, 0));
        // The crosser's constructor takes a height and puts x outside the screen, so it is moved
        // into place by hand.
        if (c.type == 7) e->x = 400.0f;
        ResetPlayerHistory(400 + c.dx, 100 + c.dy);
        Frame();
        // The fractions show that both boxes are built from whole pixels: (400.4, 100.6) must act
        // as (400, 100). The queue is emptied after this because the first frame may already have
        // made a contact.
        e->y = 100.6f;
        e->x = 400.4f;
        State().eventQueue.clear();
        Frame();
        const auto& ev = State().hitIndex.events;
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0].id, 0x7FFF);
        EXPECT_EQ(ev[0].rect.left, c.hit.left);
        EXPECT_EQ(ev[0].rect.top, c.hit.top);
        EXPECT_EQ(ev[0].rect.right, c.hit.right);
        EXPECT_EQ(ev[0].rect.bottom, c.hit.bottom);
        EXPECT_EQ(State().eventQueue, c.touches ? std::vector<int32_t>{2} : std::vector<int32_t>{});
    }
}

// The stage task with the game's own table creates every type from a file's group, with its values.
TEST_F(EnemyTypes, TheSpawnTableCreatesAllElevenTypesWithTheFilesValues) {
    State().playerLives = 2;
    Write("data/corps.bin", tk::QrFormationWriter()
                                .Group({{8, {150, 160, 1}},
                                        {0, {INT_MAX, 0, 1}},
                                        {1, {200, 0, 2}},
                                        {2, {300, 0}},
                                        {3, {400, 0, 1}},
                                        {4, {500, 0, 200}},
                                        {5, {120, 7, 2}},
                                        {6, {130, 8, 5}},
                                        {7, {140, 9, -3}},
                                        {9, {170, -11}},
                                        {10, {180, 12, 2}}})
                                .Build());
    CStageTask stage;
    for (int i = 0; i < 92; ++i) stage.Move(Context());
    ASSERT_EQ(stage.state, 3);
    std::vector<int32_t> voices;
    for (const VoiceRequest& r : voice.Queue()) voices.push_back(r.index);
    EXPECT_EQ(voices, (std::vector<int32_t>{10, 11})) << "the dasher first announces";
    EXPECT_EQ(GetDialogueCue(nullptr), 6);
    ASSERT_EQ(stage.enemies.size(), 11u);
    EXPECT_EQ(Tasks().groups[1].size(), 11u);
    // The stage keeps its enemies in the order of the file, so the index here is the line of the
    // group above.
    const auto at = [&](size_t i) { return stage.enemies[i].Get(); };
    auto* dasher = dynamic_cast<CDasherEnemy*>(at(0));
    ASSERT_NE(dasher, nullptr);
    EXPECT_EQ(dasher->x, 150.0f);
    EXPECT_EQ(dasher->y, 160.0f);
    EXPECT_EQ(dasher->tint, 1);
    EXPECT_EQ(dasher->GetKind(), 7);
    EXPECT_NE(dynamic_cast<CAimerEnemy*>(at(1)), nullptr);
    // The INT_MAX in the file arrives as 1000000, so huge positions are cut before the enemy is
    // made.
    EXPECT_EQ(at(1)->x, 1000000.0f);
    EXPECT_NE(dynamic_cast<CDiverEnemy*>(at(2)), nullptr);
    EXPECT_NE(dynamic_cast<CHeavyEnemy*>(at(3)), nullptr);
    EXPECT_NE(dynamic_cast<CCirclerEnemy*>(at(4)), nullptr);
    EXPECT_NE(dynamic_cast<CSpreadEnemy*>(at(5)), nullptr);
    auto* ring = dynamic_cast<CRingEnemy*>(at(6));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->x, 120.0f);
    EXPECT_EQ(ring->y, -96.0f);
    EXPECT_EQ(ring->delay, 7);
    EXPECT_EQ(ring->look, 2);
    auto* weaver = dynamic_cast<CWeaverEnemy*>(at(7));
    ASSERT_NE(weaver, nullptr);
    EXPECT_EQ(weaver->x, 130.0f);
    EXPECT_EQ(weaver->delay, 8);
    EXPECT_EQ(weaver->colour, 0) << "a colour outside 0..2";
    EXPECT_EQ(weaver->vy, 2.5f);
    auto* crosser = dynamic_cast<CCrosserEnemy*>(at(8));
    ASSERT_NE(crosser, nullptr);
    // The crosser's first value is its height; x follows from the sign of the speed, and -3 starts
    // it at 832.
    EXPECT_EQ(crosser->x, 832.0f);
    EXPECT_EQ(crosser->y, 140.0f);
    EXPECT_EQ(crosser->delay, 9);
    EXPECT_EQ(crosser->vx, -3.0f);
    EXPECT_EQ(crosser->shotCounter, 18);
    auto* hopper = dynamic_cast<CHopperEnemy*>(at(9));
    ASSERT_NE(hopper, nullptr);
    EXPECT_EQ(hopper->x, 170.0f);
    EXPECT_EQ(hopper->y, 672.0f);
    // The file's -11 is raised to 0, so a negative delay means no wait.
    EXPECT_EQ(hopper->delay, 0);
    auto* sway = dynamic_cast<CSwayEnemy*>(at(10));
    ASSERT_NE(sway, nullptr);
    EXPECT_EQ(sway->x, 180.0f);
    EXPECT_EQ(sway->y, -64.0f);
    EXPECT_EQ(sway->delay, 12);
    EXPECT_EQ(sway->colour, 2);
    CMersenneTwister own;
    // Repeats the constructor's single draw with the file's delay as the seed, so a pulse taken
    // from the shared generator would not match.
    own.Seed(12);
    EXPECT_EQ(sway->pulse, int((own.Next() >> 1) & 0xFFFF));
}

TEST_F(EnemyTypes, ExtremeFormationValuesRunCleanly) {
    // 1000001 lies one past the value to which the spawn table cuts INT_MAX. Make bypasses that
    // table, so the constructors get these numbers uncut.
    const int values[] = {INT32_MIN, -1000001, -1, 0, 1, 1000001, INT32_MAX};
    ResetPlayerHistory(400, 500);
    for (int level = 0; level <= 2; level += 2) {
        SetGameLevel(level);
        // Six types with 7 * 7 value pairs at two levels make 588 enemies. Where the third value
        // is INT32_MAX the second becomes 3, so for the delayed types that extreme is reached by
        // an enemy that starts moving early in the run.
        for (int type = 5; type <= 10; ++type)
            for (int a : values)
                for (int v : values) Spawn(Make(type, a, v == INT32_MAX ? 3 : v, v));
    }
    for (int n = 0; n < 700; ++n) {
        // Keeps the recorder from piling up the draws of several hundred enemies over 700 frames.
        recorder->ClearLog();
        Frame();
        for (auto& h : held) {
            // This test spawns nothing but enemies, which is what makes the unchecked cast valid.
            auto* e = static_cast<CEnemy*>(h.Get());
            ASSERT_TRUE(std::isfinite(e->x) && std::isfinite(e->y));
        }
    }
}

} // namespace
