/*
 * Runs a body on a pthread and keeps a ThreadRecord of it in the registry shared with events.
 * Start registers the record and hands it over with the body in a heap block; ThreadEntry fills it
 * in, runs the body, then marks it ended and unregisters it under EventMutex. The Thread object
 * shares ownership of the record, so Running and Id still answer after the thread has ended.
 */
#include "platform/system/thread.h"

#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/system/thread_record.h"

namespace plat {
namespace {

std::atomic<bool> g_creationFails{false};

struct StartBlock {
    std::shared_ptr<ThreadRecord> record;
    std::function<void()> body;
};

void RunBody(const std::function<void()>& body) noexcept {
    // An exception that leaves a thread's body ends the program, as it would on a std::thread.
    body();
}

void* ThreadEntry(void* arg) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
    ThreadRecord* rec = block->record.get();
    rec->tid = CurrentThreadId();
    CurrentThreadRecord() = rec;
    RunBody(block->body);
    // Destroys the body's captures before the record is marked ended, so Running stays true until
    // their destructors are done.
    block->body = nullptr;
    {
        std::lock_guard<std::mutex> lock(EventMutex());
        rec->ended = true;
        rec->tid = -1;
        auto& reg = ThreadRegistry();
        reg.erase(std::remove(reg.begin(), reg.end(), rec), reg.end());
        EventCondition().notify_all();
    }
    CurrentThreadRecord() = nullptr;
    return nullptr;
}

size_t StackSizeFor(size_t requested) {
    long minimum = sysconf(_SC_THREAD_STACK_MIN);
    size_t least = minimum > 0 ? static_cast<size_t>(minimum) : static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = std::max(requested, least);
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return size;
    const size_t p = static_cast<size_t>(page);
    // Rounds up to whole pages: with 4096-byte pages, 20000 becomes 5 pages, 20480.
    return (size + p - 1) / p * p;
}

} // namespace

Thread::Thread() = default;

Thread::~Thread() {
    Join();
}

bool Thread::Start(std::function<void()> body, size_t stackSize) {
    if (started_ || !body) return false;
    if (g_creationFails.load()) return false;
    auto rec = std::make_shared<ThreadRecord>();
    {
        std::lock_guard<std::mutex> lock(EventMutex());
        // Registered before the thread exists: a short body could otherwise unregister first and
        // leave a dangling pointer behind.
        ThreadRegistry().push_back(rec.get());
    }
    auto* block = new StartBlock{rec, std::move(body)};
    pthread_attr_t attr;
    int err = pthread_attr_init(&attr);
    if (err == 0 && stackSize != 0) err = pthread_attr_setstacksize(&attr, StackSizeFor(stackSize));
    if (err == 0) err = pthread_create(&thread_, &attr, ThreadEntry, block);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        // No thread took over the block, so it is freed here and the registration undone.
        delete block;
        std::lock_guard<std::mutex> lock(EventMutex());
        auto& reg = ThreadRegistry();
        reg.erase(std::remove(reg.begin(), reg.end(), rec.get()), reg.end());
        return false;
    }
    started_ = true;
    record_ = std::move(rec);
    return true;
}

void Thread::Join() {
    if (!started_) return;
    started_ = false;
    // A thread cannot wait for its own end; detaching lets the system free it when it returns.
    if (pthread_equal(thread_, pthread_self()))
        pthread_detach(thread_);
    else
        pthread_join(thread_, nullptr);
}

bool Thread::Running() const {
    if (!record_) return false;
    std::lock_guard<std::mutex> lock(EventMutex());
    return !record_->ended;
}

int Thread::Id() const {
    // Still -1 just after Start, until the new thread has stored its id.
    return record_ ? record_->tid.load() : -1;
}

int CurrentThreadId() {
    static thread_local int id = static_cast<int>(syscall(SYS_gettid));
    return id;
}

bool SetThreadCreationFails(bool fail) {
    return g_creationFails.exchange(fail);
}

} // namespace plat
