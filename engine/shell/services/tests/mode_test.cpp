/*
 * Checks how frame counts and step sizes follow the configured rate, the speed settings, skipping
 * and demo mode, and how a running wait uses them. A wait is started once and then polled once a
 * frame until the poll returns 1. Skipping is simulated by a callback that reads a variable, so a
 * test can switch it on in the middle of a wait. The remaining tests cover the demo flag and
 * requests for a mode change.
 */
#include "engine/shell/services/mode.h"

#include <climits>

#include <gtest/gtest.h>

#include "engine/shell/services/config.h"
#include "engine/shell/services/state.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"

namespace {

int32_t g_skipping = 0;
// Registered as the engine's skip test in SetUp; changing g_skipping takes effect at the next
// query without registering again.
int32_t FakeSkip() {
    return g_skipping;
}

class ModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        AVG_SetSkipTest(&FakeSkip);
        g_skipping = 0;
    }
    void TearDown() override { tk::ResetScene(); }
    // As the case names below show, 0 is instant, 1 fast and 2 normal for both speeds, while
    // smooth is 4 for wait and 3 for msgWait.
    static void Settings(int fps, int wait, int msgWait) {
        SysConfig.frame = fps;
        SysConfig.wait = wait;
        SysConfig.msg_wait = msgWait;
    }
    // Polls until the wait ends; returns the poll on which it did (0 when it had not after limit polls).
    static int PollsUntilEnd(int limit = 1000) {
        // The limit keeps a wait that never ends from hanging the test; the 0 returned then
        // matches no expected length.
        for (int i = 1; i <= limit; i++)
            if (AVG_PollWaitFrame()) return i;
        return 0;
    }
};

struct ConvCase {
    const char* what;
    int fps, wait, msgWait, skipping, demo;
    // One signature for all conversions, so that a table row can name any of them; the two step
    // functions take no count and ignore n.
    int (*fn)(int);
    int n;
    int expected;
};

int ScaleFrames(int n) {
    return AVG_ScaleFrames(n);
}
int ScaleFast(int n) {
    return AVG_ScaleFramesFast(n);
}
int Frames30(int n) {
    return AVG_Frames30(n);
}
int Frames30Skip(int n) {
    return AVG_Frames30Skip(n);
}
int TextStep(int) {
    return AVG_TextStep();
}
int EffectStep(int) {
    return AVG_EffectStep();
}

// Counts are in thirtieths of a second. At 60 frames a second 30 becomes 30 * 60 / 30 = 60; fast
// halves that to 30, smooth doubles it to 120, instant gives 0. The counts -1 and -2 stand for
// half a second and a full one, 30 and 60 frames. Demo mode ignores both skipping and the speed
// setting: 10 gives 20 even on fast. While skipping, ScaleFast divides by three, so 7 at rate 30
// gives 2, rounded down. Steps run the other way: a faster setting or a lower rate gives a larger
// step.
const ConvCase kConversions[] = {
    {"scale 60 normal", 60, 2, 2, 0, 0, ScaleFrames, 30, 60},
    {"scale 60 fast", 60, 1, 2, 0, 0, ScaleFrames, 30, 30},
    {"scale 60 smooth", 60, 4, 2, 0, 0, ScaleFrames, 30, 120},
    {"scale 60 instant", 60, 0, 2, 0, 0, ScaleFrames, 30, 0},
    {"scale 30 normal", 30, 2, 2, 0, 0, ScaleFrames, 30, 30},
    {"scale -1 normal", 60, 2, 2, 0, 0, ScaleFrames, -1, 30},
    {"scale skipping", 60, 2, 2, 1, 0, ScaleFrames, 30, 0},
    {"demo -1", 60, 4, 2, 0, 1, ScaleFrames, -1, 30},
    {"demo -2", 60, 0, 2, 0, 1, ScaleFrames, -2, 60},
    {"demo -2 skipping", 60, 1, 2, 1, 1, ScaleFrames, -2, 60},
    {"demo n", 60, 1, 2, 0, 1, ScaleFrames, 10, 20},
    {"fast -2", 60, 2, 2, 0, 0, ScaleFast, -2, 60},
    {"fast -2 skipping", 60, 2, 2, 1, 0, ScaleFast, -2, 20},
    {"fast 7 at 30 skipping", 30, 2, 2, 1, 0, ScaleFast, 7, 2},
    {"frames30 -1", 60, 2, 2, 0, 0, Frames30, -1, 30},
    {"frames30 skipping", 60, 2, 2, 1, 0, Frames30, 10, 20},
    {"frames30skip skipping", 60, 2, 2, 1, 0, Frames30Skip, 10, 0},
    {"text 60 fast", 60, 2, 1, 0, 0, TextStep, 0, 2},
    {"text 60 normal", 60, 2, 2, 0, 0, TextStep, 0, 1},
    {"text 60 smooth", 60, 2, 3, 0, 0, TextStep, 0, 1},
    {"text 60 instant", 60, 2, 0, 0, 0, TextStep, 0, 9999},
    {"text 30 fast", 30, 2, 1, 0, 0, TextStep, 0, 4},
    {"text 30 normal", 30, 2, 2, 0, 0, TextStep, 0, 2},
    {"text 30 smooth", 30, 2, 3, 0, 0, TextStep, 0, 1},
    {"text skipping", 60, 2, 2, 1, 0, TextStep, 0, 9999},
    {"text demo 30", 30, 2, 0, 0, 1, TextStep, 0, 2},
    {"effect 30 smooth", 30, 4, 2, 0, 0, EffectStep, 0, 1},
    {"effect 30 fast", 30, 1, 2, 0, 0, EffectStep, 0, 4},
    {"effect instant", 60, 0, 2, 0, 0, EffectStep, 0, 9999},
    // A configured rate outside 1..1000 is used clamped.
    {"scale rate 0", 0, 2, 2, 0, 0, ScaleFrames, 60, 2},
    {"scale INT_MAX saturates", 60, 4, 2, 0, 0, ScaleFrames, INT_MAX, INT_MAX},
    {"scale INT_MIN saturates", 60, 4, 2, 0, 0, ScaleFrames, INT_MIN, INT_MIN},
};

