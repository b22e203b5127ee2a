// Threads of the platform layer: a body run once on its own thread, joined by Join or the destructor.
// A thread started here takes part in event settling (platform/system/event.h).
#pragma once

#include <pthread.h>
#include <sys/single_threaded.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace plat {

// True while the process has never started a second thread: data no other thread can see needs no atomic
// operations then.
inline bool ProcessIsSingleThreaded() {
    return __libc_single_threaded;
}

struct ThreadRecord;

class Thread {
  public:
    Thread();
    ~Thread(); // joins
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a thread with the given stack size in bytes (0 = the system's default; a size below
    // the system's minimum is raised to it). False when a thread is already running or could not be created.
    bool Start(std::function<void()> body, size_t stackSize = 0);
    // Waits for the body to return (nothing when not started or already joined). Joining from the thread
    // itself detaches it instead.
    void Join();
    bool Started() const { return started_; }
    // True until the body has returned.
    bool Running() const;
    // The OS id of the thread while its body runs (CurrentThreadId there), else -1.
    int Id() const;

  private:
    pthread_t thread_{};
    bool started_ = false;
    std::shared_ptr<ThreadRecord> record_;
};

// The OS id of the calling thread (gettid). Ids are reused once a thread has ended.
int CurrentThreadId();

// While set, every Thread::Start fails as if the system could create no thread (for tests of that path).
// Returns the previous setting.
bool SetThreadCreationFails(bool fail);

} // namespace plat
