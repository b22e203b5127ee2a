/*
 * Keeps the process-wide records of threads, per-thread values and hooks, and ties them to the
 * life of one application object. The CAppInstance constructor tries for the named lock, raises
 * the multi-threaded mark and runs the startup hooks; the destructor waits for the threads, then
 * runs the shutdown hooks. A thread is tracked twice, as a plain pointer while running and through
 * a handle while attached, and waiting ends when both lists allow it. Changes to the running list
 * wake the waiters through the monitor.
 */
#include "minigame/framework/app.h"

#include <algorithm>

#include "platform/system/debug.h"

// ---- the multi-threaded mark ----

namespace {

std::atomic<bool> g_multiThreaded{false};
std::atomic<CAppInstance*> g_current{nullptr};

// The holder is a local static, built on first use, so callers do not depend on the order in which
// files are initialised.
CSingletonHolder<CThreadRegistry>& RegistryHolder() {
    static CSingletonHolder<CThreadRegistry> holder;
    return holder;
}
CSingletonHolder<CAppHooks>& HooksHolder() {
    static CSingletonHolder<CAppHooks> holder;
    return holder;
}
CSingletonHolder<CThreadLocalRegistry>& LocalsHolder() {
    static CSingletonHolder<CThreadLocalRegistry> holder;
    return holder;
}

} // namespace

bool IsMultiThreaded() {
    // Pairs with the release store below: a thread that reads true also sees what was written
    // before the mark was raised.
    return g_multiThreaded.load(std::memory_order_acquire);
}

void SetMultiThreaded(bool on) {
    g_multiThreaded.store(on, std::memory_order_release);
}

// ---- per-thread values ----

CThreadLocalRegistry::CThreadLocalRegistry() {
    // The hook keeps a plain pointer to this registry, so the registry has to outlive the run of
    // the shutdown list.
    CAppHooks::Instance()->Add(CAppHooks::kShutdown,
                               MakeMemberCallback(this, &CThreadLocalRegistry::DetachAll));
}

CThreadLocalRegistry* CThreadLocalRegistry::Instance() {
    return LocalsHolder().Instance();
}

void CThreadLocalRegistry::Destroy() {
    LocalsHolder().Destroy();
}

void CThreadLocalRegistry::Add(CThreadLocalBase* local) {
    CScopedLock lock(lock_);
    locals_.push_back(local);
}

void CThreadLocalRegistry::Remove(CThreadLocalBase* local) {
    CScopedLock lock(lock_);
    auto it = std::find(locals_.begin(), locals_.end(), local);
    if (it != locals_.end()) locals_.erase(it);
}

void CThreadLocalRegistry::DetachAll() {
    CScopedLock lock(lock_);
    // The lock is held and the live list is walked, so Detach must not remove its entry from this
    // registry.
    for (CThreadLocalBase* local : locals_) local->Detach(true);
}

CThreadLocal<CThread*>& ThreadObjectMap() {
    static CThreadLocal<CThread*> map;
    return map;
}

CThreadLocal<int>& ComCountMap() {
    static CThreadLocal<int> map;
    return map;
}

// ---- hooks ----

CAppHooks* CAppHooks::Instance() {
    return HooksHolder().Instance();
}

void CAppHooks::Destroy() {
    HooksHolder().Destroy();
}

void CAppHooks::Add(List list, CSharedHandle<function_callback> hook) {
    CScopedLock lock(lock_);
    Hooks(list).push_back(hook);
}

void CAppHooks::RunList(List list) {
    // A copy, so that a hook may add hooks of its own.
    std::vector<CSharedHandle<function_callback>> hooks;
    {
        // The lock covers the copy alone, so hooks run without it. One added during the run waits
        // for the next run of that list.
        CScopedLock lock(lock_);
        hooks = Hooks(list);
    }
    for (auto& hook : hooks) hook.GetOrThrow()->Invoke();
}

size_t CAppHooks::Size(List list) {
    CScopedLock lock(lock_);
    return Hooks(list).size();
}

// ---- the thread registry ----

