// A manual clock for tests: time moves only when the test steps it, or when code sleeps on it.
//
// Held mode keeps background threads from moving a shared clock: a Sleep on the holding thread (the test's)
// still advances the time, while a Sleep or timed wait on any other thread waits until the test advances the
// clock past it. plat::SettleWokenThreads then waits for every thread whose time has come.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/system/clock.h"

namespace tk {

class ManualClock : public plat::Clock {
  public:
    explicit ManualClock(uint32_t start = 0) : now_(start) {}

    uint32_t NowMs() override;
    // Advances the time by ms (0 advances nothing) and counts the call.
    void Sleep(uint32_t ms) override;

    void Set(uint32_t ms);
    void Advance(uint32_t ms);
    // Turns held mode on (the calling thread becomes the holder) or off.
    void SetHeld(bool held);
    bool WaitsForAdvance() override;
    // Each reading first advances the time by step (lets busy waits on the clock end); 0 turns it off.
    void SetAutoStep(uint32_t step) { autoStep_ = step; }

    // Calls of Sleep, and the milliseconds they asked for, since construction or ResetCounts.
    uint32_t SleepCalls() const { return sleepCalls_; }
    uint64_t SleptMs() const { return sleptMs_; }
    uint32_t LastSleepMs() const { return lastSleep_; }
    void ResetCounts() {
        sleepCalls_ = 0;
        sleptMs_ = 0;
        lastSleep_ = 0;
    }

  private:
    void Moved();

    std::atomic<uint32_t> now_;
    std::atomic<bool> held_{false};
    std::atomic<std::thread::id> holder_{};
    std::atomic<uint32_t> autoStep_{0};
    std::atomic<uint32_t> sleepCalls_{0};
    std::atomic<uint64_t> sleptMs_{0};
    std::atomic<uint32_t> lastSleep_{0};
};

// A manual clock installed as the program's clock for the life of the object.
class InstalledManualClock : public ManualClock {
  public:
    explicit InstalledManualClock(uint32_t start = 0) : ManualClock(start), previous_(plat::SetClock(this)) {}
    ~InstalledManualClock() override { plat::SetClock(previous_); }
    InstalledManualClock(const InstalledManualClock&) = delete;
    InstalledManualClock& operator=(const InstalledManualClock&) = delete;

  private:
    plat::Clock* previous_;
};

} // namespace tk
