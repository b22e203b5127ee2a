// Auto-reset events, waits on several events, timeouts on the program's clock, threads and settling.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/system/event.h"
#include "platform/system/thread.h"
#include "testkit/clock.h"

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
    testkit::InstalledManualClock clock(1000);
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

} // namespace
