/*
 * Starts background, text and whole-frame shakes with BAK_SetShake, steps them one BAK_UpdateShake
 * per frame, and compares the display manager's records with values worked out by hand or by a
 * second calculation. A shake ends through BAK_StopShake, by reaching its length or by skipping,
 * and the tests check what each ending leaves on the screen. Shake, background and display state
 * are global, so a test that needs a fresh start calls SetUp again before its next shake. At the
 * fixture's frame rate and effect speed a duration of n lasts N = 2n updates.
 */
#include <array>

#include "engine/display/tables.h"
#include "engine/scenes/tests/scene_fixture.h"

namespace {

using scenetest::SceneTest;

class ShakeTest : public SceneTest {
  protected:
    // The base set-up comes first because its reset drops bitmaps and records made before it. The
    // source origin (100, 50) is not zero, so an offset from the origin can be told from one that
    // replaces it.
    void SetUp() override {
        SceneTest::SetUp();
        PlainPicture(0, 1, 1);
        PlainPicture(1, 2, 1);
        SceneBack.shown = 1;
        SceneBack.srcX = 100;
        SceneBack.srcY = 50;
        DSP_SetText(4, 30, 0, 1, "%s", "text");
        DSP_SetTextPos(4, 40, 450);
    }
    // Frames add up over calls: Run(2) twice leaves the shake at its fourth frame.
    static void Run(int32_t frames) {
        for (int32_t i = 0; i < frames; i++) BAK_UpdateShake();
    }
};

struct OffsetCase {
    const char* name;
    int32_t kind, strength, duration, direction;
    // Updates made before the check; dx and dy describe the last of them only. A jitter changes
    // sign each frame, hence -5 after one update and 5 after two.
    int32_t frames;
    // Expected offset (where the kind moves something): graphic 1's source moves by -offset, the text and
    // the frame by +offset.
    int32_t dx, dy;
};

// In the timed sway, 2896 * 512 / 4096 is 362, and the factor 19/20 is what remains after the
// first of N = 20 frames; 343.9 is cut to 343. Direction 1000 has low bits 0, which points down,
// so the jitter of 5 gives (0, 5).
TEST_F(ShakeTest, OffsetsByKind) {
    // S(32) = 2896. Timed sine: ((2896 * 512 / 512) / 8) * 19 / 20 = 343.
    const OffsetCase cases[] = {
        {"endless sway", 0, 4096, 0, 0, 1, 0, 2896},
        {"timed sway", 0, 512, 10, 6, 1, 343, 0},
        {"jitter odd", 1, 5, 0, 2, 1, -5, 0},
        {"jitter even", 1, 5, 0, 2, 2, 5, 0},
        {"text sway", 3, 7, 0, 4, 1, 0, -4},
        {"frame jitter", 7, 3, 0, 7, 1, 3, 3},
        {"direction past 7 uses its low bits", 1, 5, 0, 1000, 1, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(BAK_SetShake(c.kind, c.strength, c.duration, c.direction, 256), 1);
        Run(c.frames);
        if (c.kind == 0 || c.kind == 1) {
            EXPECT_EQ(Gr(1).src[0].x, 100 - c.dx);
            EXPECT_EQ(Gr(1).src[0].y, 50 - c.dy);
            EXPECT_EQ(Gr(2).src[0].x, 100 - c.dx);
            EXPECT_TRUE(Gr(423).used);
            EXPECT_EQ(Gr(423).layer, 0);
            EXPECT_EQ(Gr(423).height, c.kind == 0 ? DSP_SCREEN_W : DSP_SCREEN_H);
        }
        if (c.kind == 0) {
            // The endless sway draws from slot 8 instead of the picture's own slot 0; stopping it
            // has to switch back.
            EXPECT_EQ(Gr(1).slot, 8);
        }
        // Strength 7 gives 7 * 2896 / 4096 = 4.9, cut to 4, and direction 4 points up, so the text
        // goes from y 450 to 446.
        if (c.kind == 3) {
            int32_t x, y;
            DSP_GetTextPos(4, &x, &y);
            EXPECT_EQ(x, 40 + c.dx);
            EXPECT_EQ(y, 450 + c.dy);
        }
        if (c.kind == 7) {
            int32_t x, y;
            DSP_GetShake(&x, &y);
            EXPECT_EQ(x, c.dx);
            EXPECT_EQ(y, c.dy);
        }
        TearDown();
    }
}

TEST_F(ShakeTest, RandomKindsDrawANewDirectionFromTheEngineGenerator) {
    // A separate generator that mirrors the engine's draws; it matches only while the engine's own
    // starts from seed 1.
    plat::CRandGenerator expect(1);
    ASSERT_EQ(BAK_SetShake(11, 4, 0, 0, 256), 1);
    // The shake is started with direction 0, so the first draw may not be 0 either.
    int32_t previous = 0;
    const int32_t vec[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
    for (int frame = 0; frame < 6; frame++) {
        int32_t d;
        // A repeated direction is drawn again, and each rejected draw still uses up a number.
        do {
            d = expect.Next() % 8;
        } while (d == previous);
        previous = d;
        BAK_UpdateShake();
        EXPECT_EQ(SceneShake.direction, d);
        int32_t x, y;
        DSP_GetShake(&x, &y);
        EXPECT_EQ(x, vec[d][0] * 4);
        EXPECT_EQ(y, vec[d][1] * 4);
    }
    // Equal states show that the engine drew exactly as many numbers as the loop above, rejected
    // ones included.
    EXPECT_EQ(plat::CRandState(), expect.State());
}

// The root of strength 16 is 4, reached at n = 4, so it grows by 1 a frame: the zoom is 1 * 1 = 1,
// then 2 * 2 = 4.
TEST_F(ShakeTest, PulseZoomsByThePingPongSquared) {
    ASSERT_EQ(BAK_SetShake(2, 16, 4, 0, 256), 1); // n = 4, N = 8
    BAK_UpdateShake();
    EXPECT_EQ(Gr(1).zoom, 1);
    BAK_UpdateShake();
    EXPECT_EQ(Gr(1).zoom, 4);
    EXPECT_EQ(Mode(2), 11);
    EXPECT_EQ(Level(2), 128);
    // A negative strength pulses by nothing instead of taking the root of a negative number.
    SetUp();
    ASSERT_EQ(BAK_SetShake(2, -9, 4, 0, 256), 1);
    BAK_UpdateShake();
    EXPECT_EQ(Gr(1).zoom, 0);
}

// The corners graphic 1 gets when rotated by `angle` over its whole picture.
std::array<DspPoint16, 4> RotatedCorners(int32_t angle) {
    // Graphic 700 is a scratch record: the display manager's own rotation supplies the expected
    // corners, so its rounding need not be repeated here.
    DSP_SetBmpGraphic(700, 0, 1, 1, -1);
    DSP_SetGraphicRotate(700, 400, 300, 0, angle, 0, 0, DSP_SCREEN_W, DSP_SCREEN_H);
    const DspGraphic& g = *DSP_GraphicRecord(700);
    // Copied out before the reset below, because g refers to the live record.
    std::array<DspPoint16, 4> out{g.corner[0], g.corner[1], g.corner[2], g.corner[3]};
    DSP_ResetGraphic(700);
    return out;
}
// Angles count 256 to a full turn, so a turn by -10 is passed as 246.
void ExpectAngle(int32_t graphic, int32_t angle) {
    const auto want = RotatedCorners(angle);
    const DspGraphic& g = *DSP_GraphicRecord(graphic);
    EXPECT_EQ(g.drawKind, DSP_DRAW_QUAD);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g.corner[i].x, want[i].x) << "angle " << angle << " corner " << i;
        EXPECT_EQ(g.corner[i].y, want[i].y) << "angle " << angle << " corner " << i;
    }
}

// 224 is 256 * 7 / 8, the part left after one of eight frames; its square over 256 is 196, and 256
// - 196 = 60. An even direction turns the other way, to 196.
TEST_F(ShakeTest, SpinAndRockAngles) {
    // Spin, N = 8, counter 1: e = 256 - 224^2 / 256 = 60; strength 2 gives 60 for an odd direction.
    ASSERT_EQ(BAK_SetShake(12, 2, 4, 3, 256), 1);
    BAK_UpdateShake();
    ExpectAngle(1, 60);
    SetUp();
    ASSERT_EQ(BAK_SetShake(12, 2, 4, 0, 256), 1);
    BAK_UpdateShake();
    ExpectAngle(2, 256 - 60);
    // Rock: -s, 0, +s, 0 by counter mod 4.
    SetUp();
    ASSERT_EQ(BAK_SetShake(14, 10, 0, 0, 256), 1);
    // The counter is raised before it is used: two updates reach counter 2, which is +10, and two
    // more reach 4, which wraps to 0 and gives -10.
    Run(2);
    ExpectAngle(1, 10);
    Run(2);
    ExpectAngle(1, 246);
}

TEST_F(ShakeTest, StopAfterAScrolledJitterDrawsTheSourceAtTheOrigin) {
    ASSERT_EQ(BAK_SetShake(1, 6, 0, 6, 256), 1);
    Run(3);
    BAK_StopShake();
    EXPECT_EQ(Gr(1).src[0].x, 100);
    EXPECT_EQ(Gr(1).src[0].y, 50);
    EXPECT_EQ(Gr(1).corner[0].x, 0);
    EXPECT_EQ(Gr(1).corner[0].y, 0);
    EXPECT_EQ(Gr(1).mode, 0);
    EXPECT_FALSE(Gr(423).used);
    EXPECT_EQ(BAK_IsShakeWaiting(), 0);
}

// N is 80 here, so both spins are stopped long before their own end.
TEST_F(ShakeTest, SpinStopKeepsTheAngleOnlyForDirectionsFromTwo) {
    ASSERT_EQ(BAK_SetShake(12, 2, 40, 3, 256), 1);
    Run(2);
    BAK_StopShake();
    EXPECT_EQ(Gr(1).drawKind, DSP_DRAW_QUAD);
    SetUp();
    ASSERT_EQ(BAK_SetShake(12, 2, 40, 0, 256), 1);
    Run(2);
    BAK_StopShake();
    EXPECT_EQ(Gr(1).drawKind, DSP_DRAW_PLAIN);
    EXPECT_EQ(Gr(1).src[0].x, 100);
}

TEST_F(ShakeTest, SkippingRefusesAndEndsTimedShakes) {
    Play.skip_request = 1;
    EXPECT_EQ(BAK_SetShake(1, 5, 10, 0, 256), 0);
    EXPECT_EQ(SceneShake.active, 0);
    // Must be cleared again, or the next BAK_SetShake would be refused as well.
    Play.skip_request = 0;
    ASSERT_EQ(BAK_SetShake(1, 5, 10, 0, 256), 1);
    EXPECT_EQ(BAK_IsShakeWaiting(), 1);
    BAK_UpdateShake();
    EXPECT_EQ(SceneShake.active, 1);
    // The engine reads this through the fixture's FakeSkip; the next update then ends the timed
    // shake far short of its 20 frames.
    scenetest::SkipFlag() = 1;
    BAK_UpdateShake();
    EXPECT_EQ(SceneShake.active, 0);
    EXPECT_EQ(Gr(1).slot, 0);
    EXPECT_EQ(Gr(2).slot, 9);
}

// The shake is still active after three updates; the fourth ends it and also takes the frame's
// offset back to zero.
TEST_F(ShakeTest, TimedShakeEndsAtItsLength) {
    ASSERT_EQ(BAK_SetShake(7, 3, 2, 0, 256), 1); // N = 4
    Run(3);
    EXPECT_EQ(SceneShake.active, 1);
    Run(1);
    EXPECT_EQ(SceneShake.active, 0);
    int32_t x, y;
    DSP_GetShake(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// Both kinds measure progress as a part of their length, which a duration of 0 does not give. The
// refusal returns 0 and writes a debug message, so the capture has to exist before the calls.
TEST_F(ShakeTest, PulseAndSpinNeedADuration) {
    plat::ScopedDebugCapture debug;
    EXPECT_EQ(BAK_SetShake(2, 9, 0, 0, 256), 0);
    EXPECT_EQ(BAK_SetShake(12, 9, 0, 0, 256), 0);
    EXPECT_EQ(SceneShake.active, 0);
    EXPECT_NE(debug.Text().find("BAK_SetShake"), std::string::npos);
}

TEST_F(ShakeTest, CompanionHideAndShow) {
    struct {
        bool show51, show60;
        // Records which graphic the shake hid: 1 for graphic 51, 2 for graphic 60, 0 for none.
        // With both shown only 51 is hidden, and BAK_StopShake brings back just what was hidden.
        int32_t marker;
    } cases[] = {{true, true, 1}, {false, true, 2}, {false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        SetUp();
        SceneBack.companion = 2;
        DSP_SetBmpGraphic(51, 0, 5, c.show51, -1);
        DSP_SetBmpGraphic(60, 0, 6, c.show60, -1);
        ASSERT_EQ(BAK_SetShake(13, 4, 0, 0, 256), 1);
        EXPECT_EQ(SceneBack.hiddenByShake, c.marker);
        EXPECT_EQ(SceneBack.companion, c.marker ? 3 : 2);
        EXPECT_EQ(DSP_GetGraphicDisp(51), 0);
        EXPECT_EQ(DSP_GetGraphicDisp(60), c.marker == 1 ? 1 : 0);
        BAK_StopShake();
        EXPECT_EQ(SceneBack.companion, 2);
        EXPECT_EQ(DSP_GetGraphicDisp(51), c.show51 ? 1 : 0);
        EXPECT_EQ(DSP_GetGraphicDisp(60), c.show60 ? 1 : 0);
        TearDown();
    }
}

TEST_F(ShakeTest, EndlessSwayStopsOnTheCleanPicture) {
    ASSERT_EQ(BAK_SetShake(0, 8, 0, 0, 256), 1);
    // With no duration, kind 0 is stored as 15 and kind 6 as 16. Such a shake never ends by
    // length, so it does not count as waiting.
    EXPECT_EQ(SceneShake.kind, 15);
    EXPECT_EQ(BAK_IsShakeWaiting(), 0);
    Run(3);
    EXPECT_EQ(Gr(1).slot, 8);
    BAK_StopShake();
    EXPECT_EQ(Gr(1).slot, 0);
    ASSERT_EQ(BAK_SetShake(6, 8, 0, 0, 256), 1);
    EXPECT_EQ(SceneShake.kind, 16);
}

} // namespace
