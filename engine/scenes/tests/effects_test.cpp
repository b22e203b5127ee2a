// Screen effects over the display manager's records: petals, lens flare, warp, wave, ripples with their
// lost ending, and the whole-screen fade and flash.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/blit/ripple.h"
#include "engine/display/tables.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using scenetest::SceneTest;

// Gives the effect tests their sheets on disk and a clean background in bitmap 8. The tests step
// an effect by calling its update function once per frame and then read its state record and the
// graphics it owns. Petals, lens discs and ripple rings share the graphics from 223 up, so the
// same numbers mean different things from test to test.
class EffectsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        dir_ = std::make_unique<tk::TempGameDir>();
        for (const char* name : {"sakura.bmp", "sakura2.bmp", "e0000.bmp", "e0001.bmp", "e0002.bmp"})
            ASSERT_TRUE(dir_->WriteFile(std::string("game/grp/") + name, PaletteSheet()));
        DSP_CreateBmp(8, IMG_FORMAT_F, DSP_SCREEN_W, DSP_SCREEN_H); // the clean background
    }
    void TearDown() override {
        dir_.reset();
        SceneTest::TearDown();
    }
    // An 8-bit sheet as the effect pictures are.
    static tk::ImageBytes PaletteSheet() {
        // The sheet is 64 x 32, smaller than many source rectangles the petal test expects; that
        // test compares numbers in the graphic records and no pixels. The palette is a green ramp,
        // and the whole sheet uses entry 7.
        tk::BmpSpec b;
        b.width = 64;
        b.height = 32;
        b.bits = 8;
        b.palette.assign(256 * 4, 0);
        for (int i = 0; i < 256; i++) b.palette[size_t(i) * 4 + 1] = uint8_t(i);
        b.pixels.assign(size_t(b.width) * b.height, 7);
        return tk::BuildBmp(b);
    }
    template <typename F> static void Run(int32_t frames, F step) {
        for (int32_t i = 0; i < frames; i++) step();
    }
    // A petal table with one particle placed by hand and nothing left to spawn.
    static WeatherParticle& OnePetal() {
        // With spawned equal to count the update has nothing left to add, so it draws no random
        // numbers for a new petal. Particle 0 is cleared on each call and is drawn by graphic 223;
        // wind and speed stay as they were.
        Weather.active = 1;
        Weather.type = 1;
        Weather.spawned = Weather.count = 1;
        WeatherParticle& p = Weather.particles[0];
        p = WeatherParticle{};
        p.alive = 1;
        p.x = 100;
        p.y = 100;
        return p;
    }
    // The shift is done on the unsigned value. A level of 128 << 8 | 7 is 0x8007, which sets the
    // top bit of the mode word, and a signed shift would turn it negative.
    static int32_t ULevel(int32_t g) { return int32_t(uint32_t(Gr(g).mode) >> 16); }

  private:
    std::unique_ptr<tk::TempGameDir> dir_;
};

// ---- weather ----

TEST_F(EffectsTest, PetalsSpawnEveryFifthFrameUpToTheCount) {
    BAK_SetSakura(32, 7, 7, 0);
    EXPECT_EQ(DSP_GetBmpFormat(76), IMG_FORMAT_B);
    EXPECT_EQ(DSP_GetBmpFormat(77), IMG_FORMAT_B);
    EXPECT_EQ(Weather.type, 1);
    EXPECT_EQ(Weather.targetWind, 1);
    EXPECT_EQ(Weather.targetSpeed, 10);
    Run(4, BAK_UpdateWeather);
    EXPECT_EQ(Weather.spawned, 0);
    // A second generator started from the engine's current state foretells the values the next
    // update will draw. It must be made before that update, and its draws must follow the engine's
    // order exactly.
    plat::CRandGenerator expect(plat::CRandState());
    BAK_UpdateWeather();
    ASSERT_EQ(Weather.spawned, 1);
    // Variant, x, y, sway, fall speed, phase, in this order.
    const int32_t variant = expect.Next() % 6;
    const int32_t x = expect.Next() % 800;
    const int32_t y = expect.Next() % 100;
    // Variant 0 draws 0-599, so 450 gives (4 + 1) / 2 = 2, and the range is 0 to 3. For variant 5
    // the draw stays below 100 and the result is (0 + 1) / 2 = 0.
    const int32_t sway = ((expect.Next() % ((6 - variant) * 100)) / 100 + 1) / 2;
    const int32_t fall = ((expect.Next() % ((6 - variant) * 100)) / 100 + 1) / 2;
    const uint32_t phase = uint32_t(expect.Next() % 256);
    const WeatherParticle& p = Weather.particles[0];
    EXPECT_EQ(p.variant, variant);
    EXPECT_EQ(p.sway, float(sway));
    EXPECT_EQ(p.fallSpeed, float(fall));
    EXPECT_EQ(p.phase, phase + 1); // drawn once already
    // The new petal is moved in the same update that spawns it, so one frame of falling is already
    // included.
    EXPECT_EQ(p.y, float(-y) + float(fall));
    // The table holds 256 steps to a turn, scaled by 4096, and 64 steps ahead is a quarter turn.
    // The last 1 is one frame of the wind, whose target is 1.
    EXPECT_NEAR(p.x, float(x) + SineTable[(phase + 64) % 256] * float(sway) / 4096 + 1.0f, 1e-3);
    // Equal states prove that the update drew these six numbers and no more.
    EXPECT_EQ(plat::CRandState(), expect.State());
    EXPECT_TRUE(Gr(223).used);
    EXPECT_EQ(Gr(223).layer, 36);
    EXPECT_EQ(Gr(223).key, -2);
    EXPECT_EQ(Gr(223).slot, variant >= 3 ? 76 : 77);
    EXPECT_FALSE(Gr(224).used);
    // This brings the total to 159 updates, one short of the 32nd petal. The 100 updates after it
    // add that petal and then stop at the count.
    Run(5 * 31 - 1, BAK_UpdateWeather);
    EXPECT_EQ(Weather.spawned, 31);
    Run(100, BAK_UpdateWeather);
    EXPECT_EQ(Weather.spawned, 32);
    EXPECT_TRUE(Gr(223 + 31).used);
    EXPECT_FALSE(Gr(223 + 32).used);
}

