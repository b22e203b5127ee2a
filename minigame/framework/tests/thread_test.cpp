// Events, monitors, framework threads and callbacks. Real threads; every time-out runs on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "minigame/framework/app.h"
#include "minigame/framework/callback.h"
#include "minigame/framework/event.h"
#include "minigame/framework/monitor.h"
#include "minigame/framework/thread.h"
#include "platform/system/event.h"
#include "platform/system/thread.h"
#include "testkit/platform/clock.h"

namespace {

// Waits (on the real machine, briefly yielding) until the monitor lists n waiters.
void AwaitWaiters(CMonitor& m, size_t n) {
    for (;;) {
        {
            // A thread can enter its wait only while it holds the monitor, so the lock lasts for
            // one look at the list and is dropped before the yield. Held across the loop, it would
            // keep the count from ever rising.
            CScopedLock lock(m);
            if (m.WaiterThreadIds().size() >= n) return;
        }
        std::this_thread::yield();
    }
}

// The event carries two states: the flag that IsSet reads and the signal that a wait uses up.
// After one Set the first Wait(10) returns 0 and takes the signal, the second returns 1, and IsSet
// stays true until Reset.
TEST(Event, MirroredFlagStaysSetAfterTheWaitConsumesTheSignal) {
    tk::InstalledManualClock clock;
    CEvent e;
    EXPECT_FALSE(e.IsSet());
    EXPECT_EQ(e.Wait(0), 1);
    e.Set();
    EXPECT_EQ(e.Wait(10), 0);
    EXPECT_TRUE(e.IsSet());
    EXPECT_EQ(e.Wait(10), 1); // the kernel signal was consumed
    EXPECT_GE(clock.NowMs(), 10u);
    e.Reset();
    EXPECT_FALSE(e.IsSet());
}

TEST(Monitor, OperationsWithoutHoldingItRaiseAndChangeNothing) {
    CMonitor m;
    // Each of these operations demands that the calling thread owns the monitor, and here nobody
    // does.
    std::vector<std::function<void()>> ops = {[&] { m.Wait(0); }, [&] { m.Notify(); }, [&] { m.NotifyAll(); },
                                              [&] { m.NotifyThread(1); }, [&] { m.RemoveWaiters(1); }};
    for (auto& op : ops) EXPECT_THROW(op(), CIllegalMonitorStateException);
    // Held by another thread is not held either.
    std::atomic<bool> raised{false};
    // From here on this thread owns the monitor, yet Notify in the other thread must still raise:
    // ownership belongs to a thread, and a monitor that is merely locked by someone is not enough.
    CScopedLock lock(m);
    std::thread other([&] {
        // The exception is caught inside the thread because one that left the function of a
        // std::thread would end the whole program.
        try {
            m.Notify();
        } catch (const CIllegalMonitorStateException&) {
            raised = true;
        }
    });
    // Joining with the lock held does not block for good, since the other thread's Notify raises
    // at once instead of waiting for the monitor.
    other.join();
    EXPECT_TRUE(raised);
    EXPECT_TRUE(m.WaiterThreadIds().empty());
    EXPECT_EQ(m.RecursionCount(), 1);
}

// Wait returns 1 for a time-out and 0 for a notification. In the first case the waiter must take
// itself off the list, or a later Notify would be spent on a thread that no longer waits, and it
// must come back with its old recursion count.
TEST(Monitor, WaitZeroWithoutNotifierTimesOutAndLeavesTheList) {
    tk::InstalledManualClock clock;
    CMonitor m;
    CScopedLock lock(m);
    EXPECT_EQ(m.Wait(0), 1);
    EXPECT_TRUE(m.WaiterThreadIds().empty());
    EXPECT_EQ(m.RecursionCount(), 1);
    EXPECT_EQ(m.Wait(30), 1);
    EXPECT_GE(clock.NowMs(), 30u);
    EXPECT_TRUE(m.WaiterThreadIds().empty());
}

TEST(Monitor, ANotifierBlockedOnTheMonitorAlwaysWakesTheWaiter) {
    CMonitor m;
    // A lost wake-up depends on how the threads interleave, so one round proves little. As the
    // wait has no time-out, a lost one shows as a hang and not as a failed check.
    for (int round = 0; round < 100; ++round) {
        CScopedLock lock(m);
        // The notifier starts while we hold the monitor, so it can only notify once Wait has let go.
        std::thread notifier([&] {
            CScopedLock inner(m);
            m.Notify();
        });
        EXPECT_EQ(m.Wait(kInfiniteWait), 0);
        lock.Release();
        notifier.join();
    }
}

// Notify picks the waiter that came last, NotifyAll takes them all. With waiters 0 and 1 listed in
// this order, Notify ends the wait of 1 and leaves 0 alone in the list.
TEST(Monitor, NotifyWakesTheLaterWaiterAndNotifyAllWakesBoth) {
    CMonitor m;
    std::atomic<int> woke[2] = {0, 0};
    std::atomic<int> ids[2] = {-1, -1};
    auto waiter = [&](int k) {
        CScopedLock lock(m);
        // The id is stored before the wait and under the monitor, so whoever sees this thread in
        // the list also finds its id here.
        ids[k] = CurrentThreadId();
        m.Wait(kInfiniteWait);
        woke[k] = 1;
    };
    std::thread first(waiter, 0);
    // The second thread starts only when the first is listed. Without this step the order in the
    // list, on which the checks below rest, would be left to the scheduler.
    AwaitWaiters(m, 1);
    std::thread second(waiter, 1);
    AwaitWaiters(m, 2);
    {
        CScopedLock lock(m);
        EXPECT_EQ(m.WaiterThreadIds(), (std::vector<int>{ids[0].load(), ids[1].load()}));
        m.Notify();
    }
    second.join();
    EXPECT_EQ(woke[1].load(), 1);
    EXPECT_EQ(woke[0].load(), 0);
    {
        CScopedLock lock(m);
        EXPECT_EQ(m.WaiterThreadIds(), (std::vector<int>{ids[0].load()}));
    }
    // The third thread reuses slot 1, so ids[1] and woke[1] no longer speak for the second thread.
    // Its own wake-up is shown by the join that returns.
    std::thread third(waiter, 1);
    AwaitWaiters(m, 2);
    {
        CScopedLock lock(m);
        m.NotifyAll();
    }
    first.join();
    third.join();
    EXPECT_EQ(woke[0].load(), 1);
}

// A thread whose body waits for the stop, counting the time-outs.
class StopWaiter : public CThread {
  public:
    explicit StopWaiter(uint32_t ms) : ms_(ms) {}
    // The join belongs in this destructor: the body uses the members of this class, which are gone
    // by the time the base destructor runs.
    ~StopWaiter() noexcept override { Join(); }
    void Run() override {
        bodyId = CurrentThreadId();
        while (KeepRunning()) {
            // WaitForStop returns true for a stop and false for a time-out, so a stop is not
            // counted and the loop ends at the next KeepRunning.
            if (!WaitForStop(ms_)) timeouts.fetch_add(1);
        }
    }
    std::atomic<int> timeouts{0};
    std::atomic<int> bodyId{-1};

