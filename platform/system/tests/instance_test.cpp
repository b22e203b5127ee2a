#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/env.h"
#include "platform/system/files.h"
#include "platform/system/instance.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"

namespace {

constexpr const char* kClass = "Test Window";
// How long a wait for the other side may take on a loaded machine; the waits end as soon as it answers.
constexpr uint32_t kPatienceMs = 120000;

TEST(InstanceLock, OneHolderAtATime) {
    tk::TempGameDir dir;
    plat::InstanceLock a("ORRISEN");
    plat::InstanceLock b("ORRISEN");
    plat::InstanceLock other("OTHER");
    EXPECT_TRUE(a.TryAcquire());
    EXPECT_TRUE(a.TryAcquire()); // already ours
    EXPECT_FALSE(b.TryAcquire());
    EXPECT_TRUE(other.TryAcquire());
    EXPECT_TRUE(plat::FileExists(dir.RuntimeDir() + "/ORRISEN.lock"));

    // Another process sees the lock as taken while we hold it, and free once released.
    auto childTry = [] {
        pid_t pid = fork();
        if (pid == 0) {
            plat::InstanceLock c("ORRISEN");
            _exit(c.TryAcquire() ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childTry(), 0);
    a.Release();
    EXPECT_FALSE(a.Held());
    EXPECT_EQ(childTry(), 1);
    EXPECT_TRUE(b.TryAcquire());
}

// A copy that finds the lock taken learns from the lock file which process holds it, in which folder and on
// which display, also when that is another process in another folder on another display; a later holder's
// line replaces an earlier one's.
TEST(InstanceLock, ACopyThatFindsItTakenLearnsWhoHoldsIt) {
    tk::TempGameDir dir;
    const std::optional<std::string> display = plat::GetEnvironment("DISPLAY");
    const std::optional<std::string> wayland = plat::GetEnvironment("WAYLAND_DISPLAY");
    plat::SetEnvironment("DISPLAY", std::nullopt);
    plat::SetEnvironment("WAYLAND_DISPLAY", std::nullopt);
    ASSERT_TRUE(plat::CreateDirectory(dir.GameDir() + "/elsewhere"));
    const std::string other = std::filesystem::canonical(dir.GameDir() + "/elsewhere").string();
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        plat::InstanceLock c("Quillrun");
        const bool held = chdir(other.c_str()) == 0 && setenv("DISPLAY", ":7", 1) == 0 && c.TryAcquire();
        const char told = held ? 'y' : 'n';
        char end;
        _exit(write(ready[1], &told, 1) == 1 && read(done[0], &end, 1) >= 0 ? 0 : 1);
    }
    char told = 0;
    ASSERT_EQ(read(ready[0], &told, 1), 1);
    ASSERT_EQ(told, 'y');
    plat::InstanceLock second("Quillrun");
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_EQ(second.OpenError(), 0);
    EXPECT_EQ(second.Holder(), "process " + std::to_string(child) + ", folder " + other + ", display :7");
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

    ASSERT_TRUE(second.TryAcquire());
    EXPECT_EQ(plat::InstanceLock("Quillrun").Holder(),
              "process " + std::to_string(getpid()) + ", folder " +
                  std::filesystem::canonical(dir.GameDir()).string());
    plat::SetEnvironment("DISPLAY", display);
    plat::SetEnvironment("WAYLAND_DISPLAY", wayland);
}

TEST(InstanceLock, AcquireWaitsForTheHolderOrGivesUp) {
    tk::TempGameDir dir;
    plat::InstanceLock holder("ORRISEN");
    ASSERT_TRUE(holder.TryAcquire());
    {
        // On the manual clock the wait is stepped by its own sleeps: it gives up after the time given.
        tk::InstalledManualClock clock(100);
        plat::InstanceLock waiter("ORRISEN");
        EXPECT_FALSE(waiter.Acquire(10000));
        EXPECT_GE(clock.SleptMs(), 10000u);
        EXPECT_LT(clock.SleptMs(), 10100u);
    }
    plat::InstanceLock waiter("ORRISEN");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        holder.Release();
    });
    EXPECT_TRUE(waiter.Acquire(kPatienceMs));
    release.join();
}

TEST(InstanceLock, ALockThatCannotBeOpenedSaysWhy) {
    tk::TempGameDir dir;
    plat::InstanceLock holder("ORRISEN");
    ASSERT_TRUE(holder.TryAcquire());
    plat::InstanceLock waiter("ORRISEN");
    EXPECT_FALSE(waiter.TryAcquire());
    EXPECT_EQ(waiter.OpenError(), 0); // only taken
    holder.Release();

    // A folder in the lock file's place, and a runtime folder we may not write.
    ASSERT_TRUE(dir.MakeDir("run/FOLDER.lock"));
    plat::InstanceLock folder("FOLDER");
    EXPECT_FALSE(folder.TryAcquire());
    EXPECT_EQ(folder.OpenError(), EISDIR);
    EXPECT_EQ(folder.Path(), dir.RuntimeDir() + "/FOLDER.lock");
    if (geteuid() != 0) {
        chmod(dir.RuntimeDir().c_str(), 0500);
        plat::InstanceLock shut("SHUT");
        EXPECT_FALSE(shut.TryAcquire());
        EXPECT_EQ(shut.OpenError(), EACCES);
        chmod(dir.RuntimeDir().c_str(), 0700);
    }
}

