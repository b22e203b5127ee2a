// The framework's threads: a body run on a platform thread, with the stop and interrupt protocol, a monitor
// of its own, and an optional runnable that replaces the body.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "minigame/framework/callback.h"
#include "minigame/framework/event.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/lock.h"
#include "minigame/framework/monitor.h"
#include "platform/system/thread.h"

class CThreadBase {
  public:
    virtual int SetRunnableAndStart(CSharedHandle<function_callback> runnable) = 0;
    virtual int Start() = 0;
    virtual void SetRunnable(CSharedHandle<function_callback> runnable) = 0;
    virtual int Join() = 0;
    virtual int ThreadMain() = 0;
    virtual bool IsStarted() = 0;
    virtual bool KeepRunning() = 0;
    virtual void RequestStop() = 0;
    virtual int GetThreadId() = 0;
    virtual int Wait(uint32_t ms) = 0;
    virtual bool WaitForStop(uint32_t ms) = 0;
    virtual void Notify() = 0;
    virtual void NotifyAll() = 0;
    virtual void Interrupt() = 0;
    virtual bool IsInterrupted() = 0;
    virtual bool TestInterrupted() = 0;
    virtual ~CThreadBase() = default;
    virtual CEvent* GetInterruptEvent() = 0;
};

class CThread : public CThreadBase {
  public:
    CThread();
    // Joins the thread (a thread object must not be destroyed by its own thread).
    ~CThread() noexcept override;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Under the thread lock: stores the runnable, then Start.
    int SetRunnableAndStart(CSharedHandle<function_callback> runnable) override;
    // Joins a previous thread (with the thread lock released completely meanwhile), resets the events and
    // starts a thread that runs ThreadProc; returns once the thread has taken its id. 0, or -1 when no thread
    // could be created.
    int Start() override;
    void SetRunnable(CSharedHandle<function_callback> runnable) override;
    // Requests a stop and waits for the thread to end: 0; 2 at once when called by the thread itself; 1 when
    // the wait failed.
    int Join() override;
    // Runs the body on the calling thread; 0.
    int ThreadMain() override;
    bool IsStarted() override;
    bool KeepRunning() override;
    // Under the thread lock and then the monitor: wakes this thread's waits on its own monitor, then sets the
    // stop event.
    void RequestStop() override;
    int GetThreadId() override;
    // Raises CInterruptedException when interrupted; else waits on the thread's own monitor (which the caller
    // holds).
    int Wait(uint32_t ms) override;
    // Waits for the stop or the interrupt event: true when the stop (or an event) ended the wait, false on
    // time-out; raises CInterruptedException when interrupted before or during the wait. The stop event is
    // auto-reset: after one stop only the first call returns true, so callers loop on KeepRunning.
    bool WaitForStop(uint32_t ms) override;
    void Notify() override;
    void NotifyAll() override;
    void Interrupt() override;
    bool IsInterrupted() override;
    // Under the monitor: reads the interrupt flag and clears it.
    bool TestInterrupted() override;
    CEvent* GetInterruptEvent() override { return &interrupt_; }
    // The thread's body; nothing here.
    virtual void Run() {}
    virtual plat::Thread* GetHandle() { return handle_.get(); }

    // A new reference to the runnable.
    CSharedHandle<function_callback> GetRunnable();
    // Stack size of the next thread in bytes (0 = the system's default).
    void SetStackSize(uint32_t bytes) { stackSize_ = bytes; }
    uint32_t GetStackSize() const { return stackSize_; }
    CMonitor& GetMonitor() { return monitor_; }
    CCriticalSection& GetThreadLock() { return lock_; }

  private:
    friend void ThreadProc(CThread* thread);

    void ClearRunnable();

    std::unique_ptr<plat::Thread> handle_;
    std::atomic<int> threadId_{-1};
    CEvent stop_;
    CEvent started_;
    CEvent interrupt_;
    CEvent startAck_;
    CCriticalSection lock_;
    // The runnable is read by the new thread before it acknowledges its start, while Start holds the thread
    // lock, so it has a small lock of its own.
    std::mutex runnableMutex_;
    CSharedHandle<function_callback> runnable_;
    CMonitor monitor_;
    bool joinable_ = false;
    uint32_t stackSize_ = 0;
};

// The routine every framework thread runs: registers the object, acknowledges the start, runs the runnable
// or the body, then requests the stop and unregisters. A CException that leaves the body is written to the
// debug output and ends the program.
void ThreadProc(CThread* thread);
