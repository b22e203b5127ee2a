// The paced frame loop on the manual clock, the update's states, the game-mode dispatch, the debug letter
// keys, the overlay and the depth warning. Drawn frames are counted at the composition entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"

namespace {

// Paces the frame loop on a manual clock and judges it by what it leaves behind: the frame clock's
// fields, the count of drawn frames, the trace of called functions and the debug strings. A test
// normally calls Start for the set-up pass, then PassAt with times taken from FrameClock.due,
// since a pass before that time only sleeps. Later tests skip the pacing and call the dispatch,
// key, drawing or presenting step directly after setting the globals it reads. Those globals are
// shared by the whole program, so SetUp and TearDown both reset the scene.
class FrameLoop : public ::testing::Test {
  protected:
    static constexpr uint32_t kStart = 1000;

    void SetUp() override {
        std::string why;
        ASSERT_TRUE(plat::host::Init(&why)) << why;
        tk::ResetScene();
        GameMode = 2; // no game mode runs
        plat::input::Reset();
        // Installed last, so names traced by the resets above stay out of the record.
        APP_SetTraceSink([this](const char* name) { trace.push_back(name); });
    }
    void TearDown() override {
        // Tests install observers that capture their own locals by reference. Those locals are
        // gone by now, so the observer is dropped before the scene reset can run any engine code.
        DRW_SetDebugStringObserver({});
        tk::ResetScene();
    }

    // Takes an absolute time, not a step. The loop reads the clock itself, so the time must be set
    // before the call.
    void PassAt(uint32_t t) {
        clock.Set(t);
        APP_FrameLoop();
    }
    // The first due pass (the game's set-up) at kStart.
    void Start(int32_t rate = 60) {
        // The rate has to be in place before the pass, because that pass already works out the
        // next due time from it.
        SysConfig.frame = rate;
        PassAt(kStart);
    }
    bool Traced(const char* name) const { return std::find(trace.begin(), trace.end(), name) != trace.end(); }

