// The test mode: its phases, the cube's faces, the input's two steps, the frame rate it holds, its cascading
// commit, the labelled chain of wipes and the ripple's drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/blit/ripple.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn_testmode.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "platform/codepage/codepage.h"
#include "testkit/engine/font_writer.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/title_pictures.h"

namespace {

namespace vk = plat::input::vk;
using scenetest::SceneTest;

class TestModeTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        scenetest::ResetEngineFrame();
        dir_ = std::make_unique<tk::TempGameDir>("orr-testmode");
        for (const auto& [name, bytes] : tk::TestModePictures())
            ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
        // The wipe labels are drawn as text, so the test folder needs font files besides the
        // pictures.
        tk::FontFileSpec font;
        font.size = 28;
        ASSERT_TRUE(tk::WriteFontFiles(dir_->Join("game/fon"), font));
    }
    void TearDown() override {
        dir_.reset();
        SceneTest::TearDown();
    }
    // The devices are polled before the mode runs, so a key fed just before the call is seen in
    // that same frame.
    static void Frame() {
        SYS_PollKeyboard(1);
        SYS_PollMouse(nullptr, 1);
        SCN_RunTestMode();
    }
    static void Tap(int code) {
        plat::input::FeedKey(code, true);
        Frame();
        // The release gets a frame of its own, so the next tap starts with the key up and counts
        // as a new press.
        plat::input::FeedKey(code, false);
        Frame();
    }
    // Entry 1 holds the step inside the demonstration, while entry 0 holds the phase.
    static int32_t Step() { return TestModes[1].entry.mode; }
    std::unique_ptr<tk::TempGameDir> dir_;
};

TEST_F(TestModeTest, PhasesCubeAndTheTwoStepsOfTheInput) {
    std::vector<int32_t> phases;
    // The phase is read before each frame: the first two frames pass through phases 0 and 1, and
    // phase 2 then stays.
    for (int i = 0; i < 4; i++) {
        phases.push_back(TestModes[0].entry.mode);
        Frame();
    }
    EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2, 2}));
    EXPECT_EQ(TestSamplesLoaded, 1);
    EXPECT_EQ(APP_IsScriptActive(), 0);
    // The cube at a = 0: faces 0 and 3 towards the viewer, the others turned away.
    struct Face {
        int32_t frames, g;
        bool shown;
        int32_t c[8]; // corners: top left, top right, bottom left, bottom right
    };
    // At a = 0 the two visible faces meet in the near edge at x = 400, which is 366 high, while
    // their far edges are 256 high. At a = 32 face 3 is a square of 324 centred on 400, 300.
    const Face faces[] = {
        {0, 10, true, {400, 117, 581, 172, 400, 483, 581, 428}},
        {0, 11, false, {}},
        {0, 12, false, {}},
        {0, 13, true, {219, 172, 400, 117, 219, 428, 400, 483}},
        // a = 32: one face, square to the viewer.
        {16, 10, false, {}},
        {16, 11, false, {}},
        {16, 12, false, {}},
        {16, 13, true, {238, 138, 562, 138, 238, 462, 562, 462}},
    };
    for (const Face& f : faces) {
        SCOPED_TRACE(testing::Message() << "frames " << f.frames << " graphic " << f.g);
        // Setting the frame count picks the angle, 16 frames standing for a = 32. Mode and next
        // are made equal so that the commit sees no change and does not clear the count.
        TestModes[1].entry.frames = f.frames;
        TestModes[1].entry.mode = TestModes[1].entry.next = 0;
        Frame();
        EXPECT_EQ(DSP_GetGraphicDisp(f.g), f.shown ? 1 : 0);
        // A face turned away has no corners in the table, so its check ends here.
        if (!f.shown) continue;
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(Gr(f.g).corner[i].x, f.c[2 * i]) << i;
            EXPECT_EQ(Gr(f.g).corner[i].y, f.c[2 * i + 1]) << i;
        }
    }
    // Cancel shows the still picture, cancel again the cube.
    Tap(vk::RButton);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(DSP_GetGraphicDisp(0), 1);
    EXPECT_EQ(DSP_GetGraphicBmp(0), 0);
    for (int g = 10; g <= 13; g++) EXPECT_EQ(DSP_GetGraphicDisp(g), 0);
    Tap(vk::RButton);
    EXPECT_EQ(Step(), 0);
    // Decide restarts the ripple counter.
    for (int i = 0; i < 10; i++) Frame();
    EXPECT_GT(TestModes[1].frames2, 5);
    plat::input::FeedKey(vk::Return, true);
    Frame();
    plat::input::FeedKey(vk::Return, false);
    // The counter reads 1 and not 0 because the frame that restarts it also counts it once.
    EXPECT_EQ(TestModes[1].frames2, 1);
}

