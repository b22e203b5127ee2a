/*
 * Drives background pictures, their transitions, scrolling, colour fades and noise through the
 * BAK_ calls, with generated images in a temporary game folder. A test writes the files a call
 * will load, starts the effect, runs a counted number of updates, then reads the result from the
 * global scene records, the graphics' fields or the pixels of a composed frame. Graphic 1 normally
 * carries the new picture, and graphic 2 often carries the captured old screen from image slot 1.
 * Scene state is global, so a loop that shows one picture number repeatedly first clears
 * SceneBack.shown.
 */
#include <algorithm>
#include <memory>

#include "engine/scenes/scene_util.h"
#include "engine/scenes/tests/scene_fixture.h"
#include <functional>

#include "engine/script/lng.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using scenetest::SceneTest;

// The expected positions and widths below are worked out from this screen size, and a Picture
// without an explicit size covers it exactly.
constexpr int32_t kW = 800, kH = 600;

// Pixels are stored blue, green, red. The cast to size_t comes before the multiplications, so the
// byte count is not computed in 32-bit int.
tk::ImageBytes Solid(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    tk::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = 24;
    s.topDown = true;
    s.pixels.resize(size_t(w) * h * 3);
    for (size_t i = 0; i < s.pixels.size(); i += 3) {
        s.pixels[i] = b;
        s.pixels[i + 1] = g;
        s.pixels[i + 2] = r;
    }
    return tk::BuildBmp(s);
}
// An 8-bit rule picture w x 1 whose pixels are 0, 1, 2, ...
tk::ImageBytes Ramp(int32_t w) {
    tk::BmpSpec s;
    s.width = w;
    s.height = 1;
    s.bits = 8;
    s.topDown = true;
    // An identity grey palette: index i shows as grey i, so a rule's pixel values are also its
    // brightness values.
    for (int i = 0; i < 256; i++) s.palette.insert(s.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    // The cast wraps after 255, so a ramp wider than 256 pixels would start again at 0.
    for (int i = 0; i < w; i++) s.pixels.push_back(uint8_t(i));
    return tk::BuildBmp(s);
}

// Fixture that gives each test its own game folder and a fixed script date. The folder has to
// exist before a test writes a picture or a BAK_ call looks for one.
class BakTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        dir_ = std::make_unique<tk::TempGameDir>();
        // Flags 0 and 1 are the month and day that the seasonal lookup reads. The fixed 1 May
        // keeps the file names predictable; SeasonalPlaces sets its own dates.
        ScriptFlags[0] = 5;
        ScriptFlags[1] = 1;
    }
    void TearDown() override {
        dir_.reset();
        SceneTest::TearDown();
    }
    // A failed ASSERT in a helper leaves only the helper, not the calling test, so a write error
    // is reported here and the test still runs on.
    void Picture(const std::string& name, uint8_t grey = 200, int32_t w = kW, int32_t h = kH) {
        ASSERT_TRUE(dir_->WriteFile("game/bak/" + name, Solid(w, h, grey, grey, grey)));
    }
    void Grp(const std::string& name, const tk::ImageBytes& bytes) {
        ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
    }
    // Goes through the combined effect update, which advances both a fade and a transition. Tests
    // that must count the steps of one effect call its own update function instead.
    static void Frames(int32_t n) {
        for (int32_t i = 0; i < n; i++) BAK_UpdateEffects();
    }
    std::unique_ptr<tk::TempGameDir> dir_;
};

