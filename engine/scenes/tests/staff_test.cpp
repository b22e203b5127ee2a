// The picture staff roll over a manual clock: the slide shows' periods and kinds, the scroll and its closing
// picture, the skips, the end, and the clock's wrap.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scenes/scn_game.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn_staff.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/title_pictures.h"

namespace {

using scenetest::SceneTest;

class StaffRollTest : public SceneTest {
  protected:
    // The pictures are written once for the whole suite and shared through the static dir_, while
    // the engine frame and the manual clock are set up anew for each test.
    static void SetUpTestSuite() {
        dir_ = new tk::TempGameDir("orr-staff");
        for (const auto& [name, bytes] : tk::StaffRollPictures())
            ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        SceneTest::SetUp();
        scenetest::ResetEngineFrame();
        clockScope_ = std::make_unique<plat::ScopedClock>(&clock_);
    }
    void TearDown() override {
        // The scope goes before the base teardown. clock_ is also declared ahead of clockScope_,
        // so the clock outlives the scope that holds its address.
        clockScope_.reset();
        SceneTest::TearDown();
    }
    void Start(int32_t roll, uint32_t at = 0x1000) {
        clock_.Set(at);
        GameInput = GameInputT{};
        SCN_StartStaffRoll(roll, 0);
        SCN_UpdateStaffRoll(); // the start frame, with the clock where the start found it
    }
    // A frame at `ms` after the start.
    void At(uint32_t ms) {
        // The sum is unsigned and wraps modulo 2^32: a start at 0xFFFFF000 plus 4096 ms gives
        // clock 0, which the wrap test relies on.
        clock_.Set(uint32_t(StaffRollState.startTime) + ms);
        // This wipes a press made beforehand, so a test that needs a key down sets the clock and
        // calls the update itself.
        GameInput = GameInputT{};
        SCN_UpdateStaffRoll();
    }
    static int32_t Slot(int32_t g) { return DSP_GetGraphicBmp(g); }
    static int32_t Shown(int32_t g) { return DSP_GetGraphicDisp(g); }

