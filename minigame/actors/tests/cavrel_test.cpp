// Character 1: the beam that spends its budget on the enemies it passes, the missiles that drift, climb and
// home on the nearest enemy body, their smoke trail, and the preview that shows powers 0 and 2.
#include <cmath>
#include <set>
#include <vector>

#include "minigame/actors/cavrel.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/actors/tests/powered_character_fixture.h"
#include "minigame/framework/angle.h"
#include "minigame/game/game_app.h"
#include "minigame/game/tests/frame_driver.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_formation.h"

namespace {

// Checks the character's weapons at three levels: lone beams, missiles and puffs moved by hand,
// the character fired through the fixture's frames, and a full demonstration in the game loop. A
// missile goes through numbered states: 0 loads, 1 drifts, 2 climbs and 3 homes, and several tests
// write the state directly to reach the part they need. Homing and missile hits look only at
// rectangles filed under kBody, whereas a beam also damages other ids. Random effects are checked
// by copying the generator and drawing from the copy in the same order, so the order of draws in
// the code is part of what is fixed here.
constexpr int kBody = 0x7FFF;

// A target that knows where it is, as the enemies do.
class Body : public qract::FakeTarget {
  public:
    // The default of 1000 hit points is more than the 600 a missile deals, so one hit does not use
    // up the target.
    Body(float px, float py, int hp = 1000) : FakeTarget(hp) {
        x = px;
        y = py;
    }
    // Homing takes its direction from this point and not from the rectangle in the collision
    // index; the two can differ, as the last part of the FindTarget test shows.
    bool GetPosition(float out[2]) override {
        out[0] = x;
        out[1] = y;
        return true;
    }
};

// There are two ways to drive objects here. Make and Frame run the character with its input, while
// Step moves one object that usually lives on the stack and is in no task group.
class CavrelTest : public qract::PoweredCharacterTest<CCavrelPlayer, 1> {
  protected:
    void TearDown() override {
        // Shots still in the groups are dropped while the fixture they were made in is standing.
        Tasks().ClearGroups();
        PoweredCharacterTest::TearDown();
    }
    // A missile past its loading frame, homing straight up at full speed.
    static void Homing(CCavrelMissile& m) {
        // Call this only after one Step, because the first Move is the loading frame and leaves
        // the missile in state 1. The acceleration (0, -1) is the unit vector for heading 0,
        // straight up, and so agrees with the velocity.
        m.state = 3;
        m.vx = 0.0f;
        m.vy = -6.0f;
        m.ax = 0.0f;
        m.ay = -1.0f;
        m.trail = true;
    }
    void Step(CTask& t) {
        // With the layers emptied first, InLayer tells whether this very Move asked for the object
        // to be drawn.
        Tasks().ClearLayers();
        t.Move(Context());
    }
};

// ---- the character ----

TEST_F(CavrelTest, HoldingFiresTheFirstBeamAfterSevenFramesThenEveryThirteenWithTheBudgetOfThePower) {
    struct Case {
        // The budget is 200 for each level of power: 200, 400 and 600.
        int power, budget;
    };
    for (const Case c : {Case{1, 200}, Case{2, 400}, Case{3, 600}}) {
        SCOPED_TRACE(c.power);
        Make(false);
        Frame();
        Frame();
        p->power = c.power;
        std::vector<int> fired;
        for (int f = 1; f <= 40; ++f) {
            // Earlier shots are finished and removed before the frame runs, so Made returns only
            // what this frame fired. Otherwise a beam in flight would be counted again on each
            // frame, and its position would no longer be the launch point.
            for (auto& h : Tasks().groups[2]) h.Get()->finished = true;
            Tasks().RemoveFinished();
            Frame(0, 0, true);
            for (CCavrelBeam* b : Made<CCavrelBeam>()) {
                fired.push_back(f);
                EXPECT_EQ(b->x, 400.0f);
                EXPECT_EQ(b->y, 340.0f);
                EXPECT_EQ(b->vx, 0.0f);
                EXPECT_EQ(b->vy, -8.0f);
                EXPECT_EQ(b->budget, c.budget);
                EXPECT_EQ(b->kind, 2);
            }
            EXPECT_TRUE(Made<CPlayerShot>().empty());
        }
        // The first beam comes on frame 7 and the others 13 apart; a fourth would come on frame
        // 46, after the loop has ended.
        EXPECT_EQ(fired, (std::vector<int>{7, 20, 33}));
        for (const auto& e : se.Queue()) EXPECT_NE(e.index, 4) << "the beam makes no sound";
        Tasks().ClearGroups();
    }
}

TEST_F(CavrelTest, NoBeamOrMissileWhileCollisionsAreOffOrTheKeyIsUp) {
    Make(false);
    Frame();
    Frame();
    // Power 3 has both weapons, so their absence can come only from the key or from the collision
    // switch.
    p->power = 3;
    for (int f = 0; f < 30; ++f) Frame();
    EXPECT_TRUE(Made<CCavrelBeam>().empty());
    EXPECT_TRUE(Made<CCavrelMissile>().empty()) << "no missile without the key";
    State().collisionEnabled = false;
    // Thirty frames with the key held would otherwise be enough for a missile on the first frame
    // and a beam on the seventh.
    for (int f = 0; f < 30; ++f) Frame(0, 0, true);
    EXPECT_TRUE(Made<CCavrelBeam>().empty());
    EXPECT_TRUE(Made<CCavrelMissile>().empty());
}

TEST_F(CavrelTest, HoldingLaunchesAMissileEvery60_45Or30FramesByPowerToAlternateSides) {
    struct Case {
        int power, period;
    };
    for (const Case c : {Case{1, 60}, Case{2, 45}, Case{3, 30}}) {
        SCOPED_TRACE(c.power);
        Make(false);
        Frame();
        Frame();
        p->power = c.power;
        std::vector<int> launched;
        std::vector<float> sides;
        // The loop ends exactly on the third launch; with a period of 60 that is frame 121.
        for (int f = 1; f <= 2 * c.period + 1; ++f) {
            // Missiles are left in flight here, so a launch shows as a larger count and the new
            // one is last in the list. Its first Move only loads, which is why the launch position
            // and speed can still be read after the frame.
            const size_t before = Made<CCavrelMissile>().size();
            Frame(0, 0, true);
            const auto missiles = Made<CCavrelMissile>();
            if (missiles.size() > before) {
                launched.push_back(f);
                const CCavrelMissile* m = missiles.back();
                sides.push_back(m->vx);
                EXPECT_EQ(m->x, 400.0f);
                EXPECT_EQ(m->y, 340.0f);
                EXPECT_EQ(m->vy, 2.0f);
                EXPECT_EQ(m->heading, 0);
            }
        }
        EXPECT_EQ(launched, (std::vector<int>{1, 1 + c.period, 1 + 2 * c.period}));
        EXPECT_EQ(sides, (std::vector<float>{2.0f, -2.0f, 2.0f}));
        // The side flips after each launch: right, left, right, so the fourth would go left.
        EXPECT_FALSE(p->launchRight);
        Tasks().ClearGroups();
    }
}

// ---- the beam ----

TEST_F(CavrelTest, ABeamSpendsWhatEachEnemyHadAndFliesOnWhileBudgetIsLeft) {
    // Budget 200: an enemy of 150 dies and leaves 50 for the next, which ends the beam unless it had less.
    struct Case {
        // The beam offers its whole remaining budget as damage and then subtracts the hit points
        // the enemy had. With 50 left, an enemy of 50 brings it to 0 and ends it, one of 49 leaves
        // 1 and lets it fly on, and one of 400 takes it to -350, so the budget may go below zero.
        int secondHp;
        bool beamEnds;
        int budgetAfter;
    };
    for (const Case c : {Case{50, true, 0}, Case{49, false, 1}, Case{400, true, -350}}) {
        SCOPED_TRACE(c.secondHp);
        Body first(400, 300, 150), second(400, 200, c.secondHp);
        CCavrelBeam beam(400, 340, 8.0f, 1);
        Step(beam);
        std::vector<int> budgets;
        // Thirty frames at 8 bring the beam from 340 to 100 at the furthest, still inside the
        // field, so only the budget can finish it here.
        for (int f = 0; f < 30 && !beam.finished; ++f) {
            State().hitIndex.Clear();
            // The index is rebuilt for each frame from the living targets only, so a dead enemy
            // cannot be hit twice while the beam passes through its rectangle.
            if (first.alive) State().hitIndex.AddRect(RECT{390, 290, 410, 310}, &first, kBody);
            // This one is filed under id 3 to show that the beam hits ids other than kBody and
            // hands the id on to Damage.
            if (second.alive) State().hitIndex.AddRect(RECT{390, 190, 410, 210}, &second, 3);
            Step(beam);
            budgets.push_back(beam.budget);
            EXPECT_EQ(InLayer(&beam, 4), !beam.finished);
        }
        EXPECT_EQ(first.damageCalls, (std::vector<std::pair<int, int>>{{kBody, 200}}));
        EXPECT_FALSE(first.alive);
        EXPECT_EQ(second.damageCalls, (std::vector<std::pair<int, int>>{{3, 50}}));
        EXPECT_EQ(beam.finished, c.beamEnds);
        EXPECT_EQ(beam.budget, c.budgetAfter);
    }
}

TEST_F(CavrelTest, ABeamWaitsAFrameThenFliesAnimatedAndLeavesTheField) {
    CCavrelBeam beam(400, 40, 8.0f, 2);
    Step(beam);
    EXPECT_EQ(beam.state, 1);
    EXPECT_EQ(beam.y, 40.0f);
    EXPECT_FALSE(InLayer(&beam, 4));

    // The tick starts at 2, so the first moving frame already shows frame 1 (sprite 10); each frame
    // shows for three Moves.
    const int sprites[] = {10, 10, 10, 11};
    // The ticks 3, 4 and 5 divided by 3 give frame 1, and tick 6 gives frame 2, hence three times
    // sprite 10 and then sprite 11.
    for (int f = 0; f < 4; ++f) {
        Step(beam);
        const CSpriteCell& c = CavrelSprites[sprites[f]];
        // Corners are relative to the beam's position. The offset uses whole-number halves of the
        // cell's width and height, but the size of the quad comes from the texture rectangle, so
        // the two need not be centred on each other.
        const float left = float(c.anchorX - c.width / 2), top = float(c.anchorY - c.height / 2);
        EXPECT_EQ(beam.corners[0], left) << f;
        EXPECT_EQ(beam.corners[1], top) << f;
        EXPECT_EQ(beam.corners[6], left + float(c.right - c.left)) << f;
        EXPECT_EQ(beam.corners[7], top + float(c.bottom - c.top)) << f;
        EXPECT_EQ(beam.uv[0], float(c.left) / 512.0f) << f;
        EXPECT_EQ(beam.uv[3], float(c.bottom) / 512.0f) << f;
        EXPECT_TRUE(InLayer(&beam, 4));
    }
    EXPECT_EQ(beam.corners[0], -32.0f) << "sprite 11: 14 - 46";
    EXPECT_EQ(beam.y, 8.0f);
    Step(beam);
    EXPECT_EQ(beam.y, 0.0f);
    EXPECT_TRUE(InLayer(&beam, 4)) << "the edge is inside";
    // From 0 the next step reaches -8, which is outside.
    Step(beam);
    EXPECT_TRUE(beam.finished) << "above the field";
    EXPECT_FALSE(InLayer(&beam, 4));
}

// ---- the missile ----

TEST_F(CavrelTest, AMissileLaunchedRightDriftsFortyFramesSinkingThenClimbsAndLeavesTheEmptyField) {
    CCavrelMissile m(400, 340, 2.0f);
    Step(m);
    EXPECT_EQ(m.state, 1);
    EXPECT_FALSE(InLayer(&m, 2));
    EXPECT_EQ(m.bodyUv[0], 458 / 512.0f);

    float lastX = m.x, lastY = m.y;
    int drifting = 0, frames = 0;
    bool climbed = false;
    std::vector<float> sink;
    // The limit of 400 turns a missile that never leaves into a failed check instead of an endless
    // loop.
    while (!m.finished && frames < 400) {
        Step(m);
        ++frames;
        // Leaving before lastX and lastY are updated keeps the last position at which the missile
        // was still alive.
        if (m.finished) break;
        EXPECT_TRUE(InLayer(&m, 2)) << frames;
        drifting += m.x > lastX;
        EXPECT_GE(m.x, lastX);
        // The trail comes on in frame 42, but that frame still sinks by 2, so the change of course
        // shows in the position only from the frame after it.
        if (frames <= 42) sink.push_back(m.y - lastY);
        if (m.y < lastY) climbed = true;
        EXPECT_EQ(m.trail, frames >= 42) << "no flame or smoke while it drifts, " << frames;
        lastX = m.x;
        lastY = m.y;
    }
    EXPECT_EQ(drifting, 40);
    // The sideways speed loses 0.05 a frame. Forty steps from 2.0 down to 0.05 average 1.025,
    // which adds up to 41.
    EXPECT_NEAR(lastX, 441.0f, 1e-3) << "2 + 1.95 + ... + 0.05";
    EXPECT_EQ(sink, std::vector<float>(42, 2.0f)) << "sinking 2 a frame until it climbs";
    EXPECT_TRUE(climbed);
    EXPECT_EQ(m.heading, 0);
    // The missile is allowed more than 40 above the top edge before it finishes, unlike the beam,
    // which ends as soon as it is past 0.
    EXPECT_LT(lastY, -40.0f);
    EXPECT_TRUE(m.finished) << "left the field at the top";
    EXPECT_LT(frames, 200);
}

TEST_F(CavrelTest, AMissileTurns480AndBrakesWhenTheTargetIsFarOffItsHeadingElseTakesItsHeading) {
    // A turn has 65536 units and a missile turns at most 480 of them a frame. The target at (403,
    // 100) lies 3 to the right and 200 up, about 0.86 degrees or 156 units, so the heading jumps
    // straight to it without braking.
    struct Case {
        float tx, ty;
        int heading;
        bool braked;
    };
    const Case cases[] = {
        {600, 300, 480, true},           // to the right: 0x4000 away, the short way clockwise
        {200, 300, 0x10000 - 480, true}, // to the left: anticlockwise
        {400, 500, 480, true},           // straight behind: half a turn either way
        {400, 100, 0, false},            // straight ahead
        {403, 100, (CAtanTable::Instance().Atan2(-3, 200) - 0x4000) & 0xFFFF, false}, // within 480
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tx);
        SCOPED_TRACE(c.ty);
        Body target(c.tx, c.ty);
        State().hitIndex.Clear();
        State().hitIndex.AddRect(RECT{int(c.tx) - 10, int(c.ty) - 10, int(c.tx) + 10, int(c.ty) + 10},
                                 &target, kBody);
        // The missile starts at 306 because the homing Step first moves it by -6; the search then
        // works from (400, 300), the point the cases are laid out around.
        CCavrelMissile m(400, 306, 0.0f);
        Step(m);
        Homing(m);
        Step(m);
        ASSERT_FALSE(m.finished);
        EXPECT_EQ(m.y, 300.0f);
        EXPECT_EQ(m.heading, c.heading);
        // Braking multiplies the speed by 0.9, giving -5.4. Without it the speed remains -6
        // although the acceleration was -1.
        EXPECT_EQ(m.vy, c.braked ? -6.0f * 0.9f : -6.0f);
        EXPECT_EQ(m.trail, !c.braked) << "the flame and smoke stop while it brakes";
        // Heading 0 points up and grows clockwise, so 0x4000 would give the acceleration (1, 0),
        // to the right. The enemy bullet counts differently, with 0 pointing down.
        EXPECT_EQ(m.ax, float(AngleSin(c.heading)));
        EXPECT_EQ(m.ay, float(-AngleCos(c.heading)));
        EXPECT_TRUE(target.damageCalls.empty());
    }
}

