// The application instance, the thread registry, per-thread values, hooks, singletons and the COM count.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "minigame/framework/app.h"
#include "minigame/framework/singleton.h"
#include "minigame/framework/thread.h"
#include "platform/system/event.h"
#include "testkit/platform/tempdir.h"

namespace {

// Every test runs with its own runtime folder (where the instance lock lives).
class AppTest : public ::testing::Test {
  protected:
    // As a fixture member it is destroyed after the test body's locals, so the folder outlives an
    // instance created there.
    tk::TempGameDir dir;
};

// Both instances use the same name, and the first is still alive when the second is constructed.
// The second constructor returns normally; a caller learns of the refusal only by asking
// IsRunnable.
TEST_F(AppTest, ASecondInstanceIsNotRunnableAndHoldsNoLock) {
    CAppInstance first(nullptr, nullptr, "", 1, "Quillrun");
    EXPECT_TRUE(first.IsRunnable());
    EXPECT_TRUE(first.HoldsLock());
    EXPECT_EQ(CAppInstance::Current(), &first);
    EXPECT_TRUE(IsMultiThreaded());
    {
        CAppInstance second(nullptr, nullptr, "", 1, "Quillrun");
        EXPECT_FALSE(second.IsRunnable());
        EXPECT_FALSE(second.HoldsLock());
    }
}

// The inner braces end the first instance at once, so its destructor must both release the lock
// and turn the multi-threaded flag off again. Otherwise a restart within the same folder would be
// refused.
TEST_F(AppTest, TheLockGoesWithTheInstance) {
    { CAppInstance first(nullptr, nullptr, "", 1, "Quillrun"); }
    EXPECT_FALSE(IsMultiThreaded());
    CAppInstance again(nullptr, nullptr, "", 1, "Quillrun");
    EXPECT_TRUE(again.IsRunnable());
}

// A body that runs until it is stopped; its destruction is counted.
class Worker : public CThread {
  public:
    explicit Worker(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
    // The join has to stand in this destructor and not be left to the base: Run uses gate and
    // finished, which are destroyed before the base destructor starts. Counting after the join
    // means a count of 1 also proves that the thread has ended.
    ~Worker() noexcept override {
        Join();
        ++*destroyed_;
    }
    void Run() override {
        gate.Wait(kInfiniteWait);
        finished = true;
    }
    CEvent gate;
    std::atomic<bool> finished{false};

  private:
    std::atomic<int>* destroyed_;
};

class Looper : public CThread {
  public:
    // The condition is tested again after each wake, so a wait that returns without a stop request
    // only leads to another wait.
    void Run() override {
        while (KeepRunning()) WaitForStop(kInfiniteWait);
    }
};

TEST_F(AppTest, StopAllStopsTheThreadsOnceThenRefuses) {
    // A registry refuses a second StopAll, so the test begins with a new one in case an earlier
    // test has stopped the old one.
    CThreadRegistry::Destroy();
    {
        CAppInstance app(nullptr, nullptr, "", 1, "Quillrun");
        ASSERT_EQ(RunApplication(new Looper), 0);
        ASSERT_EQ(RunApplication(new Looper), 0);
        EXPECT_EQ(CThreadRegistry::Instance()->AttachedCount(), 2u);
        EXPECT_TRUE(CThreadRegistry::Instance()->StopAll());
        EXPECT_EQ(CThreadRegistry::Instance()->RunningCount(), 0u);
        EXPECT_EQ(CThreadRegistry::Instance()->AttachedCount(), 0u);
        EXPECT_FALSE(CThreadRegistry::Instance()->StopAll());
    }
    // Drops the stopped registry, so that later tests get one that can still stop its threads.
    CThreadRegistry::Destroy();
}

TEST_F(AppTest, WaitAllReturnsAfterTheThreadHasUnregisteredAndThePurgeDestroysTheObject) {
    std::atomic<int> destroyed{0};
    CAppInstance app(nullptr, nullptr, "", 1, "Quillrun");
    // The plain pointer is kept to open the gate after the handle has gone. It stays valid while
    // the worker is blocked, because the registry still holds a reference.
    Worker* raw = new Worker(&destroyed);
    {
        CSyncHandle<CThread> handle(raw, true);
        ASSERT_EQ(StartThread(handle), 0);
    } // the registry holds the last reference now
    plat::SettleWokenThreads();
    std::atomic<bool> returned{false};
    std::atomic<bool> finishedFirst{false};
    std::thread waiter([&] {
        CThreadRegistry::Instance()->WaitAll();
        // Read straight after WaitAll returns, so 1 shows that the worker was destroyed before the
        // return and not some time later.
        finishedFirst = destroyed.load() == 1;
        returned = true;
    });
    // The worker is still blocked on its gate, so neither event can have happened, however far the
    // waiter has got.
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(destroyed.load(), 0);
    // From here on raw must not be used: the worker can finish and be destroyed at any moment.
    raw->gate.Set();
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(finishedFirst.load());
    EXPECT_EQ(CThreadRegistry::Instance()->AttachedCount(), 0u);
}

TEST_F(AppTest, AThreadThatCouldNotStartIsNotWaitedFor) {
    CAppInstance app(nullptr, nullptr, "", 1, "Quillrun");
    // The failure is switched on for this one start only; left on, it would break the threads of
    // later tests.
    plat::SetThreadCreationFails(true);
    EXPECT_EQ(RunApplication(new Looper), -1);
    plat::SetThreadCreationFails(false);
    CThreadRegistry::Instance()->WaitAll(); // returns: the entry was given up
    EXPECT_EQ(CThreadRegistry::Instance()->AttachedCount(), 0u);
}

TEST(ThreadLocal, GetWithoutSetGivesACellHoldingNull) {
    CThreadLocal<CThread*> map;
    // Starts as a non-null value, so the null seen afterwards can only have come from the other
    // thread's new cell.
    CThread* seen = reinterpret_cast<CThread*>(1);
    std::thread other([&] { seen = *map.Get(); });
    other.join();
    EXPECT_EQ(seen, nullptr);
    // Get on the other thread created a cell for that thread alone; this thread still has none.
    EXPECT_FALSE(map.Has());
    // The address of seen merely serves as a distinct non-null value. It is compared and never
    // followed as a CThread.
    map.Set(reinterpret_cast<CThread*>(&seen));
    EXPECT_EQ(*map.Get(), reinterpret_cast<CThread*>(&seen));
    map.Erase();
    EXPECT_FALSE(map.Has());
    EXPECT_EQ(map.Find(), nullptr);
}

TEST(ThreadLocal, AFrameworkThreadFindsItsObject) {
    class Finder : public CThread {
      public:
        void Run() override { found = ThreadObjectMap().Find(); }
        std::atomic<CThread*> found{nullptr};
    } t;
    // The thread object lives on the stack, so it has to be joined before the test leaves its
    // scope. The join also ensures that found has been written before it is read.
    ASSERT_EQ(t.Start(), 0);
    t.Join();
    EXPECT_EQ(t.found.load(), &t);
}

// Runs on a thread of its own, so the count starts without an entry whatever other tests did on
// the main thread. Two initialisations make one real call; the first uninitialisation only lowers
// the count from 2 to 1, and the second reaches 0 and makes the real call.
TEST(Com, InitialisationIsCountedPerThread) {
    std::thread([] {
        // Taken as a baseline because the call counters may already have moved; the checks below
        // compare differences only.
        const int inits = CoInitializeCalls(), uninits = CoUninitializeCalls();
        EXPECT_EQ(CoUninitializeForThread(), -1); // no entry
        EXPECT_EQ(CoInitializeForThread(), 0);
        EXPECT_EQ(CoInitializeForThread(), 0);
        EXPECT_EQ(CoInitializeCalls(), inits + 1);
        EXPECT_EQ(CoUninitializeForThread(), 0);
        EXPECT_EQ(CoUninitializeCalls(), uninits);
        EXPECT_EQ(CoUninitializeForThread(), 0);
        EXPECT_EQ(CoUninitializeCalls(), uninits + 1);
        EXPECT_EQ(CoUninitializeForThread(), -1); // nothing open any more
        EXPECT_EQ(CoUninitializeCalls(), uninits + 1);

        // A failed initialisation must leave the count at 0. If it were counted, the next attempt
        // would take COM for open and skip the real call, and the total would stay at inits + 1.
        SetCoInitializeFailsForTest(true);
        EXPECT_EQ(CoInitializeForThread(), -1);
        SetCoInitializeFailsForTest(false);
        EXPECT_EQ(*ComCountMap().Get(), 0);
        EXPECT_EQ(CoInitializeCalls(), inits + 1);
        EXPECT_EQ(CoInitializeForThread(), 0); // initialises again
        EXPECT_EQ(CoInitializeCalls(), inits + 2);
        EXPECT_EQ(CoUninitializeForThread(), 0);
    }).join();
}

// A singleton that notes whether it was created under its lock, and counts that lock's entries.
class CountingLock : public CCriticalSection {
  public:
    // Counted before the lock is taken, so threads may add at the same time; that is why entries
    // is atomic.
    void Enter() override {
        ++entries;
        CCriticalSection::Enter();
    }
    std::atomic<int> entries{0};
};

class TestSingleton {
  public:
    // Asks about the very lock that the holder takes around creation, so the answer is recorded
    // while the constructor is still running.
    TestSingleton() : createdUnderLock(Holder().GetLock().IsHeldByCurrentThread()) {}
    static CSingletonHolder<TestSingleton, CountingLock>& Holder() {
        static CSingletonHolder<TestSingleton, CountingLock> holder;
        return holder;
    }
    static void Create() { Holder().Instance(); }
    // The start-up hook stays in the process's list: it creates the singleton only while a test arms it.
    static bool& Armed() {
        static bool armed = false;
        return armed;
    }
    static void CreateWhenArmed() {
        if (Armed()) Create();
    }
    bool createdUnderLock;
};

TEST_F(AppTest, AStartupHookCreatesASingletonUnderItsLock) {
    TestSingleton::Holder().GetLock().entries = 0; // counted from this test on
    // Before the mark: no lock.
    TestSingleton::Create();
    EXPECT_FALSE(TestSingleton::Holder().Instance()->createdUnderLock);
    EXPECT_EQ(TestSingleton::Holder().GetLock().entries.load(), 0);
    // The unlocked object has to go, or the start-up hook would find a singleton already there and
    // create nothing.
    TestSingleton::Holder().Destroy();

    // The static initialiser adds the hook once per process, even when the test is repeated,
    // because the hook list outlives the test.
    static const bool added = [] {
        CAppHooks::Instance()->Add(CAppHooks::kStartup,
                                   MakeFunctionCallback(&TestSingleton::CreateWhenArmed));
        return true;
    }();
    (void)added;
    // Armed before the instance is built, since its constructor runs the start-up hooks, and
    // disarmed right after it so that instances of other tests create nothing.
    TestSingleton::Armed() = true;
    CAppInstance app(nullptr, nullptr, "", 1, "Quillrun");
    TestSingleton::Armed() = false;
    EXPECT_TRUE(TestSingleton::Holder().Instance()->createdUnderLock);
    EXPECT_EQ(TestSingleton::Holder().GetLock().entries.load(), 1);
    TestSingleton::Holder().Instance(); // created: no more locking
    EXPECT_EQ(TestSingleton::Holder().GetLock().entries.load(), 1);
    // Destroying takes the lock as well while the instance lives: one entry for the creation, one
    // for this, 2 in all.
    TestSingleton::Holder().Destroy();
    EXPECT_EQ(TestSingleton::Holder().GetLock().entries.load(), 2);
}

TEST_F(AppTest, TheShutdownHooksDetachThePerThreadMaps) {
    // An earlier instance in this process may have detached them already.
    ThreadObjectMap().Detach(false);
    ComCountMap().Detach(false);
    {
        CAppInstance app(nullptr, nullptr, "", 1, "Quillrun");
        EXPECT_TRUE(ThreadObjectMap().Has()); // the main thread's null
        EXPECT_EQ(ThreadObjectMap().Find(), nullptr);
        EXPECT_FALSE(ThreadObjectMap().IsDetached());
    }
    // Checked after the block, because the instance's destructor is what runs the shutdown hooks.
    EXPECT_TRUE(ThreadObjectMap().IsDetached());
    EXPECT_TRUE(ComCountMap().IsDetached());
}

} // namespace
