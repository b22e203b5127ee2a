// Threads of the platform layer: a body run once on its own thread, joined by Join or the destructor.
// A thread started here takes part in event settling (platform/system/event.h).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace plat {

struct ThreadRecord;

class Thread {
  public:
    Thread();
    ~Thread(); // joins
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body; false when a thread is already running or could not be created.
    bool Start(std::function<void()> body);
    // Waits for the body to return (nothing when not started or already joined). Joining from the thread
    // itself detaches it instead.
    void Join();
    bool Started() const { return thread_.joinable(); }
    // True until the body has returned.
    bool Running() const;

  private:
    std::thread thread_;
    std::shared_ptr<ThreadRecord> record_;
};

} // namespace plat