TEST_F(CavrelTest, TheTargetIsTheNearestEnemyBodyAndOtherIdsAreNotSearched) {
    // The distances from the missile at (400, 300) are 50, 200 and 300. Choosing the first would
    // give heading 0 and choosing the last 0xC000, so 0x4000 singles out the middle one.
    Body nearOther(400, 250), farBody(600, 300), farther(100, 300);
    State().hitIndex.AddRect(RECT{390, 240, 410, 260}, &nearOther, 5);
    State().hitIndex.AddRect(RECT{590, 290, 610, 310}, &farBody, kBody);
    State().hitIndex.AddRect(RECT{90, 290, 110, 310}, &farther, kBody);
    CCavrelMissile m(400, 300, 0.0f);
    int32_t heading = -1;
    ASSERT_TRUE(m.FindTarget(&heading));
    EXPECT_EQ(heading, 0x4000) << "the body to the right, not the nearer rectangle of id 5";

    State().hitIndex.Clear();
    State().hitIndex.AddRect(RECT{390, 240, 410, 260}, &nearOther, 5);
    EXPECT_FALSE(m.FindTarget(&heading));
    State().hitIndex.AddRect(RECT{590, 290, 610, 310}, &farBody, kBody);
    State().collisionEnabled = false;
    EXPECT_FALSE(m.FindTarget(&heading)) << "no search while collisions are off";

    // A target whose position is the missile's own gives heading 0.
    State().collisionEnabled = true;
    State().hitIndex.Clear();
    // The rectangle is put far away at (700, 500) on purpose: a heading taken from it would not be
    // 0.
    Body onTop(400, 300);
    State().hitIndex.AddRect(RECT{700, 500, 720, 520}, &onTop, kBody);
    // Reset to -1 so that the 0 expected below must have been written by this call.
    heading = -1;
    ASSERT_TRUE(m.FindTarget(&heading));
    EXPECT_EQ(heading, 0);
}

