// Auto-reset events, waits on several events, timeouts on the program's clock, threads and settling.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/event.h"
#include "platform/system/thread.h"
#include "testkit/platform/clock.h"

namespace {

TEST(Event, ASetIsConsumedByExactlyOneWait) {
    plat::Event e;
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    e.Set();
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.Wait(0));
    plat::Event initially(true);
    initially.Reset();
    EXPECT_FALSE(initially.Wait(0));
}

TEST(Event, WaitAnyTakesTheLowestSetIndexOnly) {
    plat::Event a, b, c;
    plat::Event* evs[3] = {&a, &b, &c};
    c.Set();
    b.Set();
    EXPECT_EQ(1, plat::WaitAny(evs, 3, 0));
    EXPECT_EQ(2, plat::WaitAny(evs, 3, 0));
    EXPECT_EQ(plat::kWaitTimedOut, plat::WaitAny(evs, 3, 0));
    EXPECT_EQ(plat::kWaitFailed, plat::WaitAny(evs, 0, 0));
    EXPECT_EQ(plat::kWaitFailed, plat::WaitAny(nullptr, 1, 0));
    plat::Event* holes[2] = {&a, nullptr};
    EXPECT_EQ(plat::kWaitFailed, plat::WaitAny(holes, 2, 0));
}

TEST(Event, TimeoutRunsOnTheProgramClock) {
    tk::InstalledManualClock clock(1000);
    plat::Event a, b;
    plat::Event* evs[2] = {&a, &b};
    EXPECT_EQ(plat::kWaitTimedOut, plat::WaitAny(evs, 2, 250));
    EXPECT_GE(clock.NowMs() - 1000u, 250u);
    EXPECT_GT(clock.SleepCalls(), 0u);
}

TEST(Event, AWaitingThreadWakesAndTheSettleWaitsForItsWork) {
    plat::Event go, stop;
    std::atomic<int> work{0};
    plat::Thread t;
    ASSERT_TRUE(t.Start([&] {
        plat::Event* evs[2] = {&go, &stop};
        while (plat::WaitAny(evs, 2, plat::kWaitInfinite) == 0) {
            // Some work that takes a while: the settle below must not return before it is done.
            for (int i = 0; i < 2000; ++i) std::this_thread::yield();
            work.fetch_add(1);
        }
    }));
    EXPECT_FALSE(t.Start([] {}));
    plat::SettleWokenThreads(); // the new thread reaches its wait
    for (int round = 1; round <= 20; ++round) {
        go.Set();
        plat::SettleWokenThreads();
        ASSERT_EQ(round, work.load());
    }
    EXPECT_TRUE(t.Running());
    stop.Set();
    t.Join();
    EXPECT_FALSE(t.Running());
    plat::SettleWokenThreads(); // an ended thread is not waited for
}

TEST(Event, InfiniteWaitEndsWhenAnotherThreadSets) {
    plat::Event e;
    plat::Thread t;
    std::atomic<bool> woke{false};
    t.Start([&] {
        e.Wait();
        woke = true;
    });
    e.Set();
    t.Join();
    EXPECT_TRUE(woke);
}

