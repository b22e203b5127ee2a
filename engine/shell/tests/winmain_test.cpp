// The whole program: WinMain in this process to its end, and the single-instance rule between real processes
// of the built Orrisen program (found beside this test program).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/scenes/scn_title.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/menus/commands.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "platform/system/instance.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/title_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>

extern char** environ;

namespace host = plat::host;

namespace {

// How long the tests wait for a started copy of the program to come up, answer or end: long enough for a
// loaded machine under the sanitizers; the waits end as soon as their condition holds.
constexpr int kPatienceMs = 120000;

size_t IndexOf(const std::vector<std::string>& v, const char* name) {
    return static_cast<size_t>(std::find(v.begin(), v.end(), name) - v.begin());
}

TEST(WinMainRun, ExitOrderAfterTheQuitCommand) {
    tk::TempGameDir dir;
    tk::ResetScene();
    std::vector<std::string> trace;
    APP_SetTraceSink([&](const char* name) {
        trace.push_back(name);
        // As a second instance would: tell the running window to quit once the game has started.
        if (std::string(name) == "APP_GameInit") host::Post(MainWindow, host::Msg::Command, kCmdQuitNow);
    });
    char arg0[] = "Orrisen";
    char arg1[] = "/d";
    char* argv[] = {arg0, arg1, nullptr};
    const int code = WinMain(2, argv);
    APP_SetTraceSink({});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(GameMode, 0);
    EXPECT_EQ(DebugConfig.debug, 1);
    const char* order[] = {"APP_Init",         "APP_GameInit", "SCN_RunTestMode",      "APP_GameTerm",
                           "SYS_SaveConfig",   "APP_Term",     "APP_ReleaseScreenDib", "APP_UnregisterClass",
                           "AVG_ReleaseSound", "WinMain_End"};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_LT(IndexOf(trace, order[i]), IndexOf(trace, order[i + 1]))
            << order[i] << " before " << order[i + 1];
    }
    EXPECT_LT(IndexOf(trace, "WinMain_End"), trace.size());
    EXPECT_EQ(plat::ActiveTimerPeriods(), 0);
    EXPECT_TRUE(plat::FileExists("CONFIG.ini"));
    host::Shutdown();
    tk::ResetScene();
}

// A "/d" run holds the frame rate at 30 while the test mode runs, and leaves the player's setting as it was.
TEST(WinMainRun, TheTestModeLeavesTheStoredFrameRate) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/CONFIG.ini", std::string("[DEFAULT]\r\nframe=60\r\n")));
    tk::ResetScene();
    int frames = 0, thirty = 0;
    APP_SetTraceSink([&](const char* name) {
        if (std::string(name) != "SCN_RunTestMode") return;
        if (frames >= 3 && SysConfig.frame == 30) thirty++;
        if (++frames == 10) host::Post(MainWindow, host::Msg::Command, kCmdQuitNow);
    });
    char arg0[] = "Orrisen";
    char arg1[] = "/d";
    char* argv[] = {arg0, arg1, nullptr};
    EXPECT_EQ(WinMain(2, argv), 0);
    APP_SetTraceSink({});
    EXPECT_GE(frames, 10);
    EXPECT_GE(thirty, 6) << "the test mode's frames at 30 a second";
    const std::string ini = dir.ReadFile("game/CONFIG.ini");
    EXPECT_NE(ini.find("frame=60"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("frame=30"), std::string::npos) << ini;
    host::Shutdown();
    tk::ResetScene();
}