TEST(RuntimeDirectory, FallsBackToAPrivateFolder) {
    tk::TempGameDir dir;
    auto oldTmp = plat::GetEnvironment("TMPDIR");
    plat::SetEnvironment("XDG_RUNTIME_DIR", std::nullopt);
    plat::SetEnvironment("TMPDIR", dir.Path());
    std::string own = dir.Path() + "/orrisen-" + std::to_string(getuid());
    EXPECT_EQ(plat::RuntimeDirectory(), own);
    struct stat st;
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder of that name open to others is not used.
    chmod(own.c_str(), 0777);
    EXPECT_EQ(plat::RuntimeDirectory(), "");
    plat::InstanceLock lock("ORRISEN");
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_NE(lock.OpenError(), 0);
    chmod(own.c_str(), 0700);
    plat::SetEnvironment("TMPDIR", oldTmp);
}

TEST(WindowCommand, IsRunAndAcknowledged) {
    tk::TempGameDir dir;
    EXPECT_FALSE(plat::FindRunningWindow(kClass));
    EXPECT_EQ(plat::SendWindowCommand(kClass, 40073, 500), plat::SendResult::kNoWindow);

    plat::CommandListener listener;
    ASSERT_TRUE(listener.Listen(kClass));
    EXPECT_TRUE(plat::FindRunningWindow(kClass));
    std::atomic<bool> stop{false};
    std::vector<uint32_t> received;
    std::atomic<int> polls{0};
    std::thread window([&] {
        while (!stop) {
            listener.Poll([&](uint32_t cmd) { received.push_back(cmd); });
            ++polls;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(plat::SendWindowCommand(kClass, 40073, kPatienceMs), plat::SendResult::kDone);
    EXPECT_EQ(plat::SendWindowCommand(kClass, 0x12345678u, kPatienceMs), plat::SendResult::kDone);
    stop = true;
    window.join();
    EXPECT_EQ(received, (std::vector<uint32_t>{40073, 0x12345678u}));

    // A second window of the same class does not take the first one's place.
    plat::CommandListener second;
    EXPECT_FALSE(second.Listen(kClass));
    listener.Stop();
    EXPECT_FALSE(plat::FindRunningWindow(kClass));
    EXPECT_FALSE(plat::GetFileAttributes(plat::WindowSocketPath(kClass)).has_value());
}

TEST(WindowCommand, ABusyWindowTimesOut) {
    tk::TempGameDir dir;
    plat::CommandListener listener;
    ASSERT_TRUE(listener.Listen(kClass));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::SendWindowCommand(kClass, 40073, 200), plat::SendResult::kTimeout);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), 190);
    EXPECT_LT(ms.count(), 30000); // it gave up instead of waiting on
    // When the window gets round to it the sender has given up: the late command is dropped, so a copy that
    // was stopped does not quit on behalf of a start that has ended.
    int ran = listener.Poll([](uint32_t) { ADD_FAILURE() << "a command nobody waits for ran"; });
    EXPECT_EQ(ran, 0);
}

TEST(WindowCommand, SocketsLeftBehindAreReplacedAndJunkIgnored) {
    tk::TempGameDir dir;
    std::string path = plat::WindowSocketPath(kClass);
    // A socket bound by a copy that ended without cleaning up.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(stale);
    EXPECT_FALSE(plat::FindRunningWindow(kClass));

    plat::CommandListener listener;
    ASSERT_TRUE(listener.Listen(kClass));

    // A connection that sends something else is closed without running anything.
    int junk = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(junk, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(send(junk, "GARBAGE!", 8, MSG_NOSIGNAL), 8);
    int count = 0;
    EXPECT_EQ(listener.Poll([&](uint32_t) { ++count; }), 0);
    EXPECT_EQ(count, 0);
    close(junk);

    // A newer copy's socket is not removed by the older listener when it stops.
    ASSERT_EQ(unlink(path.c_str()), 0);
    plat::CommandListener newer;
    ASSERT_TRUE(newer.Listen(kClass));
    listener.Stop();
    EXPECT_TRUE(plat::FindRunningWindow(kClass));
}

} // namespace

namespace {

// The hand-over between two processes: the running copy holds the lock and listens; a new copy finds the lock
// taken, tells the window to quit, and takes the lock once the old copy has let it go.
TEST(InstanceHandover, NewCopyTakesOverAfterTheQuitCommand) {
    tk::TempGameDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t old = fork();
    if (old == 0) {
        close(ready[0]);
        plat::InstanceLock lock("ORRISEN");
        plat::CommandListener window;
        if (!lock.TryAcquire() || !window.Listen(kClass)) _exit(2);
        (void)!write(ready[1], "r", 1);
        bool quit = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (!quit && std::chrono::steady_clock::now() < end) {
            window.Poll([&](uint32_t cmd) { quit = cmd == 40073; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        window.Stop();
        // Two more frames before the old copy lets go, as the frame loop does.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        lock.Release();
        _exit(quit ? 0 : 3);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    plat::InstanceLock lock("ORRISEN");
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_TRUE(plat::FindRunningWindow(kClass));
    EXPECT_EQ(plat::SendWindowCommand(kClass, 40073, kPatienceMs), plat::SendResult::kDone);
    EXPECT_TRUE(lock.Acquire(kPatienceMs));
    int status = 0;
    waitpid(old, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(plat::FindRunningWindow(kClass));
}

} // namespace
