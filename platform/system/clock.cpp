/*
 * Supplies the current time through a replaceable clock: NowMs and Sleep go to whatever SetClock
 * installed, or to a steady_clock one when nothing is. The high-resolution counter and the
 * start-up marks read the system's clocks directly, so an installed clock does not affect them.
 * Timer periods only keep a count in an atomic; they change no system setting.
 */
#include "platform/system/clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <chrono>
#include <mutex>
#include <thread>

namespace plat {
namespace {

class MonotonicClock : public Clock {
  public:
    uint32_t NowMs() override {
        auto d = std::chrono::steady_clock::now() - start_;
        // The cast keeps the low 32 bits, so the count wraps after about 49.7 days: 4294967301 ms
        // reads as 5.
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    }
    void Sleep(uint32_t ms) override {
        if (ms == 0) {
            std::this_thread::yield();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::atomic<Clock*> g_installed{nullptr};
std::atomic<int> g_periods{0};
std::atomic<uint32_t> g_periodMin{1};

} // namespace

Clock& RealClock() {
    // Never destroyed: threads still running while the program's statics go (a window thread being woken
    // to end) read the time through it.
    static MonotonicClock& clock = *new MonotonicClock;
    return clock;
}

Clock& CurrentClock() {
    // Acquire pairs with the release in SetClock, so a thread that sees the new pointer also sees
    // the clock behind it fully built.
    Clock* c = g_installed.load(std::memory_order_acquire);
    return c ? *c : RealClock();
}

Clock* SetClock(Clock* clock) {
    return g_installed.exchange(clock, std::memory_order_acq_rel);
}

uint32_t NowMs() {
    return CurrentClock().NowMs();
}
void Sleep(uint32_t ms) {
    CurrentClock().Sleep(ms);
}

uint64_t HighResCounter() {
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}
uint64_t HighResFrequency() {
    return 1000000000ull;
}

TimerCaps GetTimerCaps() {
    return TimerCaps{g_periodMin.load(), 1000000};
}

int BeginTimerPeriod(uint32_t ms) {
    TimerCaps caps = GetTimerCaps();
    if (ms < caps.periodMin || ms > caps.periodMax) return 0;
    g_periods.fetch_add(1);
    return 1;
}

int EndTimerPeriod(uint32_t ms) {
    TimerCaps caps = GetTimerCaps();
    if (ms < caps.periodMin || ms > caps.periodMax) return 0;
    int cur = g_periods.load();
    // A failed exchange reloads cur, so the test runs again on the fresh count, which cannot drop
    // below 0: two threads ending the one active period get 1 and 0.
    while (cur > 0) {
        if (g_periods.compare_exchange_weak(cur, cur - 1)) return 1;
    }
    return 0;
}

int ActiveTimerPeriods() {
    return g_periods.load();
}

void SetTimerPeriodMinForTest(uint32_t ms) {
    g_periodMin = ms ? ms : 1;
}

void WriteStartupMark(long long startNs, const char* name) {
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec - startNs;
    const long long cpuNs = cpu.tv_sec * 1000000000LL + cpu.tv_nsec;
    std::fprintf(stderr, "startup %8.1f ms %s (processor %.1f ms) %ld page faults\n", double(ns) / 1e6, name,
                 double(cpuNs) / 1e6, use.ru_minflt + use.ru_majflt);
}

long long StartupMarkStart() {
    // The lambda runs once, on the first call, so later changes to the variable are not seen. An
    // empty value counts as unset.
    static const long long start = [] {
        const char* t0 = std::getenv("ORR_STARTUP_T0");
        return t0 && *t0 ? std::atoll(t0) : -1LL;
    }();
    return start;
}

} // namespace plat