    tk::TempGameDir dir;
    // Constructed with the fixture, before SetUp runs, so the host start-up and the resets already
    // see manual time.
    tk::InstalledManualClock clock{kStart};
    std::vector<std::string> trace;
};

TEST_F(FrameLoop, DueStepFollowsTheRate) {
    struct Case {
        int32_t rate;
        int32_t chip; // chip background on with "SetMatrix" 1
        uint32_t step;
    };
    // The step is 1000 divided by the rate in whole milliseconds, so 60 gives 16 and 45 gives 22.
    // With the chip background on, the rate is first cut to a quarter in whole numbers: 30 becomes
    // 7 and the step 142. A rate that ends below 1 counts as 1, which is why 0, -5 and 3 with the
    // chip (3 / 4 = 0) all give 1000.
    const Case cases[] = {
        {60, 0, 16}, {30, 0, 33},  {15, 0, 66},  {20, 0, 50},   {45, 0, 22},
        {60, 1, 66}, {30, 1, 142}, {0, 0, 1000}, {-5, 0, 1000}, {3, 1, 1000},
    };
    for (const auto& c : cases) {
        // SetUp runs once per test, not per case, so the frame state is put back here to make
        // Start a first pass again.
        APP_ResetFrameForTests();
        ChipBackActive = c.chip;
        MatrixValue = c.chip;
        Start(c.rate);
        EXPECT_EQ(FrameClock.due, kStart + c.step) << c.rate << " chip " << c.chip;
    }
}

TEST_F(FrameLoop, IdleSleepFollowsTheConfiguredRate) {
    struct Case {
        int32_t rate;
        int32_t chip;
        uint32_t sleep;
    };
    // Unlike the due step, the sleep ignores the chip background: 60 sleeps 2 ms with it on or
    // off, though its step grows from 16 to 66 ms.
    const Case cases[] = {{60, 0, 2}, {60, 1, 2}, {30, 0, 4}, {45, 0, 4}};
    for (const auto& c : cases) {
        APP_ResetFrameForTests();
        ChipBackActive = c.chip;
        MatrixValue = c.chip;
        Start(c.rate);
        const uint32_t updates = FrameClock.total_updates;
        clock.ResetCounts();
        // One millisecond early is the closest a pass can come without being due, so it must sleep
        // exactly once and leave the update count alone.
        PassAt(FrameClock.due - 1);
        EXPECT_EQ(clock.SleepCalls(), 1u) << c.rate;
        EXPECT_EQ(clock.LastSleepMs(), c.sleep) << c.rate;
        EXPECT_EQ(FrameClock.total_updates, updates);
    }
}

TEST_F(FrameLoop, FirstDuePassSetsTheGameUpAndDrawsNothing) {
    const uint64_t before = DSP_RenderFrameCount();
    Start();
    EXPECT_TRUE(Traced("APP_GameInit"));
    EXPECT_EQ(DSP_RenderFrameCount(), before);
    EXPECT_EQ(UpdateState, 1);
    // The set-up pass left the state at 1, the only one of the states tried here in which frames
    // are drawn, so this second pass gives the first picture.
    PassAt(FrameClock.due);
    EXPECT_EQ(DSP_RenderFrameCount(), before + 1);
}

TEST_F(FrameLoop, LatePassSkipsTheDrawingOfTheNextDueUpdates) {
    Start();
    PassAt(FrameClock.due); // running from here on
    uint64_t drawn = DSP_RenderFrameCount();
    // 160 ms late at 60 updates a second is 160 * 60 / 1000 = 9 whole updates behind. The late
    // pass itself is still drawn; the nine after it update without drawing, and the tenth draws
    // again.
    PassAt(FrameClock.due + 160);
    EXPECT_EQ(DSP_RenderFrameCount(), ++drawn);
    for (int i = 0; i < 9; ++i) {
        PassAt(FrameClock.due);
        EXPECT_EQ(DSP_RenderFrameCount(), drawn) << i;
    }
    PassAt(FrameClock.due);
    EXPECT_EQ(DSP_RenderFrameCount(), drawn + 1);
}

TEST_F(FrameLoop, MoreThanHalfASecondLateRestartsFromNow) {
    Start();
    PassAt(FrameClock.due);
    const uint64_t drawn = DSP_RenderFrameCount();
    // 700 ms would be 42 updates behind. Past half a second the loop gives up catching up: the
    // skip is held at 10 and the next due time counts from now, not from the old due time.
    const uint32_t now = FrameClock.due + 700;
    PassAt(now);
    EXPECT_EQ(DSP_RenderFrameCount(), drawn + 1);
    EXPECT_EQ(FrameClock.skip, 10u);
    EXPECT_EQ(FrameClock.due, now + 16);
    for (int i = 0; i < 10; ++i) PassAt(FrameClock.due);
    EXPECT_EQ(DSP_RenderFrameCount(), drawn + 1);
}

TEST_F(FrameLoop, ResyncRequestRestartsOnce) {
    Start();
    // Being 100 ms late would normally skip 6 drawings. The request drops that debt, so the skip
    // is 0 and the schedule starts from now. The value then steps from 1 to 2 and, on the next
    // pass, to 0.
    FrameResync = 1;
    const uint32_t now = FrameClock.due + 100;
    PassAt(now);
    EXPECT_EQ(FrameClock.skip, 0u);
    EXPECT_EQ(FrameClock.due, now + 16);
    EXPECT_EQ(FrameResync, 2);
    PassAt(FrameClock.due);
    EXPECT_EQ(FrameResync, 0);
}

TEST_F(FrameLoop, HoldBackOfTenFrames) {
    Start();
    PassAt(FrameClock.due);
    const uint64_t drawn = DSP_RenderFrameCount();
    // A negative value counts up by one per pass, and drawing is held back until it reaches 0. The
    // first nine passes draw nothing and the tenth draws.
    FrameResync = -10;
    for (int i = 0; i < 9; ++i) {
        const uint32_t now = FrameClock.due + 3;
        PassAt(now);
        EXPECT_EQ(DSP_RenderFrameCount(), drawn) << i;
        // While held back, the due time is set to the pass's own time with no step added, so the
        // next pass is due at once.
        EXPECT_EQ(FrameClock.due, now) << i;
    }
    PassAt(FrameClock.due + 3);
    EXPECT_EQ(DSP_RenderFrameCount(), drawn + 1);
    EXPECT_EQ(FrameResync, 0);
}

TEST_F(FrameLoop, FastKeyRestartsOnTwoConsecutivePasses) {
    Start();
    Play.fast_key = 1;
    for (int pass = 0; pass < 3; ++pass) {
        const uint32_t now = FrameClock.due + 100;
        PassAt(now);
        const bool restarted = FrameClock.skip == 0 && FrameClock.due == now + 16;
        // Passes 0 and 1 restart from now with nothing to skip. By pass 2 the key's effect is used
        // up, and the same 100 ms of lateness is treated as ordinary lateness again.
        EXPECT_EQ(restarted, pass < 2) << pass;
    }
    EXPECT_EQ(Play.fast_key, 0);
    EXPECT_EQ(FrameResync, 0);
}

TEST_F(FrameLoop, LatenessAcrossTheClockWrap) {
    Start();
    // 16 ms before the 32-bit counter wraps. The pass at 0x10 is 32 ms later by unsigned
    // subtraction; a plain comparison of the two times would take it for early and sleep.
    FrameClock.due = 0xFFFFFFF0u;
    const uint32_t updates = FrameClock.total_updates;
    clock.ResetCounts();
    PassAt(0x10);
    EXPECT_EQ(clock.SleepCalls(), 0u); // due: the pass ran instead of sleeping
    EXPECT_EQ(FrameClock.total_updates, updates + 1);
    EXPECT_EQ(FrameClock.skip, 1u); // 32 ms late at 60 updates a second
}

TEST_F(FrameLoop, QuitRequestDrawsTheLastUpdateThenTearsDown) {
    GameMode = 1;
    Start();
    PassAt(FrameClock.due);
    APP_RequestQuit();
    const uint64_t drawn = DSP_RenderFrameCount();
    // The quit takes two passes. This one still updates and draws, and moves the state to 2; the
    // tear-down waits for the next pass, which draws nothing.
    PassAt(FrameClock.due);
    EXPECT_EQ(DSP_RenderFrameCount(), drawn + 1);
    EXPECT_EQ(UpdateState, 2);
    EXPECT_FALSE(Traced("APP_GameTerm"));
    plat::ScopedDebugCapture out;
    PassAt(FrameClock.due);
    EXPECT_NE(out.Text().find("main_term\n"), std::string::npos);
    EXPECT_TRUE(Traced("APP_GameTerm"));
    EXPECT_EQ(DSP_RenderFrameCount(), drawn + 1);
}

// Read marks and flags set just before a normal end are all in "Sys.sav" once the game has ended, though
// the writer thread would have waited half a second for them.
TEST_F(FrameLoop, MarksSetBeforeANormalEndAreAllOnDisk) {
    GameMode = 1;
    Start();
    SYS_ResetSysSave();
    SYS_LoadViewFlags();
    SYS_LoadReplayNos();
    SYS_LoadGameFlags();
    SYS_LoadReadFlags();
    const int32_t row = 12;
    SYS_EnterReadScript(ScriptIdTable[row]);
    for (int32_t m = 1; m < kSysSaveMessages; ++m) SYS_SetReadMessage(m);
    SYS_SetReadMessage(-1);
    SYS_SetGameFlag(300, 77);
    SYS_SetViewFlag(1, 99999);
    PassAt(FrameClock.due);
    APP_RequestQuit();
    // The first pass after the request draws the last update and the second tears the game down.
    // The file is read only after that, with no wait for the writer.
    PassAt(FrameClock.due);
    PassAt(FrameClock.due);
    ASSERT_TRUE(Traced("APP_GameTerm"));
    std::ifstream in(kSysSaveName, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), size_t(kSysSaveFileSize));
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    for (int32_t m = 0; m < kSysSaveMessages; ++m)
        ASSERT_EQ(SYS_GetBits(bytes + kSysSaveReadOffset + row * kSysSaveReadRowBytes, 1, m), 1) << m;
    // Flags take four bytes each with the low byte first, so the value 77 of flag 300 shows in the
    // first byte of its slot.
    EXPECT_EQ(bytes[kSysSaveFlagOffset + 300 * 4], 77);
    EXPECT_EQ(SYS_GetBits(bytes + kSysSaveViewHalf, 1, 99999), 1);
    SYS_ResetSysSave();
}

