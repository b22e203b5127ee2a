/*
 * Wait queues a waiter, leaves the monitor, blocks on that waiter's own event, and enters again
 * before it unregisters. The notifying calls only set events and leave the list alone. The monitor
 * itself guards the list, so the operations on it check the hold first.
 */
#include "minigame/framework/monitor.h"

#include <algorithm>

#include "minigame/framework/app.h"
#include "minigame/framework/thread.h"

CMonitor::~CMonitor() noexcept(false) {
    waiters_.clear();
}

void CMonitor::CheckHeld() {
    if (!IsHeldByCurrentThread()) throw CIllegalMonitorStateException();
}

int CMonitor::Wait(uint32_t ms) {
    CheckHeld();
    // This handle keeps the event alive while blocked, even if RemoveWaiters drops the list's
    // entry meanwhile.
    CSharedHandle<CMonitorWaiter> waiter(new CMonitorWaiter, true);
    // Listed before the monitor is left, so a notifier entering right after Leave finds it.
    waiters_.push_back(waiter);
    const int me = CurrentThreadId();
    waiter.GetOrThrow()->threadId = me;
    // One level only: a thread that entered twice keeps the monitor entered once while it waits. No
    // framework caller waits while holding a monitor twice.
    Leave();
    CThread* thread = ThreadObjectMap().Find();
    int result;
    if (thread) {
        plat::Event* events[2] = {thread->GetInterruptEvent()->GetHandle(),
                                  waiter.GetOrThrow()->event.GetHandle()};
        result = plat::WaitAny(events, 2, ms) == plat::kWaitTimedOut ? 1 : 0;
    } else {
        result = waiter.GetOrThrow()->event.Wait(ms);
    }
    Enter();
    RemoveWaiters(me);
    // An interrupt ends the wait with result 0 too; testing after Enter and RemoveWaiters means
    // the exception leaves no stale entry.
    if (thread && thread->TestInterrupted()) throw CInterruptedException();
    return result;
}

void CMonitor::Notify() {
    CheckHeld();
    if (waiters_.empty()) return;
    waiters_.back().GetOrThrow()->event.Set();
}

void CMonitor::NotifyAll() {
    CheckHeld();
    for (auto& w : waiters_) w.GetOrThrow()->event.Set();
}

void CMonitor::NotifyThread(int threadId) {
    CheckHeld();
    for (auto& w : waiters_) {
        CMonitorWaiter* waiter = w.GetOrThrow();
        if (waiter->threadId == threadId) waiter->event.Set();
    }
}

void CMonitor::RemoveWaiters(int threadId) {
    CheckHeld();
    // remove_if keeps the others in order, so Notify's back() is still the latest registration.
    waiters_.erase(std::remove_if(waiters_.begin(), waiters_.end(),
                                  [&](auto& w) { return w.GetOrThrow()->threadId == threadId; }),
                   waiters_.end());
}

std::vector<int> CMonitor::WaiterThreadIds() {
    CheckHeld();
    std::vector<int> ids;
    for (auto& w : waiters_) ids.push_back(w.GetOrThrow()->threadId);
    return ids;
}
