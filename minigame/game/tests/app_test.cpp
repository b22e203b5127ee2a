// The window thread's hook on a fake window and device, and the program itself as two real processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "minigame/framework/file.h"
#include "minigame/framework/sound_device.h"
#include "minigame/game/app.h"
#include "platform/d3d/d3d.h"
#include "platform/gamehost/gamehost.h"
#include "testkit/platform/child_process.h"
#include "testkit/platform/tempdir.h"
#include "testkit/minigame/window_app_stub.h"

namespace {

namespace d3d = plat::d3d;
namespace gh = plat::gamehost;

class HookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        script.desktop = {1024, 768, 60, d3d::kFmtX8R8G8B8};
        use = std::make_unique<d3d::ScopedScript>(&script);
        auto* device = new CD3DDevice;
        ASSERT_TRUE(device->presentParams.windowed);
        hook.context.Assign(CSharedHandle<CGameContext>(new CGameContext(
            new CDeviceLock, CSharedHandle<CD3DDevice>(device), CSharedHandle<CSoundDevice>(), nullptr)));
        gh::ResetCursorForTest();
    }
    void TearDown() override { gh::ResetCursorForTest(); }
    int32_t Send(uint32_t message, WPARAM wParam) { return hook.OnMessage(nullptr, message, wParam, 0); }
    CGameContext* Context() { return hook.context.Copy().Get(); }
    bool Windowed() { return Context()->GetDevice()->presentParams.windowed; }

    d3d::Script script;
    std::unique_ptr<d3d::ScopedScript> use;
    tk::WindowAppStub app{false};
    CAppMessageHook hook;
};

TEST_F(HookTest, AltEnterAndThePrivateToggleSwitchBothWays) {
    EXPECT_EQ(Send(gh::WM_SYSKEYDOWN, VK_RETURN), -1);
    EXPECT_FALSE(Windowed());
    EXPECT_EQ(Send(gh::WM_SYSKEYDOWN, VK_RETURN), -1);
    EXPECT_TRUE(Windowed());
    EXPECT_EQ(Send(kToggleDisplayModeMessage, 0), -1);
    EXPECT_FALSE(Windowed());
    EXPECT_EQ(Send(kToggleDisplayModeMessage, 0), -1);
    EXPECT_TRUE(Windowed());
    // Other keys with Alt are not the hook's.
    EXPECT_EQ(Send(gh::WM_SYSKEYDOWN, 0x41), 0);
    EXPECT_TRUE(Windowed());
}

TEST_F(HookTest, MaximiseGoesToFullScreenOnlyFromAWindowAndIsNeverLetThrough) {
    for (WPARAM command : {gh::SC_MAXIMIZE, gh::SC_MAXIMIZE2}) {
        ASSERT_TRUE(Windowed());
        EXPECT_EQ(Send(gh::WM_SYSCOMMAND, command), -1);
        EXPECT_FALSE(Windowed());
        const size_t resets = script.resets.size();
        EXPECT_EQ(Send(gh::WM_SYSCOMMAND, command), -1);
        EXPECT_FALSE(Windowed());
        EXPECT_EQ(script.resets.size(), resets) << "nothing in full screen";
        Send(kToggleDisplayModeMessage, 0);
    }
}

TEST_F(HookTest, TheRestoreWaitsWhileTheDeviceIsLostAndNeedsAContext) {
    bool lost = true;
    script.cooperativeLevel = [&](int) { return lost ? d3d::kErrDeviceLost : d3d::kOk; };
    const size_t resets = script.resets.size();
    EXPECT_EQ(Send(kRestoreDeviceMessage, 0), -1);
    EXPECT_EQ(script.resets.size(), resets);
    lost = false;
    EXPECT_EQ(Send(kRestoreDeviceMessage, 0), -1);
    EXPECT_EQ(script.resets.size(), resets + 1);

    CAppMessageHook empty;
    EXPECT_EQ(empty.OnMessage(nullptr, kRestoreDeviceMessage, 0, 0), -1);
    EXPECT_EQ(empty.OnMessage(nullptr, gh::WM_SYSKEYDOWN, VK_RETURN, 0), -1);
    EXPECT_EQ(empty.OnMessage(nullptr, gh::WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
}

TEST_F(HookTest, ScreenSaverMonitorPowerAndSuspendFollowThePowerSaveFlag) {
    struct Case {
        uint32_t message;
        WPARAM wParam;
        int32_t busy, idle;
    };
    const Case cases[] = {
        {gh::WM_SYSCOMMAND, SC_SCREENSAVE, 1, 0},
        {gh::WM_SYSCOMMAND, SC_SCREENSAVE | 0x2, 1, 0},
        {gh::WM_SYSCOMMAND, SC_MONITORPOWER, 1, 0},
        {WM_POWER, PWR_SUSPENDREQUEST, PWR_FAIL, 0},
        {WM_POWER, 0x7, 0, 0},
        {gh::WM_SYSCOMMAND, 0xF020, 0, 0}, // minimise: not the hook's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        Context()->powerSaveAllowed = false;
        EXPECT_EQ(Send(c.message, c.wParam), c.busy);
        Context()->powerSaveAllowed = true;
        EXPECT_EQ(Send(c.message, c.wParam), c.idle);
    }
}

TEST_F(HookTest, MouseMovesAndButtonsHideTheCursorButDoubleClicksAndTheWheelDoNot) {
    for (uint32_t m : {WM_LBUTTONDBLCLK, WM_MOUSEWHEEL}) {
        EXPECT_EQ(Send(m, 0), 0);
        EXPECT_FALSE(gh::IsCursorCleared());
    }
    for (uint32_t m : {gh::WM_MOUSEMOVE, gh::WM_LBUTTONDOWN, gh::WM_LBUTTONUP, gh::WM_RBUTTONDOWN,
                       gh::WM_RBUTTONUP, gh::WM_MBUTTONDOWN, gh::WM_MBUTTONUP}) {
        gh::ResetCursorForTest();
        EXPECT_EQ(Send(m, 0), 0);
        EXPECT_TRUE(gh::IsCursorCleared()) << m;
    }
}

// The context lets go of the sound device first, then the Direct3D device (the lock last, as the member
// declared first).
TEST(GameContext, ReleasesTheSoundDeviceThenTheDevice) {
    static std::vector<std::string> order;
    order.clear();
    struct Sound : CSoundDevice {
        int IsValid() override { return 1; }
        CSharedHandle<CSoundBuffer> CreateBuffer() override { return {}; }
        ~Sound() noexcept override { order.push_back("sound"); }
    };
    struct Device : CD3DDevice {
        ~Device() noexcept override { order.push_back("device"); }
    };
    d3d::Script script;
    script.noDirect3D = true;
    d3d::ScopedScript use(&script);
    {
        CGameContext context(new CDeviceLock, CSharedHandle<CD3DDevice>(new Device),
                             CSharedHandle<CSoundDevice>(new Sound), nullptr);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"sound", "device"}));
}

