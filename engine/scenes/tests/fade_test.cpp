/*
 * Steps screen fades frame by frame and checks the colour, brightness and overlay graphic at
 * chosen frames. Each test starts a plain or pattern fade, advances it through Run, then reads the
 * shared SceneFade record and the graphics the fade drives. SetUp puts a picture and a second
 * graphic, 523, on the screen so that both can be seen to dim. Pattern tests first write a small
 * rule picture into a temporary game folder, which must outlive the fade that loads it.
 */
#include "engine/scenes/tests/scene_fixture.h"
#include "testkit/platform/clock.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using scenetest::SceneTest;

class FadeTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        PlainPicture(0, 1, 1);
        DSP_SetBmpGraphic(523, 0, 30, 1, -1);
    }
    static void Run(int32_t frames) {
        for (int32_t i = 0; i < frames; i++) BAK_UpdateFade();
    }
    // A failed ASSERT here returns from this helper alone, so the calling test goes on without the
    // rule picture.
    static void WriteRule(const tk::TempGameDir& dir, const char* name) {
        tk::BmpSpec s;
        s.width = 4;
        s.height = 4;
        s.bits = 8;
        s.palette = tk::ImageBytes(256 * 4, 0);
        s.pixels = tk::ImageBytes(16, 7);
        ASSERT_TRUE(dir.WriteFile(std::string("game/grp/") + name, tk::BuildBmp(s)));
    }
};

TEST_F(FadeTest, PlainFadeInterpolatesFromTheColourAndEndsOnTheTarget) {
    BAK_SetFade(0, 64, 255, 10); // N = 20
    EXPECT_EQ(BAK_IsFading(), 1);
    Run(5);
    Compose("fade_5");
    // The output is weighted by frames: after 5 of 20 it is (0 * 5 + 128 * 15) / 20 = 96, starting
    // from the resting level 128.
    EXPECT_EQ(SceneFade.outR, 96);
    EXPECT_EQ(SceneFade.outG, (64 * 5 + 128 * 15) / 20);
    EXPECT_EQ(SceneFade.outB, (255 * 5 + 128 * 15) / 20);
    EXPECT_EQ(SceneFade.r, 128); // the colour moves only at the end
    EXPECT_EQ(Bright(1), 96);
    EXPECT_EQ(Bright(523), 96);
    EXPECT_EQ(Gr(554).colour[0].r, 96);
    Run(14);
    EXPECT_EQ(BAK_IsFading(), 1);
    Run(1);
    EXPECT_EQ(BAK_IsFading(), 0);
    EXPECT_EQ(SceneFade.r, 0);
    EXPECT_EQ(SceneFade.g, 64);
    EXPECT_EQ(SceneFade.b, 255);
    EXPECT_EQ(Bright(1), 0);
}

TEST_F(FadeTest, ARestartStartsFromTheColourNotTheOutput) {
    BAK_SetFade(0, 0, 0, 10);
    Run(10);
    EXPECT_EQ(SceneFade.outR, 64);
    BAK_SetFade(255, 255, 255, 10);
    Run(1);
    // The stored colour is still 128 because the first fade was cut off halfway, so this gives
    // 134. Starting from the output of 64 would give 73.
    EXPECT_EQ(SceneFade.outR, (255 + 128 * 19) / 20);
}

TEST_F(FadeTest, DefaultFadeOutAtSpeedOneTakesFifteenFrames) {
    SysConfig.wait = 1;
    BAK_SetFade(0, 0, 0, -1);
    Run(14);
    EXPECT_EQ(BAK_IsFading(), 1);
    Run(1);
    EXPECT_EQ(BAK_IsFading(), 0);
    EXPECT_EQ(SceneFade.r, 0);
}

TEST_F(FadeTest, ChipModeLeavesTheBackgroundAlone) {
    ChipBackActive = 1;
    DSP_SetGraphicBright(1, 128, 128, 128);
    BAK_SetFade(0, 0, 0, 10); // 30-per-second frames: N = 20
    Run(10);
    EXPECT_EQ(Bright(1), 128);
    // Graphic 523 follows the fade to half of 128 while graphic 1 keeps the level set above.
    EXPECT_EQ(Bright(523), 64);
    ChipBackActive = 0;
}