TEST_F(TestModeTest, HoldsThirtyFramesWhileItRunsAndGivesTheSettingBack) {
    SysConfig.frame = 60;
    for (int i = 0; i < 5; i++) {
        // Cleared before every frame, so a nonzero value afterwards was set by that frame.
        FrameResync = 0;
        Frame();
        // The first two frames belong to phases 0 and 1; the rate is held from the third, the
        // first in phase 2.
        if (i >= 2) {
            EXPECT_EQ(SysConfig.frame, 30) << i;
            EXPECT_NE(FrameResync, 0) << i;
        }
    }
    SCN_RestoreTestFrameRate();
    EXPECT_EQ(SysConfig.frame, 60);
    SCN_RestoreTestFrameRate(); // once only
    EXPECT_EQ(SysConfig.frame, 60);
}

TEST_F(TestModeTest, CommitCascadesFromTheFirstChange) {
    struct Case {
        const char* name;
        int32_t mode[2], next[2], frames[2];
        int32_t wantMode[2], wantFrames[2];
    };
    // In the second row entry 1 has its own change to 6 waiting, but the change at entry 0 wins
    // and clears its mode, next and count. In the third row entry 0 simply counts from 7 to 8.
    const Case cases[] = {
        {"unchanged entries count", {2, 5}, {2, 5}, {7, 9}, {2, 5}, {8, 10}},
        {"a change at entry 0 clears entry 1", {2, 5}, {3, 6}, {7, 9}, {3, 0}, {0, 0}},
        {"a change at entry 1 only", {2, 5}, {2, 6}, {7, 9}, {2, 6}, {8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCN_ResetTestModeForTests();
        for (int i = 0; i < 2; i++) {
            TestModes[i].entry = {c.mode[i], c.next[i], c.frames[i]};
            // The offset of 100 keeps the two counters apart, so the check shows that both count
            // on or clear together, for example 107 to 108 or to 0.
            TestModes[i].frames2 = c.frames[i] + 100;
        }
        SCN_CommitTestModes();
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(TestModes[i].entry.mode, c.wantMode[i]) << i;
            EXPECT_EQ(TestModes[i].entry.frames, c.wantFrames[i]) << i;
            EXPECT_EQ(TestModes[i].frames2, c.wantFrames[i] == 0 ? 0 : c.wantFrames[i] + 100) << i;
        }
        if (c.next[0] != c.mode[0]) {
            EXPECT_EQ(TestModes[1].entry.next, 0);
        }
    }
}

TEST_F(TestModeTest, TheChainOfWipesWithTheirLabels) {
    for (int i = 0; i < 3; i++) Frame(); // into the demonstration
    SCN_SetTestMode(1, 4);
    SCN_CommitTestModes();
    std::vector<int32_t> order;
    int32_t frames = 0;
    // The chain is over when the step comes back to 0 after more than one step; the limit of 2000
    // stops a chain that never gets there.
    for (int i = 0; i < 2000 && !(order.size() > 1 && Step() == 0); i++) {
        // The step is read before the frame, since the commit inside the frame may already move to
        // the next one while the label on screen belongs to this one.
        const int32_t step = Step();
        if (order.empty() || order.back() != step) {
            if (!order.empty()) {
                // A step with n frames in the table is seen n + 1 times, as its counter runs from
                // 0 to n before the change.
                EXPECT_EQ(frames, TestSteps[order.back()].frames + 1) << "step " << order.back();
            }
            order.push_back(step);
            frames = 0;
        }
        Frame();
        frames++;
        const char* label = TestSteps[step].label;
        if (label) {
            EXPECT_EQ(DSP_GetTextDisp(0), 1);
            // The table keeps its labels in UTF-8 and the text buffer holds code page 936, so the
            // expected label is converted before comparing.
            EXPECT_EQ(std::string(DSP_GetTextBuffer(0)), plat::cp::FromUtf8(plat::cp::CodePage::k936, label))
                << step;
        } else {
            EXPECT_EQ(DSP_GetTextDisp(0), 0) << step;
        }
    }
    // The loop stops before the last step is compared with the table, so its 128 + 1 frames are
    // checked here.
    EXPECT_EQ(frames, 129) << "step 20 leads to the cube after its 128 frames";
    std::vector<int32_t> chain;
    for (int32_t s = 4; s <= 20; s++) chain.push_back(s);
    EXPECT_EQ(order, chain);
    EXPECT_EQ(Step(), 0);
}

TEST_F(TestModeTest, RippleDropsAtCountersEightAndSixteen) {
    // Returns a copy, because each later DRW_InitRipple overwrites the shared buffer.
    auto Field = [] {
        const int16_t* f = DRW_GetRippleBuf();
        return std::vector<int16_t>(f, f + DRW_RIPPLE_W * DRW_RIPPLE_H);
    };
    // The reference: the discs pressed by hand, then one step with edges.
    auto Expected = [&](int32_t cx, int32_t cy, int32_t r) {
        DRW_InitRipple(800, 600);
        int16_t* f = DRW_GetRippleBuf();
        const int32_t page = DRW_GetRipplePage();
        for (int32_t y = cy - r; y <= cy + r; y++)
            for (int32_t x = cx - r; x <= cx + r; x++) {
                const int32_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                // The disc is deepest in the middle: for r = 4 the centre gets -256 and the rim,
                // where d is 16, gets -240. Just the rows of odd y + page are written, as the two
                // pages share the buffer in alternate rows.
                if (d <= r * r && ((y + page) & 1)) f[DRW_RIPPLE_W * y + x] = int16_t(d - 256);
            }
        // SCN_TestRipple moves the ripple one step after a drop, so the reference must take the
        // same step.
        DRW_MoveRipple(1);
        return Field();
    };
    struct Case {
        int32_t counter, cx, cy, r; // r 0: no drop
    };
    for (const Case& c : {Case{8, 150, 100, 4}, Case{16, 300, 160, 6}, Case{9, 0, 0, 0}}) {
        SCOPED_TRACE(c.counter);
        const std::vector<int16_t> want = Expected(c.cx, c.cy, c.r);
        DRW_InitRipple(800, 600);
        SCN_TestRipple(c.counter);
        EXPECT_TRUE(Field() == want);
        if (c.r) {
            DRW_InitRipple(800, 600);
            SCN_TestRipple(c.counter);
            const std::vector<int16_t> dropped = Field();
            DRW_InitRipple(800, 600);
            // The following counter must give a different field from an identical start, or the
            // drop would not depend on its counter.
            SCN_TestRipple(c.counter + 1);
            EXPECT_FALSE(dropped == Field()) << "no drop";
        }
    }
}

TEST_F(TestModeTest, SmokeOfTheUncalledOperations) {
    // Graphics 20 to 35 make a ring of sixteen, so the call with i = 16 reuses the first one and
    // moves it to x = 160.
    for (int i = 0; i < 17; i++) SCN_AddTestGraphic(10 * i, 20, 96, 0);
    EXPECT_EQ(DSP_IsGraphic(35), 1);
    EXPECT_EQ(DSP_GetGraphicLayer(20), 20);
    EXPECT_EQ(Gr(20).corner[0].x, 160); // the seventeenth wrapped round to graphic 20
    EXPECT_EQ(Gr(20).width, 64);
    EXPECT_EQ(Bright(21), 96);
    TestModes[1].entry.mode = 7;
    EXPECT_EQ(SCN_GetTestStep(), 7);
    SCN_TestNop();
    SCN_TestEndHook();
    // A step outside the table runs as the cube.
    TestModes[0].entry = {2, 2, 0};
    // Mode and next are both 40 so that the commit has nothing to change, and the step must still
    // read 40 after the frame.
    TestModes[1].entry = {40, 40, 0};
    Frame();
    EXPECT_EQ(TestModes[1].entry.mode, 40);
}

} // namespace
