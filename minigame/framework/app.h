// Program-wide bookkeeping around the threads: the application instance (one running copy, the multi-threaded
// mark, start-up and shutdown hooks), the registry of running and owned thread objects, per-thread values and
// counted per-thread COM initialisation.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "minigame/framework/callback.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/lock.h"
#include "minigame/framework/monitor.h"
#include "minigame/framework/singleton.h"
#include "minigame/framework/thread.h"
#include "platform/system/instance.h"

// ---- per-thread values ----

class CThreadLocalBase {
  public:
    virtual void Erase() = 0;
    virtual void Clear() = 0;
    virtual void Detach(bool detached) = 0;
    virtual ~CThreadLocalBase() = default;
};

// Every live CThreadLocal, so that the shutdown hooks can detach them before static destruction.
class CThreadLocalRegistry {
  public:
    CThreadLocalRegistry();
    static CThreadLocalRegistry* Instance();
    static void Destroy();

    void Add(CThreadLocalBase* local);
    // Takes out the first matching entry.
    void Remove(CThreadLocalBase* local);
    void DetachAll();

  private:
    std::vector<CThreadLocalBase*> locals_;
    CCriticalSection lock_;
};

// One value per OS thread id, each in a heap cell of its own.
template <class T> class CThreadLocal : public CThreadLocalBase {
  public:
    CThreadLocal() { CThreadLocalRegistry::Instance()->Add(this); }
    ~CThreadLocal() noexcept override {
        Clear();
        if (!detached_) CThreadLocalRegistry::Instance()->Remove(this);
    }
    CThreadLocal(const CThreadLocal&) = delete;
    CThreadLocal& operator=(const CThreadLocal&) = delete;

    void Set(const T& value) {
        CScopedLock lock(lock_);
        *Cell() = value;
    }
    // The calling thread's cell, created holding zero when absent.
    T* Get() {
        CScopedLock lock(lock_);
        return Cell();
    }
    // The calling thread's value without creating a cell (zero when absent).
    T Find() {
        CScopedLock lock(lock_);
        auto it = cells_.find(CurrentThreadId());
        return it == cells_.end() ? T() : *it->second;
    }
    bool Has() {
        CScopedLock lock(lock_);
        return cells_.count(CurrentThreadId()) != 0;
    }
    void Erase() override {
        CScopedLock lock(lock_);
        cells_.erase(CurrentThreadId());
    }
    void Clear() override {
        CScopedLock lock(lock_);
        cells_.clear();
    }
    void Detach(bool detached) override { detached_ = detached; }
    bool IsDetached() const { return detached_; }

  private:
    T* Cell() {
        std::unique_ptr<T>& cell = cells_[CurrentThreadId()];
        if (!cell) cell = std::make_unique<T>();
        return cell.get();
    }

    std::map<int, std::unique_ptr<T>> cells_;
    CCriticalSection lock_;
    std::atomic<bool> detached_{false};
};

class CThread;

// The CThread that runs on each thread (null for the main thread), and the open COM initialisations of each.
CThreadLocal<CThread*>& ThreadObjectMap();
CThreadLocal<int>& ComCountMap();

// ---- hooks ----

class CAppHooks {
  public:
    enum List { kStartup, kShutdown };

    static CAppHooks* Instance();
    static void Destroy();

    void Add(List list, CSharedHandle<function_callback> hook);
    // Invokes every hook of the list in insertion order.
    void RunList(List list);
    size_t Size(List list);

  private:
    std::vector<CSharedHandle<function_callback>>& Hooks(List list) {
        return list == kStartup ? startup_ : shutdown_;
    }

    std::vector<CSharedHandle<function_callback>> startup_;
    std::vector<CSharedHandle<function_callback>> shutdown_;
    CCriticalSection lock_;
};

// ---- the thread registry ----

class CThreadEntry {
  public:
    explicit CThreadEntry(const CSharedHandle<CThread>& thread) : thread(thread) {}
    CSyncHandle<CThread> thread;
    bool alive = true;
};

class CThreadRegistry {
  public:
    CThreadRegistry() = default;
    static CThreadRegistry* Instance();
    static void Destroy();

    virtual void Register(CThread* thread);
    virtual void Unregister(CThread* thread);
    // Asks every running thread to stop and waits until none is left but the caller's own; true once, false
    // (at once) for every later call.
    virtual bool StopAll();
    // Waits until no thread runs and no owned thread object is left.
    virtual void WaitAll();
    virtual ~CThreadRegistry() noexcept(false) = default;
    // Shares ownership of a thread object until its thread has ended.
    virtual void Attach(const CSharedHandle<CThread>& thread);

    // Releases every owned entry whose thread has ended.
    void PurgeEnded();

    size_t RunningCount();
    size_t AttachedCount();

  private:
    bool Acceptable();

    std::vector<CThread*> running_;
    std::list<CSharedHandle<CThreadEntry>> attached_;
    CMonitor monitor_;
    bool shuttingDown_ = false;
    CCriticalSection flagLock_;
};

// Attaches the thread object to the registry, then starts it; Start's result. A thread that could not be
// started is given up by the registry again.
int StartThread(CSyncHandle<CThread>& thread);
template <class T> int StartThread(CSyncHandle<T>& thread) {
    CSyncHandle<CThread> base(thread.Copy());
    return StartThread(base);
}
// Takes a new thread object that nobody owns yet, hands it to the registry and starts it.
int RunApplication(CThread* thread);
void AttachThread(CSyncHandle<CThread>& thread);

// Counted per-thread COM initialisation. COM does not exist here: the initialisation is a stand-in that
// succeeds unless a test makes it fail.
int CoInitializeForThread();
int CoUninitializeForThread();
// For tests: makes the stand-in fail, and counts its initialisations and uninitialisations.
void SetCoInitializeFailsForTest(bool fail);
int CoInitializeCalls();
int CoUninitializeCalls();

// ---- the application instance ----

class CAppInstance {
  public:
    // A second copy (the lock file "<name>.lock" held by anyone, this process included) is not runnable.
    CAppInstance(void* instance, void* previous, const char* commandLine, int showCommand,
                 const std::string& mutexName);
    ~CAppInstance();
    CAppInstance(const CAppInstance&) = delete;
    CAppInstance& operator=(const CAppInstance&) = delete;

    bool IsRunnable() const { return runnable_; }
    bool HoldsLock() const { return lock_ != nullptr; }
    // Why a copy is not runnable: the copy that holds the lock, as it named itself ("" when unknown), or the
    // system's error number for a lock that could not be opened at all (0 when another copy holds it).
    const std::string& RunningCopy() const { return runningCopy_; }
    int LockError() const { return lockError_; }
    void* GetInstanceHandle() const { return instance_; }
    void* GetPreviousInstance() const { return previous_; }
    const char* GetCommandLine() const { return commandLine_; }
    int GetShowCommand() const { return showCommand_; }

    static CAppInstance* Current();

  private:
    void* instance_ = nullptr;
    void* previous_ = nullptr;
    const char* commandLine_ = nullptr;
    int showCommand_ = 0;
    std::unique_ptr<plat::InstanceLock> lock_;
    bool runnable_ = true;
    std::string runningCopy_;
    int lockError_ = 0;
};
