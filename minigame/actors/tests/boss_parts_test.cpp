// The boss's sub-enemies frame by frame: the armour part's glide, glow and removal, the bomber's bursts, the
// orbiter's circle and aimed fire, the beam's three phases, and the pose step they share.
#include <cmath>
#include <functional>
#include <memory>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/boss_parts.h"
#include "minigame/actors/bullet.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/tests/boss_fixture.h"

namespace d3d = plat::d3d;

namespace {

// Steps the boss's sub-enemies and compares them with positions, velocities and random draws
// worked out separately. Some tests spawn a task and run whole frames, so its movement,
// rectangles, events and draws come about as in play; others build the object directly and call
// Move, SetPose or Damage, which lets them count single steps. Events, rectangles and score live
// in shared state, so they are cleared before a round that counts them. FramesUntil and ShotFinds
// reduce a wait and a hit lookup to one value that can be compared.
class BossParts : public qract::BossFixture {
  protected:
    // Frames until the predicate holds (at most `limit`); the frames taken, or -1.
    int FramesUntil(const std::function<bool()>& done, int limit = 5000) {
        // The predicate is looked at only after a frame has run, so a condition that already holds
        // still costs one frame and gives 1. A result above 0 therefore means success, which is
        // what callers assert.
        for (int n = 1; n <= limit; ++n) {
            Frame();
            if (done()) return n;
        }
        return -1;
    }
    // What a shot over the rectangle would find.
    CTask* ShotFinds(const RECT& r) {
        CTask* owner = nullptr;
        int32_t id = 0;
        return FindHitRect(r, &owner, &id) ? owner : nullptr;
    }
};

// The way from (-120, 148) to (308, 228) is about 435 pixels, so at speed 5 the glide takes some
// 87 frames, far below the limit of FramesUntil.
TEST_F(BossParts, AnArmourPartGlidesOntoItsSlotGlowsFor128FramesAndThenReportsZeroHitPoints) {
    auto* part = Spawn(new CBossArmorPart(-120, 148, 308, 228));
    EXPECT_EQ(part->GetKind(), 7);
    EXPECT_EQ(part->GetHp(0), 99999);
    Frame();
    // The first frame loads and aims (speed 5 towards the slot) without moving.
    EXPECT_EQ(part->state, 2);
    EXPECT_EQ(part->x, -120.0f);
    EXPECT_NEAR(std::hypot(part->vx, part->vy), 5.0, 0.01);
    EXPECT_GT(part->vx, 0.0f);
    EXPECT_GT(part->vy, 0.0f);
    ASSERT_GT(FramesUntil([&] { return part->state == 3; }), 0);
    // Exact equality is intended: steps of speed 5 would rarely end on the slot, so the part has
    // to take over the slot's coordinates when it arrives.
    EXPECT_EQ(part->x, 308.0f);
    EXPECT_EQ(part->y, 228.0f);
    EXPECT_EQ(part->GetHp(0), 99999);
    int glowing = 0;
    while (part->state == 3 && glowing < 1000) {
        Frame();
        ++glowing;
        if (part->state == 3) {
            // The glow rises by 2 a frame: 254 after frame 127. The 128th step would give 256, so
            // it ends at 255 and the state changes to 4 in that same frame.
            EXPECT_EQ(part->glow, 2 * glowing);
        }
    }
    EXPECT_EQ(glowing, 128);
    EXPECT_EQ(part->glow, 255);
    // Zero hit points are the signal the boss waits for before it appears, so this must not come
    // before the glow is over.
    EXPECT_EQ(part->GetHp(0), 0);
    EXPECT_EQ(part->state, 4);
    // Settled, it stays, shows and glows white (added colour) until the boss removes it.
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_FALSE(part->finished);
    EXPECT_TRUE(InLayer(part, 3));
    ASSERT_NE(LastDraw(), nullptr);
    EXPECT_EQ(VerticesOf(*LastDraw())[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(LastDraw()->drawState.stage[0][d3d::kTssColorOp], d3d::kTopAdd);
    EXPECT_EQ(LastDraw()->drawState.stage[0][d3d::kTssAlphaOp], d3d::kTopSelectArg1);
}

TEST_F(BossParts, OnlyTheBossesRemovalCallEndsAnArmourPart) {
    // Both arguments have to be -99999. The rows try a shot larger than the reported hit points,
    // each half of the removal call alone, and -999, and none of these may end the part.
    const struct {
        int hit, amount;
        bool ends;
    } cases[] = {{0x7FFF, 99999, false},
                 {-99999, 0, false},
                 {0, -99999, false},
                 {-999, 99999, false},
                 {-99999, -99999, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hit << ", " << c.amount);
        CBossArmorPart part(0, 0, 100, 100);
        // Damage returns false even for the call that removes the part, so a caller can't read the
        // removal from the result; it shows only in finished and state.
        EXPECT_FALSE(part.Damage(c.hit, c.amount));
        EXPECT_EQ(part.finished, c.ends);
        EXPECT_EQ(part.state, c.ends ? -999 : 0);
        EXPECT_EQ(part.GetHp(0), 99999);
    }
}

TEST_F(BossParts, ABomberKicksTowardsItsGoalGrowsToFullSizeAndReusesItsFirstKickAfterAStall) {
    auto* b = Spawn(new CBossBomber(400, 270, 100, 700));
    EXPECT_EQ(b->GetHp(0), 200);
    EXPECT_EQ(b->GetKind(), 0);
    Frame();
    const float kx = b->kickX, ky = b->kickY;
    // Aim gets start minus goal, here (300, -430), so the kick of length 5 takes the negated sine
    // and the positive cosine to point back at the goal.
    const int a = Aim(400 - 100, 270 - 700);
    EXPECT_FLOAT_EQ(kx, float(-5.0 * AngleSin(a)));
    EXPECT_FLOAT_EQ(ky, float(5.0 * AngleCos(a)));
    EXPECT_FLOAT_EQ(b->scale, 0.425f);
    bool reKicked = false;
    for (int i = 0; i < 200 && !b->finished; ++i) {
        const float before = std::fabs(b->vx);
        Frame();
        // Between kicks the speed only falls, so a rise of |vx| marks a new kick. This needs a
        // goal to the side: with one straight below, vx would give no usable signal.
        if (!b->finished && std::fabs(b->vx) > before) {
            reKicked = true;
            // Equality with the stored first kick shows that the bomber doesn't aim again from the
            // place where it stalled.
            EXPECT_EQ(b->vx, kx);
            EXPECT_EQ(b->vy, ky);
        }
    }
    EXPECT_TRUE(reKicked);
    EXPECT_EQ(b->scale, 1.0f);
}

TEST_F(BossParts, AShotBomberOrOrbiterPays300AndExplodesOnItsNextMove) {
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        // Tasks, handles and score from the first round would spoil the second, which expects
        // exactly one explosion and a score of exactly 300.
        Tasks().ClearGroups();
        held.clear();
        State().score = 0;
        // The orbiter needs a living task of kind 8 to circle, or it would end in its first frame
        // before any shot. The bomber's round merely tolerates the probe.
        Spawn(new qract::BossProbe(400, 140));
        CEnemy* e = kind == 0 ? static_cast<CEnemy*>(Spawn(new CBossBomber(400, 270, 300, 700)))
                              : Spawn(new CBossOrbiter(7));
        Frame();
        EXPECT_FALSE(e->Damage(0x7FFF, 150));
        EXPECT_EQ(e->flash, 2);
        // 150 and then 50 use up the 200 hit points. Damage reports the kill but pays nothing;
        // score and explosion follow in the next frame, when the enemy moves.
        EXPECT_TRUE(e->Damage(0x7FFF, 50));
        EXPECT_EQ(GetScore(), 0);
        Frame();
        EXPECT_TRUE(e->finished);
        EXPECT_EQ(GetScore(), 300);
        const auto blasts = TasksOf<CExplosionTask>();
        ASSERT_EQ(blasts.size(), 1u);
        EXPECT_EQ(blasts[0]->drawLayer, 3);
        EXPECT_FALSE(blasts[0]->loud);
        EXPECT_EQ(blasts[0]->flags, 0);
    }
}

TEST_F(BossParts, AnOrbiterCirclesTheBossFromTheTopClockwiseAndFiresAimedBulletsFromItsOwnGenerator) {
    auto* boss = Spawn(new qract::BossProbe(400, 200));
    auto* o = Spawn(new CBossOrbiter(12345));
    EXPECT_EQ(o->x, 0.0f);
    EXPECT_EQ(o->y, 0.0f);
    // This copy has to stay in step with the orbiter's generator: one draw a frame, whether or not
    // it fires. An extra draw on either side would shift all later firing frames.
    CMersenneTwister mine;
    mine.Seed(12345);
    const CMersenneTwister game = State().random;
    int expectedBullets = 0;
    uint64_t newest = o->Serial();
    for (int f = 0; f < 400; ++f) {
        // The angle moves 640 of 65536 a frame, so a circle takes 102.4 frames. Frame 0 has angle
        // 0 and puts the orbiter at (400, 40), the top of an ellipse 200 wide and 160 high from
        // its centre.
        const int a = (f * 640) & 0xFFFF;
        Frame();
        ASSERT_FALSE(o->finished) << f;
        EXPECT_FLOAT_EQ(o->x, float(400 + 200 * AngleSin(a))) << f;
        EXPECT_FLOAT_EQ(o->y, float(200 - 160 * AngleCos(a))) << f;
        const bool fires = (mine.Next() >> 1) % 200 == 0;
        std::vector<CEnemyBullet*> shots;
        for (CEnemyBullet* b : TasksOf<CEnemyBullet>())
            if (b->Serial() > newest) shots.push_back(b);
        // The mark is raised after the whole list has been collected, so a second bullet fired in
        // the same frame would still be counted and fail the size check.
        for (CEnemyBullet* b : shots) newest = std::max(newest, b->Serial());
        ASSERT_EQ(shots.size(), fires ? 1u : 0u) << f;
        if (fires) {
            ++expectedBullets;
            // Aimed from the truncated difference to the player at (400, 400).
            const int want = Aim(TruncToInt(double(o->x) - 400), TruncToInt(double(o->y) - 400));
            EXPECT_FLOAT_EQ(shots[0]->targetX, float(-8.0 * AngleSin(want)));
            EXPECT_FLOAT_EQ(shots[0]->targetY, float(8.0 * AngleCos(want)));
        }
    }
    EXPECT_GT(expectedBullets, 0);
    EXPECT_EQ(DrawsSince(game), 0) << "the game's generator is never drawn from";
    // The boss's defeat ends it.
    boss->hp = 0;
    Frame();
    EXPECT_TRUE(o->finished);
}

TEST_F(BossParts, TheBeamWarnsFor60FramesFiresWideningTo1AndFadesFor60) {
    auto* beam = Spawn(new CBossBeam(400, 280));
    EXPECT_EQ(beam->GetKind(), 6);
    EXPECT_EQ(beam->GetHp(0), 240);
    // The player stands in the beam's path the whole time.
    ResetPlayerHistory(400, 450);
    std::vector<int> phases;
    int hurtFrames = 0, hurtOutsideFiring = 0;
    float lastWidth = 0.2f;
    for (int f = 0; f < 300 && !beam->finished; ++f) {
        // EventCount counts the whole queue, so without this the contacts of earlier frames would
        // be added again to each later one.
        State().eventQueue.clear();
        Frame();
        // The state is read after the frame, so the frame that switches phase counts for the new
        // one. The closing -999 is recorded because the loop tests finished only afterwards.
        if (phases.empty() || phases.back() != beam->state) phases.push_back(beam->state);
        const int hurt = EventCount(2);
        if (beam->state == 2) {
            EXPECT_GE(beam->width, lastWidth);
            EXPECT_LE(beam->width, 1.0f);
            if (beam->life >= 60) hurtFrames += hurt;
        } else if (beam->state == 1) {
            EXPECT_EQ(beam->alpha, 100);
            EXPECT_EQ(beam->width, 0.2f);
            hurtOutsideFiring += hurt;
        }
        if (beam->state == 3) hurtOutsideFiring += hurt;
        lastWidth = beam->width;
        // The beam hurts through the event queue alone and registers no rectangle, so shots have
        // nothing to find.
        EXPECT_TRUE(RectsOf(beam).empty());
        EXPECT_EQ(beam->GetHp(0), beam->life);
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, -999}));
    EXPECT_EQ(hurtOutsideFiring, 0);
    EXPECT_GT(hurtFrames, 100);
}