  private:
    uint32_t ms_;
};

TEST(Thread, StartJoinAndRestart) {
    StopWaiter t(kInfiniteWait);
    EXPECT_EQ(t.GetThreadId(), -1);
    EXPECT_FALSE(t.IsStarted());
    ASSERT_EQ(t.Start(), 0);
    const int first = t.GetThreadId(); // set before Start returns
    EXPECT_NE(first, -1);
    EXPECT_NE(first, CurrentThreadId());
    EXPECT_TRUE(t.IsStarted());
    EXPECT_TRUE(t.KeepRunning());
    // The body waits without a time-out and nothing here calls RequestStop, so Join has to ask for
    // the stop itself before it waits for the end.
    EXPECT_EQ(t.Join(), 0);
    EXPECT_EQ(t.GetThreadId(), -1);
    EXPECT_FALSE(t.KeepRunning());
    EXPECT_EQ(t.bodyId.load(), first);

    ASSERT_EQ(t.Start(), 0);
    EXPECT_TRUE(t.KeepRunning());
    EXPECT_NE(t.GetThreadId(), -1);
    // Start guarantees the new id but not that the body has run. Without settling, bodyId could
    // still hold the id of the first run.
    plat::SettleWokenThreads();
    EXPECT_EQ(t.bodyId.load(), t.GetThreadId());
    EXPECT_EQ(t.Join(), 0);
    EXPECT_EQ(t.Join(), 0); // nothing left to join
}

TEST(Thread, ASelfJoinReturnsTwoAtOnce) {
    class SelfJoiner : public CThread {
      public:
        // A thread that waited for its own end would never reach it, so Join recognises its own
        // thread and answers 2.
        void Run() override { result = Join(); }
        std::atomic<int> result{-1};
    } t;
    ASSERT_EQ(t.Start(), 0);
    plat::SettleWokenThreads();
    EXPECT_EQ(t.result.load(), 2);
    EXPECT_EQ(t.Join(), 0);
}

TEST(Thread, AJoinFromASecondThreadLeavesTheIdUntilTheThreadHasEnded) {
    // The body waits for the stop, then until the joiner has taken the handle and waits for the end; then it
    // looks at its own id.
    class Watcher : public CThread {
      public:
        void Run() override {
            while (KeepRunning()) WaitForStop(kInfiniteWait);
            for (;;) {
                CScopedLock lock(GetThreadLock());
                // An empty handle means that the joiner has taken it and is waiting. The body
                // still runs at this moment, so the id must not have been cleared yet.
                if (!GetHandle()) {
                    seen = GetThreadId();
                    own = CurrentThreadId();
                    return;
                }
                // The lock is let go before the yield so that the joiner gets a chance to take the
                // handle.
                lock.Release();
                std::this_thread::yield();
            }
        }
        // The two start values differ, so the comparison in the test cannot succeed unless the
        // body has written both.
        std::atomic<int> seen{-2};
        std::atomic<int> own{-3};
    } t;
    ASSERT_EQ(t.Start(), 0);
    std::atomic<int> joined{-1};
    std::thread joiner([&] { joined = t.Join(); });
    joiner.join();
    EXPECT_EQ(joined.load(), 0);
    EXPECT_EQ(t.seen.load(), t.own.load()) << "the ending thread still knows itself";
    EXPECT_EQ(t.GetThreadId(), -1) << "and once it has ended the id is gone";
    EXPECT_EQ(t.Join(), 0);
}

TEST(Thread, ABodyThatReturnsLeavesItStoppedButStarted) {
    class Quick : public CThread {
      public:
        void Run() override { ran = true; }
        std::atomic<bool> ran{false};
    } t;
    ASSERT_EQ(t.Start(), 0);
    plat::SettleWokenThreads();
    EXPECT_TRUE(t.ran.load());
    // The return of the body alone clears KeepRunning, while IsStarted goes on answering true. The
    // one is no substitute for the other.
    EXPECT_FALSE(t.KeepRunning());
    EXPECT_TRUE(t.IsStarted());
    EXPECT_EQ(t.Join(), 0);
}

TEST(Thread, InterruptDuringWaitForStopRaisesAndIsCleared) {
    class Interruptible : public CThread {
      public:
        void Run() override {
            try {
                WaitForStop(kInfiniteWait);
            } catch (const CInterruptedException&) {
                raised = true;
                stillInterrupted = IsInterrupted();
            }
        }
        std::atomic<bool> raised{false};
        // Starts as true so that the false expected later can only come from the handler in Run.
        std::atomic<bool> stillInterrupted{true};
    } t;
    ASSERT_EQ(t.Start(), 0);
    // The first settling lets the body reach its wait, the second lets it deal with the interrupt
    // before the results are read.
    plat::SettleWokenThreads();
    t.Interrupt();
    plat::SettleWokenThreads();
    EXPECT_TRUE(t.raised.load());
    EXPECT_FALSE(t.stillInterrupted.load());
    EXPECT_FALSE(t.IsInterrupted());
    t.Join();

    // An interrupt given before the wait is raised at the next wait, here on the caller's own thread.
    CThread idle;
    idle.Interrupt();
    EXPECT_TRUE(idle.IsInterrupted());
    // A pending interrupt comes before the time-out, even one of 0, and raising it uses it up.
    EXPECT_THROW(idle.WaitForStop(0), CInterruptedException);
    EXPECT_FALSE(idle.IsInterrupted());
}

TEST(Thread, InterruptWakesAMonitorWait) {
    class MonitorWaiter : public CThread {
      public:
        void Run() override {
            // Wait may be called only by the owner of the thread's monitor, so the body takes it
            // first.
            CScopedLock lock(GetMonitor());
            try {
                Wait(kInfiniteWait);
            } catch (const CInterruptedException&) {
                raised = true;
                // Wait takes the monitor back before it raises. Otherwise the scoped lock would
                // release something that this thread does not own.
                held = GetMonitor().IsHeldByCurrentThread();
            }
        }
        std::atomic<bool> raised{false};
        std::atomic<bool> held{false};
    } t;
    ASSERT_EQ(t.Start(), 0);
    plat::SettleWokenThreads();
    t.Interrupt();
    t.Join();
    EXPECT_TRUE(t.raised.load());
    EXPECT_TRUE(t.held.load());
    // Wait, Notify and NotifyAll need the thread's monitor.
    EXPECT_THROW(t.Notify(), CIllegalMonitorStateException);
    EXPECT_THROW(t.NotifyAll(), CIllegalMonitorStateException);
    EXPECT_THROW(t.Wait(0), CIllegalMonitorStateException);
}

// The first wait runs from 1000 to 1020. RequestStop leaves one signal, which the second wait
// takes without spending time, so the third times out again at 1040. KeepRunning stays false
// although the signal is gone.
TEST(Thread, WaitForStopTimesOutOnTheClockAndIsAutoReset) {
    tk::InstalledManualClock clock(1000);
    CThread t;
    EXPECT_FALSE(t.WaitForStop(20));
    EXPECT_EQ(clock.NowMs(), 1020u);
    t.RequestStop();
    EXPECT_TRUE(t.WaitForStop(20));
    EXPECT_EQ(clock.NowMs(), 1020u); // at once
    EXPECT_FALSE(t.WaitForStop(20));
    EXPECT_EQ(clock.NowMs(), 1040u);
    EXPECT_FALSE(t.KeepRunning());
}

// A plain int is enough: the framework thread writes it and the test reads it only after Join.
int g_functionCalls = 0;
void CountCall() {
    ++g_functionCalls;
}

TEST(Thread, ARunnableRunsInsteadOfTheBodyAndIsEmptiedAfter) {
    g_functionCalls = 0;
    class Body : public CThread {
      public:
        void Run() override { ran = true; }
        std::atomic<bool> ran{false};
    } t;
    ASSERT_EQ(t.SetRunnableAndStart(MakeFunctionCallback(&CountCall)), 0);
    t.Join();
    EXPECT_EQ(g_functionCalls, 1);
    EXPECT_FALSE(t.ran.load());
    // The runnable serves a single start. Its handle is empty after the run, which is why the next
    // Start falls back to Run.
    EXPECT_EQ(t.GetRunnable().Get(), nullptr);
    ASSERT_EQ(t.Start(), 0); // without a runnable the body runs
    t.Join();
    EXPECT_TRUE(t.ran.load());
}

struct Target {
    void Hit() { ++hits; }
    int hits = 0;
};

TEST(Callback, BindOnAPlainFunctionRaisesAndOnAMemberRetargets) {
    CSharedHandle<function_callback> plain = MakeFunctionCallback(&CountCall);
    try {
        plain.GetOrThrow()->Bind(nullptr);
        FAIL() << "no exception";
    } catch (const CRuntimeException& e) {
        EXPECT_EQ(e.GetMessageText(), "メンバ関数へのfunction_callbackに対してbindを行なった");
    }
    Target a, b;
    CSharedHandle<function_callback> member = MakeMemberCallback(&a, &Target::Hit);
    member.GetOrThrow()->Invoke();
    // Bind exchanges the object and keeps the method, so the first call counts in a and the two
    // after it in b.
    member.GetOrThrow()->Bind(&b);
    member.GetOrThrow()->Invoke();
    member.GetOrThrow()->Invoke();
    EXPECT_EQ(a.hits, 1);
    EXPECT_EQ(b.hits, 2);
}

TEST(Thread, AFailedCreationLeavesTheObjectIdle) {
    StopWaiter t(kInfiniteWait);
    // Both marks are left on purpose before the start. Start clears them before it tries to create
    // the thread, so they are gone even though the creation fails.
    t.RequestStop();
    t.Interrupt();
    plat::SetThreadCreationFails(true);
    const int r = t.Start();
    // The switch goes back before the checks, so that the failure covers this one Start and not
    // the later one.
    plat::SetThreadCreationFails(false);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(t.GetThreadId(), -1);
    EXPECT_EQ(t.GetHandle(), nullptr);
    EXPECT_TRUE(t.KeepRunning());
    EXPECT_FALSE(t.IsInterrupted());
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(t.Join(), 0);
    ASSERT_EQ(t.Start(), 0); // and can start later
    t.Join();
}

TEST(Thread, ARestartWhileThePreviousThreadIsStillEndingCompletes) {
    // The body holds the thread lock when it returns; its end then needs the lock again (RequestStop), which
    // a restart from another thread holds while it joins.
    class Ending : public CThread {
      public:
        void Run() override {
            CScopedLock lock(GetThreadLock());
            ++runs;
            gate.Wait(kInfiniteWait);
        }
        CEvent gate;
        std::atomic<int> runs{0};
    } t;
    ASSERT_EQ(t.Start(), 0);
    plat::SettleWokenThreads();
    // The first body sits at the gate with the thread lock in its hands, so the restarter cannot
    // pass its own lock until the gate opens. Its Start can then meet a thread that has left Run
    // but has not ended.
    std::thread restarter([&] {
        CScopedLock outer(t.GetThreadLock()); // Start is entered with the lock already held once
        EXPECT_EQ(t.Start(), 0);
    });
    t.gate.Set();
    restarter.join();
    // The first run used up the gate's signal, so the second run needs its own. It does not matter
    // whether this Set comes before or after that wait, because the signal is kept until a wait
    // takes it.
    t.gate.Set();
    t.Join();
    EXPECT_EQ(t.runs.load(), 2);
}

TEST(ThreadDeathTest, AnExceptionLeavingTheBodyIsReportedAndEndsTheProgram) {
    // In this style the child process runs the test binary anew instead of going on from a fork,
    // which would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    class Raiser : public CThread {
      public:
        void Run() override { throw CRuntimeException("body failed"); }
    };
    EXPECT_DEATH(
        {
            Raiser t;
            t.Start();
            t.Join();
        },
        "body failed");
}

