// The head-up display from the game state to glyphs and places.
#include <gtest/gtest.h>

#include "minigame/game/score_display.h"
#include "minigame/game/tests/game_fixture.h"

namespace {

const CAsciiRect& R(int ch) {
    return AsciiRects()[ch - kAsciiFirst];
}

// The characters of the quads, found back from their texture rectangles, with their left edges.
struct Glyph {
    int ch;
    float x, y;
};
// Works backwards from a quad to its character by comparing the upper left texture corner exactly.
// Quads that match no glyph are left out, and if two characters shared a rectangle the lower code
// would be taken.
std::vector<Glyph> Glyphs(const CSpriteList& list) {
    std::vector<Glyph> out;
    for (const CSpriteQuad& q : list.quads)
        for (int c = kAsciiFirst; c < kAsciiFirst + kAsciiGlyphs; ++c)
            if (R(c).left / 256.0f == q.uLeft && R(c).top / 256.0f == q.vTop) {
                out.push_back({c, q.xLeft, q.yTop});
                break;
            }
    return out;
}
int CountOf(const CSpriteList& list, int ch) {
    int n = 0;
    for (const Glyph& g : Glyphs(list)) n += g.ch == ch;
    return n;
}
// The text of the glyphs on a row, left to right.
std::string Row(const CSpriteList& list, float yTop, float x0 = 0, float x1 = 800) {
    // The row is a band 24 high starting at yTop. Callers pass a place 8 above the text, because
    // each glyph's own offset moves it a little. Sorting by x makes the result independent of the
    // order in which the quads were built.
    std::vector<Glyph> row;
    for (const Glyph& g : Glyphs(list))
        if (g.y >= yTop && g.y < yTop + 24 && g.x >= x0 && g.x < x1) row.push_back(g);
    std::sort(row.begin(), row.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
    std::string s;
    for (const Glyph& g : row) s += char(g.ch);
    return s;
}

class ScoreDisplayTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        State().hudVisible = true;
        State().playerLives = 3;
        State().timeLeftMs = 180000;
        State().highScore = 160000;
        // Starts the display in its running state, so Rebuild can be called directly without
        // loading.
        hud.state = 1;
    }
    CScoreDisplay hud;
};

TEST_F(ScoreDisplayTest, FromTheStateToTheGlyphs) {
    struct Case {
        const char* what;
        int lives, speed, power, timeMs;
        int lifeGlyphs, speedGlyphs;
        const char* power1;
        const char* clock;
    };
    // The values run past both ends of what is shown: 15 lives stop at 10 icons, speed 5 at 3
    // glyphs and power 7 at level 3, while values of -1 look like 0. Speed 0 still shows one
    // glyph. 59999 ms is cut to 0:59, not rounded up.
    const Case cases[] = {
        {"start", 3, 0, 0, 180000, 3, 1, "0", "3:00"},
        {"15 lives, speed 5, power 7", 15, 5, 7, 59999, 10, 3, "3", "0:59"},
        {"no lives, speed -1", 0, -1, -1, 61000, 0, 1, "0", "1:01"},
        {"lives -1", -1, 2, 2, 0, 0, 3, "2", "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        State().playerLives = c.lives;
        State().playerSpeedStep = c.speed;
        State().playerPower = c.power;
        State().timeLeftMs = c.timeMs;
        hud.Rebuild();
        EXPECT_EQ(CountOf(hud.text, 123), c.lifeGlyphs);
        EXPECT_EQ(CountOf(hud.text, 124), c.speedGlyphs);
        EXPECT_EQ(Row(hud.text, 80 - 8), c.clock);
        EXPECT_EQ(Row(hud.text, 560 - 8, 0, 300), std::string("Level") + c.power1);
    }
    EXPECT_EQ(Row(hud.text, 16 - 8, 0, 300), "Score");
    EXPECT_EQ(Row(hud.text, 16 - 8, 500), "HighScore");
    EXPECT_EQ(Row(hud.text, 48 - 8, 500), "160000");
    EXPECT_EQ(Row(hud.text, 48 - 8, 0, 300), "0");
    State().hudVisible = false;
    hud.Rebuild();
    EXPECT_TRUE(hud.text.quads.empty());
}

TEST_F(ScoreDisplayTest, ABonusShowsFor179FramesAndASecondRestartsIt) {
    auto bonusShown = [&] { return Row(hud.text, 16 - 8, 300, 500) == "Bonus"; };
    SetBonusValue(3000);
    hud.Rebuild();
    ASSERT_TRUE(bonusShown());
    // The last digit at x = 432.
    float lastX = 0;
    for (const Glyph& g : Glyphs(hud.text))
        if (g.y >= 40 && g.y < 72 && g.x > 380 && g.x < 480) lastX = std::max(lastX, g.x);
    // The number is set from its right end, so its last digit stays at 432 however many digits
    // there are.
    EXPECT_FLOAT_EQ(lastX, 432.0f + AsciiMetrics()['0' - kAsciiFirst].xOffset);
    // With the Rebuild above, the first bonus has now been shown for 100 frames and would have 79
    // left.
    for (int i = 1; i < 100; ++i) hud.Rebuild();
    EXPECT_TRUE(bonusShown());
    SetBonusValue(50);
    // A bonus that did not restart the count would vanish within this loop, after its 79th pass.
    for (int i = 0; i < 179; ++i) {
        hud.Rebuild();
        EXPECT_TRUE(bonusShown()) << i;
    }
    hud.Rebuild();
    EXPECT_FALSE(bonusShown());
}

TEST_F(ScoreDisplayTest, TheDemonstrationCaptionIsHidden21FramesOf50) {
    State().playback = true;
    int shown = 0;
    // Fifty frames are one full turn of the blinking, so the count holds wherever in it the test
    // begins: 50 - 21 = 29.
    for (int i = 0; i < 50; ++i) {
        hud.Rebuild();
        shown += Row(hud.text, 280, 200, 700) == "Demonstration";
    }
    EXPECT_EQ(shown, 29);
    State().playback = false;
    hud.Rebuild();
    EXPECT_NE(Row(hud.text, 280, 200, 700), "Demonstration");
}

} // namespace