TEST_F(BossParts, TheBeamsPhasesLastTheirFramesAndItsWidthStepsBy0_1) {
    CBossBeam beam(400, 280);
    int frames[4] = {};
    std::vector<float> widths;
    for (int f = 0; f < 1000 && !beam.finished; ++f) {
        // The loading frame is the first of the warning.
        const int phase = beam.state == 0 ? 1 : beam.state;
        beam.Move(Context());
        ASSERT_TRUE(phase >= 1 && phase <= 3);
        ++frames[phase];
        if (phase == 1) {
            EXPECT_EQ(beam.alpha, 100);
            EXPECT_EQ(beam.width, 0.2f);
        } else if (phase == 2) {
            widths.push_back(beam.width);
            // The first firing frame has alpha 110, the fifteenth 250, and from the sixteenth on
            // it is held at 255.
            EXPECT_EQ(beam.alpha, std::min(100 + 10 * int(widths.size()), 255));
        } else {
            EXPECT_EQ(beam.alpha, 100);
        }
    }
    EXPECT_TRUE(beam.finished);
    EXPECT_EQ(frames[1], 60);
    EXPECT_EQ(frames[2], 121);
    EXPECT_EQ(frames[3], 60);
    ASSERT_GE(widths.size(), 9u);
    // These are 0.3 to 0.9. The eighth width is left out, since summed float steps may land just
    // beside 1; the ninth has to be exactly 1.
    for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(widths[k], 0.3 + 0.1 * double(k), 1e-5) << k;
    EXPECT_EQ(widths[8], 1.0f);
    EXPECT_EQ(widths.back(), 1.0f);
    EXPECT_NEAR(beam.width, 0.2f, 1e-6) << "faded back to its narrowest";
}

