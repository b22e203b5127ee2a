// The constant tables: sound files, default high scores and the quad tables' structure.
#include <gtest/gtest.h>

#include <cmath>

#include "minigame/framework/tables.h"

namespace {

// Multiplying by 512 changes just the exponent of a float, so a coordinate stored as k/512 comes
// back as exactly k and needs no tolerance. 512 itself is allowed, being the far edge of the
// texture.
bool WholeTexel(float v) {
    const float t = v * 512.0f;
    return t == std::floor(t) && t >= 0.0f && t <= 512.0f;
}
void ExpectWholeTexels(const CTexRect& r, const std::string& what) {
    EXPECT_TRUE(WholeTexel(r.u0) && WholeTexel(r.v0) && WholeTexel(r.u1) && WholeTexel(r.v1)) << what;
}

} // namespace

TEST(StaticTables, SoundEffectFiles) {
    EXPECT_EQ(SoundPathTable[0], "voice/SH000.ogg");
    EXPECT_EQ(SoundPathTable[4], "se/Shot.ogg");
    EXPECT_EQ(SoundPathTable[11], "se/ItemGet.ogg");
    EXPECT_EQ(SoundPathTable[14], "se/Break.ogg");
    EXPECT_EQ(SoundPathTable[15], "se/BreakGround.ogg");
}

TEST(StaticTables, DefaultRankingFollowsItsRule) {
    const char* own[10] = {"Dwessa", "Cavrel", "Hesmor", "Jorva", "Lomva",
                           "Nevu",   "Irvu",   "Amvi",   "Zelbo", "Eklune"};
    const char* rivals[9] = {"Pesk",   "Nuvelta", "Wuna",   "Tesra", "Semvala",
                             "Yorvel", "RAVU",    "Moltra", "Gresto"};
    const int set0[10] = {160000, 140000, 120000, 100000, 80000, 70000, 60000, 50000, 40000, 30000};
    // Scores for character 1; each later character has 100 less. Set 0, character 5, first place:
    // 150900 - 400 = 150500. The steps change from 20000 to 10000 after the fifth place, so set 0
    // uses lists where set 1 has a formula.
    const int set0c1[10] = {150900, 130900, 110900, 90900, 70900, 60900, 50900, 40900, 30900, 20900};
    for (int set = 0; set < 2; ++set) {
        for (int c = 0; c < 10; ++c) {
            for (int n = 0; n < 10; ++n) {
                int score;
                if (set == 0)
                    score = c == 0 ? set0[n] : set0c1[n] - 100 * (c - 1);
                else
                    score = c == 0 ? 300000 - 20000 * n : 290900 - 20000 * n - 100 * (c - 1);
                // The table is flat: two sets of ten characters with ten rows each, so set 1,
                // character 9 begins at row 190.
                const RankingDefault& row = DefaultRankingTable[(set * 10 + c) * 10 + n];
                const std::string where =
                    std::to_string(set) + "/" + std::to_string(c) + "/" + std::to_string(n);
                EXPECT_EQ(row.first, score) << where;
                EXPECT_EQ(row.name, n == 0 ? own[c] : rivals[n - 1]) << where;
                EXPECT_EQ(row.second, c) << where;
                // The first place would be compared with itself, so the check starts at the
                // second.
                if (n > 0) {
                    EXPECT_LT(row.first, DefaultRankingTable[(set * 10 + c) * 10].first) << where;
                }
            }
        }
    }
    // Set 0, character 5, as its screen shows it.
    EXPECT_EQ(DefaultRankingTable[50].name, "Nevu");
    EXPECT_EQ(DefaultRankingTable[50].first, 150500);
    EXPECT_EQ(DefaultRankingTable[59].name, "Gresto");
    EXPECT_EQ(DefaultRankingTable[59].first, 20500);
    // The last row is set 1, character 9, tenth place: 290900 - 180000 - 800 = 110100.
    EXPECT_EQ(DefaultRankingTable[199].first, 110100);
}

TEST(StaticTables, QuadTablesAreConsistent) {
    for (int c = 0; c < 10; ++c) {
        const CPlacedQuad& p = PortraitQuads[c];
        const CPlacedQuad& s = PortraitStripQuads[c];
        EXPECT_EQ(s.y, p.x) << "strip b is the portrait's x, character " << c;
        EXPECT_EQ(s.height, p.width) << "strip height is the portrait's width, character " << c;
        // A right edge at 1 + width means that an unscaled portrait begins at texel 1, not 0.
        EXPECT_EQ(p.tex.u1 * 512.0f, float(1 + p.width));
        EXPECT_EQ(p.tex.v1 * 512.0f, 511.0f);
        // A strip covers as many texels as its quad has units, so it is drawn unscaled.
        EXPECT_EQ((s.tex.u1 - s.tex.u0) * 512.0f, float(s.width));
        EXPECT_EQ((s.tex.v1 - s.tex.v0) * 512.0f, float(s.height));
        ExpectWholeTexels(p.tex, "portrait");
        ExpectWholeTexels(s.tex, "strip");
    }
    for (int i = 0; i < 20; ++i) {
        const CTexRect& r = MessageFaceRects[i];
        EXPECT_EQ((r.u1 - r.u0) * 512.0f, 67.0f) << i;
        EXPECT_EQ((r.v1 - r.v0) * 512.0f, 55.0f) << i;
        ExpectWholeTexels(r, "face " + std::to_string(i));
    }
    for (const auto& b : BossPartPlacements) {
        // Left of 0, right of 800 or above 0 passes; a position that is merely too low does not.
        const bool off = b[2] < 0 || b[2] > 800 || b[3] < 0;
        EXPECT_TRUE(off) << b[2] << ", " << b[3];
    }
    for (const CTexRect& r : MidBossFrameRects) ExpectWholeTexels(r, "mid-boss");
    for (const CPivotQuad& q : SelectCursorQuads) ExpectWholeTexels(q.tex, "cursor");
    ExpectWholeTexels(SelectMarkQuad.tex, "mark");
    EXPECT_EQ(MidBossFrameRects[0].u1 * 512.0f, 119.0f);
    EXPECT_EQ(MidBossFrameRects[3].v1 * 512.0f, 141.0f);
    EXPECT_EQ(BulletQuadRect.x + BulletQuadRect.width, 8.0f);
    EXPECT_EQ(BulletQuadRect.y + BulletQuadRect.height, 10.0f);
    // Each enemy rectangle is centred on x = 0, as x = -16 with a width of 32 would be.
    for (const CFloatRect& e : EnemyQuadRects) EXPECT_EQ(e.x + e.width / 2, 0.0f);
    EXPECT_EQ(TitleQuadRects[2].height, 342.0f);
    EXPECT_EQ(BossPartOffsets[9][0], -59);
}
