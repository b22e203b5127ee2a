// Characters 6 and 7: Irvu's laser with its heat, release and three-strip draw, Amvi's flame column with its
// slowed move, and both previews.
#include <memory>
#include <vector>

#include "minigame/actors/amvi.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/irvu.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "demo/quillrun/quillrun_demo.h"

namespace {

using qract::FakeTarget;
using Calls = std::vector<std::pair<int, int>>;

// Far above the damage these tests add up to: the strongest attack here deals 180 a frame, so even
// 100 frames of it come to 18000.
constexpr int kTough = 1000000000;

// Steps one player by hand, frame by frame, against targets that stand still. The player sits in
// group 0 and the tests look for her lasers, flames and shots in group 2. The collision index is
// rebuilt from `targets` in each Frame, so a target added between two frames counts from the next
// one. Tests usually run one Frame before setting `power`, so that her first move is behind her.
class IrvuAmviTest : public qract::ActorTest {
  protected:
    // Members of this class would otherwise live until its destructor, which runs after the base
    // TearDown. Releasing them here keeps the player and the targets from outliving what the base
    // class takes down.
    void TearDown() override {
        handle.Release();
        targets.clear();
        ActorTest::TearDown();
    }
    // `T` must fit the index, 6 for CIrvuPlayer and 7 for CAmviPlayer, or the cast gives null,
    // which the callers do not check. A second call puts the new player in the same handle, so
    // tests that loop over cases clear the groups first to drop the old one.
    template <class T> T* Make(int index, bool preview = false) {
        CreatePlayerCharacter(handle, index, preview);
        AddTask(handle, 0);
        return dynamic_cast<T*>(handle.Get());
    }
    // A target that stays in the collision index every frame.
    FakeTarget* Target(RECT rect, int id = 0x7FFF) {
        // The task is held by pointer, so the address handed out here and put in the collision
        // index stays good when the vector grows. It ends with `targets.clear()`.
        targets.push_back({std::make_unique<FakeTarget>(kTough), rect, id});
        return targets.back().task.get();
    }
    // One frame as the loop runs it: input, the targets' rectangles, every Move, then the finished tasks
    // dropped (the layers are kept until the next frame).
    void Frame(int dx = 0, int dy = 0, bool fire = false, bool speedKey = false) {
        Input(dx, dy, fire, speedKey);
        CGameState& s = State();
        s.hitIndex.Clear();
        for (const Placed& t : targets) s.hitIndex.AddRect(t.rect, t.task.get(), t.id);
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        // Counted between the moves and the clean-up because a flame finishes in its one move.
        // After RemoveFinished there would be none left to count.
        flamesThisFrame = int(Made<CAmviFlame>(2).size());
        Tasks().RemoveFinished();
    }

