#include "platform/system/event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/thread.h"
#include "platform/system/thread_record.h"

namespace plat {
namespace {

bool AnySet(Event* const* events, int count);

} // namespace

// Every event shares one lock and one condition, so a wait on several events needs nothing more.
std::mutex& EventMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& EventCondition() {
    static std::condition_variable c;
    return c;
}
std::vector<ThreadRecord*>& ThreadRegistry() {
    static std::vector<ThreadRecord*> r;
    return r;
}
ThreadRecord*& CurrentThreadRecord() {
    static thread_local ThreadRecord* record = nullptr;
    return record;
}

struct EventAccess {
    static bool& Flag(Event* e) { return e->set_; }
};

namespace {

bool AnySet(Event* const* events, int count) {
    for (int i = 0; i < count; ++i)
        if (EventAccess::Flag(events[i])) return true;
    return false;
}

bool Contains(Event* const* events, int count, const Event* e) {
    for (int i = 0; i < count; ++i)
        if (events[i] == e) return true;
    return false;
}

} // namespace

Event::Event(bool initiallySet) : set_(initiallySet) {}

Event::~Event() = default;

void Event::Set() {
    std::lock_guard<std::mutex> lock(EventMutex());
    set_ = true;
    for (ThreadRecord* r : ThreadRegistry())
        if (r->waiting && Contains(r->waitSet, r->waitCount, this)) r->woken = true;
    EventCondition().notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(EventMutex());
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(EventMutex());
    return set_;
}

bool Event::Wait(uint32_t timeoutMs) {
    Event* one = this;
    return WaitAny(&one, 1, timeoutMs) == 0;
}

int WaitAny(Event* const* events, int count, uint32_t timeoutMs) {
    if (!events || count < 1 || count > 64) return kWaitFailed;
    for (int i = 0; i < count; ++i)
        if (!events[i]) return kWaitFailed;

    Clock& clock = CurrentClock();
    const bool realClock = &clock == &RealClock();
    const uint32_t start = clock.NowMs();
    const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ThreadRecord* rec = CurrentThreadRecord();

    std::unique_lock<std::mutex> lock(EventMutex());
    auto leave = [&](int result) {
        if (rec) {
            rec->waiting = false;
            rec->waitSet = nullptr;
            rec->waitCount = 0;
            EventCondition().notify_all();
        }
        return result;
    };
    for (;;) {
        for (int i = 0; i < count; ++i) {
            if (events[i]->set_) {
                events[i]->set_ = false;
                return leave(i);
            }
        }
        if (timeoutMs == 0) return leave(kWaitTimedOut);
        if (rec && !rec->waiting) {
            rec->waiting = true;
            rec->everWaited = true;
            rec->woken = false;
            rec->waitSet = events;
            rec->waitCount = count;
            EventCondition().notify_all();
        }
        if (timeoutMs == kWaitInfinite) {
            EventCondition().wait(lock);
        } else if (realClock) {
            if (EventCondition().wait_until(lock, realDeadline) == std::cv_status::timeout &&
                !AnySet(events, count))
                return leave(kWaitTimedOut);
        } else {
            // A test clock: sleep on it so that its time, not the machine's, ends the wait.
            lock.unlock();
            clock.Sleep(1);
            lock.lock();
            if (!AnySet(events, count) && static_cast<uint32_t>(clock.NowMs() - start) >= timeoutMs)
                return leave(kWaitTimedOut);
        }
    }
}

void SettleWokenThreads() {
    std::unique_lock<std::mutex> lock(EventMutex());
    // A thread that has just been woken (or started) runs first; the call returns once it is idle again.
    EventCondition().wait(lock, [] {
        for (ThreadRecord* r : ThreadRegistry()) {
            if (r->ended) continue;
            if (r->waiting) {
                if (AnySet(r->waitSet, r->waitCount)) return false;
                continue;
            }
            if (!r->everWaited || r->woken) return false;
        }
        return true;
    });
}

} // namespace plat