    tk::ManualClock clock_{0};
    std::unique_ptr<plat::ScopedClock> clockScope_;
    static tk::TempGameDir* dir_;
};
tk::TempGameDir* StaffRollTest::dir_ = nullptr;

// One period is a forty-sixth of the roll's length, rounded down: 46 * 2826 is 129996, 4 ms short
// of 130000. Times below are therefore built as s * period + phase, not as parts of the whole
// length.
constexpr uint32_t kP60 = 130000 / 46; // 2826
constexpr uint32_t kP61 = 167000 / 46; // 3630

TEST_F(StaffRollTest, NeverStartedTouchesNothing) {
    for (int i = 0; i < 1000; i++) SCN_UpdateStaffRoll();
    for (int32_t g = 555; g <= 574; g++) EXPECT_EQ(DSP_IsGraphic(g), 0) << g;
    for (int32_t s = 138; s <= 177; s++) EXPECT_EQ(DSP_IsBmp(s), 0) << s;
    EXPECT_EQ(SCN_IsStaffRollOff(), 1);
    SCN_StartStaffRoll(60, 5);
    EXPECT_EQ(SCN_IsStaffRollOff(), 0);
    SCN_GameEnd();
    EXPECT_EQ(SCN_IsStaffRollOff(), 1);
}

TEST_F(StaffRollTest, StartSetsTheFlagAndTheLength) {
    struct Case {
        int32_t roll;
        uint32_t length;
    };
    for (const Case& c : {Case{60, 130000}, Case{61, 167000}, Case{62, 200000}, Case{63, 130000}}) {
        // The reset clears the seen flag left by the previous case. The start itself sets the
        // flag, so the first start reports seenBefore 0 and the second reports 1.
        SYS_ResetSysSave();
        EXPECT_EQ(SCN_StartStaffRoll(c.roll, 1000), 1000 + c.length);
        EXPECT_EQ(StaffRollState.seenBefore, 0);
        EXPECT_EQ(SYS_GetGameFlag(c.roll), 1);
        SCN_StartStaffRoll(c.roll, 1000);
        EXPECT_EQ(StaffRollState.seenBefore, 1);
    }
    clock_.Set(777);
    SCN_StartStaffRoll(60, 0);
    EXPECT_EQ(uint32_t(StaffRollState.startTime), 777u);
}

TEST_F(StaffRollTest, Roll60ByPeriod) {
    Start(60);
    EXPECT_EQ(StaffRollState.state, 1);
    EXPECT_EQ(Slot(555), 138);
    EXPECT_EQ(Bright(555), 0); // kind 0 at phase 0
    struct Row {
        uint32_t s;
        int32_t back, backGrey, over, overLevel, title; // -1: hidden
    };
    // Halfway through a period the expected values come out round: half is 1413, the blend level v
    // is 1413 * 256 / 2826 = 128, and the first row's grey is 1413 * 128 / 2826 = 64.
    const uint32_t half = kP60 / 2;
    const int32_t v = int32_t(half * 256 / kP60);
    const Row rows[] = {
        {0, 138, int32_t(half * 128 / kP60), -1, 0, -1},
        {1, 138, 128, 139, v, -1},
        {4, 139, 128, 140, v, -1},
        {7, 140, 128, 138, v, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.s);
        At(r.s * kP60 + half);
        EXPECT_EQ(Shown(555), 1);
        EXPECT_EQ(Slot(555), r.back);
        EXPECT_EQ(Bright(555), r.backGrey);
        if (r.over < 0) {
            EXPECT_EQ(Shown(556), 0);
        } else {
            EXPECT_EQ(Shown(556), 1);
            EXPECT_EQ(Slot(556), r.over);
            EXPECT_EQ(Mode(556), SCN_MODE_BLEND);
            EXPECT_EQ(Level(556), r.overLevel);
        }
    }
    // s = 44 and 45: the last title, blended in over the first period and full on the second; the music
    // fades once.
    At(44 * kP60 + half);
    EXPECT_EQ(StaffMusicFaded, 1);
    EXPECT_EQ(Shown(555), 0);
    EXPECT_EQ(Shown(556), 1);
    EXPECT_EQ(Slot(557), 152 + 24);
    EXPECT_EQ(Level(557), v);
    At(45 * kP60 + 10);
    EXPECT_EQ(Level(557), 256);
    // s = 47 changes nothing.
    At(46 * kP60 + half);
    // A copy by value, so the update at s = 47 can't change what the graphic is compared with.
    const DspGraphic before = Gr(555);
    At(47 * kP60 + half);
    EXPECT_EQ(Gr(555).slot, before.slot);
    EXPECT_EQ(Gr(555).mode, before.mode);
    // s = 52: black, then the next frame ends the roll.
    At(52 * kP60);
    EXPECT_EQ(StaffRollState.state, 4);
    EXPECT_EQ(Slot(555), 138);
    EXPECT_EQ(Bright(555), 0);
    // State 4 is a last frame that is still on; the update after it switches the roll off, frees
    // its graphics and bitmaps, and leaves the global brightness at 128.
    At(52 * kP60 + 20);
    EXPECT_EQ(SCN_IsStaffRollOff(), 1);
    EXPECT_EQ(StaffRollState.frame, 0);
    EXPECT_EQ(StaffRollState.roll, 0);
    EXPECT_EQ(DSP_IsGraphic(555), 0);
    EXPECT_EQ(DSP_IsBmp(138), 0);
    int32_t r, g, b;
    DSP_GetGlobalBright(&r, &g, &b);
    EXPECT_EQ(r, 128);
}

TEST_F(StaffRollTest, Roll61TitleRules) {
    Start(61);
    // Kind 2 (s = 2): hidden for the first fifth of the period, then full at once.
    At(2 * kP61 + kP61 / 5 - 30);
    // The fifth of the period is 3630 / 5 = 726 ms, so the two samples lie at phases 696 and 727,
    // either side of the switch from a blend at level 0 to a plain copy.
    EXPECT_EQ(Slot(557), 152);
    EXPECT_EQ(Mode(557), SCN_MODE_BLEND);
    EXPECT_EQ(Level(557), 0);
    At(2 * kP61 + kP61 / 5 + 1);
    EXPECT_EQ(Mode(557), SCN_MODE_COPY);
    EXPECT_EQ(Shown(555), 0);
    // Kind 7 (s = 45): in over the first quarter, full, out over the last quarter.
    struct Row {
        uint32_t phase;
        int32_t mode, level;
    };
    // The phases are 453, 1816 and 3176 ms. The first level is 453 * 1024 / 3630 = 127 and the
    // last is 256 - 454 * 1024 / 3630 = 128; they differ because each division rounds down.
    for (const Row& r :
         {Row{kP61 / 8, SCN_MODE_BLEND, int32_t((kP61 / 8) * 1024 / kP61)},
          Row{kP61 / 2 + 1, SCN_MODE_COPY, 0},
          Row{7 * kP61 / 8, SCN_MODE_BLEND, 256 - int32_t((7 * kP61 / 8 - 3 * kP61 / 4) * 1024 / kP61)}}) {
        At(45 * kP61 + r.phase);
        EXPECT_EQ(Slot(557), 152 + 25) << r.phase;
        EXPECT_EQ(Mode(557), r.mode) << r.phase;
        // The level counts in a blend alone; the 0 in the copy row is a filler and is not
        // compared.
        if (r.mode == SCN_MODE_BLEND) {
            EXPECT_EQ(Level(557), r.level) << r.phase;
        }
    }
}

TEST_F(StaffRollTest, Roll63ShowsRoll61sPictures) {
    // Roll 63 has roll 60's length of 130000, so its periods are kP60 long although its pictures
    // follow roll 61.
    Start(63);
    At(4 * kP60 + 100); // roll 61's s = 4: a title (kind 2), where roll 60 has a cross-fade
    EXPECT_EQ(Shown(557), 1);
    EXPECT_EQ(Slot(557), 152 + 2);
    EXPECT_EQ(Shown(555), 0);
}

TEST_F(StaffRollTest, Roll62ScrollsAndCloses) {
    Start(62);
    EXPECT_EQ(Gr(555).src[0].y, 0);
    At(100000);
    EXPECT_EQ(Gr(555).src[0].y, 5895);
    At(189000);
    // The product is 2228310000, too big for a signed 32-bit integer, hence the unsigned operands.
    EXPECT_EQ(Gr(555).src[0].y, 189000u * 11790u / 200000u);
    At(190000);
    // The scroll stops 600 lines short of 11790. Without that limit this time would give 190000 *
    // 11790 / 200000 = 11200.
    EXPECT_EQ(Gr(555).src[0].y, 11190);
    At(200000);
    ASSERT_EQ(StaffRollState.state, 2);
    struct Row {
        int32_t c, grey, level;
    };
    const Row rows[] = {{0, 128, 0}, {150, 0, 0}, {165, 0, 128}, {180, 0, 256}, {225, 0, 128}, {270, 0, 0}};
    // The closing counts frames, not time, so the clock stays at 200000 while repeated updates
    // bring the counter to each row. Rows must be in rising order. The picture blends in from
    // frame 150 to 180 and is gone again at 270, with 165 and 225 as the halfway points.
    for (const Row& r : rows) {
        while (StaffRollState.frame < r.c) At(200000);
        At(200000);
        EXPECT_EQ(Bright(555), r.grey) << r.c;
        EXPECT_EQ(Shown(556), 1);
        EXPECT_EQ(Level(556), r.level) << r.c;
    }
    EXPECT_EQ(StaffRollState.state, 4);
    At(200000);
    EXPECT_EQ(SCN_IsStaffRollOff(), 1);
}

TEST_F(StaffRollTest, SkipsOnlyOnARollSeenBefore) {
    // Not seen before: decide and cancel do nothing.
    Start(60);
    GameInput.decide = 1;
    clock_.Set(uint32_t(StaffRollState.startTime) + 5000);
    SCN_UpdateStaffRoll();
    EXPECT_EQ(StaffRollState.state, 1);
    // Seen before: decide fades the brightness out over 64 steps, then the roll ends.
    SCN_ClearStaffRoll();
    // The first start of this test set flag 60, so this one counts as seen before and the cancel
    // press takes effect.
    Start(60);
    GameInput.cancel = 1;
    clock_.Set(uint32_t(StaffRollState.startTime) + 5000);
    SCN_UpdateStaffRoll();
    ASSERT_EQ(StaffRollState.state, 3);
    int32_t r, g, b;
    // The brightness drops by 2 a step, from 126 at step 1 to 0 at step 64; one more update
    // reaches state 4 and the next ends the roll.
    for (int32_t step = 1; step <= 64; step++) {
        At(5000 + step);
        DSP_GetGlobalBright(&r, &g, &b);
        EXPECT_EQ(r, std::max(128 - 2 * step, 0)) << step;
    }
    At(6000);
    EXPECT_EQ(StaffRollState.state, 4);
    At(6001);
    EXPECT_EQ(SCN_IsStaffRollOff(), 1);
    // Roll 62 takes decide only, and fades its two graphics over 128 frames.
    SYS_SetGameFlag(62, 1);
    Start(62);
    GameInput.cancel = 1;
    clock_.Set(uint32_t(StaffRollState.startTime) + 5000);
    SCN_UpdateStaffRoll();
    EXPECT_EQ(StaffRollState.state, 1);
    GameInput = GameInputT{};
    GameInput.decide = 1;
    SCN_UpdateStaffRoll();
    ASSERT_EQ(StaffRollState.state, 3);
    for (int32_t c = 0; c < 128; c++) {
        At(5000 + c);
        EXPECT_EQ(Bright(555), 128 - c);
        // The second graphic starts at 19 rather than 128 and fades in proportion: at c = 64 the
        // pair is 64 and 9, at c = 127 it is 1 and 0.
        EXPECT_EQ(Bright(556), (128 - c) * 19 / 128);
    }
    At(6000);
    EXPECT_EQ(StaffRollState.state, 4);
}

TEST_F(StaffRollTest, RunsAcrossTheClocksWrap) {
    struct Seen {
        int32_t slot, mode, grey, state;
        // Comparing two vectors of Seen needs an equality operator on the element.
        bool operator==(const Seen&) const = default;
    };
    // Plays roll 61 from the given clock value and samples what is on screen every 997 ms, three
    // or four times a period. From 0xFFFFF000 the clock passes zero between the samples at 3988
    // and 4985 ms.
    auto Run = [this](uint32_t start) {
        SCN_ClearStaffRoll();
        Start(61, start);
        std::vector<Seen> seen;
        for (uint32_t t = 0; t < 170000; t += 997) {
            At(t);
            if (SCN_IsStaffRollOff()) break;
            seen.push_back({Slot(557), Gr(557).mode, Bright(555), StaffRollState.state});
        }
        return seen;
    };
    const std::vector<Seen> wrapped = Run(0xFFFFF000u);
    const std::vector<Seen> plain = Run(0x1000u);
    // Without this, two runs that ended at once would compare equal as empty lists.
    EXPECT_GT(plain.size(), 100u);
    EXPECT_TRUE(wrapped == plain);
}

TEST_F(StaffRollTest, SecondScrollSmoke) {
    // Started by hand, because Start() would run the first frame through SCN_UpdateStaffRoll
    // instead of the scroll under test.
    SCN_StartStaffRoll(62, 0);
    SCN_UpdateStaffScroll2();
    EXPECT_EQ(DSP_GetGraphicBmp(555), 138);
    EXPECT_EQ(DSP_GetGraphicDisp(556), 1);
    clock_.Advance(300000);
    SCN_UpdateStaffScroll2();
    EXPECT_EQ(StaffRollState.state, 4);
    SCN_UpdateStaffScroll2();
    EXPECT_EQ(SCN_IsStaffRollOff(), 1);
}

} // namespace