TEST_F(EffectsTest, APetalBelowTheScreenComesBackAboveTheTop) {
    WeatherParticle& p = OnePetal();
    // One step takes the petal from 599.5 to 600.5, just past the last row.
    p.y = 599.5f;
    p.fallSpeed = 1;
    plat::CRandGenerator expect(plat::CRandState());
    BAK_UpdateWeather();
    // Coming back costs two draws, x and then y. Variant, sway and fall speed are not drawn again,
    // and the new place is used as it is, with no movement added in this frame.
    const int32_t x = expect.Next() % 800;
    const int32_t y = expect.Next() % 100;
    EXPECT_EQ(p.alive, 1);
    EXPECT_EQ(p.x, float(x));
    EXPECT_EQ(p.y, float(-y));
    EXPECT_EQ(Gr(223).corner[0].x, x);
    EXPECT_EQ(Gr(223).corner[0].y, -y);
}

TEST_F(EffectsTest, ResetWeatherFadesThePetalsAndEmptiesTheRecordSixteenFramesLater) {
    BAK_SetSakura(32, 0, 0, 1);
    EXPECT_EQ(AVG_IsWeatherActive(), 1);
    Run(60, BAK_UpdateWeather);
    const int32_t spawned = Weather.spawned;
    ASSERT_GT(spawned, 0);
    BAK_ResetWeather();
    // The query answers 0 as soon as the reset is asked for, while Weather.active stays 1 until
    // the fade is over. Code that needs the graphics to be free has to look at the latter.
    EXPECT_EQ(AVG_IsWeatherActive(), 0);
    Run(15, BAK_UpdateWeather);
    EXPECT_EQ(Weather.active, 1);
    EXPECT_EQ(Weather.spawned, spawned); // no new petals
    int32_t live = 0;
    while (live < spawned && !Weather.particles[live].alive) live++;
    ASSERT_LT(live, spawned);
    EXPECT_EQ(Mode(223 + live), SCN_MODE_BLEND);
    // The level falls by 16 an update: 16 is left after 15 updates, and the 16th reaches 0 and
    // empties the record.
    EXPECT_EQ(Level(223 + live), 256 - 16 * 15);
    BAK_UpdateWeather();
    EXPECT_EQ(Weather.active, 0);
    EXPECT_EQ(Weather.spawned, 0);
    EXPECT_FALSE(Gr(223).used);
}

TEST_F(EffectsTest, FinishWeatherWaitsForTheLastLivePetal) {
    WeatherParticle& p = OnePetal();
    // Graphic 300 belongs to no petal in this test but lies in the petals' range, 223 to 422. Its
    // removal shows that finishing clears the range and not just the graphics of live petals.
    DSP_SetBmpGraphic(300, 0, 36, 1, -1);
    BAK_ResetWeather();
    EXPECT_EQ(BAK_FinishWeather(), 0);
    p.alive = 0;
    EXPECT_EQ(BAK_FinishWeather(), 1);
    EXPECT_EQ(Weather.active, 0);
    EXPECT_FALSE(Gr(300).used);
}

TEST_F(EffectsTest, SetWeatherWhileActiveKeepsThePetalsAndTheWindMovesByATenth) {
    BAK_SetWeather(1, 0, 10, 10, 0);
    Run(10, BAK_UpdateWeather);
    ASSERT_EQ(Weather.spawned, 2);
    // A call on running weather sets new targets only. Wind then moves by 0.1 and speed by 1 per
    // update, so speed goes from 10 to 9 in the first one and needs six to reach 4.
    BAK_SetWeather(1, 3, 4, 20, 0);
    EXPECT_EQ(Weather.spawned, 2);
    EXPECT_EQ(Weather.count, 20);
    EXPECT_EQ(Weather.wind, 0.0f);
    BAK_UpdateWeather();
    EXPECT_NEAR(Weather.wind, 0.1f, 1e-6);
    EXPECT_EQ(Weather.speed, 9);
    Run(40, BAK_UpdateWeather);
    // 41 updates are more than the 30 that 3.0 takes. The tolerance of a little over one step
    // allows for the wind not landing exactly on its target.
    EXPECT_NEAR(Weather.wind, 3.0f, 0.11f);
    EXPECT_EQ(Weather.speed, 4);
    // A fresh start takes the wind and the speed at once.
    Weather = WeatherState{};
    BAK_SetWeather(1, -2, 6, 300, 0);
    EXPECT_EQ(Weather.wind, -2.0f);
    EXPECT_EQ(Weather.speed, 6);
    EXPECT_EQ(Weather.count, 200);
    BAK_SetWeatherCount(-5);
    EXPECT_EQ(Weather.count, 0);
    BAK_SetWeatherCount(1000);
    EXPECT_EQ(Weather.count, 200);
}

TEST_F(EffectsTest, AFullPetalTableNeverSpawnsPastItsEnd) {
    BAK_SetWeather(1, 0, 0, 300, 0);
    // Time enough for 220 petals at one in five updates. The 200th has graphic 223 + 199 = 422,
    // the last of the range.
    Run(5 * 220, BAK_UpdateWeather);
    EXPECT_EQ(Weather.spawned, 200);
    EXPECT_TRUE(Gr(422).used);
    EXPECT_FALSE(Gr(423).used);
}

