/*
 * Keeps a process-wide tally of live critical sections, raises the errors for unbalanced use, and
 * implements the scoped holder, which counts its own entries so that destruction leaves those
 * still outstanding.
 */
#include "minigame/framework/lock.h"

#include "minigame/framework/exception.h"
#include "platform/system/thread.h"

namespace {

std::atomic<int> g_liveSections{0};

} // namespace

int FetchCurrentThreadId() {
    return plat::CurrentThreadId();
}

CCriticalSection::CCriticalSection() {
    g_liveSections.fetch_add(1, std::memory_order_relaxed);
}

CCriticalSection::~CCriticalSection() noexcept(false) {
    // Comes before the depth check, so a section destroyed while entered is off the tally even
    // though the destructor then raises.
    g_liveSections.fetch_sub(1, std::memory_order_relaxed);
    if (count_ == 0) return;
    // The section goes first; a holder that is this thread gives the mutex back so that it can go.
    if (owner_.load(std::memory_order_relaxed) == CurrentThreadId()) mutex_.unlock();
    throw CRuntimeException("CCriticalSectionをEnterした回数だけLeaveしないまま終了している");
}

void CCriticalSection::RaiseNotEntered() {
    throw CRuntimeException("CCriticalSectionをEnterしていないのにLeaveしている");
}

int CCriticalSection::LiveCount() {
    return g_liveSections.load();
}

CScopedLock::CScopedLock(CLockable& lockable) : lockable_(&lockable), count_(0) {
    lockable_->Enter();
    count_ = 1;
}

CScopedLock::~CScopedLock() {
    Release();
}

void CScopedLock::Relock() {
    lockable_->Enter();
    ++count_;
}

void CScopedLock::Unlock() {
    lockable_->Leave();
    --count_;
}

void CScopedLock::Release() {
    while (count_ > 0) {
        // Lowered before Leave, so an entry whose Leave raises is not left a second time.
        --count_;
        lockable_->Leave();
    }
}