TEST_F(FrameLoop, BenchmarkShowsBlockRates) {
    Start();
    FrameClock.bench = 1;
    for (int pass = 1; pass <= 24; ++pass) {
        // The clock moves 10 ms a pass whatever the due time says. Both rates must read 1000 / 10
        // = 100, above the configured 60, so benchmark passes are not held to the pace.
        clock.Advance(10);
        APP_FrameLoop();
        if (pass >= 12) {
            EXPECT_EQ(FrameClock.shown_draw, 100u) << pass;
            EXPECT_EQ(FrameClock.shown_update, 100u) << pass;
        }
    }
}

TEST_F(FrameLoop, DebugSwitchSurvivesRunningFrames) {
    DebugConfig.debug = 1;
    Start();
    for (int i = 0; i < 100; ++i) PassAt(FrameClock.due);
    EXPECT_EQ(DebugConfig.debug, 1);
}

TEST_F(FrameLoop, DispatchByGameMode) {
    struct Case {
        int32_t mode;
        const char* runs; // nullptr: nothing runs
        int32_t after;
    };
    // Modes 1 and 3 run their scene, while 2, 4 and 5 run nothing. The values tried outside 1 to 5
    // (0, -1 and 6) fall to the test mode. None of the calls changes GameMode.
    const Case cases[] = {
        {1, "SCN_RunTitle", 1}, // the title stays on its first frame
        {3, "SCN_RunMainGame", 3}, {2, nullptr, 2},           {4, nullptr, 4},
        {5, nullptr, 5},           {0, "SCN_RunTestMode", 0}, {-1, "SCN_RunTestMode", -1},
        {6, "SCN_RunTestMode", 6},
    };
    const char* modes[] = {"SCN_RunTitle", "SCN_RunMainGame", "SCN_RunTestMode"};
    for (const auto& c : cases) {
        trace.clear();
        GameMode = c.mode;
        EXPECT_EQ(APP_DispatchMode(0), 1) << c.mode;
        std::vector<std::string> ran;
        // Keeps just the three mode functions, since a mode may trace other names as it runs.
        // Comparing the whole list also catches a mode that runs twice.
        for (const auto& t : trace)
            if (std::find(std::begin(modes), std::end(modes), t) != std::end(modes)) ran.push_back(t);
        if (c.runs)
            EXPECT_EQ(ran, std::vector<std::string>{c.runs}) << c.mode;
        else
            EXPECT_TRUE(ran.empty()) << c.mode;
        EXPECT_EQ(GameMode, c.after) << c.mode;
    }
    // After a quit request the dispatch answers 2 instead of 1. Mode 2 is set so that no scene
    // runs during this check.
    APP_RequestQuit();
    GameMode = 2;
    EXPECT_EQ(APP_DispatchMode(0), 2);
}