    // A target with the rectangle and id it is listed under. The id comes back as the first number
    // of each damage call.
    struct Placed {
        std::unique_ptr<FakeTarget> task;
        RECT rect;
        int id;
    };
    CSharedHandle<CTask> handle;
    std::vector<Placed> targets;
    int flamesThisFrame = 0;
};

// ---- Irvu ----

TEST_F(IrvuAmviTest, AtPowerOneTheHeldLaserStaysAttached41FramesThenRisesAndANewOneFollowsTheDrain) {
    CIrvuPlayer* p = Make<CIrvuPlayer>(6);
    Frame();
    p->power = 1;
    CIrvuLaser* first = nullptr;
    std::vector<int> newLasers;
    // A new laser is noticed by the count going up. That works here because the first one is still
    // on the field at frame 69: let go at 42 with its bottom at 340, it rises at most 28 * 8 = 224
    // pixels. For the same reason `first` stays valid for the whole loop.
    size_t before = 0;
    float lastTop = 0, lastBottom = 0;
    for (int f = 0; f < 70; ++f) {
        Frame(0, 0, true);
        const std::vector<CIrvuLaser*> lasers = Made<CIrvuLaser>(2);
        if (lasers.size() > before) newLasers.push_back(f);
        before = lasers.size();
        if (f == 0) {
            ASSERT_EQ(lasers.size(), 1u);
            first = lasers[0];
            // Made 36 pixels above her, one to the left, with no length yet.
            EXPECT_EQ(first->x, 399.0f);
            EXPECT_EQ(first->top, 364.0f);
            EXPECT_EQ(first->bottom, 364.0f);
            EXPECT_EQ(first->damage, 40);
            EXPECT_EQ(first->state, CIrvuLaser::kAttached);
            EXPECT_EQ(se.Queue().back().index, 7);
            EXPECT_EQ(se.Queue().back().mode, 0);
        } else if (f <= 41) {
            ASSERT_EQ(first->state, CIrvuLaser::kAttached) << f;
            EXPECT_EQ(first->x, 400.0f);
            EXPECT_EQ(first->bottom, 340.0f) << "60 above her";
            // y grows downwards, so the top falls from 364 by 8 a frame: 356 in frame 1, level
            // with the bottom at 340 in frame 3, and 36 in frame 41. In frames 1 and 2 the top is
            // still below the bottom.
            EXPECT_EQ(first->top, 364.0f - 8.0f * f) << f;
            // This bit marks the laser as held. The tests that move a laser without a player set
            // `playerFlags` to 4 themselves to keep it attached.
            EXPECT_TRUE(State().playerFlags & 4) << f;
        } else if (f == 42) {
            EXPECT_EQ(first->state, CIrvuLaser::kReleased);
            EXPECT_TRUE(p->overheated);
            EXPECT_FALSE(State().playerFlags & 4);
        } else if (f <= 46) {
            EXPECT_EQ(first->top, lastTop - 8.0f) << f;
            EXPECT_EQ(first->bottom, lastBottom - 8.0f) << f;
        }
        // Recording starts one frame before the release, and frames 43 to 46 are compared with the
        // frame before them. From then on both ends rise together, so the length no longer
        // changes.
        if (f >= 41 && f <= 46) {
            lastTop = first->top;
            lastBottom = first->bottom;
        }
    }
    // The laser is held for the 42 frames 0 to 41 and the draining takes frames 42 to 62, half as
    // many. The fire key is down throughout, so the second laser needs no new press.
    EXPECT_EQ(newLasers, (std::vector<int>{0, 62})) << "21 frames of draining at 2 a frame";
    EXPECT_FALSE(p->overheated);
}

TEST_F(IrvuAmviTest, ALaserLetGoBeforeItIs16PixelsLongDeals4) {
    struct Case {
        int heldFrames,
            damage; // 0: let go while its top was still below its bottom, it never covers anything
    };
    // The top also rises in the frame of the release, so a laser held for n frames is 8n - 24
    // pixels long when let go. That gives -8 for 2 frames, 0 for 3, 8 for 4 and 16 for 5, which is
    // the first length to keep the full 40. A length of 0 still hits, a negative one does not.
    const Case cases[] = {{1, 0}, {2, 0}, {3, 4}, {4, 4}, {5, 40}, {6, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldFrames);
        Tasks().ClearGroups();
        targets.clear();
        // High enough that a laser held for six frames has not reached it: its top is at 316 when
        // let go. The hits therefore come from the released laser and show the damage it carries
        // after the release.
        FakeTarget* high = Target(RECT{380, 100, 420, 120});
        CIrvuPlayer* p = Make<CIrvuPlayer>(6);
        Frame();
        p->power = 2;
        for (int f = 0; f < c.heldFrames; ++f) Frame(0, 0, true);
        // Enough for the released laser to pass the target and leave the field, since its bottom
        // needs 43 steps of 8 to get from 340 to above 0.
        for (int f = 0; f < 60; ++f) Frame();
        const std::vector<CIrvuLaser*> lasers = Made<CIrvuLaser>(2);
        ASSERT_LE(lasers.size(), 1u);
        if (c.damage == 0) {
            EXPECT_TRUE(high->damageCalls.empty());
            continue;
        }
        ASSERT_FALSE(high->damageCalls.empty()) << "the released laser rises through the target";
        for (const auto& call : high->damageCalls) EXPECT_EQ(call.second, c.damage);
    }
}

TEST_F(IrvuAmviTest, TheLaserHitsEveryListedRectangleEveryFrameAndNothingWhileCollisionsAreOff) {
    struct Case {
        const char* what;
        RECT rect;
        bool collisions;
        int callsPerFrame;
    };
    // The laser's column is x 391..407 (x 399 in its first frame, 400 after).
    const Case cases[] = {
        {"spanning the column: listed once", {380, 200, 420, 220}, true, 1},
        {"wholly inside it: listed twice", {396, 200, 404, 220}, true, 2},
        {"beside it", {420, 200, 440, 220}, true, 0},
        {"collisions off", {380, 200, 420, 220}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index may still list the previous case's target, which was local to that round of
        // the loop, so it is emptied before anything can look it up.
        State().hitIndex.Clear();
        State().collisionEnabled = c.collisions;
        FakeTarget target(kTough);
        // There is no player in this test. Without the bit the laser would be let go in its second
        // move and its bottom would not stay at 340.
        State().playerFlags = 4;
        CIrvuLaser laser(399, 364, 8.0f);
        std::vector<int> covered;
        for (int f = 0; f < 30; ++f) {
            State().hitIndex.Clear();
            State().hitIndex.AddRect(c.rect, &target, 3);
            const size_t calls = target.damageCalls.size();
            laser.Move(Context());
            // Stores the number of calls in a frame and skips frames without a hit. The result
            // thus shows both how many frames hit and how often the target was hit in each.
            if (target.damageCalls.size() > calls) covered.push_back(int(target.damageCalls.size() - calls));
        }
        // The top reaches y 220 in the 18th frame after the first; the bottom stays at 340.
        if (c.callsPerFrame == 0) {
            EXPECT_TRUE(covered.empty());
        } else {
            // 364 - 18 * 8 = 220, the rectangle's lower edge, and touching it is enough. Of the
            // moves numbered 0 to 29, those from 18 on hit, which makes 12. A rectangle listed
            // twice takes 40 twice in the same frame.
            EXPECT_EQ(covered, std::vector<int>(12, c.callsPerFrame));
        }
        for (const auto& call : target.damageCalls) EXPECT_EQ(call, (std::pair<int, int>{3, 40}));
    }
}

TEST_F(IrvuAmviTest, TheNewLaserCoversNothingUntilItsTopHasRisenPastItsBottom) {
    // A tall target across the laser's bottom (y 340): the first frames' top lies below the bottom.
    FakeTarget* target = Target(RECT{380, 300, 420, 360});
    // Across y 364, where the new laser stands with no length in its first frame.
    FakeTarget* atStart = Target(RECT{380, 362, 420, 366});
    CIrvuPlayer* p = Make<CIrvuPlayer>(6);
    Frame();
    p->power = 1;
    std::vector<int> hitFrames, startHitFrames;
    for (int f = 0; f < 10; ++f) {
        const size_t before = target->damageCalls.size(), startBefore = atStart->damageCalls.size();
        Frame(0, 0, true);
        if (target->damageCalls.size() > before) hitFrames.push_back(f);
        if (atStart->damageCalls.size() > startBefore) startHitFrames.push_back(f);
    }
    // In frames 1 and 2 the top is at 356 and 348 and the bottom at 340. Both ends lie inside the
    // target, yet a column that is upside down hits nothing.
    EXPECT_EQ(hitFrames, (std::vector<int>{3, 4, 5, 6, 7, 8, 9}))
        << "top and bottom meet at 340 in the third frame after the press";
    // From frame 1 on the laser's bottom is at 340, above this target, so the hit in frame 0 stays
    // the only one.
    EXPECT_EQ(startHitFrames, std::vector<int>{0}) << "the first frame's column has no length but is tested";
}

TEST_F(IrvuAmviTest, LosingThePowerReleasesTheAttachedLaser) {
    CIrvuPlayer* p = Make<CIrvuPlayer>(6);
    Frame();
    p->power = 3;
    for (int f = 0; f < 10; ++f) Frame(0, 0, true);
    ASSERT_EQ(Made<CIrvuLaser>(2).size(), 1u);
    CIrvuLaser* laser = Made<CIrvuLaser>(2)[0];
    ASSERT_EQ(laser->state, CIrvuLaser::kAttached);
    // Event 2 takes her power from 3 to 0 in the next frame. The fire key stays down, so it is the
    // lost power and not the key that lets the laser go.
    PushGameEvent(2);
    Frame(0, 0, true);
    EXPECT_EQ(p->power, 0);
    EXPECT_EQ(laser->state, CIrvuLaser::kReleased);
    for (int f = 0; f < 30; ++f) Frame(0, 0, true);
    // The one laser left is the old one, still rising: 31 frames at 8 pixels bring its bottom from
    // 340 no higher than 92. A second laser would raise the count to 2.
    EXPECT_EQ(Made<CIrvuLaser>(2).size(), 1u) << "at power 0 she fires the common shot";
    EXPECT_FALSE(Made<CPlayerShot>(2).empty());
}

TEST_F(IrvuAmviTest, TheLaserEndsWhenItsBottomLeavesTheFieldOrPlayEnds) {
    State().playerFlags = 0;
    CIrvuLaser laser(399, 364, 8.0f);
    laser.Move(Context()); // loads, no length yet
    laser.Move(Context()); // not held: let go while still shorter than 16
    EXPECT_EQ(laser.state, CIrvuLaser::kReleased);
    EXPECT_EQ(laser.damage, 4);
    int moves = 0;
    // The bottom needs about 43 moves to get from 340 to below 0. The limit of 100 makes a laser
    // that does not end fail the checks below instead of hanging the test.
    while (!laser.finished && moves < 100) {
        laser.Move(Context());
        ++moves;
    }
    EXPECT_EQ(laser.state, CIrvuLaser::kRisenOff);
    EXPECT_LT(laser.bottom, 0.0f);

    State().playerFlags = 4;
    CIrvuLaser held(399, 364, 8.0f);
    for (int f = 0; f < 60; ++f) held.Move(Context());
    // This is a stop and not a step of the rise: in steps of 8 from 364 the top goes to -4 and
    // would then be -12. Without the stop it would be at -108 after 60 moves.
    EXPECT_EQ(held.top, -8.0f) << "the top stops 8 pixels above the field";
    EXPECT_EQ(held.bottom, 340.0f);
    EXPECT_EQ(held.state, CIrvuLaser::kAttached);

    CIrvuLaser other(400, 300, 8.0f);
    other.Move(Context());
    // Running out of lives ends the laser at once, wherever it is. The state -999 tells this end
    // from kRisenOff, the end of a laser that has left the field.
    State().playerLives = -1;
    other.Move(Context());
    EXPECT_TRUE(other.finished);
    EXPECT_EQ(other.state, -999);
}

TEST_F(IrvuAmviTest, TheLaserDrawsAFadingHeadAWhiteBodyAndAFadingTail) {
    // The picture has to be in place before the first Move, because that is where the laser loads
    // it.
    ASSERT_TRUE(Write("tex/msIrvu.cz2", tk::QrPortrait(6)));
    State().playerFlags = 4;
    CIrvuLaser laser(399, 364, 8.0f);
    // The first move only loads and the other 20 raise the top by 160, from 364 to 204. That
    // leaves 136 pixels: 8 for the head, 120 for the body and 8 for the tail.
    for (int f = 0; f < 21; ++f) laser.Move(Context());
    ASSERT_EQ(laser.top, 204.0f);
    ASSERT_EQ(laser.bottom, 340.0f);
    const size_t before = Draws().size();
    laser.Draw(Context()->GetDevice());
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), before + 3);
    struct Strip {
        float y0, y1;
        uint32_t a0, a1;
    };
    const Strip strips[3] = {{204, 212, 0x00, 0xC0}, {212, 332, 0xC0, 0xC0}, {332, 340, 0xC0, 0x00}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<CQuadVertex> v = VerticesOf(*draws[before + size_t(i)]);
        ASSERT_EQ(v.size(), 4u);
        // The picture is 46 pixels wide around x 400, while the column that hits is 16 wide.
        // Corners run top left, top right, bottom left, bottom right, and the three strips use the
        // same 46 by 37 piece of the texture, stretched to their own height.
        const float xs[4] = {377.0f, 423.0f, 377.0f, 423.0f};
        const float ys[4] = {strips[i].y0, strips[i].y0, strips[i].y1, strips[i].y1};
        const uint32_t as[4] = {strips[i].a0, strips[i].a0, strips[i].a1, strips[i].a1};
        const float us[4] = {113 / 512.0f, 159 / 512.0f, 113 / 512.0f, 159 / 512.0f};
        const float vs[4] = {123 / 512.0f, 123 / 512.0f, 160 / 512.0f, 160 / 512.0f};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].x, xs[k] - 0.5f) << k;
            EXPECT_EQ(v[k].y, ys[k] - 0.5f) << k;
            // Alpha is the top byte over plain white, so 0xC0 becomes 0xC0FFFFFF. Strips that meet
            // share the same alpha at their common edge, which keeps the fade without a visible
            // step.
            EXPECT_EQ(v[k].diffuse, as[k] << 24 | 0xFFFFFFu) << k;
            EXPECT_EQ(v[k].u, us[k]) << k;
            EXPECT_EQ(v[k].v, vs[k]) << k;
        }
    }
    CIrvuLaser bare(399, 364, 8.0f); // no texture yet: nothing drawn
    bare.Draw(Context()->GetDevice());
    EXPECT_EQ(Draws().size(), before + 3);
}

