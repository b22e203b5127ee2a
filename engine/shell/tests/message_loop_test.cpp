// The message loop with a recording window, the movie step with fake players, the plain window procedure,
// and the start-up and shutdown call orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/media/movie.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/menus/resources.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"
#include "engine/shell/menus/commands.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "platform/system/clock.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"

namespace host = plat::host;
namespace vk = plat::input::vk;

namespace {

struct Seen {
    // Only the kind and the first parameter are kept; the second one is not recorded, so no test
    // here can check it.
    host::Msg kind;
    host::WParam wparam;
};
// Global because the window procedure is a plain function with no access to the fixture.
// RecordingWindow() empties it for each test that uses it.
std::vector<Seen> g_seen;

host::LResult RecordingProc(host::Wnd, host::Msg kind, host::WParam wparam, host::LParam) {
    g_seen.push_back({kind, wparam});
    // Every message is answered with 0 and goes no further, so commands and closes are noted
    // without having any effect on the engine.
    return 0;
}

std::vector<std::string> Filter(const std::vector<std::string>& trace,
                                const std::vector<std::string>& names) {
    // Keeps the order and the repeats of the trace and drops names not asked for. Comparing the
    // result with the name list itself therefore proves that each was called once and in that
    // order, whatever ran in between.
    std::vector<std::string> out;
    for (const auto& t : trace)
        if (std::find(names.begin(), names.end(), t) != names.end()) out.push_back(t);
    return out;
}

class Loop : public ::testing::Test {
  protected:
    // The host comes up first, since windows and menus need it. Scene and input are then reset,
    // and the resources are registered before a test makes a window that names a menu.
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        tk::ResetScene();
        plat::input::Reset();
        APP_RegisterResources();
        // Collects the traced function names in call order; Filter() later picks from them.
        APP_SetTraceSink([this](const char* name) { trace.push_back(name); });
    }
    void TearDown() override {
        // The scene is reset while the host is still running, and only then is the host shut down.
        tk::ResetScene();
        host::Shutdown();
    }
    // A window of a recording class made the main window, with the frame loop kept from running.
    void RecordingWindow() {
        host::WindowClass cls;
        cls.name = "LoopTest";
        cls.proc = RecordingProc;
        // Without a menu on the class, ChooseMenuItem() would have no item to choose in this
        // window.
        cls.menu_id = kMenuMain;
        ASSERT_NE(host::RegisterClass(cls), 0);
        MainWindow = host::CreateWindow("LoopTest", "loop", 0, 0, 800, 600);
        ASSERT_NE(MainWindow, host::kNoWnd);
        // Creating the window may already have delivered messages; they are dropped so that tests
        // count only what they cause themselves.
        g_seen.clear();
        HoldFrames();
    }
    void HoldFrames() {
        FrameClock.second_mark = 1;
        // The next frame is put 1000 seconds ahead: with the clock at 5000 it falls due at
        // 1005000. The clock is a manual one, so passes alone do not bring that moment closer.
        FrameClock.due = clock.NowMs() + 1000000;
    }
    // Picks kinds out of the record in order of arrival, so messages the host adds on its own do
    // not disturb the counts.
    std::vector<Seen> SeenOf(std::initializer_list<host::Msg> kinds) const {
        std::vector<Seen> out;
        for (const auto& s : g_seen)
            if (std::find(kinds.begin(), kinds.end(), s.kind) != kinds.end()) out.push_back(s);
        return out;
    }
    // Returns the loop's own result, nonzero while it should go on, and discards the exit code,
    // which only the quit test needs.
    int Pass() {
        int code = -1;
        return APP_MessagePass(&code);
    }

    // A fresh game folder for each test, made before SetUp() runs. The first-run check at start-up
    // depends on it holding no save file.
    tk::TempGameDir dir;
    tk::InstalledManualClock clock{5000};
    std::vector<std::string> trace;
};

TEST_F(Loop, OneMessagePerPassInOrderAndSentMessagesAtOnce) {
    RecordingWindow();
    // Msg is a scoped enumeration, so the sum needs casts both ways. Two private kinds are used in
    // alternation, so that handling them grouped by kind would show as a wrong order.
    const auto k1 = static_cast<host::Msg>(static_cast<uint32_t>(host::Msg::User) + 1);
    const auto k2 = static_cast<host::Msg>(static_cast<uint32_t>(host::Msg::User) + 2);
    host::Post(MainWindow, k1, 1);
    host::Post(MainWindow, k2, 2);
    host::Post(MainWindow, k1, 3);
    for (size_t n = 1; n <= 3; ++n) {
        ASSERT_EQ(Pass(), 1);
        const auto seen = SeenOf({k1, k2});
        // After pass n exactly n messages have arrived and the last carries n. A pass that took
        // two at once would already fail at n = 1 with a size of 2.
        ASSERT_EQ(seen.size(), n);
        EXPECT_EQ(seen.back().wparam, n);
    }
    // Sending calls the procedure before it returns, so the record is complete without another
    // pass.
    host::Send(MainWindow, k2, 9);
    EXPECT_EQ(SeenOf({k2}).back().wparam, 9u);
}