TEST_F(CavrelTest, AMissileDeals600AtOneOfItsThreePointsAndIgnoresOtherIds) {
    // Heading 0: the points lie 16 above, on and 16 below its centre, each with a box of ±8.
    struct Case {
        // The lowest point is at 316 and its box reaches down to 324, so a body that starts at 329
        // is missed. A body at 284 is reached by the top point alone, since the middle box begins
        // at 292.
        int y;          // where a small enemy body sits
        int otherIdAtY; // a rectangle of another id in front of it at this y, or 0
        bool hit;
    };
    const Case cases[] = {
        {284, 0, true},   {300, 0, true},    {316, 0, true},
        {330, 0, false},  {284, 284, false}, // the only point that reaches it is taken by the other rectangle
        {316, 284, true}, // the first point's rectangle does not count; the third point hits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        SCOPED_TRACE(c.otherIdAtY);
        // Plain targets without a position are enough, because a climbing missile does not search
        // for one.
        qract::FakeTarget body, other;
        State().hitIndex.Clear();
        // Wider, so that the index lists it first.
        if (c.otherIdAtY)
            State().hitIndex.AddRect(RECT{394, c.otherIdAtY - 1, 406, c.otherIdAtY + 1}, &other, 9);
        State().hitIndex.AddRect(RECT{398, c.y - 1, 402, c.y + 1}, &body, kBody);
        CCavrelMissile m(400, 296, 0.0f);
        Step(m);
        m.state = 2; // climbing: no search, just the points
        // One step of 4 takes the missile from 296 to 300, and its points are tested at the new
        // position.
        m.vy = 4.0f;
        Step(m);
        EXPECT_EQ(m.y, 300.0f);
        EXPECT_EQ(m.finished, c.hit);
        EXPECT_EQ(InLayer(&m, 2), !c.hit);
        // The full 600 is dealt once and finishes the missile, even though it has three points
        // that could each meet something.
        const std::vector<std::pair<int, int>> dealt =
            c.hit ? std::vector<std::pair<int, int>>{{kBody, 600}} : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(body.damageCalls, dealt);
        EXPECT_TRUE(other.damageCalls.empty());
    }

    // The body now covers the middle point, so the collision switch alone decides that nothing is
    // hit.
    qract::FakeTarget body;
    State().hitIndex.Clear();
    State().hitIndex.AddRect(RECT{390, 290, 410, 310}, &body, kBody);
    State().collisionEnabled = false;
    CCavrelMissile m(400, 296, 0.0f);
    Step(m);
    m.state = 2;
    m.vy = 4.0f;
    Step(m);
    EXPECT_FALSE(m.finished) << "no hits while collisions are off";
    EXPECT_TRUE(body.damageCalls.empty());
}