TEST_F(IrvuAmviTest, IrvusPreviewShowsTheShotThenPressesTheLaserOnceAtPowerTwo) {
    State().collisionEnabled = false; // the preview fires all the same
    CIrvuPlayer* p = Make<CIrvuPlayer>(6, true);
    Frame();
    ASSERT_EQ(p->state, 4);
    int lasersMade = 0, shotsMade = 0;
    size_t before = 0;
    for (int f = 1; f <= 480; ++f) {
        // Read before the frame because the press sets a new cooldown. A value of 1 here means
        // that the frame counts it down to 0 and fires.
        const int cooldownBefore = p->fireCooldown;
        Frame();
        EXPECT_EQ(p->x, 150.0f);
        EXPECT_EQ(p->y, 400.0f);
        // Integer division makes this a switch: frames 0 to 119 of each 240 give 0, frames 120 to
        // 239 give 2. The 480 frames cover the cycle twice.
        EXPECT_EQ(p->power, (f % 240) / 120 * 2) << f;
        const size_t now = Made<CIrvuLaser>(2).size();
        if (now > before) {
            ++lasersMade;
            EXPECT_EQ(p->power, 2);
            EXPECT_EQ(cooldownBefore - 1, 0) << "pressed when the cooldown reaches 0";
        }
        before = now;
        // Heat does not carry over from one power-2 half to the next, so each starts with a cool
        // laser.
        if (p->power == 0) {
            EXPECT_EQ(p->heat, 0);
            EXPECT_FALSE(p->overheated);
        }
        // Adds up the shots alive in each frame, so a shot counts again for as long as it flies.
        // The check below asks only for more than none.
        shotsMade += int(Made<CPlayerShot>(2).size());
    }
    EXPECT_GE(lasersMade, 1);
    EXPECT_LE(lasersMade, 2) << "at most one press in each power-2 half";
    EXPECT_GT(shotsMade, 0);
    for (const auto& q : se.Queue()) EXPECT_NE(q.index, 7) << "the preview plays no sound";
}

