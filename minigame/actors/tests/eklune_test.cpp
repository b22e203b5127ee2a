// Character 9: taps that add up, the charge with its coloured sparks, the release by charge, the shot and its
// bursts down to level 0, their bound on a dense field, the preview.
#include "minigame/actors/charge_spark.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/eklune.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/powered_character_fixture.h"
#include "minigame/framework/angle.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// The tests hold the fire key for a counted number of frames, or build a shot by hand and step it,
// and then compare exact charge, level, position and sound values. Groups and sounds are emptied
// just before the frame under test, because created tasks and queued sounds pile up otherwise and
// would be counted again.
class EkluneTest : public qract::PoweredCharacterTest<CEklunePlayer, 9> {};

// ---- the charge ----

TEST_F(EkluneTest, AReleaseAt15To29FiresNothingAt30To59ALevel0ShotAndAt60TheLevelOfHerPower) {
    struct Case {
        int power, heldFrames;
        int charge;
        int level; // -1: nothing
    };
    // A held frame adds 2, so 14 frames give 28 and fire nothing, 15 give 30 and fire level 0, and
    // 30 give 60 and fire the level equal to the power. The last row would reach 100 after 50
    // frames and shows the cap at 60.
    const Case cases[] = {{1, 8, 16, -1}, {1, 14, 28, -1}, {1, 15, 30, 0}, {3, 29, 58, 0},
                          {1, 30, 60, 1}, {2, 30, 60, 2},  {3, 30, 60, 3}, {3, 50, 60, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "power " << c.power << ", held " << c.heldFrames);
        Start(c.power);
        for (int f = 0; f < c.heldFrames; ++f) Frame(0, 0, true);
        EXPECT_EQ(p->charge, c.charge);
        // Drops the tasks and sounds made while the key was down, so only what the release frame
        // makes is left to check.
        Tasks().ClearGroups();
        DrainSounds();
        Frame();
        const auto shots = Made<CEkluneShot>();
        // Charge, follow-up window and cooldown end up the same whether or not the release was
        // strong enough to fire.
        EXPECT_EQ(p->charge, 0);
        EXPECT_EQ(p->followUpTimer, 0);
        EXPECT_EQ(p->fireCooldown, 6);
        if (c.level < 0) {
            EXPECT_TRUE(shots.empty());
            EXPECT_TRUE(Sounds().empty());
            continue;
        }
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0]->level, c.level);
        EXPECT_EQ(shots[0]->x, 400.0f);
        EXPECT_EQ(shots[0]->y, 364.0f);
        EXPECT_EQ(shots[0]->vy, -12.0f);
        EXPECT_EQ(Sounds(), (Pairs{{9, 1}}));
    }
}

TEST_F(EkluneTest, WhileChargingThreeSparksOfHerColourAppearAndSound5IsRequestedEveryFrame) {
    Start(2);
    for (int f = 1; f <= 40; ++f) {
        Tasks().ClearGroups();
        DrainSounds();
        Frame(0, 0, true);
        const auto sparks = Made<CChargeSpark>();
        // Charging begins at 16, which is the eighth held frame.
        if (f < 8) { // charge 2 .. 14
            ASSERT_TRUE(sparks.empty()) << f;
            continue;
        }
        ASSERT_EQ(sparks.size(), 3u) << f;
        for (CChargeSpark* s : sparks) {
            EXPECT_FALSE(s->style);
            EXPECT_EQ(s->colourIndex, 2);
            // The charge reaches its cap of 60 on frame 30, and from then on the sparks are full.
            EXPECT_EQ(s->full, f >= 30) << f;
        }
        ASSERT_EQ(Sounds(), (Pairs{{5, 0}})) << f;
        ASSERT_TRUE(Made<CEkluneShot>().empty());
    }
    // A full spark of colour 2 takes the third spark record.
    CChargeSpark* s = Made<CChargeSpark>()[0];
    s->Move(Context());
    EXPECT_EQ(s->uv[1], EkluneSprites[15].top / 512.0f);
}