TEST_F(CavrelTest, TheFlameIsDrawnFirstThenATrailPuffOnEveryEvenDraw) {
    CCavrelMissile m(400, 300, 0.0f);
    Step(m);
    m.state = 2;
    m.vy = 0.0f;
    // The copy runs ahead of the real generator and foretells each Step: one draw for the flame,
    // one for the trail, and four more inside a new puff.
    CMersenneTwister probe = State().random;
    int puffs = 0;
    for (int f = 0; f < 40; ++f) {
        Tasks().ClearGroups();
        const int flame = int(probe.Next() >> 1);
        const int trail = int(probe.Next() >> 1);
        const bool even = trail % 2 == 0;
        // These four belong to the puff's constructor. Leaving them out would put the copy out of
        // step with the generator from the first puff on.
        if (even)
            for (int k = 0; k < 4; ++k) probe.Next();
        // Speed and state are put back for each round, since Step changes them; this keeps the
        // missile at (400, 300) and in its climb, where no target is searched for.
        m.vy = 0.0f;
        m.state = 2;
        Step(m);
        ASSERT_TRUE(m.trail);
        // The flame is one of the sprites 14, 15 and 16, picked by the remainder of its draw.
        EXPECT_EQ(m.flameUv[0], float(CavrelSprites[14 + flame % 3].left) / 512.0f) << f;
        const auto made = Made<CCavrelTrailPuff>();
        ASSERT_EQ(made.size(), even ? 1u : 0u) << f;
        if (even) {
            ++puffs;
            EXPECT_EQ(made[0]->x, 400.0f);
            EXPECT_EQ(made[0]->y, 340.0f) << "40 behind the heading";
        }
        // No difference between the copy and the generator proves that Step drew exactly the
        // foretold number of times.
        ASSERT_EQ(DrawsSince(probe), 0) << f;
    }
    // About half of the 40 rounds should give a puff; the wide limits only rule out a trail that
    // is nearly always on or off.
    EXPECT_GT(puffs, 5);
    EXPECT_LT(puffs, 35);
}