TEST_F(Loop, AltReturnRunsTheFullScreenCommand) {
    RecordingWindow();
    host::Message msg;
    msg.wnd = MainWindow;
    msg.kind = host::Msg::SysKeyDown;
    msg.wparam = vk::Return;
    msg.lparam = host::kKeyAltBit | 1;
    msg.mods = host::kModAlt;
    // A result of 1 means the key was used up: the procedure gets the command in its place and
    // never sees the key message itself.
    EXPECT_EQ(APP_DispatchOne(msg), 1);
    const auto commands = SeenOf({host::Msg::Command});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(host::LoWord(commands[0].wparam), kCmdToggleScreen);
    EXPECT_TRUE(SeenOf({host::Msg::SysKeyDown}).empty());

    // Only the modifier field changes; the kind and the Alt bit in lparam stay as they were, so it
    // is `mods` that decides.
    msg.mods = 0; // Return alone is an ordinary key
    EXPECT_EQ(APP_DispatchOne(msg), 0);
    // The first dispatch left no key message in the record, so this single one comes from the
    // second.
    EXPECT_EQ(SeenOf({host::Msg::SysKeyDown}).size(), 1u);
}

TEST_F(Loop, ChoosingAMenuItem) {
    RecordingWindow();
    ASSERT_TRUE(host::ChooseMenuItem(MainWindow, kCmdSystem60));
    // One pass takes one message, so six leave room for others around the three that are checked.
    for (int i = 0; i < 6; ++i) Pass();
    const auto seen = SeenOf({host::Msg::InitMenu, host::Msg::Command, host::Msg::ExitMenuLoop});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, host::Msg::InitMenu);
    EXPECT_EQ(seen[1].kind, host::Msg::Command);
    EXPECT_EQ(host::LoWord(seen[1].wparam), kCmdSystem60);
    EXPECT_EQ(seen[2].kind, host::Msg::ExitMenuLoop);
}

class FakeMovie : public MoviePlayer {
  public:
    // The counters live outside the player because the loop deletes it: the destructor still has
    // to report, and the test reads the counts after the object is gone.
    explicit FakeMovie(int* log) : log_(log) {}
    ~FakeMovie() override { log_[3] += 1; }
    int32_t Step() override {
        ++steps_;
        // Odd steps return 1 and even ones 0, so the very first step has a frame to present.
        return steps_ % 2; // a frame is ready every other step
    }
    void Present() override { log_[0] += 1; }
    void Close() override { log_[1] += 1; }
    void Restore() override { log_[2] += 1; }
    // Together with the first step's ready frame, this lets a single pass go through step,
    // present, close and delete.
    int32_t AtEnd() const override { return steps_ >= 1; } // the file is exhausted after one step

  private:
    int* log_;
    int steps_ = 0;
};

TEST_F(Loop, MovieStepRunsInsteadOfTheFrameLoop) {
    RecordingWindow();
    // Has to follow RecordingWindow(), which held the frames back. Here the frame loop must be
    // free to run, so that a missing APP_GameInit proves the movie took its place.
    APP_ResetFrameForTests(); // the frame loop would set the game up on its first pass
    int log[4] = {};          // presents, closes, restores, deletions
    // Ownership passes to the loop, so the test never deletes the player itself.
    MovieWindowPlayer = new FakeMovie(log);
    MovieRunning = 1;
    Pass();
    EXPECT_EQ(log[0], 1); // the first step made a frame ready
    EXPECT_EQ(log[1], 1); // at its end the player is closed and deleted
    EXPECT_EQ(log[3], 1);
    EXPECT_EQ(MovieWindowPlayer, nullptr);
    // Ending takes three passes: the first deletes the player but leaves the flag at 1, the second
    // finds no player and clears the flag, and the third reaches the frame loop, which sets the
    // game up.
    EXPECT_EQ(MovieRunning, 1);
    EXPECT_TRUE(Filter(trace, {"APP_GameInit"}).empty());
    Pass();
    EXPECT_EQ(MovieRunning, 0);
    EXPECT_TRUE(Filter(trace, {"APP_GameInit"}).empty());
    Pass();
    EXPECT_EQ(Filter(trace, {"APP_GameInit"}).size(), 1u);
}