// The pose step's animation: a new cell every three frames through 77, 78, 76 while the class's condition
// holds; at rest of the condition the counter and index go back to 0.
TEST_F(BossParts, TheSharedPoseStepAnimatesOnlyWhileTheClassesConditionHolds) {
    // The limit applies to each component and is strict: (2.9, -2.9) counts as slow for the armour
    // part although its length is about 4.1, while 3.0 on one axis is already fast.
    const struct {
        const char* what;
        std::function<CBossSubEnemy*()> make;
        float vx, vy;
        bool animates;
    } cases[] = {
        {"armour part moving fast", [] { return new CBossArmorPart(0, 0, 0, 0); }, 3.0f, 0.0f, false},
        {"armour part slow", [] { return new CBossArmorPart(0, 0, 0, 0); }, 2.9f, -2.9f, true},
        {"bomber moving fast", [] { return new CBossBomber(0, 0, 0, 0); }, 0.0f, -3.5f, false},
        {"bomber slow", [] { return new CBossBomber(0, 0, 0, 0); }, 1.0f, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CBossSubEnemy> e(c.make());
        e->state = 2;
        std::vector<int> cells;
        for (int f = 0; f < 10; ++f) {
            e->vx = c.vx;
            e->vy = c.vy;
            e->SetPose();
            cells.push_back(e->animFrame);
        }
        // The index is read after the step, so the change made by the third call already shows in
        // the third entry and the first 0 appears only twice. After index 2 it wraps to 0.
        const std::vector<int> moving = {0, 0, 1, 1, 1, 2, 2, 2, 0, 0};
        EXPECT_EQ(cells, c.animates ? moving : std::vector<int>(10, 0));
    }
}

// Contact within 12 pixels of the truncated position (strict), unless the player cannot be hit; the hit
// rectangle 18 pixels around it every frame.
TEST_F(BossParts, ContactAndTheHitRectangleOfTheSharedPoseStep) {
    // With the position cut to (300, 200), 19 pixels on an axis hurt and 20 don't. The player at
    // 320 proves the cut, being only 19.3 from 300.7. At (281, 219) both axes are 19 off, so the
    // reach is a square. Flag 8 prevents contact, flag 4 doesn't.
    const struct {
        int px, py, flags;
        bool hurts;
    } cases[] = {{300, 200, 0, true},  {319, 200, 0, true},  {320, 200, 0, false}, {281, 219, 0, true},
                 {280, 200, 0, false}, {300, 180, 0, false}, {300, 200, 8, false}, {300, 200, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "player at " << c.px << ", " << c.py << ", flags " << c.flags);
        State().hitIndex.Clear();
        State().eventQueue.clear();
        State().playerFlags = c.flags;
        ResetPlayerHistory(c.px, c.py);
        CBossArmorPart part(0, 0, 0, 0);
        part.x = 300.7f;
        part.y = 200.2f;
        // State 4 is the settled state, so Move skips loading and gliding and leaves the
        // fractional position as set.
        part.state = 4;
        part.Move(Context());
        EXPECT_EQ(EventCount(2), c.hurts ? 1 : 0);
        const auto rects = RectsOf(&part);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].left, 282);
        EXPECT_EQ(rects[0].top, 182);
        EXPECT_EQ(rects[0].right, 318);
        EXPECT_EQ(rects[0].bottom, 218);
    }
}