// "/t" opens the title at its picture; its exit item fades the title out and ends the program with code 0.
TEST(WinMainRun, TheTitlesExitEndsTheProgram) {
    tk::TempGameDir dir;
    for (const auto& [name, bytes] : tk::TitlePictures())
        ASSERT_TRUE(dir.WriteFile("game/grp/" + name, bytes));
    tk::ResetScene();
    int stage = 0, titleFrames = 0, fadeFrames = 0;
    APP_SetTraceSink([&](const char* name) {
        if (std::string(name) != "SCN_RunTitle") return;
        titleFrames++;
        if (stage == 0 && TitleModes[1].mode == 17) {
            plat::input::FeedPointer(400, 385 + 4 * 40 + 16);
            stage = 1;
        } else if (stage == 1) {
            plat::input::FeedKey(plat::input::vk::LButton, true);
            stage = 2;
        } else if (stage == 2) {
            plat::input::FeedKey(plat::input::vk::LButton, false);
            stage = 3;
        }
        if (TitleModes[1].mode == 25) fadeFrames++;
        if (titleFrames > 2000) host::Post(MainWindow, host::Msg::Command, kCmdQuitNow); // never stuck
    });
    char arg0[] = "Orrisen";
    char arg1[] = "/t";
    char* argv[] = {arg0, arg1, nullptr};
    EXPECT_EQ(WinMain(2, argv), 0);
    APP_SetTraceSink({});
    EXPECT_EQ(stage, 3) << "the menu never came";
    EXPECT_LE(titleFrames, 2000) << "the exit item did not end the program";
    EXPECT_GE(fadeFrames, 32) << "the title faded out first";
    host::Shutdown();
    plat::input::Reset();
    tk::ResetScene();
}

// WinMain when the lock cannot be had: the box it shows and its exit code.
struct LockRefusal {
    int code = -1;
    std::vector<host::BoxRecord> boxes;
};
LockRefusal RunWithoutTheLock(bool commandLine) {
    tk::ResetScene();
    host::ClearBoxScript();
    char arg0[] = "Orrisen";
    char arg1[] = "/d";
    char* argv[] = {arg0, arg1, nullptr};
    LockRefusal r;
    r.code = WinMain(commandLine ? 2 : 1, argv);
    r.boxes = host::TakeBoxRecords();
    host::Shutdown();
    tk::ResetScene();
    return r;
}

TEST(WinMainRun, ALockThatCannotBeOpenedIsSaidAndEndsWithAnError) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.MakeDir("run/ORRISEN.lock")); // a folder where the lock file belongs
    for (bool commandLine : {false, true}) {
        const LockRefusal r = RunWithoutTheLock(commandLine);
        EXPECT_EQ(r.code, 1);
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_NE(r.boxes[0].text.find("无法打开程序锁"), std::string::npos) << r.boxes[0].text;
        EXPECT_NE(r.boxes[0].text.find(dir.RuntimeDir() + "/ORRISEN.lock"), std::string::npos);
        EXPECT_NE(r.boxes[0].text.find(std::strerror(EISDIR)), std::string::npos) << r.boxes[0].text;
    }
    EXPECT_FALSE(plat::FileExists("CONFIG.ini")); // nothing started
}

TEST(WinMainRun, ACopyThatKeepsItsLockIsSaidAndThisOneEnds) {
    tk::TempGameDir dir;
    plat::InstanceLock other("ORRISEN"); // a copy that neither answers nor lets go
    ASSERT_TRUE(other.TryAcquire());
    {
        const LockRefusal plain = RunWithoutTheLock(false);
        EXPECT_EQ(plain.code, 0); // a plain second start ends quietly
        EXPECT_TRUE(plain.boxes.empty());
    }
    tk::InstalledManualClock clock(0);
    const LockRefusal r = RunWithoutTheLock(true);
    EXPECT_EQ(r.code, 1);
    EXPECT_GE(clock.SleptMs(), 10000u); // it waited the ten seconds for the lock
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_NE(r.boxes[0].text.find("正在运行"), std::string::npos) << r.boxes[0].text;
    EXPECT_FALSE(plat::FileExists("CONFIG.ini"));
}

// A manual clock whose sleeps let another copy's lock go once the time has come (on the waiting thread, so
// the time the copy takes to end is the clock's, not the machine's).
class ReleasingClock : public tk::InstalledManualClock {
  public:
    ReleasingClock(plat::InstanceLock& held, uint32_t atMs) : held_(held), atMs_(atMs) {}
    void Sleep(uint32_t ms) override {
        tk::InstalledManualClock::Sleep(ms);
        if (NowMs() >= atMs_) held_.Release();
    }

  private:
    plat::InstanceLock& held_;
    uint32_t atMs_;
};