TEST(Thread, HeldClockTimedWaitsEndOnlyWhenTheTestAdvances) {
    tk::InstalledManualClock clock(5000);
    clock.SetHeld(true);
    StopWaiter t(100);
    ASSERT_EQ(t.Start(), 0);
    // The body must be in its wait before the clock moves, so that its end is set at 5000 + 100 =
    // 5100. If it entered only after the 99 ms, the wait would last until 5199 and the next check
    // would fail.
    plat::SettleWokenThreads();
    clock.Advance(99);
    plat::SettleWokenThreads();
    EXPECT_EQ(t.timeouts.load(), 0);
    clock.Advance(1);
    plat::SettleWokenThreads();
    EXPECT_EQ(t.timeouts.load(), 1);
    // It is in its next wait: 99 ms more wake nothing, 1 ms more ends it again.
    clock.Advance(99);
    plat::SettleWokenThreads();
    EXPECT_EQ(t.timeouts.load(), 1);
    clock.Advance(1);
    plat::SettleWokenThreads();
    EXPECT_EQ(t.timeouts.load(), 2);
    EXPECT_EQ(clock.NowMs(), 5200u);
    // The test's own Sleep still moves the time.
    plat::Sleep(7);
    EXPECT_EQ(clock.NowMs(), 5207u);
    t.RequestStop();
    t.Join();
}

} // namespace
