// Character 0: her fan of shots by power, her own shot, and the preview that shows the four levels.
#include <ostream>

#include "minigame/actors/dwessa.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/tests/powered_character_fixture.h"
#include "minigame/framework/angle.h"

namespace {

// Drives character 0 through the shared fixture: Make(false) gives a player for play and
// Make(true) one for the preview, Frame advances it, and Made lists the objects found in a group.
// The tests clear the groups before a Frame so that Made shows only what that frame fired. The
// shot tests skip the player and call Move on a CDwessaShot directly, where the first Move only
// prepares the shot and the second one flies, queries and queues the drawing.
class DwessaTest : public qract::PoweredCharacterTest<CDwessaPlayer, 0> {};

// ---- the spread ----

struct ShotArgs {
    // Angles have 65536 steps to a turn, 0 pointing up and 0x4000 right. The defaulted comparison
    // lets whole vectors of shots be compared.
    int x, y, angle, variant;
    bool operator==(const ShotArgs&) const = default;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ShotArgs.
// The stream goes back to decimal after the angle, or the variant would print in hex.
void PrintTo(const ShotArgs& s, std::ostream* os) {
    *os << "(" << s.x << ", " << s.y << ", 0x" << std::hex << s.angle << std::dec << ", " << s.variant << ")";
}

TEST_F(DwessaTest, OnePressFiresTwoThreeOrFiveShotsByPower) {
    struct Case {
        int power;
        std::vector<ShotArgs> shots;
    };
    // The order within a case matters, since the vectors are compared element by element: the
    // slanted shots are made before the straight one. 0xE000 and 0x2000 lean 45 degrees to the
    // left and right.
    const Case cases[] = {
        {1, {{392, 340, 0, 0}, {408, 340, 0, 0}}},
        {2, {{368, 340, 0xE000, 1}, {432, 340, 0x2000, 1}, {400, 340, 0, 0}}},
        {3,
         {{384, 470, 0x9000, 2},
          {416, 470, 0x7000, 2},
          {368, 340, 0xE000, 1},
          {432, 340, 0x2000, 1},
          {400, 340, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        Make(false);
        Frame();
        Frame();
        Tasks().ClearGroups();
        p->power = c.power;
        Frame(0, 0, true);

        std::vector<ShotArgs> got;
        for (CDwessaShot* s : Made<CDwessaShot>(2)) {
            got.push_back({int(s->x), int(s->y), s->angle, s->variant});
            EXPECT_EQ(s->kind, 2);
            // The product is formed in double and rounded to float once, which is why exact
            // equality holds.
            EXPECT_EQ(s->vx, float(14.0 * AngleSin(s->angle)));
            EXPECT_EQ(s->vy, float(-14.0 * AngleCos(s->angle)));
            // 0x9000 and 0x7000 are 202.5 and 157.5 degrees. Their cosine is about -0.92, so vy is
            // about +12.9, and y grows downwards.
            if (s->angle == 0x9000 || s->angle == 0x7000)
                EXPECT_GT(s->vy, 0.0f) << "flies downwards";
            else
                EXPECT_LT(s->vy, 0.0f);
        }
        EXPECT_EQ(got, c.shots);
        EXPECT_TRUE(Made<CPlayerShot>(2).empty());
        EXPECT_TRUE(Made<CMuzzleFlash>(2).empty());
        ASSERT_FALSE(se.Queue().empty());
        EXPECT_EQ(se.Queue().back().index, 4);
        EXPECT_EQ(se.Queue().back().mode, 2);
        // Six frames of waiting after the shot give the seven-frame rhythm the next test sees.
        EXPECT_EQ(p->fireCooldown, 6);
        Tasks().ClearGroups();
    }
}

TEST_F(DwessaTest, TheSpreadKeepsTheFiringRuleOfTheCommonShot) {
    Make(false);
    Frame();
    p->power = 1;
    std::vector<int> fired;
    // Fire is held throughout. The shot of frame 1 is followed by six frames of cooldown, so the
    // next ones come at 1 + 7 = 8 and 8 + 7 = 15.
    for (int f = 1; f <= 16; ++f) {
        Tasks().ClearGroups();
        Frame(0, 0, true);
        if (!Made<CDwessaShot>(2).empty()) fired.push_back(f);
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 8, 15}));

    Tasks().ClearGroups();
    State().collisionEnabled = false;
    // A frame with fire released makes the next one a new press instead of a continued hold.
    Frame();
    Frame(0, 0, true);
    EXPECT_TRUE(Made<CDwessaShot>(2).empty()) << "no shots while collisions are off";
}

// ---- her shot ----

TEST_F(DwessaTest, AShotWaitsAFrameThenFliesWithItsQuad) {
    CDwessaShot s(300, 400, 0, 0);
    s.Move(Context());
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.y, 400.0f);
    EXPECT_FALSE(InLayer(&s, 4));

    s.Move(Context());
    EXPECT_FLOAT_EQ(s.y, 386.0f);
    EXPECT_FLOAT_EQ(s.x, 300.0f);
    EXPECT_TRUE(InLayer(&s, 4));
    // Sprite 10: 15 × 24 texels in a 15 × 24 cell, exact halves, the top 16 higher.
    const float expected[8] = {-7.5f, -28.0f, 7.5f, -28.0f, -7.5f, -4.0f, 7.5f, -4.0f};
    // The corners are x, y pairs in the order top left, top right, bottom left, bottom right. The
    // width gives ±15 / 2 = ±7.5; the height gives ±12, less 16, so -28 and -4.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(s.corners[i], expected[i], 1e-5) << i;
    EXPECT_EQ(s.uv[0], 481 / 512.0f);
    EXPECT_EQ(s.uv[1], 1 / 512.0f);
    EXPECT_EQ(s.uv[2], 496 / 512.0f);
    EXPECT_EQ(s.uv[3], 25 / 512.0f);

    CDwessaShot turned(300, 400, 0x4000, 0); // a quarter turn: (px, py) becomes (-py, px)
    turned.Move(Context());
    turned.Move(Context());
    EXPECT_FLOAT_EQ(turned.x, 314.0f);
    // The top left corner (-7.5, -28) becomes (28, -7.5).
    for (int i = 0; i < 8; i += 2) {
        EXPECT_NEAR(turned.corners[i], -expected[i + 1], 1e-4) << i;
        EXPECT_NEAR(turned.corners[i + 1], expected[i], 1e-4) << i;
    }

    CDwessaShot other(300, 400, 0, 2); // sprite 12, 25 texels high
    other.Move(Context());
    other.Move(Context());
    EXPECT_EQ(other.uv[0], 457 / 512.0f);
    // Index 5 is the y of the bottom left corner. With 25 rows ending at -3 the top is at -28 as
    // for sprite 10, so the extra row is added at the bottom.
    EXPECT_NEAR(other.corners[5], -3.0f, 1e-5);
}

TEST_F(DwessaTest, AHitDeals120AndEndsTheShotUndrawn) {
    qract::FakeTarget target;
    // The second Move takes the shot to (300, 386), inside this rectangle. The 7 comes back in the
    // damage call, which shows which registered part was hit.
    State().hitIndex.AddRect(RECT{290, 370, 310, 390}, &target, 7);
    CDwessaShot s(300, 400, 0, 1);
    s.Move(Context());
    s.Move(Context());
    EXPECT_TRUE(s.finished);
    EXPECT_FALSE(InLayer(&s, 4));
    EXPECT_EQ(target.damageCalls, (std::vector<std::pair<int, int>>{{7, 120}}));
}

TEST_F(DwessaTest, AShotLeavingTheFieldEndsWithoutAQuery) {
    struct Case {
        int x, y, angle;
    };
    // One moving frame of 14 pixels carries each shot over a different edge: to y -9, x -9, x 809
    // and y 609.
    const Case cases[] = {{400, 5, 0}, {5, 300, 0xC000}, {795, 300, 0x4000}, {400, 595, 0x8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        qract::FakeTarget target;
        State().hitIndex.Clear();
        // The rectangle reaches 30 pixels around the start and so still contains the shot's new
        // position. A query there would find the target, so an empty damage list shows that the
        // field check comes first.
        State().hitIndex.AddRect(RECT{c.x - 30, c.y - 30, c.x + 30, c.y + 30}, &target, 1);
        CDwessaShot s(c.x, c.y, c.angle, 0);
        s.Move(Context());
        s.Move(Context());
        EXPECT_TRUE(s.finished);
        EXPECT_FALSE(InLayer(&s, 4));
        EXPECT_TRUE(target.damageCalls.empty());
    }
}

// ---- the preview ----

TEST_F(DwessaTest, ThePreviewShowsEachPowerFor120FramesAndRestsInTheFirstNine) {
    Make(true);
    Frame();
    ASSERT_EQ(p->state, 4);
    State().collisionEnabled = false; // the preview fires all the same
    std::vector<int> firstShots;      // the counters at which each level first fires
    int lastLevel = -1;
    // Four levels of 120 frames make a round of 480; 960 frames cover two rounds, so the wrap from
    // power 3 back to 0 is checked as well.
    for (int f = 1; f <= 960; ++f) {
        Tasks().ClearGroups();
        Frame();
        const int counter = f % 480;
        ASSERT_EQ(p->previewCounter, counter) << f;
        ASSERT_EQ(p->power, counter / 120) << f;
        ASSERT_EQ(p->x, 150.0f);
        ASSERT_EQ(p->y, 300.0f);
        int xy[2];
        GetPlayerHistory(xy, 0);
        ASSERT_EQ(xy[0], 150);
        ASSERT_EQ(xy[1], 300);
        ASSERT_TRUE(InLayer(p, 4));
        ASSERT_FALSE(InLayer(p, 3));
        const size_t common = Made<CPlayerShot>(2).size(), own = Made<CDwessaShot>(2).size();
        if (counter % 120 <= 8) {
            ASSERT_EQ(common + own, 0u) << f;
        }
        // Power 0 still fires the common shot; the higher levels fire only her own.
        if (p->power == 0)
            ASSERT_EQ(own, 0u);
        else
            ASSERT_EQ(common, 0u);
        // Starting from -1 lets level 0 be recorded, and after the wrap 0 differs from 3, so it is
        // recorded again.
        if (common + own > 0 && p->power != lastLevel) {
            firstShots.push_back(counter);
            lastLevel = p->power;
        }
    }
    EXPECT_EQ(firstShots, (std::vector<int>{9, 129, 249, 369, 9, 129, 249, 369}));
    EXPECT_TRUE(se.Queue().empty()) << "the preview is silent";
}

} // namespace