// The same place maps to different numbers through the spring: place 1 gives 78 on 10 March, 3 on
// 20 March, 2 on 20 April and 4 on 1 May. Places 0 and 9 come back unchanged. 10001 gives plain 1
// on a date when 1 itself would give 78.
TEST_F(BakTest, SeasonalPlaces) {
    struct {
        int32_t place, month, day, want;
    } cases[] = {
        {1, 3, 10, 78}, {1, 3, 20, 3},   {1, 4, 20, 2},   {1, 5, 1, 4},      {4, 4, 1, 1},  {78, 3, 31, 1},
        {5, 3, 1, 79},  {36, 4, 28, 37}, {50, 3, 15, 81}, {10001, 3, 10, 1}, {9, 3, 10, 9}, {0, 3, 10, 0},
    };
    for (const auto& c : cases) {
        ScriptFlags[0] = c.month;
        ScriptFlags[1] = c.day;
        EXPECT_EQ(BAK_GetSeasonPlace(c.place), c.want) << c.place << " " << c.month << "/" << c.day;
    }
    // The seasonal number reaches the file name.
    ScriptFlags[0] = 3;
    ScriptFlags[1] = 10;
    Picture("b078000.bmp");
    // Number 10 is place 1 with a last digit of 0. On 10 March place 1 becomes 78, so the stored
    // number is 780 and the file is b078000. The kind -1 asks for no transition.
    BAK_SetBack(10, 0, 0, -1, 0, 0, 0, 128);
    EXPECT_EQ(SceneBack.shown, 1);
    EXPECT_EQ(SceneBack.number, 780);
    EXPECT_EQ(SceneBack.toneName, "b078000.amp");
}