TEST_F(FadeTest, PatternRateComesFromBitZeroAlone) {
    tk::TempGameDir dir;
    WriteRule(dir, "f0003.bmp");
    // The kind word holds the fade-in switch in bit 0 and the spin switch in bit 5, so a spinning
    // fade-in is 1 + 32 = 33.
    struct {
        int32_t in, spin, word, rate;
    } cases[] = {{0, 0, 0, 63}, {1, 0, 1, 192}, {0, 1, 32, 63}, {1, 1, 33, 192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        BAK_SetPatternFade(c.in, 0, 3, 10, 0, c.spin, 400, 300);
        EXPECT_EQ(SceneFade.patternKind, c.word);
        EXPECT_EQ(DSP_IsBmp(96), 1);
        EXPECT_EQ(DSP_GetBmpFormat(96), IMG_FORMAT_B);
        EXPECT_EQ(Gr(443).layer, 17);
        EXPECT_EQ(Mode(443), 3); // Sub for black
        Run(5);
        // After 5 of 20 frames a fade-out stands at 255 * 5 / 20 = 63, and a fade-in mirrors it at
        // 255 - 63 = 192. The spin bit must not change either value.
        EXPECT_EQ(Bright(443), c.rate);
        EXPECT_EQ(Bright(1), 128);
        EXPECT_EQ(SceneFade.outR, 128);
        Run(15);
        EXPECT_EQ(BAK_IsFading(), 0);
        EXPECT_EQ(SceneFade.pattern, -1);
        EXPECT_FALSE(Gr(443).used);
        EXPECT_EQ(DSP_IsBmp(96), 0);
        EXPECT_EQ(SceneFade.r, c.in ? 128 : 0);
    }
    BAK_SetPatternFade(0, 1, 3, 10, 0, 0, 0, 0);
    EXPECT_EQ(Mode(443), 1); // Add for white
    EXPECT_EQ(SceneFade.targetR, 255);
}

// With the level at 0 a pattern fade keeps just its target: 128 for a fade-in, 255 for white, 0
// for black. No overlay graphic or rule picture may be set up.
TEST_F(FadeTest, WithoutBlendingAPatternFadeIsAPlainOne) {
    SysConfig.level = 0;
    struct {
        int32_t in, white, target;
    } cases[] = {{1, 0, 128}, {0, 1, 255}, {0, 0, 0}};
    for (const auto& c : cases) {
        BAK_SetPatternFade(c.in, c.white, 3, 10, 0, 0, 0, 0);
        EXPECT_EQ(SceneFade.pattern, -1);
        EXPECT_EQ(SceneFade.targetR, c.target);
        EXPECT_FALSE(Gr(443).used);
        EXPECT_EQ(DSP_IsBmp(96), 0);
    }
}

TEST_F(FadeTest, SpinningRuleCornersFollowTheClock) {
    tk::TempGameDir dir;
    WriteRule(dir, "f0001.bmp");
    tk::ManualClock clock(0);
    plat::ScopedClock scoped(&clock);
    // a = clock / 50 mod 256; S(k) / 4: S(0) = 0, S(64) = 1024, S(128) = 0, S(192) = -1024.
    struct {
        uint32_t ms;
        int16_t xy[8];
    } cases[] = {
        {256 * 50, {400, 1324, 1424, 300, -624, 300, 400, -724}},
        {64 * 50 + 49, {1424, 300, 400, -724, 400, 1324, -624, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        BAK_SetPatternFade(1, 0, 1, 10, 0, 1, 400, 300);
        // The angle comes from the absolute clock, so the second case may set it back. 3249 ms /
        // 50 = 64 is a quarter turn, which puts corner 0 at 400 + 1024 = 1424.
        clock.Set(c.ms);
        Run(1);
        const DspGraphic& g = Gr(443);
        EXPECT_EQ(g.drawKind, DSP_DRAW_QUAD);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(g.corner[i].x, c.xy[2 * i]) << i;
            EXPECT_EQ(g.corner[i].y, c.xy[2 * i + 1]) << i;
        }
    }
}

TEST_F(FadeTest, MissingRuleImageStillFades) {
    tk::TempGameDir dir;
    plat::host::QueueBoxAnswers({});
    BAK_SetPatternFade(0, 0, 42, 2, 1, 0, 0, 0);
    plat::host::TakeBoxRecords();
    EXPECT_EQ(DSP_IsBmp(96), 0);
    // Speed 2 gives 4 frames here, so the first one stands at 255 / 4 = 63 even though no rule
    // picture was loaded.
    Run(1);
    EXPECT_EQ(Bright(443), 63);
    Run(3);
    EXPECT_EQ(BAK_IsFading(), 0);
}

} // namespace