TEST_F(CavrelTest, AMissileDrawsItsFlameThenItsBodyAndOnlyTheBodyWhileTheTrailIsOff) {
    // The texture has to exist before the first Step, as that is the Move that loads it.
    ASSERT_TRUE(Write("tex/msCavrel.cz2", tk::QrPortrait(1)));
    CCavrelMissile m(400, 300, 2.0f);
    Step(m);
    ASSERT_NE(m.texture.Get(), nullptr);
    // Collects the vertices of each draw call logged from the given position on, in drawing order.
    const auto draws = [&](size_t from) {
        std::vector<std::vector<CQuadVertex>> out;
        const auto& calls = recorder->Calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].kind == plat::d3d::RecordingDevice::kDraw) out.push_back(VerticesOf(calls[i]));
        return out;
    };
    Step(m); // drifting: no trail
    size_t mark = recorder->Calls().size();
    m.Draw(Context()->GetDevice());
    auto quads = draws(mark);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0][0].x, m.x - 11.0f - 0.5f);
    EXPECT_FLOAT_EQ(quads[0][0].u, 458 / 512.0f);

    // Taking away the sideways speed ends the drift at once. The first Step then leaves the drift
    // and the second climbs with the trail on, the same two steps that follow the fortieth
    // drifting frame in a normal flight.
    m.vx = 0.0f;
    Step(m);
    Step(m); // climbing: the trail is on
    ASSERT_TRUE(m.trail);
    mark = recorder->Calls().size();
    m.Draw(Context()->GetDevice());
    quads = draws(mark);
    ASSERT_EQ(quads.size(), 2u);
    // At heading 0 the flame's first corner is 29 below the missile's centre. Drawing it first
    // lets the body cover it where they overlap.
    EXPECT_FLOAT_EQ(quads[0][0].y, m.y + 29.0f - 0.5f) << "the flame first, below the body";
    EXPECT_EQ(quads[0][0].u, m.flameUv[0]);
    EXPECT_EQ(quads[1][0].u, m.bodyUv[0]);
    for (const auto& q : quads)
        for (const CQuadVertex& v : q) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
}

