// Internal bookkeeping shared by events and threads (not for callers).
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

namespace plat {

class Event;

struct ThreadRecord {
    bool waiting = false;
    bool everWaited = false;
    bool woken = false;
    bool ended = false;
    Event* const* waitSet = nullptr;
    int waitCount = 0;
};

std::mutex& EventMutex();
std::condition_variable& EventCondition();
std::vector<ThreadRecord*>& ThreadRegistry();
// The record of the calling thread when it was started as a plat::Thread, else null.
ThreadRecord*& CurrentThreadRecord();

} // namespace plat
