#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/signals.h"
#include "testkit/platform/tempdir.h"

namespace {

// Runs body in a child process; its exit code, or 128 + the signal that ended it.
template <typename Body> int InChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void SetMtimeNs(const std::string& path, int64_t ns, bool link = false) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ns / 1000000000;
    times[0].tv_nsec = times[1].tv_nsec = ns % 1000000000;
    utimensat(AT_FDCWD, path.c_str(), times, link ? AT_SYMLINK_NOFOLLOW : 0);
}

TEST(LeftoverTempFiles, OnlyOursFromBeforeTheStartGo) {
    tk::TempGameDir dir;
    const int64_t start = plat::WallClockNs();
    const int64_t before = start - 60'000'000'000LL, after = start + 60'000'000'000LL;
    struct Entry {
        const char* name;
        int64_t mtime;
        bool removed;
    };
    const Entry files[] = {
        {".Sys.sav.0123456789abcdef~", before, true},
        {".CONFIG.ini.fedcba9876543210~", before, true},
        {".Sys.sav.00000000000000ff~", after, false}, // a write that began after the start
        {"Sys.sav", before, false},
        {".Sys.sav.0123~", before, false},
        {".Sys.sav.0123456789ABCDEF~", before, false},
        {"Sys.sav.0123456789abcdef~", before, false},
        {"..0123456789abcdef~", before, false},
        {".Sys.sav.0123456789abcdef", before, false},
    };
    for (const Entry& f : files) {
        ASSERT_TRUE(dir.WriteFile(std::string("game/") + f.name, "x"));
        SetMtimeNs(dir.Join(std::string("game/") + f.name), f.mtime);
    }
    // A link of our naming goes itself; what it names stays. A folder of our naming stays.
    ASSERT_TRUE(dir.WriteFile("outside", "keep"));
    ASSERT_EQ(symlink(dir.Join("outside").c_str(), dir.Join("game/.Sys.sav.1111111111111111~").c_str()), 0);
    SetMtimeNs(dir.Join("game/.Sys.sav.1111111111111111~"), before, true);
    ASSERT_TRUE(dir.MakeDir("game/.sub.2222222222222222~"));
    SetMtimeNs(dir.Join("game/.sub.2222222222222222~"), before);

    EXPECT_EQ(plat::RemoveLeftoverTempFiles(".", start), 3);
    // Looked up exactly: the resolver would match names of another case.
    auto exists = [](const char* name) {
        struct stat st;
        return lstat(name, &st) == 0;
    };
    for (const Entry& f : files) EXPECT_EQ(exists(f.name), !f.removed) << f.name;
    EXPECT_FALSE(exists(".Sys.sav.1111111111111111~"));
    EXPECT_EQ(dir.ReadFile("outside"), "keep");
    EXPECT_TRUE(plat::DirectoryExists(".sub.2222222222222222~"));
    EXPECT_EQ(plat::RemoveLeftoverTempFiles(dir.Join("missing"), start), 0);
}

TEST(FileSizeLimit, AWritePastItFailsAndKeepsTheOldFile) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/Sys.sav", "old"));
    const int code = InChild([] {
        plat::IgnoreFileSizeSignal();
        rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        const std::vector<uint8_t> big(1000, 7);
        if (plat::WriteWholeFile("Sys.sav", big.data(), big.size())) return 1;
        const std::vector<uint8_t> small(10, 7);
        if (!plat::WriteWholeFile("small.bin", small.data(), small.size())) return 2;
        return 0;
    });
    EXPECT_EQ(code, 0); // 128 + SIGXFSZ when the signal ends the process
    EXPECT_EQ(dir.ReadFile("game/Sys.sav"), "old");
    EXPECT_EQ(plat::RemoveLeftoverTempFiles(".", plat::WallClockNs() + 1), 0); // nothing left behind
}

TEST(QuitSignals, AreNotedInsteadOfEndingTheProcess) {
    // In this process, not a forked child: a thread checker stops delivering signals to the child of a
    // process with threads. The old handlers come back afterwards.
    struct sigaction oldTerm {
    }, oldInt{};
    sigaction(SIGTERM, nullptr, &oldTerm);
    sigaction(SIGINT, nullptr, &oldInt);
    plat::CatchQuitSignals();
    EXPECT_FALSE(plat::TakeQuitSignal());
    for (int sig : {SIGTERM, SIGINT}) {
        raise(sig);
        // A checker that holds signals back hands this one over at a later call: wait for the note.
        bool noted = plat::TakeQuitSignal();
        for (int i = 0; i < 300000 && !noted; ++i) {
            usleep(100);
            noted = plat::TakeQuitSignal();
        }
        EXPECT_TRUE(noted) << sig;
        EXPECT_FALSE(plat::TakeQuitSignal()) << sig << ": taken once";
    }
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
}

// A loop asleep in poll() on the wake-up descriptor wakes when the signal comes, and the descriptor stays
// readable (however many signals came) until it is drained; taking the note leaves it readable. In this
// process as above: another thread sends the signals to the one asleep.
TEST(QuitSignals, WakeALoopThatSleepsInPoll) {
    struct sigaction oldTerm {};
    sigaction(SIGTERM, nullptr, &oldTerm);
    plat::CatchQuitSignals();
    const int fd = plat::QuitSignalWakeFd();
    ASSERT_GE(fd, 0);
    auto readable = [fd](int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        int n;
        do n = poll(&p, 1, timeoutMs);
        while (n < 0 && errno == EINTR);
        return n == 1;
    };
    // Start from nothing pending (the test above leaves its signals' bytes).
    plat::TakeQuitSignal();
    plat::DrainQuitSignalWake();
    EXPECT_FALSE(readable(0));
    const pthread_t sleeper = pthread_self();
    std::thread sender([sleeper] {
        pthread_kill(sleeper, SIGTERM);
        pthread_kill(sleeper, SIGTERM);
    });
    EXPECT_TRUE(readable(120000)); // asleep until the first signal's byte arrives
    sender.join();                 // both signals have been handled once the sender has ended
    EXPECT_TRUE(plat::TakeQuitSignal());
    EXPECT_TRUE(readable(0));
    plat::DrainQuitSignalWake();
    EXPECT_FALSE(readable(0));
    plat::NoteQuitSignalForTest(); // as a signal does
    EXPECT_TRUE(readable(0));
    EXPECT_TRUE(plat::TakeQuitSignal());
    plat::DrainQuitSignalWake();
    sigaction(SIGTERM, &oldTerm, nullptr);
}

} // namespace