// A sheet picture lasts two phases. For variant 0, phase 26 is picture 13; with ten to a row that
// is column 3 of row 1, at x 3 * 40 = 120 and y 26. Variants 0-2 are cut from bitmap 77, variants
// 3-5 from 76.
TEST_F(EffectsTest, PetalSourceRectanglesByVariant) {
    struct {
        int32_t variant;
        uint32_t phase;
        int32_t x, y, w, h;
    } cases[] = {
        {0, 0, 0, 0, 40, 27},     {0, 26, 120, 26, 40, 27}, {0, 44, 80, 53, 40, 27},
        {1, 6, 79, 80, 27, 20},   {1, 24, 319, 80, 27, 20}, {1, 38, 106, 100, 27, 20},
        {2, 12, 79, 120, 13, 13}, {2, 34, 0, 120, 13, 13},  {3, 30, 150, 20, 30, 20},
        {4, 32, 20, 75, 20, 15},  {5, 33, 160, 90, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " phase " << c.phase);
        WeatherParticle& p = OnePetal();
        p.variant = uint8_t(c.variant);
        p.phase = c.phase;
        BAK_UpdateWeather();
        const DspGraphic& g = Gr(223);
        EXPECT_EQ(g.src[0].x, c.x);
        EXPECT_EQ(g.src[0].y, c.y);
        EXPECT_EQ(g.srcWidth, c.w);
        EXPECT_EQ(g.srcHeight, c.h);
        EXPECT_EQ(g.slot, c.variant >= 3 ? 76 : 77);
    }
    // The wide factor over one row of the sheet.
    const int32_t row[15] = {0, 26, 53, 79, 106, 133, 159, 186, 213, 239, 266, 293, 319, 346, 373};
    for (int32_t k = 0; k < 15; k++) {
        WeatherParticle& p = OnePetal();
        p.variant = 1;
        p.phase = uint32_t(2 * k);
        BAK_UpdateWeather();
        EXPECT_EQ(Gr(223).src[0].x, row[k]) << k;
    }
}

// ---- lens flare ----

TEST_F(EffectsTest, LensFlareDiscsFollowTheSweepAndBlink) {
    struct {
        int32_t side, direction, frames;
        // Corners of discs 223 (m 6, 200), 224 (m 4, 320) and 228 (m 12, 16).
        int32_t x223, y223, x224, y224, x228, y228;
    } cases[] = {
        {0, 0, 1, 536, -281, 795, -382, 310, -148},
        {0, 0, 30, 382, -40, 564, -19, 233, -28},
        {1, 1, 1, 64, -281, -315, -382, 474, -148},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " frame " << c.frames);
        LensFlare = LensFlareState{};
        BAK_SetLensFrea(c.side, c.direction, 30); // 60 frames at 60 a second
        EXPECT_EQ(DSP_GetBmpFormat(78), IMG_FORMAT_B);
        EXPECT_FALSE(Gr(223).visible);
        EXPECT_EQ(Gr(223).layer, 22);
        EXPECT_EQ(Gr(223).key, 0);
        EXPECT_EQ(Gr(223).mode, SCN_MODE_ADD);
        EXPECT_EQ(Gr(224).slot, 76);
        EXPECT_EQ(Gr(228).slot, 78);
        EXPECT_EQ(Gr(224).colour[0].r, 128);
        EXPECT_EQ(Gr(224).colour[0].g, 64);
        // Setting the counter jumps straight to the wanted frame, so a single update is enough.
        // Counters 0 and 29 both fall in the shown half of the blink, being 0 and 1 modulo 4.
        LensFlare.counter = c.frames - 1;
        BAK_UpdateLensFrea();
        EXPECT_TRUE(Gr(223).visible);
        EXPECT_EQ(Gr(223).corner[0].x, c.x223);
        EXPECT_EQ(Gr(223).corner[0].y, c.y223);
        EXPECT_EQ(Gr(223).width, 200);
        EXPECT_EQ(Gr(224).corner[0].x, c.x224);
        EXPECT_EQ(Gr(224).corner[0].y, c.y224);
        EXPECT_EQ(Gr(224).height, 320);
        EXPECT_EQ(Gr(228).corner[0].x, c.x228);
        EXPECT_EQ(Gr(228).corner[0].y, c.y228);
        BAK_EndLensFrea();
    }
    BAK_SetLensFrea(0, 0, 30);
    for (int32_t frame = 0; frame < 8; frame++) {
        BAK_UpdateLensFrea();
        const bool hidden = frame % 4 == 2 || frame % 4 == 3;
        for (int32_t g = 223; g <= 228; g++) EXPECT_EQ(Gr(g).visible, hidden ? 0 : 1) << frame << " " << g;
    }
    // Graphic 240 is not a disc. It is put up to show that the end of the flare clears more of the
    // range than the six discs.
    DSP_SetBmpGraphic(240, 0, 1, 1, -1);
    // 59 updates are done after this, and the flare is still on; the 60th ends it and releases its
    // three bitmaps.
    Run(60 - 8 - 1, BAK_UpdateLensFrea);
    EXPECT_EQ(LensFlare.active, 1);
    BAK_UpdateLensFrea();
    EXPECT_EQ(LensFlare.active, 0);
    EXPECT_FALSE(Gr(223).used);
    EXPECT_FALSE(Gr(240).used);
    for (int32_t slot = 76; slot <= 78; slot++) EXPECT_EQ(DSP_IsBmp(slot), 0) << slot;
}

