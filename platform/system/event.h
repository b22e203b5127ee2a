// Auto-reset events and waits on several of them, for the worker threads of the sound layer.
//
// An event is set by Set and cleared by the one wait that consumes it. WaitAny waits until one of up to n
// events is set and consumes only that one. Timed waits measure their timeout on the program's clock: with
// the real clock they block; with an installed (test) clock they sleep on it in 1 ms steps, so a test clock
// that advances on Sleep ends them without real waiting. On a held clock (Clock::WaitsForAdvance) a timed
// wait of a thread that does not move the time blocks until the holder has advanced the clock past its
// time-out.
//
// Settling: a caller that has just set events (the sound layer's memory sink, after firing a position
// notification) can wait until every thread those events woke is back in a wait, or has ended, so that the
// woken thread's work is done before the caller goes on. Threads started through plat::Thread take part;
// a thread that has started but not yet waited counts as woken, and so does one whose timed wait or Sleep on
// a held clock has come due.
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;
constexpr int kWaitTimedOut = -1;
constexpr int kWaitFailed = -2;

class Event {
  public:
    explicit Event(bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True while set and not yet consumed by a wait (does not consume).
    bool IsSet() const;
    // Waits until set (then consumes it); false on timeout.
    bool Wait(uint32_t timeoutMs = kWaitInfinite);
    // The same with the timeout counted from `fromMs`, a time the caller read from the program's clock: a
    // wait decided on that reading ends when it would have, however much time passed before the wait began.
    bool WaitFrom(uint32_t fromMs, uint32_t timeoutMs);

  private:
    friend int WaitAny(Event* const* events, int count, uint32_t timeoutMs);
    friend int WaitAnyFrom(Event* const* events, int count, uint32_t timeoutMs, const uint32_t* fromMs);
    friend struct EventAccess;
    bool set_;
};

// Waits for any of count (1..64) events; returns the index of the one consumed (the lowest set index when
// several are set), kWaitTimedOut, or kWaitFailed for a bad argument.
int WaitAny(Event* const* events, int count, uint32_t timeoutMs);

// Blocks until every plat::Thread woken by an event set since the last settle (or started and not yet
// waiting, or due on a held clock) is waiting again with none of its events set, or has ended.
void SettleWokenThreads();

} // namespace plat