// Run only by the test below, in a program of its own: a thread left waiting, as a sound stream's thread is
// when the program ends, and the program exits under it.
TEST(Event, DISABLED_ExitUnderAWaitingThread) {
    auto* e = new plat::Event;
    auto* t = new plat::Thread;
    t->Start([e] { e->Wait(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::exit(0);
}

TEST(Event, TheProgramExitsWhileAThreadStillWaits) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The left thread and its event are the child's on purpose: no leak check there.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execl("/proc/self/exe", "event_exit_child", "--gtest_filter=Event.DISABLED_ExitUnderAWaitingThread",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && done == 0; i++) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not exit";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

size_t OwnStackSize() {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

TEST(Thread, StackSizeIsGivenToTheThreadAndRaisedToTheMinimum) {
    struct Case {
        size_t asked;
        size_t atLeast;
    };
    const Case cases[] = {{1024 * 1024, 1024 * 1024}, {1, static_cast<size_t>(PTHREAD_STACK_MIN)}};
    for (const Case& c : cases) {
        std::atomic<size_t> got{0};
        plat::Thread t;
        ASSERT_TRUE(t.Start([&] { got = OwnStackSize(); }, c.asked));
        t.Join();
        EXPECT_GE(got.load(), c.atLeast) << c.asked;
        if (c.asked > 16 * 1024) {
            EXPECT_LT(got.load(), 2 * c.asked) << c.asked;
        }
    }
}

TEST(Thread, IdIsTheOsIdWhileTheBodyRuns) {
    plat::Event go;
    std::atomic<int> inside{0};
    plat::Thread t;
    EXPECT_EQ(t.Id(), -1);
    ASSERT_TRUE(t.Start([&] {
        inside = plat::CurrentThreadId();
        go.Wait();
    }));
    plat::SettleWokenThreads();
    EXPECT_EQ(t.Id(), inside.load());
    EXPECT_NE(t.Id(), plat::CurrentThreadId());
    EXPECT_GT(plat::CurrentThreadId(), 0);
    go.Set();
    t.Join();
    EXPECT_EQ(t.Id(), -1);
}

TEST(Thread, InjectedCreationFailureStartsNothing) {
    bool ran = false;
    plat::Thread t;
    EXPECT_FALSE(plat::SetThreadCreationFails(true));
    EXPECT_FALSE(t.Start([&] { ran = true; }));
    EXPECT_TRUE(plat::SetThreadCreationFails(false));
    EXPECT_FALSE(t.Started());
    plat::SettleWokenThreads(); // no record is left behind to wait for
    ASSERT_TRUE(t.Start([&] { ran = true; }));
    t.Join();
    EXPECT_TRUE(ran);
}

TEST(HeldClock, ABackgroundTimedWaitEndsOnlyWhenTheTestAdvancesTheClock) {
    tk::InstalledManualClock clock(500);
    clock.SetHeld(true);
    plat::Event stop;
    std::atomic<int> timeouts{0};
    plat::Thread t;
    ASSERT_TRUE(t.Start([&] {
        while (!stop.Wait(100)) timeouts.fetch_add(1);
    }));
    plat::SettleWokenThreads();
    clock.Advance(99);
    plat::SettleWokenThreads();
    EXPECT_EQ(timeouts.load(), 0);
    clock.Advance(1);
    plat::SettleWokenThreads();
    EXPECT_EQ(timeouts.load(), 1);
    EXPECT_EQ(clock.NowMs(), 600u); // the waiting thread moved nothing
    clock.Advance(250);
    plat::SettleWokenThreads();
    EXPECT_EQ(timeouts.load(), 2); // its next wait began at 600 and ended once at 700
    // The holder's own timed wait and Sleep still move the time.
    plat::Event idle;
    EXPECT_FALSE(idle.Wait(30));
    EXPECT_GE(clock.NowMs(), 880u);
    stop.Set();
    t.Join();
}

// A thread that decided its wait on a reading of the clock and began it only after the test had moved the
// time on: counted from that reading, the wait that came due meanwhile ends at once, and the settle waits
// for the thread's next wait.
TEST(HeldClock, AWaitCountedFromAnEarlierReadingEndsWhenThatReadingSaysSo) {
    tk::InstalledManualClock clock(1000);
    clock.SetHeld(true);
    plat::Event read, stop;
    std::atomic<bool> go{false};
    std::vector<uint32_t> woke;
    plat::Thread t;
    ASSERT_TRUE(t.Start([&] {
        uint32_t now = plat::NowMs();
        read.Set();
        while (!go.load()) std::this_thread::yield();
        for (;;) {
            if (stop.WaitFrom(now, 40)) return;
            now = plat::NowMs();
            woke.push_back(now);
        }
    }));
    ASSERT_TRUE(read.Wait());
    clock.Advance(100); // past the first wait's end before that wait began
    go.store(true);
    plat::SettleWokenThreads();
    EXPECT_EQ(woke, std::vector<uint32_t>{1100});
    clock.Advance(39);
    plat::SettleWokenThreads();
    EXPECT_EQ(woke.size(), 1u);
    clock.Advance(1);
    plat::SettleWokenThreads();
    EXPECT_EQ(woke, (std::vector<uint32_t>{1100, 1140}));
    stop.Set();
    t.Join();
}

TEST(HeldClock, ABackgroundSleepWaitsForTheTest) {
    tk::InstalledManualClock clock;
    clock.SetHeld(true);
    std::atomic<int> naps{0};
    plat::Event stop;
    plat::Thread t;
    ASSERT_TRUE(t.Start([&] {
        plat::Event* evs[1] = {&stop};
        while (plat::WaitAny(evs, 1, 0) != 0) {
            plat::Sleep(10);
            naps.fetch_add(1);
        }
    }));
    plat::SettleWokenThreads();
    EXPECT_EQ(naps.load(), 0);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        clock.Advance(10);
        plat::SettleWokenThreads();
        seen.push_back(naps.load());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    plat::Sleep(5); // the holder's Sleep advances at once
    EXPECT_EQ(clock.NowMs(), 35u);
    stop.Set();
    clock.Advance(10);
    t.Join();
}

} // namespace