TEST_F(EffectsTest, LensFlareInChipModeIsClippedToTheChipView) {
    ChipBackActive = 1;
    BAK_SetLensFrea(0, 0, 30);
    ASSERT_NE(Gr(225).clip, nullptr);
    EXPECT_EQ(Gr(225).clip->right - Gr(225).clip->left, 640);
    EXPECT_EQ(Gr(225).clip->top, 32);
    EXPECT_EQ(Gr(225).clip->bottom, 32 + 352);
}

// ---- warp ----

TEST_F(EffectsTest, WarpSwingsEachCycleAndFadesOutOnTheLast) {
    PlainPicture(0, 1, 1);
    PlainPicture(9, 2, 1);
    CharSlots[0].used = 1;                   // a standing character, idle
    // The 5 ends up in the low half of paramA and the 7 in the low byte of the level. The 15
    // frames make a cycle of 30, the 3 is the number of cycles, 10 and 20 are put in corner 1, and
    // 64 is the high half of paramA.
    BAK_SetWarp(5, 7, 15, 3, 1, 10, 20, 64); // cycles of 30 frames
    EXPECT_EQ(BAK_IsWarpActive(), 1);
    EXPECT_EQ(CharSlots[0].backState, 2) << "the characters are live graphics while the picture warps";
    BAK_UpdateWarp();
    for (int32_t g = 1; g <= 2; g++) {
        EXPECT_EQ(Mode(g), 28);
        EXPECT_EQ(Level(g), 7);
        EXPECT_EQ(Gr(g).paramA, 64 << 16 | 5);
        EXPECT_EQ(Gr(g).corner[1].x, 10);
        EXPECT_EQ(Gr(g).corner[1].y, 20);
    }
    // The first update drew counter 0, so this one ends on counter 15, and 15 * 128 / 30 = 64.
    Run(15, BAK_UpdateWarp); // counter 15: phase 64
    EXPECT_EQ(Level(1), 64 << 8 | 7);
    Run(15, BAK_UpdateWarp); // second cycle: the swing turns over
    EXPECT_EQ(Warp.repeats, 2);
    EXPECT_EQ(Warp.swing, -1);
    // With the swing at -1 the phase starts from 128 and runs back. 128 in the high byte needs the
    // unsigned reading.
    EXPECT_EQ(ULevel(2), 128 << 8 | 7);
    Run(30, BAK_UpdateWarp); // last cycle
    EXPECT_EQ(Warp.repeats, 1);
    EXPECT_EQ(Warp.swing, 1);
    EXPECT_EQ(Gr(1).paramA, 64 << 16 | 5);
    Run(15, BAK_UpdateWarp);
    // In the last cycle the high half of paramA climbs from 64 towards 256: 192 * 15 / 30 + 64 =
    // 160, and at counter 29 it is 185 + 64 = 249.
    EXPECT_EQ(Gr(1).paramA >> 16, (256 - 64) * 15 / 30 + 64);
    Run(14, BAK_UpdateWarp);
    EXPECT_EQ(Gr(1).paramA >> 16, (256 - 64) * 29 / 30 + 64);
    EXPECT_EQ(Warp.active, 1);
    // Update 91: three cycles of 30, and one more that ends the warp and gives the pictures their
    // plain mode back.
    BAK_UpdateWarp();
    EXPECT_EQ(Warp.active, 0);
    EXPECT_EQ(Gr(1).mode, 0);
    EXPECT_EQ(Gr(2).mode, 0);
    EXPECT_EQ(CharSlots[0].backState, 0);
}

TEST_F(EffectsTest, EndlessWarpRunsUntilItIsGivenALastCycle) {
    PlainPicture(0, 1, 1);
    // A repeat count of 0 means endless. BAK_IsWarpActive answers 0 for it although Warp.active is
    // 1, so the two must not be exchanged.
    BAK_SetWarp(0, 0, 5, 0, 1, 0, 0, 0);
    EXPECT_EQ(BAK_IsWarpActive(), 0);
    Run(300, BAK_UpdateWarp);
    EXPECT_EQ(Warp.active, 1);
    EXPECT_EQ(Warp.repeats, 0);
    BAK_SetWarpRepeat(1);
    EXPECT_EQ(BAK_IsWarpActive(), 1);
    // Cycles are 10 frames long here, and 300 updates end exactly on a cycle. Ten more make up the
    // last cycle, and the eleventh ends the warp.
    Run(11, BAK_UpdateWarp);
    EXPECT_EQ(Warp.active, 0);
}

// ---- wave ----

TEST_F(EffectsTest, WaveEasesItsStrengthAndKeepsOrResetsThePhase) {
    PlainPicture(0, 1, 1);
    BAK_SetWavEffect(100, 15, 1); // 30 frames
    EXPECT_EQ(BAK_IsWavEffectActive(), 1);
    BAK_UpdateWavEffect();
    EXPECT_EQ(Mode(1), 22);
    EXPECT_EQ(Level(1), 100 / 30);
    Run(14, BAK_UpdateWavEffect);
    EXPECT_EQ(Wave.strength, 50);
    EXPECT_EQ(Level(2), 14 << 8 | 50);
    EXPECT_EQ(BAK_IsWavEffectDone(), 0);
    Run(15, BAK_UpdateWavEffect);
    EXPECT_EQ(Wave.strength, 100);
    EXPECT_EQ(BAK_IsWavEffectDone(), 1);
    // Frames on a running wave: the phase runs on from where it is.
    BAK_SetWavEffect(40, 15, 2);
    EXPECT_EQ(Wave.phase, 30);
    BAK_UpdateWavEffect();
    EXPECT_EQ(Mode(1), 24);
    // One frame into the change from 100 to 40 the strength is (2900 + 40) / 30 = 98, drawn at
    // phase 30.
    EXPECT_EQ(Level(1), 30 << 8 | (29 * 100 + 40) / 30);
    // No frames: the target at once, the phase from 0.
    BAK_SetWavEffect(20, 0, 1);
    BAK_UpdateWavEffect();
    EXPECT_EQ(Level(1), 20);
    EXPECT_EQ(BAK_IsWavEffectDone(), 1);
    // At 30 frames a second the phase steps by 2.
    SysConfig.frame = 30;
    BAK_UpdateWavEffect();
    // The update before this one moved the phase from 0 to 1, and this one adds 2.
    EXPECT_EQ(Wave.phase, 3);
    BAK_ResetWavEffect();
    EXPECT_EQ(Gr(1).mode, 0);
    EXPECT_EQ(BAK_IsWavEffectActive(), 0);
}