// ---- the trail puff ----

TEST_F(CavrelTest, ATrailPuffTakesFourDrawsInOrderDriftsAndFadesOut) {
    // The copy is taken before the puff is made, because its constructor does the drawing:
    // sideways speed, vertical speed, size and fade, in that order.
    CMersenneTwister probe = State().random;
    const int r1 = int(probe.Next() >> 1), r2 = int(probe.Next() >> 1);
    const int r3 = int(probe.Next() >> 1), r4 = int(probe.Next() >> 1);
    CCavrelTrailPuff puff(300, 200);
    EXPECT_EQ(DrawsSince(probe), 0);
    // Remainders 0 to 5 give speeds from -0.2 to 0.3, so the drift leans slightly to the right
    // and, for vy, downwards. The sum is done in double and then narrowed, which must match the
    // code for an exact comparison.
    EXPECT_EQ(puff.vx, float((r1 % 6 - 2) * 0.1));
    EXPECT_EQ(puff.vy, float((r2 % 6 - 2) * 0.1));
    // The size lies between 0.61 and 0.8.
    EXPECT_EQ(puff.size, float(0.8 - (r3 % 20) * 0.01));
    // The fade step is 6 to 9 a frame, so a puff is shown for 28 to 42 frames.
    EXPECT_EQ(puff.fadeStep, 6 + (r4 & 3));
    EXPECT_EQ(puff.kind, 0);

    // The loading Move sets the texture coordinates but neither shows nor moves the puff.
    Step(puff);
    EXPECT_FALSE(InLayer(&puff, 3));
    EXPECT_EQ(puff.uv[0], 482 / 512.0f);
    EXPECT_EQ(puff.uv[3], 24 / 512.0f);
    int shown = 0;
    while (!puff.finished && shown < 100) {
        Step(puff);
        if (puff.finished) break;
        ++shown;
        EXPECT_TRUE(InLayer(&puff, 3));
        EXPECT_EQ(puff.alpha, 255 - shown * puff.fadeStep);
    }
    // With a fade step of 6, 254 / 6 gives 42 frames; the alpha is then 3, and the next Move takes
    // it to -3 and finishes the puff.
    EXPECT_EQ(shown, (255 - 1) / puff.fadeStep) << "until the alpha falls below 1";
    EXPECT_FLOAT_EQ(puff.corners[0], -11.0f * puff.size);
    EXPECT_FLOAT_EQ(puff.corners[7], 12.0f * puff.size);
    // One step more than the frames shown, because the Move that finishes the puff still shifts
    // it.
    EXPECT_NEAR(puff.x, 300.0f + puff.vx * float(shown + 1), 1e-3);
}