TEST_F(EkluneTest, TapsFireEvery7FramesGoOn14FramesAfterTheKeyAndAddUpUntilTheyCharge) {
    Start(1);
    for (int f = 0; f < 10; ++f) Frame();
    std::vector<int> fired;
    // Frame 30 lies well past the window, so a shot wrongly fired on 21 or 28 would show up in the
    // list.
    for (int f = 0; f <= 30; ++f) {
        Tasks().ClearGroups();
        DrainSounds();
        Frame(0, 0, f < 3);
        const auto shots = Made<CEkluneShot>();
        if (shots.empty()) continue;
        fired.push_back(f);
        EXPECT_EQ(shots[0]->level, 0);
        EXPECT_EQ(Sounds(), (Pairs{{4, 2}}));
    }
    // Pressed on 0..2, the window of 15 runs out on frame 17.
    EXPECT_EQ(fired, (std::vector<int>{0, 7, 14}));
    EXPECT_EQ(p->charge, 0);

    // Taps a few frames apart keep the window open, so their charge adds up until the eighth starts charging.
    Tasks().ClearGroups();
    // Each tap is one pressed frame and four idle ones, well inside the window of 15, so nothing
    // is lost between taps. The eighth brings the charge to 16, where the first sparks appear.
    for (int tap = 1; tap <= 8; ++tap) {
        Frame(0, 0, true);
        EXPECT_EQ(p->charge, 2 * tap);
        EXPECT_EQ(Made<CChargeSpark>().empty(), tap < 8) << tap;
        for (int f = 0; f < 4; ++f) Frame();
    }
}

// ---- the shot ----