// ---- Amvi ----

TEST_F(IrvuAmviTest, AmvisColumnStandsAboveHerByPowerAndDeals90ToEachListedRectangle) {
    struct Case {
        int power;
        int top; // the column's top edge for a flame at (400, 350)
    };
    // The heights are 224 pixels times 0.6, 1 and 1.5, the same factors by which the picture is
    // stretched. At power 1 the edge lies at 350 - 134.4 = 215.6, which becomes 215 as a whole
    // number.
    const Case cases[] = {{1, 215}, {2, 126}, {3, 14}}; // 134.4, 224 and 336 pixels up
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        Tasks().ClearGroups();
        targets.clear();
        FakeTarget* touching = Target(RECT{370, c.top - 20, 430, c.top}); // spans the column: listed once
        // The column is 48 wide, x 376 to 424. This target ends one pixel above its top edge and
        // `beside` starts one pixel to its right, so both fail if the column grows by a pixel.
        // `touching` shares just the top edge and is hit.
        FakeTarget* above = Target(RECT{370, c.top - 21, 430, c.top - 1});
        FakeTarget* inside = Target(RECT{384, 300, 416, 320}); // 32 wide in the 48-wide column
        FakeTarget* beside = Target(RECT{425, 300, 460, 320});
        CAmviPlayer* p = Make<CAmviPlayer>(7);
        Frame();
        Frame(); // her first move sets ix and iy
        p->power = c.power;
        for (int f = 0; f < 3; ++f) Frame(0, 0, true);
        EXPECT_EQ(touching->damageCalls, (Calls{{0x7FFF, 90}, {0x7FFF, 90}, {0x7FFF, 90}}));
        EXPECT_TRUE(above->damageCalls.empty());
        // Listed twice, so each of the three flames deals it 90 twice.
        EXPECT_EQ(inside->damageCalls.size(), 6u) << "180 a frame";
        EXPECT_TRUE(beside->damageCalls.empty());
    }
}

