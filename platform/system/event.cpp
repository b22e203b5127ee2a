#include "platform/system/event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/thread.h"
#include "platform/system/thread_record.h"

namespace plat {
namespace {

bool AnySet(Event* const* events, int count);

bool HeldSpanOver(Clock& clock, uint32_t start, uint32_t span) {
    return static_cast<uint32_t>(clock.NowMs() - start) >= span;
}

} // namespace

// Every event shares one lock and one condition, so a wait on several events needs nothing more. The three
// are never destroyed: a thread still waiting when the program exits (a sound stream's) would otherwise hold
// the exit up for ever, as destroying a condition waits for its waiters.
std::mutex& EventMutex() {
    static std::mutex& m = *new std::mutex;
    return m;
}
std::condition_variable& EventCondition() {
    static std::condition_variable& c = *new std::condition_variable;
    return c;
}
std::vector<ThreadRecord*>& ThreadRegistry() {
    static std::vector<ThreadRecord*>& r = *new std::vector<ThreadRecord*>;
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

int WaitAnyFrom(Event* const* events, int count, uint32_t timeoutMs, const uint32_t* fromMs);

bool Event::WaitFrom(uint32_t fromMs, uint32_t timeoutMs) {
    Event* one = this;
    return WaitAnyFrom(&one, 1, timeoutMs, &fromMs) == 0;
}

int WaitAny(Event* const* events, int count, uint32_t timeoutMs) {
    return WaitAnyFrom(events, count, timeoutMs, nullptr);
}

// WaitAny with the timeout counted from *fromMs on the program's clock (from now without one).
int WaitAnyFrom(Event* const* events, int count, uint32_t timeoutMs, const uint32_t* fromMs) {
    if (!events || count < 1 || count > 64) return kWaitFailed;
    for (int i = 0; i < count; ++i)
        if (!events[i]) return kWaitFailed;

    Clock& clock = CurrentClock();
    const bool realClock = &clock == &RealClock();
    // On a held clock the time-out ends only when the holder has moved the time far enough.
    const bool held = !realClock && timeoutMs != 0 && timeoutMs != kWaitInfinite && clock.WaitsForAdvance();
    const uint32_t now = clock.NowMs();
    const uint32_t start = fromMs ? *fromMs : now;
    const uint32_t passed = std::min(static_cast<uint32_t>(now - start), timeoutMs);
    const auto realDeadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(timeoutMs == kWaitInfinite ? 0 : timeoutMs - passed);
    ThreadRecord* rec = CurrentThreadRecord();

    std::unique_lock<std::mutex> lock(EventMutex());
    auto leave = [&](int result) {
        if (rec) {
            // A timed wait that a held clock ended has woken the thread as an event would.
            if (rec->heldClock) rec->woken = true;
            rec->waiting = false;
            rec->waitSet = nullptr;
            rec->waitCount = 0;
            rec->heldClock = nullptr;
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
            rec->heldClock = held ? &clock : nullptr;
            rec->waitStart = start;
            rec->waitTimeout = timeoutMs;
            EventCondition().notify_all();
        }
        if (timeoutMs == kWaitInfinite) {
            EventCondition().wait(lock);
        } else if (held) {
            if (HeldSpanOver(clock, start, timeoutMs)) return leave(kWaitTimedOut);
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

void ClockAdvanced(Clock& clock) {
    std::lock_guard<std::mutex> lock(EventMutex());
    for (ThreadRecord* r : ThreadRegistry())
        if (r->waiting && r->heldClock == &clock && HeldSpanOver(clock, r->waitStart, r->waitTimeout))
            r->woken = true;
    EventCondition().notify_all();
}

void SleepOnHeldClock(Clock& clock, uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    const uint32_t start = clock.NowMs();
    ThreadRecord* rec = CurrentThreadRecord();
    std::unique_lock<std::mutex> lock(EventMutex());
    if (rec) {
        rec->waiting = true;
        rec->everWaited = true;
        rec->woken = false;
        rec->waitSet = nullptr;
        rec->waitCount = 0;
        rec->heldClock = &clock;
        rec->waitStart = start;
        rec->waitTimeout = ms;
        EventCondition().notify_all();
    }
    EventCondition().wait(lock, [&] { return HeldSpanOver(clock, start, ms); });
    if (rec) {
        rec->woken = true;
        rec->waiting = false;
        rec->heldClock = nullptr;
        EventCondition().notify_all();
    }
}

void SettleWokenThreads() {
    std::unique_lock<std::mutex> lock(EventMutex());
    // A thread that has just been woken (or started, or whose time on a held clock has come) runs first; the
    // call returns once it is idle again.
    EventCondition().wait(lock, [] {
        for (ThreadRecord* r : ThreadRegistry()) {
            if (r->ended) continue;
            if (r->waiting) {
                if (r->waitCount && AnySet(r->waitSet, r->waitCount)) return false;
                if (r->heldClock && HeldSpanOver(*r->heldClock, r->waitStart, r->waitTimeout)) return false;
                continue;
            }
            if (!r->everWaited || r->woken) return false;
        }
        return true;
    });
}

} // namespace plat