// ---- ripples ----

TEST_F(EffectsTest, RippleSizeIsHeldBetween4And255) {
    const int32_t sizes[][2] = {{-3, 4}, {4, 4}, {5, 5}, {254, 254}, {255, 255}, {300, 255}};
    for (int32_t i = 0; i < 6; i++) {
        // Each call takes the next free ring, so ring i holds the size from row i. With a tilt of
        // 0 the rings are stored, but Ripples.active stays 0.
        BAK_SetRipple(10, 10, sizes[i][0], 0);
        EXPECT_EQ(Ripples.ripples[i].size, sizes[i][1]) << sizes[i][0];
    }
    EXPECT_EQ(Ripples.active, 0);
}

TEST_F(EffectsTest, RipplePlacedAtRandomAndNothingWhenAllAreAlive) {
    // A position of -1, -1 asks for a random place: x first, in 100-699, then y, in 100-499.
    plat::CRandGenerator expect(plat::CRandState());
    BAK_SetRipple(-1, -1, 100, 255);
    const int32_t x = expect.Next() % 600 + 100;
    const int32_t y = expect.Next() % 400 + 100;
    EXPECT_EQ(Ripples.ripples[0].x, x);
    EXPECT_EQ(Ripples.ripples[0].y, y);
    EXPECT_EQ(Ripples.active, 1);
    EXPECT_EQ(Ripples.tilt, 255);
    EXPECT_EQ(Ripples.tiltTarget, 255);
    // Fills the remaining places of the table. The call after it must return before it draws a
    // random number or touches the tilt, which the unchanged generator state shows.
    for (int32_t i = 1; i < RIPPLES; i++) BAK_SetRipple(i, i, 10, 0);
    const uint32_t state = plat::CRandState();
    BAK_SetRipple(-1, -1, 50, 100);
    EXPECT_EQ(plat::CRandState(), state);
    EXPECT_EQ(Ripples.tilt, 255);
    EXPECT_EQ(Ripples.ripples[0].size, 100);
    EXPECT_EQ(Ripples.ripples[199].x, 199);
}

// A ring's values are packed into the mode word of graphic 223, whose own drawing is a no-op. The
// top byte fades with age: for size 200 at age 8 it is 255 - 255 * 8 / 200 = 245, or F5. The
// lowest byte is the tilt, so 128 appears as 80.
TEST_F(EffectsTest, RippleRingsByTiltAndAge) {
    struct {
        int32_t x, y, size, tilt, frames;
        int32_t px, py;
        uint32_t word;
    } cases[] = {
        {400, 300, 100, 255, 1, 400, 300, 0xFF00FFFFu},
        {500, 300, 100, 255, 2, 500, 300, 0xFA02FFFFu}, // age 2: 255 - 5, 2 * 255 * 600 / 255 / 600
        {500, 300, 100, 128, 1, 475, 449, 0xFF00FF80u},
        {100, 600, 200, 1, 3, 100, 600, 0xF508FF01u}, // size above 192 ages by 4: drawn at age 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " tilt " << c.tilt);
        Ripples = RippleState{};
        BAK_SetRipple(c.x, c.y, c.size, c.tilt);
        Run(c.frames, BAK_UpdateRipple);
        const DspGraphic& g = Gr(223);
        EXPECT_TRUE(g.used);
        EXPECT_EQ(g.kind, DSP_KIND_FLAT);
        EXPECT_EQ(g.drawKind, DSP_PRIM_NOP);
        EXPECT_EQ(g.layer, 5);
        EXPECT_EQ(g.colour[0].b, 64);
        EXPECT_EQ(g.colour[0].r, 0);
        EXPECT_EQ(g.corner[0].x, c.px);
        EXPECT_EQ(g.corner[0].y, c.py);
        EXPECT_EQ(uint32_t(g.mode), c.word);
    }
    // A ring of size 4 is drawn at ages 0-3, then dies and the record goes idle.
    Ripples = RippleState{};
    BAK_SetRipple(10, 10, 4, 9);
    Run(4, BAK_UpdateRipple);
    EXPECT_EQ(Ripples.active, 1);
    BAK_UpdateRipple();
    EXPECT_EQ(Ripples.active, 0);
    EXPECT_EQ(Ripples.ripples[0].alive, 0);
    EXPECT_FALSE(Gr(223).used);
}