TEST(DebugKeys, LetterKeysToggleAndCycle) {
    // This test has no fixture to reset the scene, so it clears the shared debug settings itself,
    // here and at the end.
    DebugConfig = DebugConfigT{};
    struct Case {
        char key;
        int32_t DebugConfigT::*field;
        std::vector<int32_t> sequence; // values after successive presses, from 0
    };
    const Case cases[] = {
        {'F', &DebugConfigT::fps_view, {1, 0, 1}},      {'P', &DebugConfigT::chip_pos_view, {1, 0, 1}},
        {'S', &DebugConfigT::text_view, {1, 0, 1}},     {'G', &DebugConfigT::game_flag_view, {1, 0, 1}},
        {'M', &DebugConfigT::value_view, {1, 2, 0, 1}}, {'A', &DebugConfigT::flag_view, {1, 2, 0, 1}},
        {'R', &DebugConfigT::reg_view, {1, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        DebugConfig.*c.field = 0;
        for (size_t i = 0; i < c.sequence.size(); ++i) {
            // Each step stands for a fresh press of one letter. Without the clearing, the key of
            // the previous case would still count as pressed and change its own field too.
            std::memset(KeyState.pressed, 0, sizeof KeyState.pressed);
            KeyState.pressed[KEY_A + (c.key - 'A')] = 1;
            APP_ApplyDebugKeys();
            EXPECT_EQ(DebugConfig.*c.field, c.sequence[i]) << c.key << " press " << i;
        }
    }
    std::memset(KeyState.pressed, 0, sizeof KeyState.pressed);
    DebugConfig = DebugConfigT{};
}

TEST_F(FrameLoop, ClearKeyZeroesEverythingAndTheOverlayGoesAtOnce) {
    DebugConfig.debug = 1;
    DebugConfig.game_flag_view = 1;
    DebugConfig.reg_view = 2;
    for (int i = 0; i < 16; ++i) DebugConfig.value[i] = i + 1;
    WindowActive = 1;
    int lines = 0;
    DRW_SetDebugStringObserver([&](int32_t, int32_t, const char*) { ++lines; });
    Start();
    PassAt(FrameClock.due);
    // Proves the overlay was really being drawn, so that the zero after the clear key means
    // something.
    EXPECT_GT(lines, 0);
    lines = 0;
    plat::input::FeedKey(plat::input::vk::A + ('C' - 'A'), true);
    PassAt(FrameClock.due);
    // The same pass that sees the key already draws no overlay, so the keys must be applied before
    // the drawing.
    EXPECT_EQ(lines, 0);
    uint8_t bytes[kDebugConfigBytes];
    SYS_EncodeDebugConfig(DebugConfig, bytes);
    // Checking the encoded form covers the debug switch, the views and the sixteen values in one
    // go.
    EXPECT_TRUE(std::all_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b == 0; }));
    plat::input::FeedKey(plat::input::vk::A + ('C' - 'A'), false);
}

