// Internal bookkeeping shared by events and threads (not for callers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace plat {

class Clock;
class Event;

struct ThreadRecord {
    bool waiting = false;
    bool everWaited = false;
    bool woken = false;
    bool ended = false;
    Event* const* waitSet = nullptr;
    int waitCount = 0;
    // A timed wait or Sleep on a held clock: the clock and the span (ends at waitStart + waitTimeout).
    Clock* heldClock = nullptr;
    uint32_t waitStart = 0;
    uint32_t waitTimeout = 0;
    // The OS id of the thread while its body runs, else -1.
    std::atomic<int> tid{-1};
};

std::mutex& EventMutex();
std::condition_variable& EventCondition();
std::vector<ThreadRecord*>& ThreadRegistry();
// The record of the calling thread when it was started as a plat::Thread, else null.
ThreadRecord*& CurrentThreadRecord();

} // namespace plat
