/*
 * Keeps time by hand: Sleep advances it without waiting, and a read may step it first.
 */
#include "testkit/clock.h"

namespace testkit {

uint32_t ManualClock::NowMs() {
    uint32_t step = autoStep_.load();
    if (step) return now_.fetch_add(step) + step;
    return now_.load();
}

void ManualClock::Sleep(uint32_t ms) {
    now_ += ms;
    ++sleepCalls_;
    sleptMs_ += ms;
    lastSleep_ = ms;
}

} // namespace testkit