// A running copy that answers the quit command is waited for as long as it takes to end, up to two
// minutes; one that has not let go by then is said as one that does not answer is.
TEST(WinMainRun, ACopyThatAnswersIsWaitedForUntilItHasEnded) {
    struct Case {
        uint32_t endsAtMs;
        int code;
    };
    for (const Case c : {Case{30000, -1}, Case{UINT32_MAX, 1}}) {
        SCOPED_TRACE(c.endsAtMs);
        tk::TempGameDir dir;
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        host::ClearBoxScript();
        plat::InstanceLock other("ORRISEN");
        ASSERT_TRUE(other.TryAcquire());
        plat::CommandListener window;
        ASSERT_TRUE(window.Listen(kProductTitle));
        std::atomic<bool> stop{false};
        std::vector<uint32_t> received;
        std::thread answering([&] {
            while (!stop) {
                window.Poll([&](uint32_t cmd) { received.push_back(cmd); });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ReleasingClock clock(other, c.endsAtMs);
        plat::InstanceLock lock("ORRISEN");
        const int code = APP_TakeInstanceLock(lock, true);
        stop = true;
        answering.join();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(received, std::vector<uint32_t>{kCmdQuitNow});
        const auto boxes = host::TakeBoxRecords();
        if (c.code < 0) {
            EXPECT_GE(clock.NowMs(), c.endsAtMs);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_GE(clock.SleptMs(), 120000u);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find("没有在120秒内结束"), std::string::npos) << boxes[0].text;
        }
        lock.Release();
        host::Shutdown();
    }
}

// A started copy of the program.
struct Child {
    pid_t pid = -1;
    int status = -1;
    int signal = 0; // the signal that ended it, or 0
    bool exited = false;

    static Child Start(const std::string& program, const std::vector<std::string>& args) {
        std::vector<char*> argv;
        std::string name = "Orrisen";
        argv.push_back(name.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        Child c;
        if (posix_spawn(&c.pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) c.pid = -1;
        return c;
    }
    // Waits up to ms for the process to end; true when it has (its exit code in status).
    bool WaitExit(int ms) {
        if (exited) return true;
        for (int waited = 0; waited <= ms; waited += 10) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                exited = true;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The same under a file-size limit of `bytes` (as "ulimit -f" sets it).
    static Child StartLimited(const std::string& program, const std::vector<std::string>& args,
                              rlim_t bytes) {
        std::vector<std::string> copies = args;
        std::string name = "Orrisen";
        std::vector<char*> argv = {name.data()};
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        Child c;
        c.pid = fork();
        if (c.pid == 0) {
            rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
            execve(program.c_str(), argv.data(), environ);
            _exit(98);
        }
        return c;
    }
    ~Child() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool WaitForRunningWindow(int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        if (plat::FindRunningWindow(kProductTitle)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SingleInstance, SecondStartsBetweenRealProcesses) {
    const std::string self = plat::OwnProgramFile();
    const std::string program = self.substr(0, self.rfind('/') + 1) + "Orrisen";
    ASSERT_TRUE(plat::FileExists(program)) << program;
    tk::TempGameDir dir; // own current folder and runtime folder, inherited by the children

    Child a = Child::Start(program, {});
    ASSERT_GT(a.pid, 0);
    ASSERT_TRUE(WaitForRunningWindow(kPatienceMs));

    // A plain second start says in one line which copy runs and ends at once; the first runs on.
    const std::string errFile = dir.GameDir() + "/second.err";
    std::fflush(stderr);
    const int savedErr = dup(2);
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(errFd, 0);
    dup2(errFd, 2);
    close(errFd);
    Child b = Child::Start(program, {});
    dup2(savedErr, 2);
    close(savedErr);
    ASSERT_TRUE(b.WaitExit(kPatienceMs));
    EXPECT_EQ(b.status, 0);
    EXPECT_FALSE(a.WaitExit(200));
    std::string first =
        "process " + std::to_string(a.pid) + ", folder " + std::filesystem::canonical(dir.GameDir()).string();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
    if (display && *display) first += std::string(", display ") + display;
    std::ifstream err(errFile);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}),
              std::string(kProductTitle) + ": another copy is running (" + first + "); this one ends\n");

    // A start with "/d" makes the first end without a question and takes its place.
    Child d = Child::Start(program, {"/d"});
    ASSERT_TRUE(a.WaitExit(kPatienceMs));
    EXPECT_EQ(a.status, 0);
    ASSERT_TRUE(WaitForRunningWindow(kPatienceMs));
    EXPECT_FALSE(d.WaitExit(0));

    Child c = Child::Start(program, {});
    ASSERT_TRUE(c.WaitExit(kPatienceMs));
    EXPECT_EQ(c.status, 0);
    EXPECT_FALSE(d.WaitExit(200));

    EXPECT_EQ(plat::SendWindowCommand(kProductTitle, kCmdQuitNow, kPatienceMs), plat::SendResult::kDone);
    ASSERT_TRUE(d.WaitExit(kPatienceMs));
    EXPECT_EQ(d.status, 0);
}

std::string BuiltProgram() {
    const std::string self = plat::OwnProgramFile();
    return self.substr(0, self.rfind('/') + 1) + "Orrisen";
}

TEST(SingleInstance, AStoppedFirstCopyKeepsTheGameFolderToItself) {
    const std::string program = BuiltProgram();
    ASSERT_TRUE(plat::FileExists(program)) << program;
    tk::TempGameDir dir;

    Child a = Child::Start(program, {"/d"});
    ASSERT_GT(a.pid, 0);
    ASSERT_TRUE(WaitForRunningWindow(kPatienceMs));
    ASSERT_EQ(kill(a.pid, SIGSTOP), 0);

    // The stopped copy neither answers nor lets go of its lock: the new one says so and ends.
    Child b = Child::Start(program, {"/d"});
    ASSERT_TRUE(b.WaitExit(kPatienceMs));
    EXPECT_EQ(b.status, 1);

    ASSERT_EQ(kill(a.pid, SIGCONT), 0);
    // The first copy has its lock still; a plain start ends at once.
    Child c = Child::Start(program, {});
    ASSERT_TRUE(c.WaitExit(kPatienceMs));
    EXPECT_EQ(c.status, 0);
    EXPECT_FALSE(a.WaitExit(200));
    EXPECT_EQ(plat::SendWindowCommand(kProductTitle, kCmdQuitNow, kPatienceMs), plat::SendResult::kDone);
    ASSERT_TRUE(a.WaitExit(kPatienceMs));
    EXPECT_EQ(a.status, 0);
}

TEST(SingleInstance, AFileSizeLimitMakesTheSaveFailInsteadOfEndingTheProgram) {
    const std::string program = BuiltProgram();
    ASSERT_TRUE(plat::FileExists(program)) << program;
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/CONFIG.ini", "[DEFAULT]\r\nframe=30\r\n"));
    Child a = Child::StartLimited(program, {"/d"}, 64); // the settings file at the end is larger
    ASSERT_GT(a.pid, 0);
    ASSERT_TRUE(WaitForRunningWindow(kPatienceMs));
    EXPECT_EQ(plat::SendWindowCommand(kProductTitle, kCmdQuitNow, kPatienceMs), plat::SendResult::kDone);
    ASSERT_TRUE(a.WaitExit(kPatienceMs));
    EXPECT_EQ(a.signal, 0); // SIGXFSZ would have ended it
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(dir.ReadFile("game/CONFIG.ini"), "[DEFAULT]\r\nframe=30\r\n"); // the old file stays
    const auto entries = plat::ListDirectory(".");
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) EXPECT_NE(e.name.back(), '~') << e.name; // nothing half-written
}

TEST(SingleInstance, SigtermAndSigintQuitInOrderAndTheStartClearsLeftoverTempFiles) {
    const std::string program = BuiltProgram();
    ASSERT_TRUE(plat::FileExists(program)) << program;
    for (int sig : {SIGTERM, SIGINT}) {
        tk::TempGameDir dir;
        // What a kill in the middle of a save leaves behind, from before this start.
        ASSERT_TRUE(dir.WriteFile("game/.Sys.sav.0123456789abcdef~", "half"));
        timespec old[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.Join("game/.Sys.sav.0123456789abcdef~").c_str(), old, 0), 0);

        Child a = Child::Start(program, {"/d"});
        ASSERT_GT(a.pid, 0);
        ASSERT_TRUE(WaitForRunningWindow(kPatienceMs));
        struct stat st;
        EXPECT_NE(lstat(".Sys.sav.0123456789abcdef~", &st), 0);
        EXPECT_FALSE(plat::FileExists("CONFIG.ini"));
        ASSERT_EQ(kill(a.pid, sig), 0);
        ASSERT_TRUE(a.WaitExit(kPatienceMs));
        EXPECT_EQ(a.status, 0) << sig;                      // an ordinary end, not the signal's
        EXPECT_TRUE(plat::FileExists("CONFIG.ini")) << sig; // the settings were saved
    }
}

} // namespace
