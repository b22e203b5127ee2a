/*
 * Keeps the test's time in atomics shared between threads; Set, Advance and a Sleep that moves the
 * time wake waiting threads in held mode.
 */
#include "testkit/platform/clock.h"

namespace tk {

uint32_t ManualClock::NowMs() {
    uint32_t step = autoStep_.load();
    // fetch_add returns the old time: from 100 with step 5, both the reading and the clock become
    // 105.
    if (step) return now_.fetch_add(step) + step;
    return now_.load();
}

void ManualClock::Sleep(uint32_t ms) {
    ++sleepCalls_;
    sleptMs_ += ms;
    lastSleep_ = ms;
    if (WaitsForAdvance()) {
        plat::SleepOnHeldClock(*this, ms);
        return;
    }
    now_ += ms;
    Moved();
}

void ManualClock::Set(uint32_t ms) {
    now_ = ms;
    Moved();
}

void ManualClock::Advance(uint32_t ms) {
    now_ += ms;
    Moved();
}

void ManualClock::SetHeld(bool held) {
    // Stored before the flag, so a thread that sees held mode turned on also sees its holder.
    holder_ = std::this_thread::get_id();
    held_ = held;
    plat::ClockAdvanced(*this);
}

bool ManualClock::WaitsForAdvance() {
    return held_.load() && holder_.load() != std::this_thread::get_id();
}

void ManualClock::Moved() {
    if (held_.load()) plat::ClockAdvanced(*this);
}

} // namespace tk