// One row of the decimal flag tables: a two-digit row number, then sixteen columns four characters
// wide. Row 3 with value 0 starts "03   0   0" and is 66 characters long.
std::string Row16(int row, int value) {
    char buf[128];
    std::string s;
    std::snprintf(buf, sizeof buf, "%02d", row);
    s = buf;
    for (int i = 0; i < 16; ++i) {
        std::snprintf(buf, sizeof buf, " %3d", value);
        s += buf;
    }
    return s;
}

TEST_F(FrameLoop, OverlayWithEveryViewOn) {
    DebugConfig.debug = 1;
    DebugConfig.fps_view = 1;
    DebugConfig.game_flag_view = 1;
    DebugConfig.chip_pos_view = 1;
    DebugConfig.value_view = 1;
    DebugConfig.flag_view = 1;
    DebugConfig.reg_view = 1;
    DebugConfig.text_view = 1;
    for (int i = 0; i < 16; ++i) DebugConfig.value[i] = 0;
    DebugConfig.value[0] = 0x1234abcd;
    DebugConfig.value[15] = -1;
    // Both positions are cut toward zero, not rounded: 12.9 shows as 12 and -3.5 as -3.
    ChipBackX = 12.9f;
    ChipBackY = -3.5f;
    FrameClock.shown_draw = 58;
    FrameClock.shown_update = 62;
    std::memset(ScriptFlags, 0, sizeof ScriptFlags);
    // APP_DrawFrame is called without a pass of the loop, so the running state it needs is set by
    // hand.
    UpdateState = 1;

    std::vector<std::pair<int32_t, std::string>> lines;
    DRW_SetDebugStringObserver([&](int32_t x, int32_t y, const char* text) {
        EXPECT_EQ(x, 8);
        lines.emplace_back(y, text);
    });
    EXPECT_EQ(APP_DrawFrame(&ScreenImageF), 1);

    std::vector<std::string> expected = {
        "DEBUG MODE!", "SDT FILE : ", "58 :62 ", "*GAME FLAG",
        "    00  01  02  03  04  05  06  07  08  09  10  11  12  13  14  15"};
    for (int r = 0; r < 16; ++r) expected.push_back(Row16(r, 0));
    expected.push_back("x=12  y=-3 ");
    expected.push_back("( 0:1234abcd) ( 1:00000000) ( 2:00000000) ( 3:00000000)");
    expected.push_back("( 4:00000000) ( 5:00000000) ( 6:00000000) ( 7:00000000)");
    expected.push_back("( 8:00000000) ( 9:00000000) (10:00000000) (11:00000000)");
    expected.push_back("(12:00000000) (13:00000000) (14:00000000) (15:ffffffff)");
    expected.push_back("*FLAG");
    expected.push_back("    00  01  02  03  04  05  06  07  08  09  10  11  12  13  14  15");
    for (int r = 0; r < 16; ++r) expected.push_back(Row16(r, 0));
    expected.push_back("*REGISTER");
    expected.push_back("    00  01  02  03  04  05  06  07  08  09");
    for (int r = 0; r < 5; ++r) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d", r);
        expected.push_back(std::string(buf) + "   0   0   0   0   0   0   0   0   0   0");
    }
    for (int s = 0; s < 4; ++s) expected.push_back("s" + std::to_string(s) + ":NULL");

    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines follow each other without gaps, 8 pixels apart from y = 8, so the 55 lines end at
        // y = 440.
        EXPECT_EQ(lines[i].first, static_cast<int32_t>(8 + 8 * i)) << i;
        EXPECT_EQ(lines[i].second, expected[i]) << i;
    }
}