TEST(GameWindowApp, SettingsAreTheGamesWindow) {
    CGameWindowApp app;
    CWindowSettings s;
    EXPECT_EQ(app.GetSettings(s), 0);
    EXPECT_EQ(s.caption, "Quillrun Ver.1.010 (汉化测试版)");
    EXPECT_EQ(s.className, "Quillrun");
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.style, 0xCB0000u);
    EXPECT_TRUE(app.IsMainWindow());
}

// How long a started copy may take to come up or end on a loaded machine; every wait ends as soon as its
// condition holds.
constexpr int kPatienceMs = 120000;

tk::ChildProcess StartQuillrun() {
    return tk::ChildProcess(QUILLRUN_PROGRAM, {"Quillrun"});
}

// A copy started with its standard error going into the file.
tk::ChildProcess StartQuillrunInto(const std::string& errFile) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        dup2(fd, 2);
        close(fd);
    }
    tk::ChildProcess child = StartQuillrun();
    dup2(saved, 2);
    close(saved);
    return child;
}

// How a copy names itself to a later one: its process, its folder, and its display when it has one.
std::string CopyName(pid_t pid, const std::string& folder) {
    std::string name =
        "process " + std::to_string(pid) + ", folder " + std::filesystem::canonical(folder).string();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
    if (display && *display) name += std::string(", display ") + display;
    return name;
}

TEST(QuillrunProgram, ASecondStartEndsAtOnceAndTheFirstSavesBothFilesWhenTerminated) {
    tk::TempGameDir dir; // the children's current folder and runtime folder
    RefreshCurrentDirectory();
    const std::string lockFile = dir.RuntimeDir() + "/Quillrun.lock";
    // What a run killed during its quit-time saves leaves behind, from before this start; and a file of
    // another program that looks alike.
    const char* const leftovers[] = {".system.sav.0123456789abcdef~", ".ranking.dat.fedcba9876543210~"};
    for (const char* name : leftovers) {
        ASSERT_TRUE(dir.WriteFile(std::string("game/") + name, "half"));
        timespec old[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.Join(std::string("game/") + name).c_str(), old, 0), 0);
    }
    ASSERT_TRUE(dir.WriteFile("game/.ranking.dat~", "not ours"));
    tk::ChildProcess first = StartQuillrun();
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(tk::WaitFor([&] { return access(lockFile.c_str(), F_OK) == 0; }, kPatienceMs));
    // Up once its window is: the window's making sets up the handler that turns SIGTERM into a close, and
    // the game thread starts before the window thread takes its first message.
    ASSERT_TRUE(tk::WaitFor([&] { return first.Catches(SIGTERM) || first.WaitExit(0); }, kPatienceMs));
    EXPECT_FALSE(first.WaitExit(0));

    // The second says in one line which copy runs, and ends.
    const std::string errFile = dir.Join("second.err");
    tk::ChildProcess second = StartQuillrunInto(errFile);
    ASSERT_GT(second.Pid(), 0);
    ASSERT_TRUE(second.WaitExit(kPatienceMs));
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_FALSE(first.WaitExit(200)) << "the first runs on";
    std::ifstream err(errFile);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "Quillrun: another copy is running (" +
                                                                        CopyName(first.Pid(), dir.GameDir()) +
                                                                        "); this one ends\n");
    EXPECT_NE(access((dir.GameDir() + "/system.sav").c_str(), F_OK), 0);

    kill(first.Pid(), SIGTERM);
    ASSERT_TRUE(first.WaitExit(kPatienceMs));
    EXPECT_EQ(first.ExitCode(), 0);
    CFile f;
    EXPECT_EQ(f.Load("system.sav"), 0);
    EXPECT_EQ(f.GetSize(), 28u);
    EXPECT_EQ(f.Load("ranking.dat"), 0);
    EXPECT_EQ(f.GetSize(), 9600u);
    for (const char* name : leftovers) EXPECT_NE(access(name, F_OK), 0) << name;
    EXPECT_EQ(access(".ranking.dat~", F_OK), 0);
    SetCurrentDirectoryPath("");
}

} // namespace