TEST_F(EkluneTest, AHitBurstsIntoARingOfTheLevelBelowFromTheShotsOwnDirection) {
    struct Case {
        int level;
        int children, damage;
        bool sound;
    };
    // The ring grows as the level falls, 8 minus the level, except that level 0 ends without
    // children. Damage is 50 for levels 0 and 1 and 100 above.
    const Case cases[] = {{0, 0, 50, false}, {1, 7, 50, true}, {2, 6, 100, true}, {3, 5, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Tasks().ClearGroups();
        DrainSounds();
        qract::FakeTarget target(10000);
        State().hitIndex.Clear();
        // The rectangle ends at y 290, just above the start at 300. At 0x1000, or 22.5 degrees,
        // one step of 12 leads to about (404.6, 288.9), which is inside.
        State().hitIndex.AddRect(RECT{380, 270, 420, 290}, &target, 5);
        CEkluneShot s(400, 300, 0x1000, c.level);
        s.Move(Context());
        // The first Move only sets the shot up; the second takes the step and meets the target.
        s.Move(Context());
        EXPECT_TRUE(s.finished);
        EXPECT_EQ(s.state, -999);
        EXPECT_FALSE(InLayer(&s, 4));
        EXPECT_EQ(target.damageCalls, (Pairs{{5, c.damage}}));
        EXPECT_EQ(Sounds().empty(), !c.sound);
        const auto ring = Made<CEkluneShot>();
        ASSERT_EQ(int(ring.size()), c.children);
        for (int i = 0; i < c.children; ++i) {
            // The step is a whole-number division: 0x10000 / 5 is 13107, so the second child of a
            // level 3 shot flies at 4096 + 13107 = 17203.
            const int angle = (0x1000 + i * (0x10000 / c.children)) & 0xFFFF;
            EXPECT_EQ(ring[i]->angle, angle);
            EXPECT_EQ(ring[i]->level, c.level - 1);
            // Children start from the parent's position with the fraction cut off, not from its
            // exact one.
            EXPECT_EQ(ring[i]->x, float(int(s.x)));
            EXPECT_EQ(ring[i]->y, float(int(s.y)));
            EXPECT_EQ(ring[i]->vx, float(AngleSin(angle) * 12.0));
        }
    }
    // 0x10000 / 7 is a step of 51.4 degrees.
    EXPECT_NEAR((0x10000 / 7) * 360.0 / 0x10000, 51.4, 0.05);
}

TEST_F(EkluneTest, ALevel3HitOnADenseFieldProducesAtMost245Shots) {
    qract::FakeTarget field(1 << 30);
    // One target covers the whole field, so each shot hits on its first step and the burst reaches
    // its largest size.
    State().hitIndex.AddRect(RECT{0, 0, 800, 600}, &field, 1);
    AddTask(CSharedHandle<CTask>(new CEkluneShot(400, 300, 0, 3)), 2);
    // A generation needs two moves, one to set up and one to hit, so the four generations are done
    // within ten frames.
    for (int frame = 0; frame < 10; ++frame) MoveGroup2();
    int byLevel[4] = {};
    for (CEkluneShot* s : Made<CEkluneShot>()) {
        ++byLevel[s->level];
        EXPECT_TRUE(s->finished);
    }
    EXPECT_EQ(byLevel[3], 1);
    EXPECT_EQ(byLevel[2], 5);
    EXPECT_EQ(byLevel[1], 30);
    EXPECT_EQ(byLevel[0], 210);
    // One damage call per shot: 1 + 5 + 30 + 210 = 246, the fired shot included.
    EXPECT_EQ(field.damageCalls.size(), 246u);
}

TEST_F(EkluneTest, TheShotSpinsTakesItsLevelsRecordAndEndsAtTheEdgeOrWithABadLevel) {
    CEkluneShot s(400, 300, 0, 0);
    s.Move(Context());
    EXPECT_EQ(s.uv[0], 115 / 512.0f);
    EXPECT_FALSE(InLayer(&s, 4));
    s.Move(Context());
    EXPECT_EQ(s.y, 288.0f);
    EXPECT_EQ(s.spin, 2048);
    EXPECT_EQ(s.colour, 0xC0FFFFFFu);
    // (-24, -24) turned by 2048.
    EXPECT_FLOAT_EQ(s.corners[0], float(-24 * AngleCos(2048) + 24 * AngleSin(2048)));
    EXPECT_FLOAT_EQ(s.corners[1], float(-24 * AngleSin(2048) - 24 * AngleCos(2048)));
    EXPECT_TRUE(InLayer(&s, 4));

    CEkluneShot strong(400, 300, 0, 3);
    strong.Move(Context());
    strong.Move(Context());
    EXPECT_EQ(strong.uv[0], 423 / 512.0f);
    EXPECT_EQ(strong.colour, 0xFFFFFFFFu);

    // One value on either side of the valid 0 to 3. The shot must end on its very first Move.
    for (int level : {-1, 4}) {
        CEkluneShot bad(400, 300, 0, level);
        bad.Move(Context());
        EXPECT_TRUE(bad.finished) << level;
        EXPECT_EQ(bad.state, -999);
    }

    qract::FakeTarget target;
    State().hitIndex.AddRect(RECT{0, 0, 800, 600}, &target, 1);
    // From y 10 the first step of 12 ends at -2, outside the field.
    CEkluneShot edge(400, 10, 0, 2);
    edge.Move(Context());
    edge.Move(Context());
    EXPECT_TRUE(edge.finished);
    EXPECT_TRUE(target.damageCalls.empty()) << "no hit test outside the field";
}

// ---- the preview ----

TEST_F(EkluneTest, ThePreviewChargesAtPower2AndReleasesALevel2ShotTwiceACycle) {
    Make(true);
    Frame();
    ASSERT_EQ(p->state, 4);
    std::vector<int> released;
    for (int f = 1; f <= 480; ++f) {
        Tasks().ClearGroups();
        Frame();
        // The preview repeats every 240 frames, so 480 frames cover two cycles and show that the
        // second matches the first.
        const int counter = f % 240;
        ASSERT_EQ(p->power, counter < 120 ? 0 : 2);
        ASSERT_EQ(p->x, 150.0f);
        ASSERT_EQ(p->y, 400.0f);
        // Clearing the groups each frame means a shot is listed only in the frame that made it;
        // shots of other levels are passed over.
        for (CEkluneShot* s : Made<CEkluneShot>())
            if (s->level == 2) released.push_back(counter);
    }
    EXPECT_EQ(released, (std::vector<int>{171, 231, 171, 231}));
    EXPECT_TRUE(se.Queue().empty()) << "the preview is silent";
}

} // namespace