// Rings show on the picture under them: the frame, composed over the one before as the window's is, moves
// around the ring and nowhere far from it; when the last ring has gone the picture is drawn plain again.
TEST_F(EffectsTest, RingsMoveThePictureAroundThemAndLeaveItPlain) {
    DRW_InitRipple(DSP_SCREEN_W, DSP_SCREEN_H);
    PlainPicture(0, 1, 1);
    BmpF& back = DSP_SlotRecord(0)->f;
    for (int32_t y = 0; y < DSP_SCREEN_H; y++)
        for (int32_t x = 0; x < DSP_SCREEN_W; x++) {
            // The three channels vary differently from pixel to pixel, so a shifted piece of the
            // picture is likely to differ from what was there before.
            uint8_t* p = back.pixels + (size_t(y) * DSP_SCREEN_W + x) * 3;
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t((x / 8 + y / 8) % 2 ? 200 : 40);
        }
    DSP_CreateBmp(254, IMG_FORMAT_F, DSP_SCREEN_W, DSP_SCREEN_H);
    BmpF& screen = DSP_SlotRecord(254)->f;
    // Counts the rows of the rectangle that differ from the untouched picture, not the pixels. The
    // rectangle must lie inside the screen, as nothing is clipped.
    auto changed = [&](int32_t x0, int32_t y0, int32_t w, int32_t h) {
        int32_t n = 0;
        for (int32_t y = y0; y < y0 + h; y++)
            n += std::memcmp(screen.pixels + (size_t(y) * DSP_SCREEN_W + x0) * 3,
                             back.pixels + (size_t(y) * DSP_SCREEN_W + x0) * 3, size_t(w) * 3) != 0;
        return n;
    };
    DSP_RenderFrame(&screen, 24, 0, 0, 0);
    ASSERT_EQ(changed(0, 0, DSP_SCREEN_W, DSP_SCREEN_H), 0);

    BAK_SetRipple(650, 120, 90, 255);
    int32_t moved = 0, frames = 0;
    // The limit of 100 keeps the loop finite should the ring not die. A ring of size 90 ages by 2,
    // so it is drawn in 45 frames, and frame 46 is the one that finds it dead.
    for (; frames < 100 && Ripples.active; frames++) {
        BAK_UpdateRipple();
        DSP_RenderFrame(&screen, 24, 0, 0, 0);
        if (changed(650 - 100, 120 - 100, 200, 200)) moved++;
        ASSERT_EQ(changed(0, 300, 400, 300), 0) << "far from the ring, frame " << frames;
    }
    EXPECT_EQ(frames, 46) << "a ring of size 90 lives 45 frames";
    EXPECT_GE(moved, 30) << "frames in which the ring showed";
    EXPECT_EQ(Gr(1).mode, 0) << "the picture itself is drawn plain throughout";
    EXPECT_FALSE(Gr(425).used);
    EXPECT_FALSE(Gr(426).used);
    for (int i = 0; i < 2; i++) DSP_RenderFrame(&screen, 24, 0, 0, 0);
    EXPECT_EQ(changed(0, 0, DSP_SCREEN_W, DSP_SCREEN_H), 0) << "the water is still again";

    // A picture drawn in another mode (here a wave's) keeps its own drawing.
    DSP_SetGraphicMode(1, 22);
    BAK_SetRipple(650, 120, 90, 255);
    BAK_UpdateRipple();
    EXPECT_EQ(Gr(1).mode, 22);
    EXPECT_FALSE(Gr(425).used);
}

TEST_F(EffectsTest, AutomaticRipplesComeTwoAFrameUpToTheMaximum) {
    // Tilt, number of rings and seconds, in that order; 300 seconds are held to 255.
    BAK_SetRippleSet(128, 5, 300);
    EXPECT_EQ(Ripples.tilt, 128);
    EXPECT_EQ(Ripples.secondTarget, 255);
    plat::CRandGenerator expect(plat::CRandState());
    BAK_UpdateRipple();
    for (int32_t i = 0; i < 2; i++) {
        // Size, then y, then x.
        const int32_t size = expect.Next() % 64 + 32;
        const int32_t y = expect.Next() % 800 - 200;
        const int32_t x = expect.Next() % 1200 - 200;
        const Ripple& r = Ripples.ripples[i];
        EXPECT_EQ(r.size, size) << i;
        EXPECT_EQ(r.x, x) << i;
        EXPECT_EQ(r.y, y) << i;
        // The ring has aged once after it was drawn: by 1 up to size 64 and by 2 above it. The
        // sizes drawn here are 32-95, so both occur.
        EXPECT_EQ(r.age, size <= 64 ? 1 : 2) << i;
    }
    EXPECT_EQ(plat::CRandState(), expect.State());
    EXPECT_EQ(Ripples.ripples[2].alive, 0);
    // The third update in all adds one ring, not two, since 2 + 2 + 1 reaches the maximum of 5.
    Run(2, BAK_UpdateRipple);
    EXPECT_EQ(Ripples.autoCount, 5);
    EXPECT_EQ(Ripples.ripples[4].alive, 1);
    EXPECT_EQ(Ripples.ripples[5].alive, 0);
    EXPECT_EQ(Ripples.second, 3);
    // A ring that has faded out makes room for the next.
    Run(200, BAK_UpdateRipple);
    EXPECT_EQ(Ripples.active, 1);
    int32_t alive = 0;
    for (const Ripple& r : Ripples.ripples) alive += r.alive;
    EXPECT_EQ(Ripples.autoCount, alive);
    EXPECT_GE(alive, 3);
    // Zeros stop the rain at once: the graphics are gone without another update.
    BAK_SetRippleSet(0, 0, 0);
    EXPECT_EQ(Ripples.active, 0);
    EXPECT_EQ(Ripples.autoMax, 0);
    for (int32_t g = 223; g <= 422; g++) ASSERT_FALSE(Gr(g).used) << g;
}

TEST_F(EffectsTest, TiltStepsTowardItsTarget) {
    BAK_SetRippleSet(10, 1, 0);
    // The first call finds no rain and takes its tilt directly; the second finds it running and
    // sets only the target. Five updates are more than the distance of 3, so the tilt must also
    // stop at 13.
    BAK_SetRippleSet(13, 1, 0);
    EXPECT_EQ(Ripples.tilt, 10);
    Run(5, BAK_UpdateRipple);
    EXPECT_EQ(Ripples.tilt, 13);
}