class FakeOpening : public DShowPlayer {
  public:
    // Completion is fixed when the object is made, so a test that wants it to change has to put a
    // new player in place.
    FakeOpening(int* deleted, int complete) : deleted_(deleted), complete_(complete) {}
    ~FakeOpening() override { ++*deleted_; }
    int32_t IsComplete() override { return complete_; }

  private:
    int* deleted_;
    int complete_;
};

TEST_F(Loop, OpeningMovieEndsOnClickKeyOrCompletion) {
    RecordingWindow();
    // The mouse gets its 800 x 600 area and a pointer position inside it before any button is fed.
    SYS_InitMouse(800, 600);
    plat::input::FeedPointer(100, 100);
    struct Case {
        const char* name;
        int code; // key or button fed, 0 for none
        int complete;
    };
    const Case cases[] = {{"left click", vk::LButton, 0}, {"right click", vk::RButton, 0},
                          {"Return", vk::Return, 0},      {"Space", vk::Space, 0},
                          {"Esc", vk::Escape, 0},         {"completion", 0, 1}};
    for (const auto& c : cases) {
        int deleted = 0;
        OpeningPlayer = new FakeOpening(&deleted, 0);
        OpeningPlaying = 1;
        // Set by hand because the recording procedure does nothing with activation messages.
        WindowActive = 1;
        Pass();
        Pass();
        // Two idle passes must leave the player alive; otherwise the ending below could not be
        // credited to the key, click or completion.
        EXPECT_EQ(deleted, 0) << c.name; // nothing pressed yet
        if (c.code) plat::input::FeedKey(c.code, true);
        if (c.complete) {
            // Replaces the running player with a finished one. Deleting the first raises the
            // counter to 1, so it is set back to 0 and the later check counts only the deletion
            // made by the loop.
            delete OpeningPlayer;
            deleted = 0;
            OpeningPlayer = new FakeOpening(&deleted, 1);
        }
        Pass();
        EXPECT_EQ(deleted, 1) << c.name;
        EXPECT_EQ(OpeningPlayer, nullptr) << c.name;
        // Released before the next case, whose idle passes must not find this key still down.
        if (c.code) plat::input::FeedKey(c.code, false);
        Pass();
        // As with the other movie, the flag is looked at one pass after the player has gone.
        EXPECT_EQ(OpeningPlaying, 0) << c.name;
        // With no movie playing, passes lead to the frame loop again, so the hold is renewed for
        // the next case.
        HoldFrames();
    }
}

// The engine's own window: a real class and window with the engine's procedure.
class EngineWindow : public Loop {
  protected:
    void SetUp() override {
        // The base must run first: it starts the host and registers the resources the window class
        // relies on. The class name is set before registering, and the class exists before the
        // window is created.
        Loop::SetUp();
        APP_SetClassName(kProductTitle);
        ASSERT_NE(APP_RegisterClass(), 0);
        APP_CreateWindow(kProductTitle, 0, 0, 800, 600);
        ASSERT_NE(MainWindow, host::kNoWnd);
    }
    void TearDown() override {
        // The class is given back while the host still exists, as the base shuts it down.
        APP_UnregisterClass();
        Loop::TearDown();
    }
};

TEST_F(EngineWindow, ExitQuestion) {
    struct Case {
        host::Msg kind;
        host::WParam wparam;
        host::BoxAnswer answer;
        int32_t quits;
    };
    const Case cases[] = {{host::Msg::Command, kCmdExit, host::BoxAnswer::No, 0},
                          {host::Msg::Close, 0, host::BoxAnswer::No, 0},
                          {host::Msg::Command, kCmdExit, host::BoxAnswer::Yes, 1}};
    for (const auto& c : cases) {
        APP_ResetFrameForTests();
        // The answer must be waiting beforehand: sending runs the procedure at once, and the
        // question is asked and answered before Send() returns.
        host::QueueBoxAnswers({c.answer});
        host::Send(MainWindow, c.kind, c.wparam);
        EXPECT_EQ(APP_IsQuitRequested(), c.quits);
        const auto boxes = host::TakeBoxRecords();
        // Taking the records also empties them, which is why each case finds exactly one box and
        // not those of earlier cases.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "结束");
        EXPECT_EQ(boxes[0].text, "可以结束Velquor Fulvane吗？");
        // The mask leaves only the button set, so an icon or other flag may be added without
        // failing the test.
        EXPECT_EQ(boxes[0].flags & host::kBoxButtonsMask, host::kBoxYesNo);
    }
    // The command of another instance and the exit with the debug switch on quit without asking.
    for (int debug : {0, 1}) {
        APP_ResetFrameForTests();
        DebugConfig.debug = debug;
        // With debug 0 the command that never asks is sent; with debug 1 it is the ordinary exit,
        // which would ask if the switch were off.
        host::Send(MainWindow, host::Msg::Command, debug ? kCmdExit : kCmdQuitNow);
        EXPECT_EQ(APP_IsQuitRequested(), 1);
        EXPECT_TRUE(host::TakeBoxRecords().empty());
    }
}