// Background and character tones share a file for each effect listed but not always a level:
// effects 10 and 11 give the background 256 and characters 0. The values -1 and 12 lie outside the
// table and answer with no file and level 256.
TEST_F(BakTest, ToneTablesByColourEffect) {
    struct {
        int32_t effect;
        const char* file;
        int32_t back, chr;
    } cases[] = {
        {0, nullptr, 256, 256},    {1, "sepia.amp", 0, 0},       {2, "nega.amp", 256, 256},
        {3, nullptr, 0, 0},        {4, "blue.amp", 128, 128},    {9, "sepia_half.AMP", 128, 128},
        {10, "black.AMP", 256, 0}, {11, "wendavor.AMP", 256, 0}, {12, nullptr, 256, 256},
        {-1, nullptr, 256, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        // EXPECT_STREQ treats two null pointers as equal but a null and an empty string as
        // different, so "no file" has to be a null pointer.
        EXPECT_STREQ(BAK_BackTone(c.effect).file, c.file);
        EXPECT_EQ(BAK_BackTone(c.effect).level, c.back);
        EXPECT_STREQ(BAK_CharTone(c.effect).file, c.file);
        EXPECT_EQ(BAK_CharTone(c.effect).level, c.chr);
    }
    // Time mode 4 x 11 + 2 gives the time-of-day digit 2.
    Picture("b200200.bmp");
    BAK_SetTimeMode(2, 11);
    BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
    EXPECT_EQ(SceneBack.shown, 1);
    EXPECT_EQ(SceneTime.loaded, 46);
}

TEST_F(BakTest, EventPicturesMarkTheirViewFlagWithinTheViewRegionOnly) {
    // An empty file is enough here, because the flag is set for the number shown and does not
    // depend on a decoded picture.
    ASSERT_TRUE(dir_->WriteFile("game/grp/v000005.tga", tk::ImageBytes()));
    plat::ScopedDebugCapture debug;
    BAK_SetBack(5, 0, 0, -1, 0, 1, 0, 128);
    EXPECT_EQ(SYS_GetViewFlag(0, 5), 1);
    // Taken after the first mark, so the comparison below detects a change made by the two numbers
    // outside the region. INT32_MAX also covers arithmetic on the largest possible number.
    const std::string before = dir_->ReadFile("game/Sys.sav");
    BAK_SetBack(100000, 0, 0, -1, 0, 2, 0, 128);
    BAK_SetBack(INT32_MAX, 0, 0, -1, 0, 1, 0, 128);
    EXPECT_EQ(dir_->ReadFile("game/Sys.sav"), before);
    plat::host::TakeBoxRecords();
}

TEST_F(BakTest, NumbersBelowMinusTwoClearTheStage) {
    Picture("b200000.bmp");
    BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
    ASSERT_EQ(SceneBack.shown, 1);
    // Empties the box list, so the final check sees just what the call with -10 produces.
    plat::host::TakeBoxRecords();
    BAK_SetBack(-10, 0, 0, -1, 0, 0, 0, 128);
    EXPECT_EQ(SceneBack.shown, 0);
    EXPECT_FALSE(Gr(1).used);
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

TEST_F(BakTest, SameNumberWithoutTransitionChangesNothing) {
    Picture("b200000.bmp");
    BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
    // 77 is a marker. If the repeated call set the picture up again, the brightness would be
    // replaced and srcX would become 5; both staying put shows that the call returned early.
    DSP_SetGraphicGrey(1, 77);
    BAK_SetBack(2000, 5, 5, -1, 0, 0, 0, 128);
    EXPECT_EQ(Bright(1), 77);
    EXPECT_EQ(SceneBack.srcX, 0);
}

// Kind 0 over black needs no old picture, but over a colour it captures the screen and hides
// graphic 1 at first. Kind 1 captures at level 1 and does without at level 0, while kind 12
// captures even at level 0. Kinds 13 and 23 put the old picture above the new one; 1, 12 and 130
// put it below.
TEST_F(BakTest, PreparationByKind) {
    struct {
        int32_t kind, level;
        bool black;
        bool captured;
        int32_t layer1, layer2; // -1: graphic 2 absent
        bool shown1;
    } cases[] = {
        {0, 1, true, false, 1, -1, true}, {0, 1, false, true, 1, 1, false}, {1, 1, true, true, 2, 1, true},
        {1, 0, true, false, 1, -1, true}, {8, 1, true, false, 1, -1, true}, {12, 0, true, true, 2, 1, true},
        {13, 1, true, true, 1, 2, true},  {23, 1, true, true, 1, 2, true},  {25, 1, true, false, 1, -1, true},
        {130, 1, true, true, 2, 1, true},
    };
    Picture("b200000.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SysConfig.level = c.level;
        // One non-zero channel is enough for the scene to count as coloured rather than black.
        BAK_SetBackColor(c.black ? 0 : 128, 0, 0);
        // The number is 2000 in each case; clearing this makes the next call start as if no
        // picture were up.
        SceneBack.shown = 0;
        BAK_SetBack(2000, 0, 0, c.kind, 0, 0, 10, 128);
        EXPECT_EQ(DSP_PendingCapture() == 1, c.captured);
        EXPECT_EQ(Gr(1).layer, c.layer1);
        EXPECT_EQ(DSP_GetGraphicDisp(1), c.shown1 ? 1 : 0);
        if (c.layer2 < 0) {
            EXPECT_FALSE(Gr(2).used);
        } else {
            // Image slot 1 receives the captured screen, so graphic 2 is the old picture.
            EXPECT_EQ(Gr(2).slot, 1);
            EXPECT_EQ(Gr(2).layer, c.layer2);
        }
        if (c.kind == 23) {
            EXPECT_EQ(Gr(3).layer, 3);
        }
        EXPECT_EQ(SceneTrans.active, 1);
        EXPECT_EQ(SceneTrans.kind, uint32_t(c.kind));
        DSP_RenderFrame(nullptr, 24, 0, 0, 0); // serves nothing; only clears a pending capture
    }
}

TEST_F(BakTest, BlackFadeThenKindZeroRisesFromBlack) {
    Picture("b200000.bmp", 200);
    BAK_SetFade(0, 0, 0, -1);
    // With wait 1 a length in frames equals the number of updates, so 8 frames give N = 8. Tests
    // that leave the setting alone get two updates per frame, where 4 frames already give 8.
    SysConfig.wait = 1;
    Frames(15);
    ASSERT_EQ(SceneFade.r, 0);
    BAK_SetBack(2000, 0, 0, 0, 0, 0, 8, 128); // N = 8
    // -1 means no capture is pending: after a fade to black there is no old picture to blend with.
    EXPECT_EQ(DSP_PendingCapture(), -1);
    EXPECT_EQ(Bright(1), 0);
    // The composed picture rises with it: grey 200 drawn at brightness 16, ..., 112 of 128.
    std::vector<int32_t> greys, pixels;
    for (int i = 0; i < 7; i++) {
        Frames(1);
        greys.push_back(Bright(1));
        pixels.push_back(Compose("rise_" + std::to_string(i + 1)).pixels[0]);
    }
    EXPECT_EQ(greys, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112}));
    // Grey 200 at brightness 16 is 200 x 16 / 128 = 25, and at 112 it is 175. The tolerance of 2
    // allows for rounding in the drawing.
    EXPECT_NEAR(pixels[0], 200 * 16 / 128, 2);
    EXPECT_NEAR(pixels[6], 200 * 112 / 128, 2);
    for (int i = 1; i < 7; i++) EXPECT_GT(pixels[i], pixels[i - 1]);
    // The eighth update finishes the transition and also returns the scene colour from black to
    // the neutral 128.
    Frames(1);
    EXPECT_EQ(SceneTrans.active, 0);
    EXPECT_EQ(SceneFade.r, 128);
    EXPECT_EQ(Bright(1), 128);
}

