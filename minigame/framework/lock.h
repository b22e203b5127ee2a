// Locks: the lock interface, a recursive critical section that knows its owner and depth, a scoped holder
// that can leave and re-enter, and a guard that leaves once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CLockable {
  public:
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    virtual bool IsHeldByCurrentThread() = 0;
    virtual ~CLockable() noexcept(false) = default;
};

// The calling thread's OS id (kept per thread, so reading it is cheap).
int FetchCurrentThreadId();
inline thread_local int t_currentThreadId = 0;
inline int CurrentThreadId() {
    int id = t_currentThreadId;
    if (id == 0) id = t_currentThreadId = FetchCurrentThreadId();
    return id;
}

class CCriticalSection : public CLockable {
  public:
    CCriticalSection();
    // Raises CRuntimeException when the section is still entered.
    ~CCriticalSection() noexcept(false) override;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() override {
        // Only the holder can find its own id here, so a repeated entry needs no mutex.
        const int me = CurrentThreadId();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++count_;
            return;
        }
        mutex_.lock();
        owner_.store(me, std::memory_order_relaxed);
        count_ = 1;
    }
    // Raises CRuntimeException (and changes nothing) when the section is not entered (or entered by another
    // thread).
    void Leave() override {
        if (owner_.load(std::memory_order_relaxed) != CurrentThreadId() || count_ == 0) RaiseNotEntered();
        if (--count_ == 0) {
            owner_.store(-1, std::memory_order_relaxed);
            mutex_.unlock();
        }
    }
    bool IsHeldByCurrentThread() override {
        return owner_.load(std::memory_order_relaxed) == CurrentThreadId();
    }

    // The owner's thread id (-1 when free) and the depth of its entries.
    int Owner() const { return owner_.load(std::memory_order_relaxed); }
    int RecursionCount() const { return count_; }

    // Number of critical sections alive in the process (for tests of destruction).
    static int LiveCount();

  private:
    [[noreturn]] static void RaiseNotEntered();

    std::mutex mutex_;
    // Written only by the holder; read by any thread (IsHeldByCurrentThread never enters).
    std::atomic<int> owner_{-1};
    int count_ = 0;
};

class CScopedLock {
  public:
    explicit CScopedLock(CLockable& lockable);
    virtual ~CScopedLock();
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

    // Enters once more.
    void Relock();
    // Leaves once (only while this object has entered).
    void Unlock();
    // Leaves as often as this object has entered.
    void Release();
    int Count() const { return count_; }

  private:
    CLockable* lockable_;
    int count_;
};

// Leaves its lock once when it goes: for an operation that entered by hand and must leave when an exception
// passes.
class CLockGuard {
  public:
    explicit CLockGuard(CLockable& lockable) : lockable_(&lockable) {}
    ~CLockGuard() noexcept(false) { lockable_->Leave(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

  private:
    CLockable* lockable_;
};