// The lost counter rises by 2 a frame, so frame f draws counter 2 * (f - 1). Brightness stays at
// 128 up to counter 128 and then falls with it: at frame 100 the counter is 198 and the brightness
// 128 - 70 = 58. It reaches 0 at counter 256, in frame 129.
TEST_F(EffectsTest, RippleLostRunsFor129FramesAndEndsBlack) {
    PlainPicture(0, 1, 1);
    BAK_SetRippleLost();
    EXPECT_EQ(BAK_IsRippleLost(), 1);
    BAK_UpdateRipple();
    EXPECT_EQ(uint32_t(Gr(1).mode), 0xFFFF0014u);
    EXPECT_EQ(Bright(1), 128);
    // Four strips, two pixels wide, repeat the picture's border at its own place. They must darken
    // along with the picture, as the check of graphic 426 below shows.
    const struct {
        int32_t graphic, x, y, w, h;
    } strips[] = {{423, 0, 0, 800, 2}, {424, 0, 0, 2, 600}, {425, 798, 0, 2, 600}, {426, 0, 598, 800, 2}};
    for (const auto& s : strips) {
        const DspGraphic& g = Gr(s.graphic);
        EXPECT_TRUE(g.used && g.visible) << s.graphic;
        EXPECT_EQ(g.slot, 0);
        EXPECT_EQ(g.layer, 1);
        EXPECT_EQ(g.key, -1);
        EXPECT_EQ(g.corner[0].x, s.x);
        EXPECT_EQ(g.corner[0].y, s.y);
        EXPECT_EQ(g.src[0].x, s.x);
        EXPECT_EQ(g.src[0].y, s.y);
        EXPECT_EQ(g.width, s.w);
        EXPECT_EQ(g.height, s.h);
    }
    Run(64, BAK_UpdateRipple); // lost counter 128 at frame 65
    EXPECT_EQ(Bright(1), 128);
    Run(35, BAK_UpdateRipple); // frame 100: counter 198
    EXPECT_EQ(Bright(1), 128 - 70);
    EXPECT_EQ(Bright(426), 128 - 70);
    Run(28, BAK_UpdateRipple);
    EXPECT_EQ(BAK_IsRippleLost(), 1);
    BAK_UpdateRipple(); // frame 129
    EXPECT_EQ(BAK_IsRippleLost(), 0);
    EXPECT_EQ(Bright(1), 0);
    EXPECT_FALSE(Gr(423).used);
    EXPECT_FALSE(Gr(426).used);
    // The previous screen is the rippled one when it is shown.
    PlainPicture(9, 2, 1);
    BAK_SetRippleLost();
    BAK_UpdateRipple();
    EXPECT_EQ(uint32_t(Gr(2).mode), 0xFFFF0014u);
    EXPECT_EQ(Gr(423).slot, 9);
}

TEST_F(EffectsTest, RippleLostWithNoPictureOnlyDropsIntoTheField) {
    BAK_SetRippleLost();
    const uint32_t before = plat::CRandState();
    BAK_UpdateRipple();
    plat::CRandGenerator three(before);
    // One drop costs three draws, for x, y and radius, so an update without a picture makes
    // exactly one drop.
    for (int i = 0; i < 3; i++) three.Next();
    EXPECT_EQ(plat::CRandState(), three.State());
    EXPECT_FALSE(Gr(423).used);
    EXPECT_EQ(Ripples.lostCounter, 2);
    Run(128, BAK_UpdateRipple);
    EXPECT_EQ(BAK_IsRippleLost(), 0);
}

TEST_F(EffectsTest, DropRippleWritesADiscOnTheRowsOfThePageParity) {
    // Both values must be fetched before the drop. The drop also steps the field, which changes
    // the current page, but the disc can still be read through the old pointer.
    const int16_t* page = DRW_GetRippleBuf();
    const int32_t other = DRW_GetRipplePage();
    plat::CRandGenerator expect(plat::CRandState());
    const int32_t x0 = expect.Next() % 400, y0 = expect.Next() % 300, r = expect.Next() % 10 + 2;
    // The test depends on the generator's starting state. This stops it if the first drop would
    // lie so near the border that it could be moved.
    ASSERT_TRUE(x0 >= 34 && x0 < 366 && y0 >= 34 && y0 < 266) << "the first drop lies inside the field";
    BAK_DropRipple();
    EXPECT_NE(DRW_GetRippleBuf(), page) << "the field was stepped";
    // Only every second row is written, chosen by page and row together. With page 0 and y0 = 100
    // the row is 101 and i = 1, so its middle cell holds -(256 - 1) = -255.
    const int32_t row = (other + y0) % 2 ? y0 : y0 + 1; // a written row through or next to the centre
    const int32_t i = row - y0;
    EXPECT_EQ(page[row * 400 + x0], -(256 - i * i));
    EXPECT_EQ(page[(row + 1) * 400 + x0], 0) << "rows of the other parity stay";
    // Cells count as inside when their squared distance is below r * r. For r = 5 and i = 1 the
    // root of 24 rounds up to 5: column 4 is the last one written, with -(256 - 1 - 16) = -239,
    // and column 5 stays 0.
    const int32_t edge = int32_t(std::ceil(std::sqrt(double(r * r - i * i)))); // first column outside
    EXPECT_EQ(page[row * 400 + x0 + edge], 0);
    EXPECT_EQ(page[row * 400 + x0 + edge - 1], -(256 - i * i - (edge - 1) * (edge - 1)));
    // Drops near the border are held two cells inside it; the steps spread them one cell further, and the
    // outermost cells stay still.
    for (int32_t k = 0; k < 600; k++) BAK_DropRipple();
    int32_t nearEdge = 0;
    for (int32_t p = 0; p < 2; p++) {
        const int16_t* cells = DRW_GetRippleBuf();
        for (int32_t y = 0; y < 300; y++)
            for (int32_t x = 0; x < 400; x++) {
                const bool border = x < 1 || x > 398 || y < 1 || y > 298;
                if (border) {
                    ASSERT_EQ(cells[y * 400 + x], 0) << x << "," << y;
                }
                if ((x == 2 || x == 397 || y == 2 || y == 297) && cells[y * 400 + x]) nearEdge++;
            }
        // Stepping once brings up the other page, so the loop looks at both.
        DRW_MoveRipple(0);
    }
    EXPECT_GT(nearEdge, 0);
}