TEST_F(CavrelTest, HerObjectsEndWhenThePlayerHasNoLivesLeft) {
    CCavrelBeam beam(400, 300, 8.0f, 1);
    CCavrelMissile missile(400, 300, 2.0f);
    CCavrelTrailPuff puff(400, 300);
    // Here -1 means that no life is left. Each object finishes on its very first Move, so the
    // check applies even in the loading frame.
    State().playerLives = -1;
    for (CTask* t : {static_cast<CTask*>(&beam), static_cast<CTask*>(&missile), static_cast<CTask*>(&puff)}) {
        Step(*t);
        EXPECT_TRUE(t->finished);
    }
}

// ---- the preview ----

TEST_F(CavrelTest, ThePreviewStandsAt150_400AndShowsPowerZeroThenTwoWithoutSound) {
    Make(true);
    Frame();
    ASSERT_EQ(p->state, 4);
    State().collisionEnabled = false; // the preview fires all the same
    int commonShots = 0, beams = 0;
    std::vector<int> missileFrames;
    // One full cycle is 240 frames. On the last one the counter is back at 0 and the power has
    // returned to 0 with it.
    for (int f = 1; f <= 240; ++f) {
        Frame();
        ASSERT_EQ(p->previewCounter, f % 240);
        ASSERT_EQ(p->power, f % 240 < 120 ? 0 : 2) << f;
        ASSERT_EQ(p->x, 150.0f);
        ASSERT_EQ(p->y, 400.0f);
        ASSERT_TRUE(InLayer(p, 4));
        // The group is emptied after each frame, so what is found here was launched in this frame,
        // and its position is still the launch point, 60 above the character.
        for (auto& h : Tasks().groups[2]) {
            if (dynamic_cast<CPlayerShot*>(h.Get())) {
                ++commonShots;
                EXPECT_LT(f % 240, 120);
            }
            if (dynamic_cast<CCavrelBeam*>(h.Get())) {
                ++beams;
                EXPECT_GE(f, 120);
            }
            if (dynamic_cast<CCavrelMissile*>(h.Get())) {
                missileFrames.push_back(f);
                EXPECT_EQ(h.Get()->x, 150.0f);
                EXPECT_EQ(h.Get()->y, 340.0f);
            }
        }
        Tasks().ClearGroups();
    }
    EXPECT_GT(commonShots, 10);
    EXPECT_GT(beams, 5);
    // Power 2 begins at frame 120 and the first missile comes at once. The next after 210 would be
    // due at 255, past the end of the cycle.
    EXPECT_EQ(missileFrames, (std::vector<int>{120, 165, 210})) << "every 45 frames at power 2";
    EXPECT_TRUE(se.Queue().empty());
}

