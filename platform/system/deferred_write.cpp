#include "platform/system/deferred_write.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <pthread.h>

#include "platform/system/debug.h"
#include "platform/system/files.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

void TheWriterAfterFork();

struct PendingFile {
    std::string path;
    std::vector<FileRegion> regions;
    // Regions whose write failed (a full disk, say), kept for the next try: with the next region handed
    // over for the file, or the next flush. Not tried again on their own, so a file that cannot be written
    // does not fail every interval.
    bool held = false;
};

class Writer {
  public:
    Writer() {
        pthread_atfork(nullptr, nullptr, [] { TheWriterAfterFork(); });
    }
    ~Writer() { Stop(); }

    // In the child of a fork only the forking thread goes on: the writer thread is forgotten (its handle
    // left behind) and the locks made anew, so the child starts a writer of its own when it needs one.
    void ForgetAfterFork() {
        thread_ = nullptr;
        new (&m_) std::mutex;
        new (&wake_) std::condition_variable;
        new (&done_) std::condition_variable;
        writing_ = false;
        stop_ = false;
    }

    void Defer(std::string path, uint64_t offset, const void* data, size_t n) {
        std::lock_guard<std::mutex> lock(m_);
        PendingFile* file = nullptr;
        for (PendingFile& f : pending_) {
            if (f.path == path) file = &f;
        }
        if (!file) {
            pending_.push_back(PendingFile{std::move(path), {}});
            file = &pending_.back();
        }
        file->held = false;
        // A region at the same place and of the same size is taken over (moved behind the others, so the
        // order of the writes stays that of the calls).
        auto& regions = file->regions;
        auto same = std::find_if(regions.begin(), regions.end(), [&](const FileRegion& r) {
            return r.offset == offset && r.bytes.size() == n;
        });
        if (same != regions.end()) {
            std::rotate(same, same + 1, regions.end());
            if (n) std::memcpy(regions.back().bytes.data(), data, n);
        } else {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            regions.push_back(FileRegion{offset, std::vector<uint8_t>(p, p + n)});
        }
        StartLocked();
        wake_.notify_one();
    }

    bool Flush() {
        std::unique_lock<std::mutex> lock(m_);
        const uint64_t failedBefore = failedWrites_;
        if (!pending_.empty() || writing_) {
            ++flushes_;
            StartLocked();
            wake_.notify_one();
        }
        // A timed write that fails while this waits holds its regions again; the flush asked for writes
        // them once more and lets go of them then.
        done_.wait(lock, [&] { return pending_.empty() && !writing_; });
        return failedWrites_ == failedBefore;
    }

    void SetInterval(int ms) {
        std::lock_guard<std::mutex> lock(m_);
        interval_ = std::chrono::milliseconds(ms < 0 ? 0 : ms);
        wake_.notify_one();
    }

    std::vector<DeferredWriteFailure> TakeFailures() {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<DeferredWriteFailure> out;
        out.swap(failures_);
        hasFailures_.store(false, std::memory_order_relaxed);
        return out;
    }
    bool HasFailures() const { return hasFailures_.load(std::memory_order_relaxed); }

    void Stop() {
        std::thread* thread;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!thread_) return;
            stop_ = true;
            wake_.notify_one();
            thread = thread_;
        }
        thread->join();
        std::lock_guard<std::mutex> lock(m_);
        delete thread;
        thread_ = nullptr;
    }

  private:
    void StartLocked() {
        if (thread_) return;
        stop_ = false;
        thread_ = new std::thread([this] { Run(); });
    }

    // Puts the regions of a failed timed write back, before anything handed over for the file since.
    void HoldLocked(PendingFile&& failed) {
        for (PendingFile& f : pending_) {
            if (f.path != failed.path) continue;
            std::vector<FileRegion> regions;
            for (FileRegion& r : failed.regions) {
                const bool replaced =
                    std::any_of(f.regions.begin(), f.regions.end(), [&](const FileRegion& n) {
                        return n.offset == r.offset && n.bytes.size() == r.bytes.size();
                    });
                if (!replaced) regions.push_back(std::move(r));
            }
            regions.insert(regions.end(), std::make_move_iterator(f.regions.begin()),
                           std::make_move_iterator(f.regions.end()));
            f.regions = std::move(regions);
            return;
        }
        failed.held = true;
        pending_.push_back(std::move(failed));
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            // A flush and the end write everything, held regions too, and give up what fails then.
            const bool final = flushes_ > 0 || stop_;
            const bool work = std::any_of(pending_.begin(), pending_.end(),
                                          [&](const PendingFile& f) { return final || !f.held; });
            if (!work) {
                if (stop_) break;
                wake_.wait(lock);
                continue;
            }
            const Clock::time_point due = lastWrite_ + interval_;
            if (!final && Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            std::vector<PendingFile> batch;
            if (final) {
                batch.swap(pending_);
            } else {
                auto held = std::stable_partition(pending_.begin(), pending_.end(),
                                                  [](const PendingFile& f) { return !f.held; });
                batch.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(held));
                pending_.erase(pending_.begin(), held);
            }
            flushes_ = 0;
            writing_ = true;
            lock.unlock();
            std::vector<DeferredWriteFailure> failed;
            std::vector<size_t> failedFiles;
            for (size_t i = 0; i < batch.size(); ++i) {
                if (!WriteFileRegions(batch[i].path, batch[i].regions)) {
                    failed.push_back({batch[i].path, LastErrorCode()});
                    failedFiles.push_back(i);
                }
            }
            lock.lock();
            lastWrite_ = Clock::now();
            writing_ = false;
            if (!failed.empty()) {
                failedWrites_ += failed.size();
                failures_.insert(failures_.end(), failed.begin(), failed.end());
                hasFailures_.store(true, std::memory_order_relaxed);
                if (!final)
                    for (size_t i : failedFiles) HoldLocked(std::move(batch[i]));
            }
            done_.notify_all();
        }
        done_.notify_all();
    }

    std::mutex m_;
    std::condition_variable wake_; // the writer: something to do
    std::condition_variable done_; // flushers: a batch ended
    std::vector<PendingFile> pending_;
    std::vector<DeferredWriteFailure> failures_;
    std::atomic<bool> hasFailures_{false};
    uint64_t failedWrites_ = 0;
    uint64_t flushes_ = 0; // flushes asked for since the last batch
    bool writing_ = false;
    bool stop_ = false;
    std::chrono::milliseconds interval_{kDeferredWriteIntervalMs};
    Clock::time_point lastWrite_{};
    std::thread* thread_ = nullptr;
};

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

void TheWriterAfterFork() {
    TheWriter().ForgetAfterFork();
}

} // namespace

void DeferFileRegion(std::string_view name, uint64_t offset, const void* data, size_t n) {
    std::string path(name);
    if (path.empty() || (path[0] != '/' && path[0] != '\\')) path = CurrentDirectory() + "/" + path;
    TheWriter().Defer(std::move(path), offset, data, n);
}

bool FlushDeferredWrites() {
    return TheWriter().Flush();
}

void SetDeferredWriteInterval(int ms) {
    TheWriter().SetInterval(ms);
}

bool HasDeferredWriteFailures() {
    return TheWriter().HasFailures();
}

std::vector<DeferredWriteFailure> TakeDeferredWriteFailures() {
    return TheWriter().TakeFailures();
}

void StopDeferredWriter() {
    TheWriter().Stop();
}

} // namespace plat