// ---- screen fade and flash ----

TEST_F(EffectsTest, FreezeFadeHidesTheScreenUntilAPlainFadeEnds) {
    PlainPicture(0, 1, 1);
    DSP_SetBmpGraphic(50, 0, 10, 1, -1);
    DSP_SetGraphicOwnBright(50, 1);
    DSP_SetBmpGraphic(60, 0, 10, 0, -1); // hidden before the freeze
    DSP_SetText(4, 30, 0, 1, "%s", "text");
    DSP_SetText(5, 30, 0, 1, "%s", "own");
    DSP_SetTextOwnBright(5, 1);
    BAK_SetScreenFade(0, 0, 0, 1, 4);
    EXPECT_EQ(DSP_PendingCapture(), 225);
    // The fade only asks for a capture into bitmap 225. Composing a frame carries it out, and the
    // checks after it find graphic 615 showing the copy with the ordinary graphics hidden.
    Compose("frozen");
    EXPECT_EQ(DSP_PendingCapture(), -1);
    EXPECT_TRUE(Gr(615).used && Gr(615).visible);
    EXPECT_EQ(Gr(615).slot, 225);
    EXPECT_EQ(Gr(615).layer, 1);
    EXPECT_FALSE(Gr(1).visible);
    EXPECT_TRUE(Gr(50).visible);
    EXPECT_EQ(DSP_GetTextDisp(4), 0);
    EXPECT_EQ(DSP_GetTextDisp(5), 1);
    const int32_t n = AVG_ScaleFrames(4);
    Run(n / 2, BAK_UpdateScreenFade);
    // Brightness runs from 128 down to 0 in proportion to the frames left. If n were 8, four
    // updates would leave 4 * 128 / 8 = 64.
    EXPECT_EQ(Bright(615), (n - n / 2) * 128 / n);
    Run(n - n / 2, BAK_UpdateScreenFade);
    EXPECT_EQ(BAK_IsScreenFading(), 0);
    EXPECT_EQ(Bright(615), 0);
    EXPECT_FALSE(Gr(1).visible) << "the screen stays frozen";
    // The fourth argument is 0, a plain fade. When it ends it shows again what the freeze had
    // hidden, but not graphic 60, which was hidden before.
    BAK_SetScreenFade(128, 128, 128, 0, 4);
    Run(n - 1, BAK_UpdateScreenFade);
    EXPECT_FALSE(Gr(1).visible);
    BAK_UpdateScreenFade();
    EXPECT_TRUE(Gr(1).visible);
    EXPECT_EQ(DSP_GetTextDisp(4), 1);
    EXPECT_FALSE(Gr(60).visible);
    EXPECT_FALSE(Gr(615).used);
    EXPECT_EQ(DSP_IsBmp(225), 0);
    EXPECT_EQ(ScreenFadeState.r, 128);
    // The marks are spent: a later plain fade leaves a graphic hidden since then alone.
    DSP_SetGraphicDisp(1, 0);
    BAK_SetScreenFade(100, 100, 100, 0, 1);
    Run(AVG_ScaleFrames(1), BAK_UpdateScreenFade);
    EXPECT_FALSE(Gr(1).visible);
}

TEST_F(EffectsTest, FlashReturnsToNeutralOverItsReturnFrames) {
    SysConfig.wait = 1;
    PlainPicture(0, 1, 1);
    BAK_SetFlash(255, 255, 255, 4, 0);
    // 0 return frames are stored as 1, so the way back takes a step of its own.
    EXPECT_EQ(ScreenFadeState.returnFrames, 1);
    const int32_t n = AVG_ScaleFrames(4);
    Run(n, BAK_UpdateScreenFade);
    EXPECT_EQ(Bright(615), 255);
    EXPECT_EQ(BAK_IsScreenFading(), 1) << "the way back has started";
    EXPECT_FALSE(Gr(1).visible);
    // The single update below covers the whole way back only if one frame scales to one update.
    ASSERT_EQ(AVG_ScaleFrames(1), 1);
    BAK_UpdateScreenFade();
    EXPECT_EQ(BAK_IsScreenFading(), 0);
    EXPECT_EQ(ScreenFadeState.r, 128);
    EXPECT_TRUE(Gr(1).visible);
    EXPECT_FALSE(Gr(615).used);
}

TEST_F(EffectsTest, FlashSkippedThroughBeforeAFrameIsComposedLeavesNothingFrozen) {
    PlainPicture(0, 1, 1);
    scenetest::SkipFlag() = 1;
    // No frame is composed between the flash and its end, so the capture it asked for is still
    // open when the updates run. Ending the flash must withdraw that request along with the
    // graphic.
    BAK_SetFlash(255, 255, 255, 4, 3);
    Run(2, BAK_UpdateScreenFade);
    EXPECT_EQ(BAK_IsScreenFading(), 0);
    EXPECT_TRUE(Gr(1).visible);
    EXPECT_FALSE(Gr(615).used);
    plat::ScopedDebugCapture capture;
    Compose("flash_skipped");
    EXPECT_EQ(capture.Text(), "") << "the capture found its slot";
    EXPECT_EQ(DSP_PendingCapture(), -1);
}

} // namespace