CThreadRegistry* CThreadRegistry::Instance() {
    return RegistryHolder().Instance();
}

void CThreadRegistry::Destroy() {
    RegistryHolder().Destroy();
}

// Stores a plain pointer and takes no ownership, so the thread object must stay alive until
// Unregister.
void CThreadRegistry::Register(CThread* thread) {
    CScopedLock lock(monitor_);
    running_.push_back(thread);
    monitor_.NotifyAll();
}

void CThreadRegistry::Unregister(CThread* thread) {
    CScopedLock lock(monitor_);
    auto it = std::find(running_.begin(), running_.end(), thread);
    if (it != running_.end()) running_.erase(it);
    for (auto& h : attached_) {
        CThreadEntry* entry = h.GetOrThrow();
        // The entry is marked and left in place. Releasing it here could destroy the thread
        // object, whose destructor joins, and a call from the ending thread would then wait for
        // itself.
        if (entry->thread.LockedElementAt(0) == thread) entry->alive = false;
    }
    monitor_.NotifyAll();
}

void CThreadRegistry::Attach(const CSharedHandle<CThread>& thread) {
    CScopedLock lock(monitor_);
    attached_.push_back(CSharedHandle<CThreadEntry>(new CThreadEntry(thread), true));
}

void CThreadRegistry::PurgeEnded() {
    CScopedLock lock(monitor_);
    // The entries are released outside the list, one at a time: releasing the last reference destroys the
    // thread object, whose destructor joins its ended thread.
    std::list<CSharedHandle<CThreadEntry>> ended;
    for (auto it = attached_.begin(); it != attached_.end();) {
        // Taken before the splice, because afterwards the node belongs to the other list and
        // stepping from it would leave attached_. The splice moves the node without copying its
        // handle.
        auto next = std::next(it);
        if (!it->GetOrThrow()->alive) ended.splice(ended.end(), attached_, it);
        it = next;
    }
    while (!ended.empty()) ended.pop_front();
}

void CThreadRegistry::WaitAll() {
    CScopedLock lock(monitor_);
    for (;;) {
        // PurgeEnded takes the monitor again while this method holds it, so the lock must allow
        // re-entry by the same thread.
        PurgeEnded();
        if (running_.empty() && attached_.empty()) return;
        monitor_.Wait(kInfiniteWait);
    }
}

// True when nobody but the calling thread is left in either list, so a registered thread can call
// StopAll without waiting for itself. One other running thread makes it false. The caller must
// hold the monitor, as the lists are read without locking.
bool CThreadRegistry::Acceptable() {
    const int me = CurrentThreadId();
    const bool running = running_.empty() || (running_.size() == 1 && running_.front()->GetThreadId() == me);
    bool attached = attached_.empty();
    if (!attached && attached_.size() == 1) {
        CThread* t = attached_.front().GetOrThrow()->thread.LockedElementAt(0);
        attached = t && t->GetThreadId() == me;
    }
    return running && attached;
}

bool CThreadRegistry::StopAll() {
    {
        CScopedLock flag(flagLock_);
        const bool was = shuttingDown_;
        shuttingDown_ = true;
        // Only the first caller does the stopping; a later one gets false at once, without
        // waiting. The flag has its own lock, released before the long wait, so that answer is not
        // held up.
        if (was) return false;
    }
    CScopedLock lock(monitor_);
    PurgeEnded();
    while (!Acceptable()) {
        // Asked again on every round, so a thread that registered during the wait is told to stop
        // too.
        for (CThread* t : running_) t->RequestStop();
        monitor_.Wait(kInfiniteWait);
        PurgeEnded();
    }
    return true;
}

size_t CThreadRegistry::RunningCount() {
    CScopedLock lock(monitor_);
    return running_.size();
}

size_t CThreadRegistry::AttachedCount() {
    CScopedLock lock(monitor_);
    return attached_.size();
}

void AttachThread(CSyncHandle<CThread>& thread) {
    CThreadRegistry::Instance()->Attach(thread.Copy());
}