// ---- in play ----

// Her demonstration's input over the real game loop and the demo folder's waves, her power raised to 3 by
// three items at once a second and a half in.
TEST(CavrelInPlay, HerDemonstrationAtPowerThreeFiresBeamsAndHomingMissilesThatShootDownTheWaves) {
    qrtest::FrameDriver d;
    // Objects live for many frames and are met again on each visit, so they are counted by serial
    // number; a pointer could be reused by a later object.
    std::set<uint64_t> beams, missiles, puffs;
    bool homed = false;
    int mostPower = 0;
    qract::PlayHeldFireDemo(d, 1, [&] {
        mostPower = std::max(mostPower, d.State().playerPower);
        for (auto& h : d.Tasks().groups[2]) {
            CTask* t = h.Get();
            if (dynamic_cast<CCavrelBeam*>(t)) beams.insert(t->Serial());
            if (dynamic_cast<CCavrelTrailPuff*>(t)) puffs.insert(t->Serial());
            if (auto* m = dynamic_cast<CCavrelMissile*>(t)) {
                missiles.insert(t->Serial());
                // A missile that finds no target keeps heading 0, so a heading other than 0 in the
                // homing state shows that it has turned towards something.
                homed = homed || (m->state == 3 && m->heading != 0);
            }
        }
    });
    EXPECT_EQ(mostPower, 3);
    // These are loose lower limits on the number of different objects, so small changes to the
    // waves or to the timing do not upset them.
    EXPECT_GT(beams.size(), 50u);
    EXPECT_GT(missiles.size(), 20u);
    EXPECT_GT(puffs.size(), 100u);
    EXPECT_TRUE(homed) << "a missile turned towards an enemy";
    EXPECT_GT(d.State().score, 0);
}

} // namespace
