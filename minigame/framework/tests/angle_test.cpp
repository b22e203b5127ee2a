// Angles from the arctangent table and the Mersenne Twister stream.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numeric>
#include <random>

#include "minigame/framework/angle.h"

TEST(AtanTable, Atan2OnTheCircle) {
    const CAtanTable& t = CAtanTable::Instance();
    struct Case {
        int x, y, angle;
    };
    const Case cases[] = {
        {1, 0, 0},        {0, 1, 0x4000},         {-1, 0, 0x8000},       {0, -1, 0xC000},     {1, 1, 0x2000},
        {-1, -1, 0xA000}, {1, -1, 0xE000},        {256, 1, 40},          {1000, -1, 0x10000}, {0, 0, 0},
        {-1, 1, 0x6000},  {-256, 1, 0x8000 - 40}, {1, 256, 0x4000 - 40},
    };
    for (const Case& c : cases) EXPECT_EQ(t.Atan2(c.x, c.y), c.angle) << c.x << ", " << c.y;
}

TEST(AtanTable, ExtremeArgumentsStayInsideTheTable) {
    const CAtanTable& t = CAtanTable::Instance();
    // Under the sanitizers these would report an overflow or an index outside the table.
    const int values[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX};
    for (int x : values)
        for (int y : values) {
            const int a = t.Atan2(x, y);
            EXPECT_GE(a, 0);
            EXPECT_LE(a, 0x10000);
        }
    EXPECT_EQ(t.Atan2(INT_MIN, 5), 0x8000 - t.arctangent[0]);
    // Misuse of Ratio: num not below den clamps to the last entry, a negative ratio to the first.
    EXPECT_EQ(t.Ratio(1, 5), t.arctangent[255]);
    EXPECT_EQ(t.Ratio(5, -1), t.arctangent[0]);
    EXPECT_EQ(t.Ratio(0, 7), 0);
    EXPECT_EQ(t.Ratio(INT_MIN, INT_MIN), t.arctangent[255]);
    // Below the axis the half-plane angle answers the true angle.
    EXPECT_EQ(t.HalfPlaneAngle(0, -1), 0xC000);
    EXPECT_EQ(t.HalfPlaneAngle(0, 0), 0x2000);
}

TEST(AtanTable, TablesHoldTheirValues) {
    const CAtanTable& t = CAtanTable::Instance();
    EXPECT_EQ(std::accumulate(std::begin(t.arctangent), std::end(t.arctangent), int64_t(0)), 1167518);
    EXPECT_EQ(t.arctangent[1], 40);
    EXPECT_EQ(t.arctangent[128], 4836);
    EXPECT_EQ(t.arctangent[255], 8171);
    EXPECT_EQ(t.cosine[128], 0.0);
    EXPECT_EQ(t.cosine[384], 0.0);
    EXPECT_EQ(t.cosine[0], 1.0);
    EXPECT_EQ(t.cosine[256], -1.0);
    // cos and sin of the quarter turns, and the arithmetic shift of a negative angle.
    EXPECT_EQ(AngleCos(0x4000), 0.0);
    EXPECT_EQ(AngleSin(0x4000), 1.0);
    EXPECT_EQ(AngleSin(0), 0.0);
    EXPECT_EQ(AngleCos(-0x8000), -1.0);
    EXPECT_DOUBLE_EQ(AngleSin(-0x4000), -1.0);
}

TEST(MersenneTwister, MatchesTheStandardGenerator) {
    CMersenneTwister fresh;
    EXPECT_EQ(fresh.index, 625);
    std::mt19937 reference;
    uint32_t last = 0;
    for (int i = 0; i < 10000; ++i) {
        last = fresh.Next();
        ASSERT_EQ(last, reference()) << i;
    }
    EXPECT_EQ(last, 4123659995u);

    CMersenneTwister seeded;
    seeded.Seed(5489);
    EXPECT_EQ(seeded.index, 624);
    CMersenneTwister unseeded;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(seeded.Next(), unseeded.Next());

    CMersenneTwister other;
    other.Seed(12345);
    std::mt19937 ref2(12345);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(other.Next(), ref2());
}