TEST_F(IrvuAmviTest, AmviMovesAtThreeTenthsOfHerSpeedWhileTheFlameBurns) {
    struct Case {
        const char* what;
        int power;
        bool fire, collisions;
        float step;
        int flames;
    };
    const Case cases[] = {
        {"burning", 2, true, true, 6.0f * 0.3f, 1},
        {"power 0: the common shot", 0, true, true, 6.0f, 0},
        {"not firing", 2, false, true, 6.0f, 0},
        {"collisions off: no flame", 2, true, false, 6.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tasks().ClearGroups();
        CAmviPlayer* p = Make<CAmviPlayer>(7);
        Frame();
        Frame();
        // Set after the two opening frames and in each case, so a case with collisions off does
        // not leave them off for the next one.
        State().collisionEnabled = c.collisions;
        p->power = c.power;
        Frame(1, 0, c.fire);
        // 6 * 0.3 gives a step of 1.8. The comparison allows for float rounding, while the speed
        // itself must come back as exactly 6.
        EXPECT_NEAR(p->x - 400.0f, c.step, 1e-4);
        EXPECT_EQ(p->speed, 6.0f) << "the speed is put back";
        EXPECT_EQ(flamesThisFrame, c.flames);
    }
}

TEST_F(IrvuAmviTest, TheFlameIsMadeBeforeTheMoveAndASpeedChangeSlowsFromTheNextFrame) {
    CAmviPlayer* p = Make<CAmviPlayer>(7);
    Frame();
    Frame();
    p->power = 1;
    Input(1, 0, true, true);
    State().hitIndex.Clear();
    Tasks().ClearLayers();
    // The player is moved alone and not through Frame. A full frame would also move the flame,
    // which would finish and be dropped before its fields could be read.
    p->Move(Context());
    const std::vector<CAmviFlame*> flames = Made<CAmviFlame>(2);
    ASSERT_EQ(flames.size(), 1u);
    EXPECT_EQ(flames[0]->x, 400.0f) << "where she stood before the move";
    EXPECT_EQ(flames[0]->y, 350.0f);
    EXPECT_EQ(flames[0]->power, 1);
    EXPECT_EQ(flames[0]->kind, 2);
    // The speed key raises the speed to 8 in this frame, but the step is still 6 * 0.3 = 1.8. The
    // next frame moves her 8 * 0.3 = 2.4, with the key up again.
    EXPECT_NEAR(p->x, 401.8f, 1e-4);
    EXPECT_EQ(p->speed, 8.0f);
    Frame(1, 0, true);
    EXPECT_NEAR(p->x, 401.8f + 8.0f * 0.3f, 1e-4);
}

TEST_F(IrvuAmviTest, EachFlameDrawsOneOfThreePicturesMirroredInHalfTheCasesForOneFrame) {
    ASSERT_TRUE(Write("tex/msAmvi.cz2", tk::QrPortrait(7)));
    // {left, right, top at stretch 1} of records 9, 10 and 11.
    const float shapes[3][3] = {{-63, 55, -272}, {-60, 72, -270}, {-57, 66, -270}};
    int seen[6] = {};
    for (int n = 0; n < 60; ++n) {
        const int power = 1 + n % 3;
        const float stretch = power == 1 ? 0.6f : power == 3 ? 1.5f : 1.0f;
        // A copy of the generator foretells the number the flame will draw without using it up.
        // Halving it before the cast keeps it from turning negative, so `r` lies in 0 to 5.
        CMersenneTwister next = State().random;
        const int r = int(next.Next() >> 1) % 6;
        ++seen[r];
        const CMersenneTwister before = State().random;
        CAmviFlame flame(400, 350, power);
        Tasks().ClearLayers();
        flame.Move(Context());
        EXPECT_EQ(DrawsSince(before), 1);
        EXPECT_TRUE(flame.finished);
        EXPECT_EQ(flame.state, -999);
        EXPECT_TRUE(InLayer(&flame, 4));
        const CSpriteCell& cell = AmviSprites[9 + r / 2];
        const float* s = shapes[r / 2];
        // The stretch applies to the top edge alone. The lower edge stays at 0, so a stronger
        // flame grows upwards from its foot: record 9 at power 3 reaches 1.5 * 272 = 408 pixels.
        const float expected[8] = {s[0], stretch * s[2], s[1], stretch * s[2], s[0], 0, s[1], 0};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(flame.corners[i], expected[i]) << i;
        const float u0 = float(cell.left) / 512.0f, u1 = float(cell.right) / 512.0f;
        // Mirroring swaps the left and right texture edges and leaves the corners alone. Since `r
        // / 2` picks the record, record 9 (r 0 and 1) is never mirrored, record 10 is for r 3 but
        // not for 2, and record 11 (r 4 and 5) always is.
        EXPECT_EQ(flame.uv[0], r > 2 ? u1 : u0) << r;
        EXPECT_EQ(flame.uv[2], r > 2 ? u0 : u1) << r;
        EXPECT_EQ(flame.uv[1], float(cell.top) / 512.0f);
        EXPECT_EQ(flame.uv[3], float(cell.bottom) / 512.0f);

        flame.Draw(Context()->GetDevice());
        const auto* draw = LastDraw();
        ASSERT_NE(draw, nullptr);
        for (const CQuadVertex& v : VerticesOf(*draw)) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
        flame.Move(Context());
        EXPECT_EQ(DrawsSince(before), 1) << "a finished flame draws no more numbers";
    }
    for (int r = 0; r < 6; ++r) EXPECT_GT(seen[r], 0) << r;
}

TEST_F(IrvuAmviTest, AmvisPreviewShowsNoAttack) {
    State().collisionEnabled = false;
    CAmviPlayer* p = Make<CAmviPlayer>(7, true);
    Frame();
    ASSERT_EQ(p->state, 4);
    int flames = 0;
    for (int f = 1; f <= 480; ++f) {
        Frame(1, 0, true); // the live keys do not steer or fire the preview
        EXPECT_EQ(p->x, 150.0f);
        EXPECT_EQ(p->y, 400.0f);
        EXPECT_EQ(p->power, (f % 240) / 120 * 2) << f;
        EXPECT_LT(p->fireCooldown, 10);
        flames += flamesThisFrame;
    }
    EXPECT_EQ(flames, 0);
}

} // namespace