TEST_F(FrameLoop, OverlaySecondForms) {
    DebugConfig.debug = 1;
    DebugConfig.fps_view = 0;
    DebugConfig.value_view = 2;
    DebugConfig.flag_view = 2;
    DebugConfig.reg_view = 2;
    DebugConfig.value[5] = -7;
    std::memset(ScriptFlags, 0, sizeof ScriptFlags);
    // Row 10, column 3. The second form numbers rows and columns in hex, so it shows in row "a" as
    // "ab".
    ScriptFlags[16 * 10 + 3] = 0xab;
    UpdateState = 1;
    std::vector<std::string> lines;
    DRW_SetDebugStringObserver([&](int32_t, int32_t, const char* text) { lines.emplace_back(text); });
    APP_DrawFrame(&ScreenImageF);
    // Two heading lines, four of values, eighteen of flags (title, column heads, sixteen rows) and
    // seven of registers (title, column heads, five rows). The flag rows therefore start at index
    // 8 and the register rows at 26.
    ASSERT_EQ(lines.size(), 2u + 4 + 18 + 7);
    EXPECT_EQ(lines[3], "( 4:0) ( 5:-7) ( 6:0) ( 7:0)");
    EXPECT_EQ(lines[7], "   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
    EXPECT_EQ(lines[8 + 10], "a 00 00 00 ab 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(lines[25], "   0  1  2  3  4  5  6  7  8  9");
    EXPECT_EQ(lines[30], "4 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(FrameLoop, NothingIsDrawnOutsideTheRunningState) {
    DebugConfig.debug = 1;
    int lines = 0;
    DRW_SetDebugStringObserver([&](int32_t, int32_t, const char*) { ++lines; });
    const uint64_t before = DSP_RenderFrameCount();
    // State 0 comes before the set-up and 2 follows a quit request. In both the draw call returns
    // 0 and even the overlay stays silent.
    for (int32_t state : {0, 2}) {
        UpdateState = state;
        EXPECT_EQ(APP_DrawFrame(&ScreenImageF), 0);
    }
    EXPECT_EQ(DSP_RenderFrameCount(), before);
    EXPECT_EQ(lines, 0);
}

TEST_F(FrameLoop, BadCompositionDepthWarnsOnceThenPrints) {
    UpdateState = 1;
    CompositionDepth = 12;
    plat::ScopedDebugCapture out;
    APP_PresentFrame();
    APP_PresentFrame();
    APP_PresentFrame();
    // Taking the records also empties them, so the second count below sees just the box shown
    // after the depth had been good again.
    const auto boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "画面モードが異常です");
    EXPECT_NE(out.Text().find("画面モードが異常です"), std::string::npos);
    CompositionDepth = 24;
    APP_PresentFrame(); // the condition cleared: a later bad depth warns again
    CompositionDepth = 12;
    APP_PresentFrame();
    EXPECT_EQ(plat::host::TakeBoxRecords().size(), 1u);
    CompositionDepth = 24;
}

TEST_F(FrameLoop, FirstAndLastFrameCallOrders) {
    GameMode = 3;
    Start();
    // The trace is cut down to these names and compared as a whole, so a missing, repeated or
    // reordered call fails. A new step in the set-up goes unnoticed until its name is added here.
    const std::vector<std::string> init = {"APP_GameInit",     "DRW_LoadDebugFont", "DRW_InitRipple",
                                           "DSP_Init",         "APP_SyncMenu",      "FNT_Term",
                                           "LNG_ClearOpFlags", "LNG_LoadSdt",       "LNG_StartBlock"};
    std::vector<std::string> seen;
    for (const auto& t : trace)
        if (std::find(init.begin(), init.end(), t) != init.end()) seen.push_back(t);
    EXPECT_EQ(seen, init);

    trace.clear();
    // Called directly rather than through a quit request, so the trace holds the tear-down alone,
    // without the passes that lead to it.
    APP_GameTerm();
    const std::vector<std::string> term = {"APP_GameTerm",  "SYS_SaveConfig",  "LNG_ResetContext",
                                           "DSP_ResetAll",  "APP_FreePalette", "DRW_FreeDebugFont",
                                           "FNT_ReleaseAll"};
    seen.clear();
    for (const auto& t : trace)
        if (std::find(term.begin(), term.end(), t) != term.end()) seen.push_back(t);
    EXPECT_EQ(seen, term);
}

} // namespace
