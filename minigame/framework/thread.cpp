/*
 * Runs a stored callback or the Run body on a platform thread and ends it by request. Start joins
 * any earlier thread, clears the events, launches ThreadProc and blocks until that routine
 * acknowledges. RequestStop sets an event that the body is expected to notice through KeepRunning
 * or WaitForStop. Where the thread lock and the monitor are both needed, the thread lock is taken
 * first.
 */
#include "minigame/framework/thread.h"

#include <cstdlib>
#include <string>

#include "minigame/framework/app.h"
#include "platform/system/debug.h"

CThread::CThread() = default;

CThread::~CThread() noexcept {
    Join();
}

int CThread::SetRunnableAndStart(CSharedHandle<function_callback> runnable) {
    CScopedLock lock(lock_);
    {
        std::lock_guard<std::mutex> guard(runnableMutex_);
        runnable_ = runnable;
    }
    return Start();
}

int CThread::Start() {
    CScopedLock lock(lock_);
    // A previous thread that is still ending takes the thread lock in its own RequestStop, so the lock is
    // given up completely while it is joined, then taken again to the same depth.
    const int depth = lock_.RecursionCount();
    // The depth can exceed one: SetRunnableAndStart already holds the lock when it calls Start, so
    // a single Leave would still block the ending thread.
    for (int i = 0; i < depth; ++i) lock_.Leave();
    Join();
    for (int i = 0; i < depth; ++i) lock_.Enter();

    // Must follow the Join, whose RequestStop sets the stop event even when no thread was running;
    // otherwise the new body would see a stop at once.
    stop_.Reset();
    startAck_.Reset();
    interrupt_.Reset();
    started_.Reset();
    joinable_ = true;
    auto handle = std::make_unique<plat::Thread>();
    if (!handle->Start([this] { ThreadProc(this); }, stackSize_)) {
        joinable_ = false;
        return -1;
    }
    handle_ = std::move(handle);
    return startAck_.Wait(kInfiniteWait);
}

void CThread::SetRunnable(CSharedHandle<function_callback> runnable) {
    CScopedLock lock(lock_);
    std::lock_guard<std::mutex> guard(runnableMutex_);
    runnable_ = runnable;
}

CSharedHandle<function_callback> CThread::GetRunnable() {
    std::lock_guard<std::mutex> guard(runnableMutex_);
    return runnable_;
}

void CThread::ClearRunnable() {
    // Declared outside the guarded block so that this reference is let go after the mutex is free.
    CSharedHandle<function_callback> old;
    {
        std::lock_guard<std::mutex> guard(runnableMutex_);
        old = runnable_;
        runnable_.Release();
    }
}

int CThread::Join() {
    CScopedLock lock(lock_);
    RequestStop();
    if (!handle_) return 0;
    // Checked after the stop request, so a thread joining itself is still told to stop but does
    // not wait for its own end.
    if (threadId_.load() == CurrentThreadId()) return 2;
    // The id stays until the thread has ended: while it ends, its own code still knows itself by it.
    std::unique_ptr<plat::Thread> handle = std::move(handle_);
    if (joinable_) {
        // The ending thread needs this lock for its own RequestStop; holding it during the join
        // would deadlock.
        lock.Unlock();
        handle->Join();
        lock.Relock();
    }
    // A Start from another thread meanwhile owns the id now.
    if (!handle_) threadId_ = -1;
    return 0;
}

int CThread::ThreadMain() {
    // Ends a thread started earlier before the calling thread takes over the object's id and
    // events.
    Join();
    stop_.Reset();
    startAck_.Reset();
    interrupt_.Reset();
    started_.Reset();
    joinable_ = false;
    threadId_ = CurrentThreadId();
    CThreadRegistry::Instance()->Register(this);
    started_.Set();
    Run();
    started_.Reset();
    CThreadRegistry::Instance()->Unregister(this);
    threadId_ = -1;
    return 0;
}

bool CThread::IsStarted() {
    return started_.IsSet();
}

bool CThread::KeepRunning() {
    return !stop_.IsSet();
}

void CThread::RequestStop() {
    CScopedLock lock(lock_);
    CScopedLock monitor(monitor_);
    // Waking and setting the event both happen under the monitor, so a waiter that retakes it
    // finds the stop already set.
    monitor_.NotifyThread(threadId_.load());
    stop_.Set();
}

int CThread::GetThreadId() {
    return threadId_.load();
}

int CThread::Wait(uint32_t ms) {
    if (TestInterrupted()) throw CInterruptedException();
    return monitor_.Wait(ms);
}

bool CThread::WaitForStop(uint32_t ms) {
    if (TestInterrupted()) throw CInterruptedException();
    plat::Event* events[2] = {stop_.GetHandle(), interrupt_.GetHandle()};
    const int r = plat::WaitAny(events, 2, ms);
    if (r == 1) {
        // Clears the flag, so one interrupt raises one exception.
        TestInterrupted();
        throw CInterruptedException();
    }
    return r == 0;
}

void CThread::Notify() {
    monitor_.Notify();
}

void CThread::NotifyAll() {
    monitor_.NotifyAll();
}

void CThread::Interrupt() {
    CScopedLock monitor(monitor_);
    monitor_.RemoveWaiters(threadId_.load());
    interrupt_.Set();
}

bool CThread::IsInterrupted() {
    return interrupt_.IsSet();
}

bool CThread::TestInterrupted() {
    // Interrupt sets the flag under the same monitor, so none can slip in between the read and the
    // reset and be lost.
    CScopedLock monitor(monitor_);
    const bool was = interrupt_.IsSet();
    interrupt_.Reset();
    return was;
}

void ThreadProc(CThread* thread) {
    thread->threadId_ = CurrentThreadId();
    CThreadRegistry::Instance()->Register(thread);
    CSharedHandle<function_callback> runnable = thread->GetRunnable();
    thread->started_.Set();
    // The id and the runnable are taken before this, so Start returns with a valid id and a later
    // SetRunnable does not change what this run invokes.
    thread->startAck_.Set();
    ThreadObjectMap().Set(thread);
    ThreadObjectMap().Get();
    try {
        if (runnable.Get()) {
            runnable.GetOrThrow()->Invoke();
            // Cleared after use, so a later Start without a new runnable falls back to Run.
            thread->ClearRunnable();
        } else {
            thread->Run();
        }
    } catch (const CException& e) {
        plat::DebugOutput("a framework thread ended by an exception: " + e.GetMessageText() + "\n");
        std::abort();
    }
    ThreadObjectMap().Erase();
    thread->RequestStop();
    CThreadRegistry::Instance()->Unregister(thread);
    runnable.Release();
}
