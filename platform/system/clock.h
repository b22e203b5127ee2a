// The program's one millisecond clock, with Sleep on the same object.
//
// Time is an unsigned 32-bit millisecond count that wraps (compare two readings by their signed difference).
// The real clock is monotonic underneath. Tests install a manual clock (testkit/platform/clock.h) so time is
// stepped, and a Sleep on that clock advances it instead of waiting.
#pragma once

#include <cstdint>

namespace plat {

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual uint32_t NowMs() = 0;
    // Waits about ms milliseconds; 0 only yields the processor.
    virtual void Sleep(uint32_t ms) = 0;
    // True when, on the calling thread, time moves only when another thread advances it (a held test clock):
    // Sleeps and timed waits then last until that has happened, and they take part in settling
    // (platform/system/event.h). A held clock calls ClockAdvanced after each step.
    virtual bool WaitsForAdvance() { return false; }
};

// For held clocks: wakes every Sleep and timed wait on the clock whose time has come.
void ClockAdvanced(Clock& clock);
// For held clocks: the Sleep of a thread that does not move the time; returns once ms have passed on it.
void SleepOnHeldClock(Clock& clock, uint32_t ms);

// The monotonic clock of the machine (near 0 at its first use in the process).
Clock& RealClock();

// The clock every caller uses: the installed one, else the real clock.
Clock& CurrentClock();
// Installs a clock (nullptr restores the real one); returns the one installed before (nullptr for the real).
Clock* SetClock(Clock* clock);

// Shorthands over CurrentClock().
uint32_t NowMs();
void Sleep(uint32_t ms);

// Installs a clock for a scope and puts the previous one back.
class ScopedClock {
  public:
    explicit ScopedClock(Clock* clock) : previous_(SetClock(clock)) {}
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    Clock* previous_;
};

// High-resolution counter (nanoseconds of the monotonic clock) and its frequency per second.
uint64_t HighResCounter();
uint64_t HighResFrequency();

// Timer period: the smallest and largest periods offered (1 ms .. 1,000,000 ms; tests may set the smallest).
// Begin and end are bookkeeping only: our Sleep is already as precise as the system allows. Both return 1, or
// 0 for a period out of range (end also gives 0 when no matching begin is active).
struct TimerCaps {
    uint32_t periodMin;
    uint32_t periodMax;
};
TimerCaps GetTimerCaps();
int BeginTimerPeriod(uint32_t ms);
int EndTimerPeriod(uint32_t ms);
// Number of periods begun and not yet ended (for tests of start-up and shutdown).
int ActiveTimerPeriods();
// Sets the smallest period that GetTimerCaps offers, for tests of machines with a coarse timer; 0 restores 1
// ms.
void SetTimerPeriodMinForTest(uint32_t ms);

// Writes one start-up mark to standard error: "startup <ms since startNs> ms <name> (processor <ms> ms)
// <n> page faults", startNs being the monotonic clock in nanoseconds when the program was started (the
// form bench/startup.py reads).
void WriteStartupMark(long long startNs, const char* name);
// The start the marks count from: ORR_STARTUP_T0 (the monotonic clock in nanoseconds, set by whoever starts
// the program to measure it), read once; -1 when it is not set.
long long StartupMarkStart();

} // namespace plat
