/*
 * Checks the program's clock: the real one runs and sleeps, a manual one can take its place, and
 * timer periods are counted and refused below a minimum. The current clock, the count of open
 * periods and the minimum set for tests are shared state, so each test puts back what it changed.
 */
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "testkit/platform/clock.h"

namespace {

TEST(Clock, RealClockAdvancesAndSleepWaits) {
    plat::Clock& real = plat::RealClock();
    EXPECT_EQ(&plat::CurrentClock(), &real);
    uint32_t t0 = real.NowMs();
    real.Sleep(0); // only yields
    real.Sleep(5);
    uint32_t t1 = real.NowMs();
    // The signed difference of two unsigned readings stays right even when the millisecond counter
    // wraps between them.
    EXPECT_GE(static_cast<int32_t>(t1 - t0), 5);
    uint64_t c0 = plat::HighResCounter();
    EXPECT_GE(plat::HighResCounter(), c0);
    EXPECT_EQ(plat::HighResFrequency(), 1000000000u);
}

TEST(Clock, ManualClockIsInstalledAndSteppedBySleep) {
    {
        tk::InstalledManualClock clock(0xFFFFFFF0u);
        EXPECT_EQ(&plat::CurrentClock(), &clock);
        EXPECT_EQ(plat::NowMs(), 0xFFFFFFF0u);
        plat::Sleep(0x20);
        // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
        EXPECT_EQ(plat::NowMs(), 0x10u); // wraps
        EXPECT_EQ(static_cast<int32_t>(plat::NowMs() - 0xFFFFFFF0u), 32);
        plat::Sleep(0);
        EXPECT_EQ(clock.SleepCalls(), 2u);
        EXPECT_EQ(clock.SleptMs(), 0x20u);
        EXPECT_EQ(clock.LastSleepMs(), 0u);
        clock.SetAutoStep(3);
        // With a step of 3 each reading first moves the time on: 0x10 gives 0x13, then 0x16.
        EXPECT_EQ(plat::NowMs(), 0x13u);
        EXPECT_EQ(plat::NowMs(), 0x16u);

        tk::ManualClock inner(7);
        {
            plat::ScopedClock scope(&inner);
            EXPECT_EQ(plat::NowMs(), 7u);
        }
        EXPECT_EQ(&plat::CurrentClock(), &clock);
    }
    EXPECT_EQ(&plat::CurrentClock(), &plat::RealClock());
}

TEST(Clock, TimerPeriodIsBookkeeping) {
    plat::TimerCaps caps = plat::GetTimerCaps();
    EXPECT_EQ(caps.periodMin, 1u);
    int before = plat::ActiveTimerPeriods();
    EXPECT_EQ(plat::BeginTimerPeriod(caps.periodMin), 1);
    EXPECT_EQ(plat::ActiveTimerPeriods(), before + 1);
    EXPECT_EQ(plat::EndTimerPeriod(caps.periodMin), 1);
    EXPECT_EQ(plat::ActiveTimerPeriods(), before);
    EXPECT_EQ(plat::BeginTimerPeriod(0), 0);
    // An end without a begin is refused, which can be checked only while no period is open
    // elsewhere.
    if (before == 0) {
        EXPECT_EQ(plat::EndTimerPeriod(1), 0);
    }
}

TEST(Clock, TestsCanRaiseTheSmallestTimerPeriod) {
    plat::SetTimerPeriodMinForTest(10);
    EXPECT_EQ(plat::GetTimerCaps().periodMin, 10u);
    EXPECT_EQ(plat::BeginTimerPeriod(5), 0);
    EXPECT_EQ(plat::BeginTimerPeriod(10), 1);
    EXPECT_EQ(plat::EndTimerPeriod(10), 1);
    // Zero brings back the usual minimum of 1.
    plat::SetTimerPeriodMinForTest(0);
    EXPECT_EQ(plat::GetTimerCaps().periodMin, 1u);
}

} // namespace
