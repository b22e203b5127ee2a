#include "platform/system/thread.h"

#include <algorithm>
#include <system_error>

#include "platform/system/thread_record.h"

namespace plat {

Thread::Thread() = default;

Thread::~Thread() {
    Join();
}

bool Thread::Start(std::function<void()> body) {
    if (thread_.joinable() || !body) return false;
    auto rec = std::make_shared<ThreadRecord>();
    {
        std::lock_guard<std::mutex> lock(EventMutex());
        ThreadRegistry().push_back(rec.get());
    }
    auto run = [rec, body = std::move(body)]() {
        CurrentThreadRecord() = rec.get();
        body();
        std::lock_guard<std::mutex> lock(EventMutex());
        rec->ended = true;
        auto& reg = ThreadRegistry();
        reg.erase(std::remove(reg.begin(), reg.end(), rec.get()), reg.end());
        EventCondition().notify_all();
        CurrentThreadRecord() = nullptr;
    };
    try {
        thread_ = std::thread(std::move(run));
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(EventMutex());
        auto& reg = ThreadRegistry();
        reg.erase(std::remove(reg.begin(), reg.end(), rec.get()), reg.end());
        return false;
    }
    record_ = std::move(rec);
    return true;
}

void Thread::Join() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

bool Thread::Running() const {
    if (!record_) return false;
    std::lock_guard<std::mutex> lock(EventMutex());
    return !record_->ended;
}

} // namespace plat