TEST_F(ModeTest, ConversionsFollowSettingsSkipAndDemo) {
    for (const ConvCase& c : kConversions) {
        Settings(c.fps, c.wait, c.msgWait);
        g_skipping = c.skipping;
        // Set for each row, so a demo row does not affect the rows after it.
        Play.demo_mode = c.demo;
        EXPECT_EQ(c.fn(c.n), c.expected) << c.what;
    }
}

TEST_F(ModeTest, Kind2WaitLengthFollowsFrameRate) {
    Settings(30, 2, 2);
    AVG_StartWaitFrame(2, 30);
    EXPECT_EQ(PollsUntilEnd(), 30);
    Settings(60, 2, 2);
    AVG_StartWaitFrame(2, 30);
    EXPECT_EQ(PollsUntilEnd(), 60);
    EXPECT_EQ(AVG_PollWaitFrame(), 0); // no wait runs any more
}

TEST_F(ModeTest, SkippingStartedMidWaitEndsItOnNextPoll) {
    Settings(60, 2, 2);
    AVG_StartWaitFrame(0, 30);
    // Unskipped, this wait would last 60 polls; the eleventh ends it because skipping is asked
    // about on each poll, not just at the start.
    for (int i = 0; i < 10; i++) ASSERT_EQ(AVG_PollWaitFrame(), 0);
    g_skipping = 1;
    EXPECT_EQ(AVG_PollWaitFrame(), 1);
}

TEST_F(ModeTest, Kind1WaitOfLength1WhileSkippingHoldsPresentationBack) {
    Settings(60, 2, 2);
    g_skipping = 1;
    // The kind passed is -1. Skipping ends the wait on its first poll, and the length of exactly 1
    // is what moves FrameResync from 0 to -10.
    AVG_StartWaitFrame(-1, 1);
    EXPECT_EQ(AVG_PollWaitFrame(), 1);
    EXPECT_EQ(FrameResync, -10);

    // Not again while presentation is already held back, nor for other lengths.
    FrameResync = -3;
    AVG_StartWaitFrame(-1, 1);
    AVG_PollWaitFrame();
    EXPECT_EQ(FrameResync, -3);
    FrameResync = 0;
    AVG_StartWaitFrame(-1, 2);
    AVG_PollWaitFrame();
    EXPECT_EQ(FrameResync, 0);
}

TEST_F(ModeTest, UnknownKindEndsOnFirstPoll) {
    AVG_StartWaitFrame(7, 100);
    // The wait counts as running until it is polled, even with a kind that has no length rule; the
    // 100 is not used.
    EXPECT_EQ(AVG_IsWaitingFrame(), 1);
    EXPECT_EQ(AVG_PollWaitFrame(), 1);
    EXPECT_EQ(AVG_IsWaitingFrame(), 0);
}

TEST_F(ModeTest, SetDemoFlagStoresDemoStateAndClearsHeldSkip) {
    Play.skip_held = 1;
    Play.skip_request = 1;
    // Any value but 0 will do, to prove that setting the flag restarts the count.
    Play.demo_count = 17;
    AVG_SetDemoFlag(1, 45);
    EXPECT_EQ(Play.demo_mode, 1);
    EXPECT_EQ(Play.demo_wait, 45);
    EXPECT_EQ(Play.demo_count, 0);
    EXPECT_EQ(Play.skip_held, 0);
    EXPECT_EQ(Play.skip_request, 1); // the latched request is the menu's, not the held key's
}

TEST_F(ModeTest, SetModeWritesRequestedModeOfValidEntriesOnly) {
    // Cleared first, so the checks show that a request changes next and leaves the current mode
    // alone.
    ModeTable[2] = ModeEntry{};
    AVG_SetMode(2, 9);
    EXPECT_EQ(ModeTable[2].next, 9);
    EXPECT_EQ(ModeTable[2].mode, 0);

    plat::ScopedDebugCapture capture;
    // Both numbers are refused with a debug line that names the function.
    AVG_SetMode(5, 1);
    AVG_SetMode(-1, 1);
    EXPECT_NE(capture.Text().find("AVG_SetMode"), std::string::npos);
    EXPECT_NE(capture.Text().find("5"), std::string::npos);
}

} // namespace
