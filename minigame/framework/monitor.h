// A monitor: a critical section with wait and notify. Waiting happens outside the monitor on each waiter's
// own event, and a framework thread's wait also ends when that thread is interrupted.
#pragma once

#include <cstdint>
#include <vector>

#include "minigame/framework/event.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/lock.h"

class CMonitorWaiter {
  public:
    CEvent event;
    int reserved = 0;
    int threadId = -1;
};

// Every operation but construction and destruction needs the calling thread to hold the monitor; otherwise
// it raises CIllegalMonitorStateException before doing anything.
class CMonitor : public CCriticalSection {
  public:
    CMonitor() = default;
    ~CMonitor() noexcept(false) override;

    // 0 when woken, 1 when the time ran out, 2 when the wait failed; kInfiniteWait waits without limit.
    // Raises CInterruptedException, holding the monitor as before, when the calling framework thread was
    // interrupted.
    int Wait(uint32_t ms);
    // Wakes the waiter that registered last.
    void Notify();
    void NotifyAll();
    // Wakes every waiter of one thread.
    void NotifyThread(int threadId);
    // Drops every waiter of one thread without waking it.
    void RemoveWaiters(int threadId);

    // The thread ids of the waiters in registration order (for tests).
    std::vector<int> WaiterThreadIds();

  private:
    void CheckHeld();

    std::vector<CSharedHandle<CMonitorWaiter>> waiters_;
};