TEST_F(EngineWindow, QuitEndsTheLoopWithCodeZero) {
    GameMode = 1;
    // Posted rather than sent, so the loop itself has to fetch it.
    host::Post(MainWindow, host::Msg::Command, kCmdQuitNow);
    int code = -1;
    int passes = 0;
    // A pass returning 0 stops the loop before the counter is raised. If that never happens the
    // counter stops at 10000 and the check below fails instead of the test hanging.
    while (APP_MessagePass(&code) && ++passes < 10000) {
    }
    EXPECT_EQ(code, 0);
    EXPECT_LT(passes, 10000);
    // The frames are not held here, so the game is really set up once and, on quitting, torn down
    // once.
    EXPECT_EQ(Filter(trace, {"APP_GameInit", "APP_GameTerm"}),
              (std::vector<std::string>{"APP_GameInit", "APP_GameTerm"}));
}

TEST_F(EngineWindow, ActivationSetsTheFlag) {
    // The flag takes the activation state itself, so 2 stays 2 and is not reduced to 1. The value
    // changes at every step, so a flag that was not updated would be noticed.
    for (int state : {1, 0, 2}) {
        host::Send(MainWindow, host::Msg::Activate, static_cast<host::WParam>(state));
        EXPECT_EQ(WindowActive, state);
    }
}

TEST_F(Loop, StartUpAndShutdownOrders) {
    // Runs on the plain fixture because APP_Init() registers the class and creates the window
    // itself; only the class name is supplied first.
    APP_SetClassName(kProductTitle);
    APP_Init();
    const std::vector<std::string> init = {
        "APP_WindowPos",       "APP_FirstRunTest",     "IMG_SetGrpDir",     "FNT_SetFontArchive",
        "DSP_SetMovieFolder",  "LNG_SetScriptArchive", "DRW_Init",          "DSP_InitSprite",
        "DRW_SetScreenClip",   "SYS_InitMouse",        "APP_RegisterClass", "APP_CreateWindow",
        "APP_SetMessageOwner", "APP_SetupDisplay",     "SYS_InitRandTable", "SYS_LoadViewFlags",
        "SYS_LoadReplayNos",   "LNG_ClearScriptFlags", "SYS_LoadGameFlags", "SYS_LoadReadFlags",
        "SYS_LoadConfig",      "AVG_InitSound"};
    // The list serves as filter and as expectation: a call that is missing, doubled or out of
    // place fails, while other traced calls may stand between.
    EXPECT_EQ(Filter(trace, init), init);
    EXPECT_EQ(FirstRunFlag, 1); // no "Sys.sav" in the fresh folder
    EXPECT_EQ(APP_GetMessageOwner(), MainWindow);
    EXPECT_EQ(host::Caption(MainWindow), "Velquor Fulvane");
    EXPECT_EQ(CompositionDepth, 24);
    EXPECT_EQ(ScreenImageF.width, 800);
    EXPECT_EQ(ScreenImageF.height, 600);

    const auto bar = host::MenuBarCaptions(MainWindow);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"画面模式", false}, {"环境设定", false}, {"系统", false}, {"帮助", true}};
    EXPECT_EQ(bar, expected);
    EXPECT_TRUE(host::IsMenuItemChecked(MainWindow, kCmdWheelSkips));
    EXPECT_FALSE(host::IsMenuItemChecked(MainWindow, kCmdWheelHides));

    // Cleared so that only names traced during shutdown are compared below.
    trace.clear();
    APP_Term();
    const std::vector<std::string> term = {
        "APP_Term",         "APP_SaveWindowPos",   "APP_ReleaseScreenDib", "APP_UnregisterClass",
        "AVG_ReleaseSound", "APP_FreeDisplayModes"};
    EXPECT_EQ(Filter(trace, term), term);
    // The screen image must not keep pointing at released pixels.
    EXPECT_EQ(ScreenImageF.pixels, nullptr);
}

} // namespace