int StartThread(CSyncHandle<CThread>& thread) {
    // Attached before the start, so the registry already has an entry to mark if the thread ends
    // at once.
    AttachThread(thread);
    CThread* t = thread.LockedElementAt(0);
    if (!t) return -1;
    const int result = t->Start();
    // A thread that never ran would never unregister, and the registry would wait for it for good.
    if (result != 0) CThreadRegistry::Instance()->Unregister(t);
    return result;
}

int RunApplication(CThread* thread) {
    CSyncHandle<CThread> handle(thread, true);
    return StartThread(handle);
}

// ---- COM stand-in ----

namespace {

std::atomic<bool> g_comFails{false};
std::atomic<int> g_comInits{0};
std::atomic<int> g_comUninits{0};

CCriticalSection& ComLock() {
    static CCriticalSection lock;
    return lock;
}

bool StandInInitialize() {
    if (g_comFails.load()) return false;
    g_comInits.fetch_add(1);
    return true;
}

void StandInUninitialize() {
    g_comUninits.fetch_add(1);
}

} // namespace

int CoInitializeForThread() {
    CScopedLock lock(ComLock());
    CThreadLocal<int>& map = ComCountMap();
    int* count = map.Has() ? map.Get() : nullptr;
    // Only the step from 0 to 1 initialises; nested calls on the same thread just raise the count.
    // Two calls here need two closing calls, and the second of those uninitialises.
    if (!count || *count == 0) {
        count = map.Get();
        *count = 0;
        // A failure leaves the count at 0, so the next call on this thread tries again.
        if (!StandInInitialize()) return -1;
    }
    ++*count;
    return 0;
}

int CoUninitializeForThread() {
    CScopedLock lock(ComLock());
    CThreadLocal<int>& map = ComCountMap();
    if (!map.Has()) return -1;
    int* count = map.Get();
    // A count already back at 0 has nothing open to close; going below 0 would skip the next initialisation.
    if (*count <= 0) return -1;
    if (--*count == 0) StandInUninitialize();
    return 0;
}

void SetCoInitializeFailsForTest(bool fail) {
    g_comFails = fail;
}

int CoInitializeCalls() {
    return g_comInits.load();
}

int CoUninitializeCalls() {
    return g_comUninits.load();
}

// ---- the application instance ----

CAppInstance::CAppInstance(void* instance, void* previous, const char* commandLine, int showCommand,
                           const std::string& mutexName) {
    runnable_ = true;
    auto lock = std::make_unique<plat::InstanceLock>(mutexName);
    if (lock->TryAcquire()) {
        lock_ = std::move(lock);
    } else {
        // Construction carries on without the lock, so a copy that may not run still becomes the
        // current instance and runs the startup hooks; runnable_ carries the verdict.
        runnable_ = false;
        lockError_ = lock->OpenError();
        // No open error means that the lock exists but is taken, so its holder is recorded as the
        // running copy.
        if (lockError_ == 0) runningCopy_ = lock->Holder();
    }
    instance_ = instance;
    previous_ = previous;
    commandLine_ = commandLine;
    showCommand_ = showCommand;
    g_current = this;
    // Raised before the startup hooks, so they already see the mark.
    SetMultiThreaded(true);
    ThreadObjectMap().Set(nullptr);
    ThreadObjectMap().Get();
    CAppHooks::Instance()->RunList(CAppHooks::kStartup);
}

CAppInstance::~CAppInstance() {
    // Must come first: the hooks below detach per-thread values, which running threads could still
    // be using. The instance lock goes after the hooks, so another copy cannot take it while
    // shutdown work is under way.
    CThreadRegistry::Instance()->WaitAll();
    SetMultiThreaded(false);
    CAppHooks::Instance()->RunList(CAppHooks::kShutdown);
    lock_.reset();
    CAppInstance* self = this;
    // Clears the pointer only if it still names this object, so an instance created later stays
    // current.
    g_current.compare_exchange_strong(self, nullptr);
}

CAppInstance* CAppInstance::Current() {
    return g_current.load();
}
