// Character 8: the fans by power and their cooldown, the orb's growth, sway, hit square and damage budget,
// its end, the preview and the demonstration.
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/powered_character_fixture.h"
#include "minigame/actors/zelbo.h"
#include "minigame/framework/angle.h"
#include "demo/quillrun/quillrun_demo.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Ties the shared fixture to CZelboPlayer and character number 8, so each TEST_F below runs
// against this player.
class ZelboTest : public qract::PoweredCharacterTest<CZelboPlayer, 8> {};

// ---- the fans ----

TEST_F(ZelboTest,
       FansAreOneOrbAtPower1PlusMinus22AndAHalfDegreesAt2AndPlusMinus33ThreeQuartersAndTheMiddleAt3) {
    struct Case {
        int power;
        std::vector<int> angles;
    };
    const Case cases[] = {{1, {0}}, {2, {0xF000, 0x1000}}, {3, {0xE800, 0x1800, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        Start(c.power);
        // A copy of the generator, taken before the frame draws from it. Replaying the copy gives
        // the values the frame must have used: eight for the puff, then one for each orb in
        // throwing order.
        CMersenneTwister g = State().random;
        Frame(0, 0, true);
        for (int i = 0; i < 8; ++i) g.Next(); // the smoke puff
        const auto orbs = Made<CZelboOrb>();
        ASSERT_EQ(orbs.size(), c.angles.size());
        for (size_t i = 0; i < orbs.size(); ++i) {
            // FireOrbs places an orb at ix - 1 and iy - 60, so 399 and 340 mean that the player
            // stands at (400, 400).
            EXPECT_EQ(orbs[i]->x, 399.0f);
            EXPECT_EQ(orbs[i]->y, 340.0f);
            // Exact comparison works because the constructor does the same table lookup, product
            // and cast. For 0x1000 the sine reads entry 416, about 0.383, so vx is about 1.53, and
            // vy is about -3.70.
            EXPECT_EQ(orbs[i]->vx, float(AngleSin(c.angles[i]) * 4.0));
            EXPECT_EQ(orbs[i]->vy, float(-AngleCos(c.angles[i]) * 4.0));
            EXPECT_EQ(orbs[i]->look, int(g.Next() >> 1) % 3) << "a look drawn for each orb in turn";
            EXPECT_EQ(orbs[i]->kind, 2);
        }
        // The copy has now made the frame's expected draws, so a further draw hidden in the frame
        // would show up here.
        EXPECT_EQ(DrawsSince(g), 0);
        EXPECT_EQ(Sounds(), (Pairs{{8, 0}}));
        // The countdown runs before the throw, so the frame that throws ends with the full 18.
        EXPECT_EQ(p->orbCooldown, 18);
        EXPECT_TRUE(Made<CPlayerShot>().empty());
    }
    // 22.5 degrees is 0x1000 of the 16-bit circle, 33.75 degrees 0x1800.
    EXPECT_EQ(0x10000 * 22.5 / 360, 0x1000);
    EXPECT_EQ(0x10000 * 33.75 / 360, 0x1800);
}

TEST_F(ZelboTest, HoldingThrowsAFanEvery18FramesAndNothingWhileCollisionsAreOff) {
    Start(1);
    std::vector<int> thrown;
    for (int f = 0; f < 40; ++f) {
        // Emptying the groups before each frame leaves Made with the orbs of that frame alone.
        Tasks().ClearGroups();
        Frame(0, 0, true);
        if (!Made<CZelboOrb>().empty()) thrown.push_back(f);
    }
    // Frame 0 throws and sets 18. Each later frame counts down before it tests, so zero is
    // reached, and the next fan thrown, on frame 18 and again on 36.
    EXPECT_EQ(thrown, (std::vector<int>{0, 18, 36}));

    // The last fan left 15 on the cooldown after frame 39. Twenty frames with the key up run it
    // out, so the disabled collisions are the one reason left for no orb to appear.
    for (int f = 0; f < 20; ++f) Frame();
    State().collisionEnabled = false;
    Tasks().ClearGroups();
    for (int f = 0; f < 20; ++f) Frame(0, 0, true);
    EXPECT_TRUE(Made<CZelboOrb>().empty());
}

// ---- the orb ----

TEST_F(ZelboTest, AnOrbKillsAnEnemyBelow270AndFliesOnButSpendsItsWholeBudgetOnOneOf270OrMore) {
    // The budget left is 270 - hp, and the orb goes on while that is above zero: 269 leaves 1, 270
    // leaves 0 and ends it. An overspent budget is not clamped, so 1000 leaves -730.
    struct Case {
        int hp;
        int budgetAfter;
        bool goesOn;
    };
    const Case cases[] = {
        {1, 269, true}, {100, 170, true}, {269, 1, true}, {270, 0, false}, {1000, -730, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        qract::FakeTarget target(c.hp);
        State().hitIndex.Clear();
        // On its first active frame the orb is at y 336 with a half size of 6, so its square spans
        // 330..342 and overlaps this rectangle. The 3 comes back to the target in both calls
        // checked below.
        State().hitIndex.AddRect(RECT{390, 300, 410, 340}, &target, 3);
        CZelboOrb orb(399, 340, 0, 1);
        orb.Move(Context());
        // The first Move loads the texture and does not fly. Clearing the layers here means that
        // InLayer reports what the second Move did.
        Tasks().ClearLayers();
        orb.Move(Context());
        EXPECT_EQ(target.hpCalls, (std::vector<int>{3}));
        // The target is offered the whole remaining budget as damage, while the budget itself
        // falls by the target's hit points.
        EXPECT_EQ(target.damageCalls, (Pairs{{3, 270}}));
        EXPECT_EQ(orb.budget, c.budgetAfter);
        EXPECT_EQ(orb.finished, !c.goesOn);
        EXPECT_EQ(InLayer(&orb, 4), c.goesOn);
    }

    // Flying on through a second enemy with what is left.
    qract::FakeTarget first(100), second(1000);
    State().hitIndex.Clear();
    State().hitIndex.AddRect(RECT{390, 330, 410, 340}, &first, 1);
    State().hitIndex.AddRect(RECT{390, 200, 410, 210}, &second, 1);
    CZelboOrb orb(399, 340, 0, 0);
    orb.Move(Context());
    // The top edge rises 5 pixels a frame, 4 from flight and 1 from growth, so it gets from 330
    // down to 210 on the 25th active frame, well within 40.
    for (int f = 0; f < 40 && !orb.finished; ++f) orb.Move(Context());
    // A single call is expected although the square still overlaps the first enemy on the next
    // frame, when it spans 325..339.
    EXPECT_EQ(first.damageCalls, (Pairs{{1, 270}}));
    EXPECT_EQ(second.damageCalls, (Pairs{{1, 170}}));
    EXPECT_TRUE(orb.finished);
}

TEST_F(ZelboTest, TheHitSquareIs12PixelsOnTheFirstActiveFrameAnd100AfterFortyFive) {
    struct Case {
        int frames; // active frames, the last one probed
        int probeLeft;
        bool hit;
    };
    // From x 399: 393..405 (scale 0.12) at first, 349..449 (scale 1) once grown.
    const Case cases[] = {{1, 404, true},  {1, 405, false},  {1, 388, true},  {1, 387, false},
                          {46, 448, true}, {46, 449, false}, {46, 344, true}, {46, 343, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " " << c.probeLeft);
        qract::FakeTarget probe(1);
        CZelboOrb orb(399, 400, 0, 0);
        orb.Move(Context());
        // Runs all but the last active frame over an empty index, so the budget is untouched and
        // the Move after the probe is placed is active frame number c.frames.
        for (int f = 1; f < c.frames; ++f) {
            State().hitIndex.Clear();
            orb.Move(Context());
        }
        State().hitIndex.Clear();
        // The probe is 5 wide and 600 tall, so height plays no part. With its left at 388 it ends
        // on 393, the square's left edge, and counts as a hit; starting on 405, the right edge, it
        // misses.
        State().hitIndex.AddRect(RECT{c.probeLeft, 0, c.probeLeft + 5, 600}, &probe, 1);
        orb.Move(Context());
        EXPECT_EQ(!probe.damageCalls.empty(), c.hit);
        EXPECT_FLOAT_EQ(orb.scale, c.frames == 1 ? 0.12f : 1.0f);
    }
}

TEST_F(ZelboTest, TheOrbWaitsAFrameThenGrowsAndSwaysSidewaysByItsHalfSize) {
    CZelboOrb orb(399, 340, 0, 0);
    orb.Move(Context());
    EXPECT_EQ(orb.state, 1);
    EXPECT_FALSE(InLayer(&orb, 4));
    EXPECT_EQ(orb.y, 340.0f);

    orb.Move(Context());
    EXPECT_EQ(orb.y, 336.0f);
    // The phase moves on after it has been used, so this first drawn frame still swayed with phase
    // 0, the full half size to the right.
    EXPECT_EQ(orb.swayPhase, 1024);
    // Record 9 at scale 0.12, 16 higher, moved right by cos 0 × 6.
    const float s = orb.scale, sway = 6.0f;
    const float left = s * -60 + sway, top = s * -56 - 16, right = s * -60 + s * 107 + sway,
                bottom = top + s * 116;
    const float quad[8] = {left, top, right, top, left, bottom, right, bottom};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(orb.corners[i], quad[i], 1e-4) << i;
    EXPECT_EQ(orb.uv[0], 1 / 512.0f);
    EXPECT_EQ(orb.uv[3], 117 / 512.0f);

    // A quarter of the sway's turn later (16 frames of 1024) it is back in the middle.
    for (int f = 0; f < 16; ++f) orb.Move(Context());
    const float h = orb.scale * 50.0f;
    const CSpriteCell& c = ZelboSprites[9];
    EXPECT_NEAR(orb.corners[0], orb.scale * (c.anchorX - c.width / 2) + float(AngleCos(16 * 1024) * h), 1e-4);
    EXPECT_NEAR(orb.corners[0], orb.scale * -60, 1e-4);

    CZelboOrb other(399, 340, 0, 2);
    other.Move(Context());
    other.Move(Context());
    // Look 2 selects sprite 9 + 2, whose left texture edge lies at 110.
    EXPECT_EQ(other.uv[0], 110 / 512.0f);
}

TEST_F(ZelboTest, AnOrbEndsBeyondTheGrownFieldAndWhenThePlayHasEnded) {
    CZelboOrb up(399, 5, 0, 0);
    up.Move(Context());
    int moves = 0;
    // From y 5 the active moves reach 1, -3, -7 and -11, while the limit grows from -6 through -7
    // and -8 to -9. The fourth is the first one beyond it; the cap of 100 stops a loop that would
    // not end.
    while (!up.finished && moves < 100) {
        up.Move(Context());
        ++moves;
    }
    // It ends once y passes -scale × 50 (about -7 after four moves up).
    EXPECT_EQ(moves, 4);
    EXPECT_EQ(up.state, -999);

    CZelboOrb orb(400, 300, 0, 0);
    orb.Move(Context());
    State().playerLives = -1;
    // The lives are checked before anything moves, so y keeps its starting value.
    orb.Move(Context());
    EXPECT_TRUE(orb.finished);
    EXPECT_EQ(orb.state, -999);
    EXPECT_EQ(orb.y, 300.0f);
}

// ---- the preview ----

TEST_F(ZelboTest, ThePreviewThrowsPower2FansForThe81FramesOfEachHalf) {
    Make(true);
    Frame();
    ASSERT_EQ(p->state, 4);
    std::vector<int> fans;
    // Two whole rounds of the 240-frame preview, so the second round also shows that the cooldown
    // has run out before the fans start again.
    for (int f = 1; f <= 480; ++f) {
        Tasks().ClearGroups();
        Frame();
        const int counter = f % 240;
        ASSERT_EQ(p->power, counter < 120 ? 0 : 2);
        ASSERT_EQ(p->x, 150.0f);
        ASSERT_EQ(p->y, 400.0f);
        const auto orbs = Made<CZelboOrb>();
        if (!orbs.empty()) {
            ASSERT_EQ(orbs.size(), 2u);
            fans.push_back(counter);
        }
        if (counter < 120) {
            ASSERT_TRUE(orbs.empty());
        }
    }
    // Firing is allowed for counters 120 to 200. After 192 the cooldown would next reach zero at
    // 210, outside that window, so each round has five fans.
    EXPECT_EQ(fans, (std::vector<int>{120, 138, 156, 174, 192, 120, 138, 156, 174, 192}));
    EXPECT_TRUE(se.Queue().empty()) << "the preview is silent";
}

// ---- the demonstration ----

TEST(ZelboDemo, TheDemonstrationThrowsFansWhileSweepingAndChangesSpeed) {
    const std::vector<uint8_t> file = tk::QrDemoReplay(8);
    ASSERT_GT(file.size(), 5u);
    EXPECT_EQ(file[0], 8);
    EXPECT_EQ(file.back(), 0xFF);
    // Drops the four leading bytes and the closing 0xFF, leaving one byte of key bits per frame.
    // The size check above keeps both iterators in range.
    const std::vector<uint8_t> frames(file.begin() + 4, file.end() - 1);
    EXPECT_GT(frames.size(), 2400u);
    EXPECT_LT(frames.size(), 10800u);
    int hold = 0, longHolds = 0, quick = 0, speedPresses = 0, heldTurns = 0, lastDx = 0;
    bool key1Before = false;
    for (uint8_t b : frames) {
        // Bits 1 and 2 are opposite directions: both together cancel to 0, as does neither.
        const int dx = (b & 2 ? 1 : 0) - (b & 1 ? 1 : 0);
        if (dx && lastDx && dx != lastDx && (b & 16)) ++heldTurns;
        // Keeps the last real direction through pauses, so stopping between two opposite moves
        // still counts as a turn.
        if (dx) lastDx = dx;
        if (b & 16) {
            ++hold;
        } else if (hold) {
            // A run is judged when the key comes up, so one still held on the last frame is not
            // counted. A run of 54 frames covers throws on its frames 0, 18 and 36.
            longHolds += hold >= 3 * 18; // three fans or more
            quick += hold <= 2;
            hold = 0;
        }
        // Counts the change from up to down, so holding the key for many frames is one press.
        speedPresses += (b & 32) && !key1Before;
        key1Before = b & 32;
    }
    EXPECT_GE(longHolds, 10);
    EXPECT_GE(quick, 10);
    EXPECT_GE(heldTurns, 20) << "the fans sweep across the field";
    EXPECT_EQ(speedPresses, 3);
}

} // namespace
