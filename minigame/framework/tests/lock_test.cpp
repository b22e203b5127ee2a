// Recursive critical sections, scoped locks and the exception family.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>

#include "minigame/framework/exception.h"
#include "minigame/framework/lock.h"

namespace {

// Checks the recursive critical section, the two scoped helpers that leave it on scope exit, and
// the message texts of the exceptions. The section is driven directly first, covering balanced
// entries, one Leave too many, destruction while entered and use from a second thread. The scoped
// helpers then run on a subclass that counts calls, so that the number of leaves can be compared
// with the number of entries. Failures are recognised by exception type and, where it matters, by
// exact text.
std::string TextOf(const CException& e) {
    return e.GetMessageText();
}

// Counts entries and leaves of a critical section.
class CountingLock : public CCriticalSection {
  public:
    void Enter() override {
        ++enters;
        CCriticalSection::Enter();
    }
    void Leave() override {
        // Counted before the base call, so an attempt that raises is counted as well.
        ++leaves;
        CCriticalSection::Leave();
    }
    int enters = 0;
    int leaves = 0;
};

TEST(CriticalSection, BalancedEntriesFreeItAndAnExtraLeaveRaisesAndChangesNothing) {
    CCriticalSection cs;
    for (int i = 0; i < 3; ++i) cs.Enter();
    EXPECT_EQ(cs.Owner(), CurrentThreadId());
    EXPECT_EQ(cs.RecursionCount(), 3);
    for (int i = 0; i < 3; ++i) cs.Leave();
    EXPECT_EQ(cs.Owner(), -1);
    EXPECT_EQ(cs.RecursionCount(), 0);
    try {
        cs.Leave();
        FAIL() << "no exception";
    } catch (const CRuntimeException& e) {
        EXPECT_EQ(TextOf(e), "CCriticalSectionをEnterしていないのにLeaveしている");
    }
    EXPECT_EQ(cs.Owner(), -1);
    EXPECT_EQ(cs.RecursionCount(), 0);
    cs.Enter(); // still usable
    cs.Leave();
}

TEST(CriticalSection, DestroyingAnEnteredSectionRaises) {
    alignas(CCriticalSection) unsigned char storage[sizeof(CCriticalSection)];
    const int live = CCriticalSection::LiveCount();
    auto* cs = new (storage) CCriticalSection;
    cs->Enter();
    try {
        cs->~CCriticalSection();
        FAIL() << "no exception";
    } catch (const CRuntimeException& e) {
        EXPECT_EQ(TextOf(e), "CCriticalSectionをEnterした回数だけLeaveしないまま終了している");
    }
    // live was read before construction, so equality shows that the section left the live count
    // although its destructor raised.
    EXPECT_EQ(CCriticalSection::LiveCount(), live);
}

TEST(CriticalSection, AnotherThreadDoesNotHoldItNorMayLeaveIt) {
    CCriticalSection cs;
    cs.Enter();
    // Both flags start at the value the test must not end with, so the thread has to write each of
    // them.
    bool held = true;
    bool leaveRaised = false;
    std::thread other([&] {
        held = cs.IsHeldByCurrentThread();
        try {
            cs.Leave();
        } catch (const CRuntimeException&) {
            leaveRaised = true;
        }
    });
    other.join();
    EXPECT_TRUE(cs.IsHeldByCurrentThread());
    EXPECT_FALSE(held);
    EXPECT_TRUE(leaveRaised);
    // The refused Leave took nothing away: the first thread's single entry is still there for it
    // to leave.
    EXPECT_EQ(cs.RecursionCount(), 1);
    cs.Leave();
}

TEST(ScopedLock, RelockedTwiceLeavesThreeTimes) {
    CountingLock lock;
    {
        // The constructor enters once and each Relock once more, which makes 3. The destructor has
        // to leave as many times.
        CScopedLock scoped(lock);
        scoped.Relock();
        scoped.Relock();
        EXPECT_EQ(lock.RecursionCount(), 3);
        EXPECT_EQ(scoped.Count(), 3);
    }
    EXPECT_EQ(lock.enters, 3);
    EXPECT_EQ(lock.leaves, 3);
    EXPECT_EQ(lock.Owner(), -1);

    CScopedLock scoped(lock);
    scoped.Unlock();
    EXPECT_EQ(lock.RecursionCount(), 0);
    scoped.Relock();
    // Unlock brings the count to 0, Relock to 1 and Release to 0 again. The destructor must then
    // leave nothing, since a Leave on a free section raises.
    scoped.Release();
    EXPECT_EQ(lock.RecursionCount(), 0);
    EXPECT_EQ(scoped.Count(), 0);
}

TEST(LockGuard, LeavesOnceWhenAnExceptionPasses) {
    CountingLock lock;
    lock.Enter();
    lock.Enter();
    try {
        // The guard takes no entry of its own. The two entries above are all there are, and its
        // one Leave during unwinding brings the count from 2 to 1.
        CLockGuard guard(lock);
        throw CInterruptedException();
    } catch (const CException&) {
    }
    EXPECT_EQ(lock.leaves, 1);
    EXPECT_EQ(lock.RecursionCount(), 1);
    lock.Leave();
}

TEST(Exceptions, EachClassReportsItsText) {
    struct Case {
        std::unique_ptr<CException> e;
        std::string text;
    };
    // An empty text makes CRuntimeException fall back to its default message, while
    // CSyntaxException keeps it empty.
    Case cases[] = {
        {std::make_unique<CException>(), ""},
        {std::make_unique<CRuntimeException>(), "実行時例外（範囲外の数値が指定されている)"},
        {std::make_unique<CRuntimeException>(""), "実行時例外（範囲外の数値が指定されている)"},
        {std::make_unique<CRuntimeException>("given"), "given"},
        {std::make_unique<CSyntaxException>(""), ""},
        {std::make_unique<CSyntaxException>("syntax"), "syntax"},
        {std::make_unique<CIndexOutOfBoundsException>(), "配列範囲外へのメモリへのアクセス"},
        {std::make_unique<CNullPointerException>(), "Null pointerからのアクセス"},
        {std::make_unique<CIllegalMonitorStateException>(), "CIllegalMonitorStateException例外"},
        {std::make_unique<CInterruptedException>(), "InterruptedException例外"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.e->GetMessageText(), c.text);

    // Thrown by value, caught as the base, the message travels with the copy.
    try {
        throw CRuntimeException("copied");
    } catch (const CException& e) {
        EXPECT_EQ(e.GetMessageText(), "copied");
    }
}

} // namespace