// The edge cases of the sub-enemies, each on a fresh group.
TEST_F(BossParts, EdgeCases) {
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"an unsettled armour part absorbs a shot, a settled one lets it through",
         [&] {
             auto* part = Spawn(new CBossArmorPart(300, 200, 300, 300));
             ASSERT_GT(FramesUntil([&] { return part->state == 3; }), 0);
             const RECT shot{295, 295, 305, 305};
             EXPECT_EQ(ShotFinds(shot), part);
             // The amount exceeds the 99999 hit points reported, which shows that the shot isn't
             // subtracted from them.
             EXPECT_FALSE(part->Damage(0x7FFF, 100000));
             EXPECT_FALSE(part->finished);
             while (part->state == 3) Frame();
             Frame();
             EXPECT_EQ(RectsOf(part).size(), 1u) << "it still registers";
             EXPECT_EQ(ShotFinds(shot), nullptr);
         }},
        {"a bomber whose goal is at y 700 leaves the field first",
         [&] {
             auto* b = Spawn(new CBossBomber(400, 270, 400, 700));
             float lastY = 0;
             for (int f = 0; f < 2000 && !b->finished; ++f) {
                 lastY = b->y;
                 Frame();
             }
             EXPECT_TRUE(b->finished);
             // The limit is 664: the y before the last frame is still at or below it and the one
             // after is beyond it, so the bomber ends in the very frame it crosses.
             EXPECT_GT(b->y, 664.0f);
             EXPECT_LT(b->y, 698.0f) << "the goal was not reached";
             EXPECT_LE(lastY, 664.0f);
         }},
        {"an orbiter with no task of kind 8 ends in its first frame",
         [&] {
             auto* o = Spawn(new CBossOrbiter(1));
             // Another task is present but isn't of kind 8, so the orbiter must choose its centre
             // by kind and not take whatever it finds.
             Spawn(new qract::FakeTarget);
             Frame();
             EXPECT_TRUE(o->finished);
             EXPECT_TRUE(TasksOf<CEnemyBullet>().empty());
             EXPECT_TRUE(RectsOf(o).empty());
         }},
        {"an orbiter's angle wraps at 65536 and its position uses the angle before the step",
         [&] {
             Spawn(new qract::BossProbe(400, 300));
             auto* o = Spawn(new CBossOrbiter(1));
             Frame();
             // 65216 + 640 = 65856, which wraps to 320. The position of that frame still belongs
             // to 65216, just before the top.
             o->angle = 65536 - 320;
             Frame();
             EXPECT_EQ(o->angle, 320);
             EXPECT_FLOAT_EQ(o->x, float(400 + 200 * AngleSin(65536 - 320)));
             EXPECT_FLOAT_EQ(o->y, float(300 - 160 * AngleCos(65536 - 320)));
         }},
        {"the beam is never in the collision index and reports its life as hit points",
         [&] {
             auto* beam = Spawn(new CBossBeam(400, 300));
             // A hundred frames pass the 60 of warning and land in the firing phase, with 240 -
             // 100 = 140 hit points left.
             for (int i = 0; i < 100; ++i) Frame();
             EXPECT_EQ(beam->state, 2);
             EXPECT_FALSE(beam->IsAlive(0));
             EXPECT_TRUE(State().hitIndex.events.empty());
             EXPECT_EQ(ShotFinds(RECT{300, 0, 500, 600}), nullptr);
             EXPECT_EQ(beam->GetHp(0), 140);
         }},
        {"the beam reports kind 6 and any Damage ends it",
         [&] {
             for (const auto& [hit, amount] :
                  std::vector<std::pair<int, int>>{{0, 0}, {0x7FFF, 1}, {-999, 99999}}) {
                 CBossBeam beam(400, 300);
                 EXPECT_EQ(beam.GetKind(), 6);
                 EXPECT_TRUE(beam.Damage(hit, amount));
                 EXPECT_TRUE(beam.finished);
                 EXPECT_EQ(beam.state, -999);
             }
         }},
    };
    // The cases run as lambdas, so a failed ASSERT leaves only its own case and the following ones
    // still run from cleared groups.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tasks().ClearGroups();
        held.clear();
        State().hitIndex.Clear();
        c.run();
    }
}

} // namespace