// The first half darkens the old picture and the second half raises the new one. With 16 updates p
// grows by 16 each time, so update 4 leaves the old picture at 128 - 64 = 64, and update 8 swaps
// the two at brightness 0.
TEST_F(BakTest, KindZeroWithAColourTakesTwiceAsLong) {
    Picture("b200000.bmp");
    BAK_SetBack(2000, 0, 0, 0, 0, 0, 4, 128); // N = 8, doubled to 16
    Frames(4);                                // p = 64
    EXPECT_EQ(Bright(2), 64);
    EXPECT_EQ(DSP_GetGraphicDisp(1), 0);
    Frames(4); // p = 128
    EXPECT_EQ(DSP_GetGraphicDisp(2), 0);
    EXPECT_EQ(Bright(1), 0);
    Frames(7);
    EXPECT_EQ(SceneTrans.active, 1);
    Frames(1);
    EXPECT_EQ(SceneTrans.active, 0);
    // Ending the transition releases both the helper graphic and the captured image in slot 1.
    EXPECT_FALSE(Gr(2).used);
    EXPECT_EQ(DSP_IsBmp(1), 0);
}

TEST_F(BakTest, PerFrameStepsOfSomeKinds) {
    Picture("b200000.bmp");
    // frames 256 at speed 2: N = 512 (1,024 for kind 0 over a colour), and p = counter x 256 / N. The
    // counters are chosen so that p is exactly 0, 128 and 255.
    struct Case {
        int32_t kind;
        int32_t grey; // colour of the scene: 0 black, 128 neutral
        // Receives the number of updates done, the total N and the progress p, and checks the
        // graphics at that moment. It runs three times per kind, without restarting the transition
        // in between.
        std::function<void(int64_t c, int64_t n, int32_t p)> check;
    };
    const Case cases[] = {
        {0, 0,
         [](int64_t, int64_t, int32_t p) {
             EXPECT_EQ(Bright(1), p / 2);
             EXPECT_EQ(DSP_GetGraphicDisp(1), 1);
         }},
        {0, 128,
         [](int64_t, int64_t, int32_t p) {
             if (p < 128) {
                 EXPECT_EQ(Bright(2), 128 - p);
                 EXPECT_EQ(DSP_GetGraphicDisp(1), 0);
             } else {
                 EXPECT_EQ(DSP_GetGraphicDisp(2), 0);
                 EXPECT_EQ(DSP_GetGraphicDisp(1), 1);
                 EXPECT_EQ(Bright(1), p - 128);
             }
         }},
        {1, 128,
         [](int64_t, int64_t, int32_t p) {
             EXPECT_EQ(Level(1), p);
             EXPECT_EQ(Mode(1), 11);
         }},
        {11, 128,
         [](int64_t, int64_t, int32_t p) {
             // Level and zoom both follow squares. At p = 128, q is 256 - 64 = 192, so the level
             // is 128 - 96 = 32 and the zoom is 128 x 128 / 256 = 64.
             const int32_t q = 256 - p * p / 256, r = 256 - p;
             EXPECT_EQ(Level(1), std::max(128 - q / 2, 0));
             EXPECT_EQ(Gr(1).zoom, r * r / 256);
         }},
        {15, 128,
         [](int64_t, int64_t, int32_t p) {
             // Graphics 2 and 3 move apart by o while graphic 4 shrinks beneath them. At p = 128,
             // o is 400, so graphic 2 has reached the full 800 and graphic 4 has width 0. The min
             // and max hold those limits for the rest of the run.
             const int32_t o = kW * p / 256;
             EXPECT_EQ(Gr(2).corner[0].x, -o);
             EXPECT_EQ(Gr(2).width, std::min(2 * o, kW));
             EXPECT_EQ(Gr(3).corner[0].x, o);
             EXPECT_EQ(Gr(4).src[0].x, std::min(2 * o, kW));
             EXPECT_EQ(Gr(4).width, std::max(kW - 2 * o, 0));
             EXPECT_EQ(Gr(2).layer, 3);
             EXPECT_EQ(Gr(4).layer, 2);
         }},
        {20, 128,
         [](int64_t, int64_t, int32_t p) {
             EXPECT_EQ(Mode(2), 26);
             // The level combines progress with the frame tick, cut to 16 bits. With tick 3 and p
             // = 128 it is 128 + 1536 = 1664.
             EXPECT_EQ(Level(2), (std::min(p, 255) + 512 * int32_t(FrameClock.tick)) & 0xFFFF);
             EXPECT_EQ(Level(1), p);
         }},
        {23, 128,
         [](int64_t c, int64_t n, int32_t) {
             // The old picture closes from the top and bottom until its opening passes 120 of 150, while
             // the new one is added in over a black rectangle.
             const int64_t e = 150 - c * 150 / n, o = 150 - e * e * e / 22500;
             if (o < 120) {
                 const int32_t top = int32_t((kH / 2) * o / 120);
                 EXPECT_EQ(Gr(2).corner[0].y, top);
                 EXPECT_EQ(Gr(2).height, kH - 2 * top);
             } else {
                 EXPECT_EQ(DSP_GetGraphicDisp(2), 0);
             }
             EXPECT_EQ(Bright(3), int32_t(c * 128 / n));
             EXPECT_EQ(Mode(3), SCN_MODE_ADD);
             EXPECT_EQ(Gr(1).kind, DSP_KIND_FLAT);
         }},
        {24, 128,
         [](int64_t, int64_t, int32_t p) {
             EXPECT_EQ(Gr(2).drawKind, DSP_DRAW_QUAD);
             EXPECT_EQ(Bright(2), 128 - p / 2);
             EXPECT_EQ(DSP_GetGraphicDisp(1), 0);
         }},
        {135, 128,
         [](int64_t, int64_t, int32_t p) {
             // Kind 135 is 128 + 7, a wipe with rule 7. Graphic 1 takes its mask from image slot
             // 2, and the progress sits in the upper 16 bits of paramA.
             EXPECT_EQ(Gr(1).maskMode, 1);
             EXPECT_EQ(Gr(1).slot2, 2);
             EXPECT_EQ(Gr(1).paramA >> 16, p);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " grey " << c.grey);
        BAK_SetBackColor(c.grey, c.grey, c.grey);
        SceneBack.shown = 0;
        // A non-zero tick, so that the tick's share in the level of kind 20 shows up.
        FrameClock.tick = 3;
        BAK_SetBack(2000, 0, 0, c.kind, 0, 0, 256, 100);
        const int64_t n = (c.kind == 0 && c.grey != 0) ? 1024 : 512;
        int64_t counter = 0;
        for (int32_t p : {0, 128, 255}) {
            const int64_t want = std::max<int64_t>(1, p * n / 256); // the first update is p = 0
            // The counter carries on from the previous p, so just the missing updates run: 1, then
            // up to 256, then up to 510 when N is 512.
            while (counter < want) {
                BAK_UpdateBack();
                counter++;
            }
            ASSERT_EQ(counter * 256 / n, p);
            SCOPED_TRACE(p);
            c.check(counter, n, p);
        }
        while (counter < n - 1) {
            BAK_UpdateBack();
            counter++;
        }
        EXPECT_EQ(SceneTrans.active, 1);
        BAK_UpdateBack(); // the N-th update ends it
        EXPECT_EQ(SceneTrans.active, 0);
        // Whatever a kind borrowed graphic 1 for, the end must leave it as an ordinary unmasked
        // image of slot 0; the next case starts from that state.
        EXPECT_EQ(Gr(1).slot, 0);
        EXPECT_EQ(Gr(1).kind, DSP_KIND_IMAGE);
        EXPECT_EQ(Gr(1).maskMode, 0);
        EXPECT_EQ(DSP_GetGraphicDisp(1), 1);
        EXPECT_EQ(Bright(1), 128); // kind 0 ends on the neutral colour
        EXPECT_EQ(SceneFade.r, 128);
        EXPECT_FALSE(Gr(2).used);
    }
    FrameClock.tick = 0;
}

TEST_F(BakTest, CrossFadeComposesBothPicturesByItsLevel) {
    Picture("b200000.bmp", 200);
    BAK_SetBack(2000, 0, 0, 1, 0, 0, 256, 128); // N = 512
    ASSERT_EQ(DSP_PendingCapture(), 1);
    DSP_RenderFrame(nullptr, 24, 0, 0, 0); // serves nothing; the old screen is painted in below
    // Image slot 1 holds the old screen. It is painted after the render call has cleared the
    // pending capture, so a later frame does not capture over the grey 40.
    BmpF& old = DSP_SlotRecord(1)->f;
    ASSERT_EQ(old.width, kW);
    std::memset(old.pixels, 40, size_t(old.width) * old.height * 3);
    int64_t counter = 0;
    for (int32_t p : {0, 64, 128, 192, 255}) {
        SCOPED_TRACE(p);
        while (counter < std::max<int64_t>(1, p * 512 / 256)) {
            BAK_UpdateBack();
            counter++;
        }
        const BmpF& f = Compose("cross_fade_" + std::to_string(p));
        // Samples the blue byte of the first pixel, a green byte near the middle and the red byte
        // of the last pixel. The mix runs from 40 towards 200: p = 64 gives 80, p = 128 gives 120
        // and p = 255 gives 199.
        for (const size_t at : {size_t(0), (size_t(300) * kW + 400) * 3 + 1, (size_t(kH) * kW - 1) * 3 + 2})
            EXPECT_NEAR(f.pixels[at], 40 + (200 - 40) * p / 256, 2) << at;
    }
    while (SceneTrans.active) BAK_UpdateBack();
    EXPECT_EQ(Compose("cross_fade_end").pixels[0], 200);
}

TEST_F(BakTest, RuleWipeRevealsTheNewPictureWhereTheRuleIsHigh) {
    // The rule: 0 on the left half of the screen, 255 on the right half.
    tk::BmpSpec rule;
    rule.width = kW;
    rule.height = kH;
    rule.bits = 8;
    rule.topDown = true;
    for (int i = 0; i < 256; i++)
        rule.palette.insert(rule.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = 0; x < kW; x++) rule.pixels.push_back(x < kW / 2 ? 0 : 255);
    Picture("b200000.bmp", 200);
    Grp("f0005.bmp", tk::BuildBmp(rule));
    BAK_SetBack(2000, 0, 0, 128 + 5, 0, 0, 256, 128); // N = 512, softness 128
    ASSERT_EQ(DSP_IsBmp(2), 1);
    DSP_RenderFrame(nullptr, 24, 0, 0, 0); // serves nothing; the old screen is painted in below
    BmpF& old = DSP_SlotRecord(1)->f;
    std::memset(old.pixels, 40, size_t(old.width) * old.height * 3);
    struct {
        // Halfway through, the right half (rule 255) already shows the new 200 while the left half
        // (rule 0) still shows the old 40. The columns sampled below, 100 and 700, lie well inside
        // the two halves.
        int32_t counter, left, right;
    } steps[] = {{1, 40, 40}, {256, 40, 200}, {512, 200, 200}}; // the 512th update ends the wipe
    int32_t counter = 0;
    for (const auto& st : steps) {
        SCOPED_TRACE(st.counter);
        while (counter < st.counter) {
            BAK_UpdateBack();
            counter++;
        }
        EXPECT_EQ(SceneTrans.active, st.counter < 512 ? 1 : 0);
        const BmpF& f = Compose("rule_wipe_" + std::to_string(st.counter));
        EXPECT_NEAR(f.pixels[(size_t(300) * kW + 100) * 3], st.left, 2);
        EXPECT_NEAR(f.pixels[(size_t(300) * kW + 700) * 3], st.right, 2);
    }
}

TEST_F(BakTest, KindTwentyDoublesForFramesMinusTwo) {
    Picture("b200000.bmp");
    SysConfig.wait = 1;
    BAK_SetBack(2000, 0, 0, 20, 0, 0, -2, 128); // 30 frames, doubled
    // The length -2 stands for 30 frames here. With wait 1 and the doubling that makes 60 updates,
    // so the 59th must leave the transition running.
    for (int i = 0; i < 59; i++) BAK_UpdateBack();
    EXPECT_EQ(SceneTrans.active, 1);
    BAK_UpdateBack();
    EXPECT_EQ(SceneTrans.active, 0);
}

// 0x100 picks a reversed curve, and 0x200 or 0x400 an accelerated one, with 0x200 winning when
// both are set. 0x800 and 0x1000 become mirror flags 0x10 and 0x20, except that 0x100 with both
// mirror bits and no acceleration yields no flags.
TEST_F(BakTest, RuleBitsChooseTheCurveAndMirror) {
    struct {
        uint32_t bits;
        const char* curve; // nullptr: none
        int32_t flags;
    } cases[] = {
        {0x100 | 0x200, "rev_accel1.AMP", 0},
        {0x100 | 0x400, "rev_accel2.AMP", 0},
        {0x100, "rev.amp", 0},
        {0x200 | 0x400, "accel1.AMP", 0},
        {0, nullptr, 0},
        {0x800, nullptr, 0x10},
        {0x1000, nullptr, 0x20},
        {0x800 | 0x1000 | 0x200, "accel1.AMP", 0x30},
        {0x100 | 0x800 | 0x1000, "rev.amp", 0},
        {0x100 | 0x400 | 0x1000, "rev_accel2.AMP", 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const RuleChoice r = BAK_RuleOf(130 | c.bits);
        EXPECT_STREQ(r.curve, c.curve);
        EXPECT_EQ(r.flags, c.flags);
    }
    // The transition loads "f0%03d.bmp" of the low seven bits with that curve (missing here, so named in the
    // warning).
    Picture("b200000.bmp");
    Grp("f0005.bmp", Ramp(4));
    plat::ScopedDebugCapture debug;
    BAK_SetBack(2000, 0, 0, 128 + 5 + 0x100 + 0x200, 0, 0, 10, 128);
    EXPECT_EQ(DSP_IsBmp(2), 1);
    std::string text = debug.Text();
    // The warning may arrive as debug text or as a message box, so both are joined before the
    // search.
    for (const auto& b : plat::host::TakeBoxRecords()) text += b.text;
    EXPECT_NE(text.find("rev_accel1.AMP"), std::string::npos) << text;
}

TEST_F(BakTest, SkippingEndsATransitionAtOnceButLoadsTheRule) {
    Picture("b200000.bmp");
    Grp("f0005.bmp", Ramp(4));
    scenetest::SkipFlag() = 1;
    // Skipping leaves out the capture but still fills slot 2 with the rule. The transition stays
    // marked as changing until one update has run, so a caller has to keep updating after a skip.
    BAK_SetBack(2000, 0, 0, 133, 0, 0, 10, 128);
    EXPECT_EQ(DSP_IsBmp(2), 1);
    EXPECT_EQ(DSP_PendingCapture(), -1);
    EXPECT_EQ(BAK_IsBackChanging(), 1);
    BAK_UpdateBack();
    EXPECT_EQ(BAK_IsBackChanging(), 0);
}

TEST_F(BakTest, ScrollEasings) {
    Picture("b200000.bmp", 200, 1600, 1200);
    // Halfway through a move of 800, kind 0 is linear and gives 400. Kind 1 starts slowly, 800 x
    // (1/2)^2 = 200, and kind 2 ends slowly, 800 - 200 = 600.
    struct {
        int32_t kind, x;
    } cases[] = {{0, 400}, {1, 200}, {2, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SceneBack.shown = 0;
        BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
        BAK_SetBackScroll(800, 0, kW, kH, 10, c.kind); // N = 20
        for (int i = 0; i < 10; i++) BAK_UpdateBackScroll();
        EXPECT_EQ(Gr(1).src[0].x, c.x);
        // During the scroll just the graphic moves; the scene record takes the new position at the
        // end.
        EXPECT_EQ(SceneBack.srcX, 0);
        for (int i = 0; i < 10; i++) BAK_UpdateBackScroll();
        EXPECT_EQ(BAK_IsBackScrolling(), 0);
        EXPECT_EQ(SceneBack.srcX, 800);
    }
}

TEST_F(BakTest, ZoomedScrollInterpolatesTheScale) {
    Picture("b200000.bmp", 200, 1600, 1200);
    BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
    BAK_SetBackPosZ(0, 0, 1600, 1200);
    // What is interpolated is the scale, not the source width: 1600 shown in 800 is 1/2, 800 in
    // 800 is 1, and halfway is 3/4. Interpolating the width would give 2/3 and a drawn width of
    // about 1066.
    BAK_SetBackScroll(0, 0, 800, 600, 10, 3);
    for (int i = 0; i < 10; i++) BAK_UpdateBackScroll();
    // Scale 1/2 to 1: the picture's drawn width is (1600 + 800) / 2.
    EXPECT_EQ(Gr(1).drawKind, DSP_DRAW_SCALED);
    EXPECT_EQ(Gr(1).width, 1200);
    EXPECT_EQ(Gr(1).height, 900);
    plat::ScopedDebugCapture debug;
    // A width of 0 or a height of -1 is refused with a debug line. The running scroll keeps its
    // target width of 800, and the scene its old source width.
    BAK_SetBackScroll(0, 0, 0, 600, 10, 4);
    BAK_SetBackPosZ(0, 0, 800, -1);
    EXPECT_EQ(SceneScroll.w, 800);
    EXPECT_EQ(SceneBack.srcW, 1600);
    EXPECT_NE(debug.Text().find("BAK_SetBackScroll"), std::string::npos);
    EXPECT_NE(debug.Text().find("BAK_SetBackPosZ"), std::string::npos);
}

TEST_F(BakTest, LongScrollIsExact) {
    Picture("b200000.bmp", 200, 1600, 1200);
    BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
    BAK_SetBackScroll(800, 0, kW, kH, 1000, 1); // N = 2000, eased in
    for (int i = 0; i < 1500; i++) BAK_UpdateBackScroll();
    // 1500^2 x 800 / 2000^2
    EXPECT_EQ(Gr(1).src[0].x, 450);
}

TEST_F(BakTest, ScrollWithoutFramesEndsAtOnceWithTheCharactersPainted) {
    Picture("b200000.bmp", 0, 1600, 1200);
    struct {
        const char* why;
        int32_t frames, skip;
    } cases[] = {{"no frames", 0, 0}, {"skipping", 100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SceneBack.shown = 0;
        // Cleared before the picture is set and raised again only after the scroll has started, so
        // it is the update that has to notice the skip.
        scenetest::SkipFlag() = 0;
        BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
        CharSlots[0] = CharSlot{1, 0, 7, 3, 1, 0, 0, 0, 1, 1, 0, 0, 128, 0, 256, 0, 0};
        BAK_SetBackScroll(100, 50, kW, kH, c.frames, 0);
        scenetest::SkipFlag() = c.skip;
        BAK_UpdateBackScroll();
        EXPECT_EQ(BAK_IsBackScrolling(), 0);
        EXPECT_EQ(SceneBack.srcX, 100);
        EXPECT_EQ(SceneBack.srcY, 50);
        // The character slot itself is released and its backState set, which marks the character
        // as painted into the background.
        EXPECT_EQ(CharSlots[0].state, 0);
        EXPECT_EQ(CharSlots[0].backState, 1);
    }
}

TEST_F(BakTest, NoiseFadesInAndOut) {
    Picture("b200000.bmp");
    BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
    BAK_SetNoise(0, 0, 0);
    EXPECT_EQ(SceneNoise.state, 0);
    EXPECT_EQ(Gr(1).mode, 0);
    // The noise length counts updates directly, without the doubling of transitions: 200 over 4
    // updates is 50 per step. State 2 means the full level is reached.
    BAK_SetNoise(1, 200, 4);
    EXPECT_EQ(BAK_IsNoiseSteady(), 0);
    std::vector<int32_t> levels;
    for (int i = 0; i < 4; i++) {
        BAK_UpdateNoise();
        levels.push_back(Level(1));
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{50, 100, 150, 200}));
    EXPECT_EQ(SceneNoise.state, 2);
    EXPECT_EQ(Mode(2), 18);
    BAK_SetNoise(0, 0, 2);
    BAK_UpdateNoise();
    EXPECT_EQ(Level(1), 100);
    BAK_UpdateNoise();
    EXPECT_EQ(SceneNoise.state, 0);
    EXPECT_EQ(Gr(1).mode, 0);
    // Steady covers both ends, noise fully on and noise off, so a script waiting for it also
    // continues after a fade-out.
    EXPECT_EQ(BAK_IsNoiseSteady(), 1);
}

} // namespace
