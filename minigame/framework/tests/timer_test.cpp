// The pausable time source, the timer resolution and the timer list, all on the manual clock.
#include <gtest/gtest.h>

#include <vector>

#include "minigame/framework/callback.h"
#include "minigame/framework/timer.h"
#include "platform/system/clock.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"

namespace {

// Pauses are counted, and the time runs on only when each has been resumed. The clock goes from
// 1000 to 1105 before the extra Resume, of which 50 + 5 ms fall into the pause, so 105 - 55 = 50
// remain.
TEST(TimeSource, NestedPauseFreezesUntilTheLastResume) {
    tk::InstalledManualClock clock(1000);
    CTimeSource t;
    clock.Advance(30);
    EXPECT_EQ(t.Elapsed(), 30u);
    t.Pause();
    t.Pause();
    clock.Advance(50);
    t.Resume();
    EXPECT_EQ(t.Elapsed(), 30u);
    clock.Advance(5);
    EXPECT_EQ(t.Elapsed(), 30u);
    t.Resume();
    EXPECT_EQ(t.Elapsed(), 30u);
    clock.Advance(20);
    EXPECT_EQ(t.Elapsed(), 50u); // the paused 55 ms are not counted
    t.Resume();                  // unbalanced: nothing happens
    clock.Advance(1);
    EXPECT_EQ(t.Elapsed(), 51u);
}

TEST(TimeSource, SetElapsedAndRestart) {
    tk::InstalledManualClock clock(77);
    CTimeSource t;
    // SetElapsed returns the start time that gives the wanted value: now minus elapsed in 32-bit
    // unsigned arithmetic. 77 - 1000 wraps to 4294966373, and 77 minus that wraps back to 1000.
    EXPECT_EQ(t.SetElapsed(1000), 77u - 1000u);
    EXPECT_EQ(t.Elapsed(), 1000u);
    t.Pause();
    clock.Advance(10);
    // Setting the value during a pause replaces the frozen one, here 1000 by 5, and the pause goes
    // on.
    t.SetElapsed(5);
    EXPECT_EQ(t.Elapsed(), 5u);
    EXPECT_EQ(t.Restart(), 87u);
    EXPECT_EQ(t.Elapsed(), 0u);
    clock.Advance(3);
    EXPECT_EQ(t.Elapsed(), 3u); // Restart ended the pause
}

TEST(TimerResolution, FollowsTheSmallestPeriodAndLivesWithTheTimeSources) {
    struct Case {
        uint32_t periodMin;
        bool multimedia;
        uint32_t stored;
    };
    // Up to a smallest period of 9 ms the multimedia clock is used and the period is stored. From
    // 10 on the other clock is used and the stored period is 1.
    const Case cases[] = {{1, true, 1}, {9, true, 9}, {10, false, 1}, {16, false, 1}};
    for (const Case& c : cases) {
        plat::SetTimerPeriodMinForTest(c.periodMin);
        const int periods = plat::ActiveTimerPeriods();
        {
            CTimeSource a;
            // Two sources share one resolution object, so the live count is 2 while at most one
            // timer period is begun. The object goes, and the period ends, with the last source.
            CTimeSource b;
            ASSERT_NE(CTimerResolution::Current(), nullptr);
            EXPECT_EQ(CTimerResolution::LiveSources(), 2);
            EXPECT_EQ(CTimerResolution::Current()->UsesMultimediaClock(), c.multimedia) << c.periodMin;
            EXPECT_EQ(CTimerResolution::Current()->PeriodMin(), c.stored) << c.periodMin;
            EXPECT_EQ(plat::ActiveTimerPeriods(), periods + (c.multimedia ? 1 : 0)) << c.periodMin;
        }
        EXPECT_EQ(CTimerResolution::Current(), nullptr);
        EXPECT_EQ(plat::ActiveTimerPeriods(), periods);
    }
    plat::SetTimerPeriodMinForTest(0);
}

// Records the time of every call.
struct Recorder {
    void Fire() { times.push_back(clock->NowMs()); }
    plat::Clock* clock = nullptr;
    std::vector<uint32_t> times;
};

class TimerListTest : public ::testing::Test {
  protected:
    // Members are built in this order, so the list finds the manual clock installed and its time
    // starts at 0, and rec can take the clock's address. On destruction the clock goes last.
    tk::InstalledManualClock clock{0};
    CTimerList list;
    Recorder rec{&clock, {}};
    CSharedHandle<function_callback> Callback() { return MakeMemberCallback(&rec, &Recorder::Fire); }
    // Moving the clock fires nothing by itself. Due timers are called only from RunDue, on the
    // calling thread.
    void StepAndRun(uint32_t ms) {
        clock.Advance(ms);
        list.RunDue();
    }
};

// AddTimer takes the id, the first delay, the period and the number of calls. The first RunDue
// fires at 0, the steps of 50 ms fire at 100 and 200, and the third call removes the entry, so the
// last 200 ms bring nothing.
TEST_F(TimerListTest, ACountedTimerFiresAtOnceThenEachPeriodAndIsDropped) {
    ASSERT_EQ(list.AddTimer(1, 0, 100, 3, Callback()), 0);
    list.RunDue();
    for (int i = 0; i < 5; ++i) StepAndRun(50);
    StepAndRun(200);
    EXPECT_EQ(rec.times, (std::vector<uint32_t>{0, 100, 200}));
    EXPECT_EQ(list.Size(), 0u);
}

// A count of 0 means no limit. Timer 7 is due at 10, 20 and so on up to 100, which makes ten
// calls; timer 8 would first be due at 1000, well after it is cancelled.
TEST_F(TimerListTest, AnEndlessTimerFiresUntilCancelled) {
    ASSERT_EQ(list.AddTimer(7, 10, 10, 0, Callback()), 0);
    ASSERT_EQ(list.AddTimer(8, 1000, 10, 0, Callback()), 0);
    for (int i = 0; i < 10; ++i) StepAndRun(10);
    EXPECT_EQ(rec.times.size(), 10u);
    list.CancelTimer(7);
    list.CancelTimer(8); // not yet due: dropped unfired
    StepAndRun(1000);
    EXPECT_EQ(rec.times.size(), 10u);
    EXPECT_EQ(list.Size(), 0u);
}

TEST_F(TimerListTest, ALateRunCatchesUpEveryMissedPeriod) {
    ASSERT_EQ(list.AddTimer(1, 100, 100, 0, Callback()), 0);
    // At 450 the due times 100, 200, 300 and 400 have passed, so one run makes four calls. The
    // next stays at 500 and is not counted from the late run: 499 is too early, 500 fires.
    StepAndRun(100 + 350);
    EXPECT_EQ(rec.times.size(), 4u);
    StepAndRun(49);
    EXPECT_EQ(rec.times.size(), 4u);
    StepAndRun(1);
    EXPECT_EQ(rec.times.size(), 5u);
}

TEST_F(TimerListTest, DueTimesCompareAcrossTheWrap) {
    // The time starts 0x100 ms before the 32-bit wrap. A plain comparison would take the due time
    // 0x80 for long past and fire at once. After 0x17F ms the time reads 0x7F, one short of it.
    list.GetTimeSource().Get()->SetElapsed(0xFFFFFF00u);
    ASSERT_EQ(list.AddTimer(1, 0x180, 0x100, 2, Callback()), 0); // due at 0x80 after the wrap
    StepAndRun(0x17F);
    EXPECT_TRUE(rec.times.empty());
    StepAndRun(1);
    EXPECT_EQ(rec.times.size(), 1u);
    StepAndRun(0x100);
    EXPECT_EQ(rec.times.size(), 2u);
}

// A run repeats an entry until its due time lies ahead. Without a limit and with a period of 0 or
// less that point would never come, so such an entry is refused with -1, noted in the debug output
// and not stored.
TEST_F(TimerListTest, AnEndlessTimerWithoutAPeriodIsRefused) {
    plat::ScopedDebugCapture capture;
    EXPECT_EQ(list.AddTimer(3, 0, 0, 0, Callback()), -1);
    EXPECT_EQ(list.AddTimer(3, 0, -5, 0, Callback()), -1);
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_NE(capture.Text().find("CTimerList::AddTimer"), std::string::npos);
    // A counted entry may have period 0: it fires its count in one run.
    EXPECT_EQ(list.AddTimer(4, 0, 0, 3, Callback()), 0);
    list.RunDue();
    EXPECT_EQ(rec.times.size(), 3u);
}

TEST_F(TimerListTest, TheTimeSourceCanBeReplaced) {
    CSharedHandle<CTimeSource> paused(new CTimeSource, true);
    paused.Get()->Pause();
    list.SetTimeSource(paused);
    EXPECT_EQ(list.GetTimeSource().Get(), paused.Get());
    ASSERT_EQ(list.AddTimer(1, 10, 10, 1, Callback()), 0);
    StepAndRun(100);
    EXPECT_TRUE(rec.times.empty()); // its time stands still

    CTimeSource own;
    CSingleRefCount<CTimeSource> block(&own);
    // The refused call must leave the earlier source in place.
    EXPECT_THROW(list.ResetTimeSource(&own, false, &block), CSyntaxException);
    EXPECT_EQ(list.GetTimeSource().Get(), paused.Get());
    // The entry keeps its due time of 10 when the source changes. The new source starts from 0 at
    // clock time 100, so after the next 100 ms it reads 100 and the single call is made.
    list.ResetTimeSource(new CTimeSource, true, nullptr);
    StepAndRun(100);
    EXPECT_EQ(rec.times.size(), 1u);
}

} // namespace
