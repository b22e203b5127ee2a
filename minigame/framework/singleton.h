// The rule for lazily created singletons: until the application instance marks the program multi-threaded
// (only static construction runs then) the object is created without locking; after the mark, under the
// singleton's own lock, testing the pointer again inside it. The pointer is atomic, so reading it outside the
// lock while another thread creates the object is safe.
#pragma once

#include <atomic>

#include "minigame/framework/lock.h"

// The multi-threaded mark, set from the construction of the application instance to its destruction.
bool IsMultiThreaded();
void SetMultiThreaded(bool on);

// One singleton's pointer and lock. Hold it in a function-local static so that its construction order is
// fixed.
template <class T, class Lock = CCriticalSection> class CSingletonHolder {
  public:
    T* Instance() {
        T* p = pointer_.load(std::memory_order_acquire);
        if (p) return p;
        if (!IsMultiThreaded()) return Create();
        CScopedLock hold(lock_);
        p = pointer_.load(std::memory_order_acquire);
        return p ? p : Create();
    }
    void Destroy() {
        if (IsMultiThreaded()) {
            CScopedLock hold(lock_);
            Delete();
        } else {
            Delete();
        }
    }
    Lock& GetLock() { return lock_; }

  private:
    T* Create() {
        T* p = new T;
        pointer_.store(p, std::memory_order_release);
        return p;
    }
    void Delete() {
        T* p = pointer_.exchange(nullptr, std::memory_order_acq_rel);
        delete p;
    }

    std::atomic<T*> pointer_{nullptr};
    Lock lock_;
};
