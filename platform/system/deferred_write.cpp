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
#include <sched.h>

#include "platform/system/debug.h"
#include "platform/system/files.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

void TheWriterAfterFork();

struct PendingFile {
    std::string path;
    std::vector<FileRegion> regions;
    std::vector<FileRegion> spare; // written before: buffers for the next regions of their size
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

    void Defer(std::string_view path, uint64_t offset, const void* data, size_t n) {
        // The writer is not woken (see the header): it looks for work once an interval by itself.
        std::lock_guard<std::mutex> lock(m_);
        PendingFile* file = nullptr;
        for (PendingFile& f : pending_) {
            if (f.path == path) {
                file = &f;
                break;
            }
        }
        if (!file) {
            // A file of the last batch comes back with its buffers, so a caller that hands over the same
            // regions again and again allocates nothing.
            auto back = std::find_if(written_.begin(), written_.end(),
                                     [&](const PendingFile& f) { return f.path == path; });
            if (back != written_.end()) {
                pending_.push_back(std::move(*back));
                written_.erase(back);
            } else {
                pending_.push_back(PendingFile{std::string(path), {}, {}});
            }
            file = &pending_.back();
        }
        file->held = false;
        // A region at the same place and of the same size is taken over (moved behind the others, so the
        // order of the writes stays that of the calls).
        // The search goes from the newest region, which a caller handing over the same one again finds first.
        auto& regions = file->regions;
        auto same = std::find_if(regions.rbegin(), regions.rend(), [&](const FileRegion& r) {
            return r.offset == offset && r.bytes.size() == n;
        });
        if (same != regions.rend()) {
            std::rotate(same.base() - 1, same.base(), regions.end());
        } else {
            auto& spare = file->spare;
            auto fits = std::find_if(spare.begin(), spare.end(),
                                     [&](const FileRegion& r) { return r.bytes.size() == n; });
            if (fits != spare.end()) {
                regions.push_back(std::move(*fits));
                spare.erase(fits);
                regions.back().offset = offset;
            } else {
                regions.push_back(FileRegion{offset, std::vector<uint8_t>(n)});
            }
        }
        if (n) std::memcpy(regions.back().bytes.data(), data, n);
        StartLocked();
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
        // The writer yields to the callers: woken by its timer, it never preempts a thread that shares its
        // core (a frame loop handing bytes over); it still gets its share of the processor.
        sched_param batch{};
        batch.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            // A flush and the end write everything, held regions too, and give up what fails then.
            const bool final = flushes_ > 0 || stop_;
            const bool work = std::any_of(pending_.begin(), pending_.end(),
                                          [&](const PendingFile& f) { return final || !f.held; });
            if (!work) {
                // A flush that found its work already in a batch is answered: the next timed write is not
                // a final one, so a failure there holds its regions.
                flushes_ = 0;
                if (stop_) break;
                // Idle: what is handed over meanwhile waits one interval at most.
                wake_.wait_for(lock, std::max(interval_, std::chrono::milliseconds(1)));
                continue;
            }
            const Clock::time_point due = lastWrite_ + interval_;
            if (!final && Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            // The pending list keeps its room; the files go into the batch whole.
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
            // The written regions become the files' spare buffers (those spare before are let go here); a
            // failed write keeps its regions to be tried again.
            for (size_t i = 0, k = 0; i < batch.size(); ++i) {
                if (!final && k < failedFiles.size() && failedFiles[k] == i) {
                    ++k;
                    continue;
                }
                batch[i].spare.swap(batch[i].regions);
                batch[i].regions.clear();
            }
            lock.lock();
            lastWrite_ = Clock::now();
            writing_ = false;
            if (!failed.empty()) {
                failedWrites_ += failed.size();
                failures_.insert(failures_.end(), failed.begin(), failed.end());
                hasFailures_.store(true, std::memory_order_relaxed);
                if (!final) {
                    for (size_t i : failedFiles) HoldLocked(std::move(batch[i]));
                    for (size_t i = failedFiles.size(); i-- > 0;) batch.erase(batch.begin() + failedFiles[i]);
                }
            }
            written_.swap(batch);
            done_.notify_all();
            // The batch before this one is let go with the lock free, so no caller waits on its frees.
            lock.unlock();
            batch = {};
            lock.lock();
        }
        done_.notify_all();
    }

    std::mutex m_;
    std::condition_variable wake_; // the writer: something to do
    std::condition_variable done_; // flushers: a batch ended
    std::vector<PendingFile> pending_;
    std::vector<PendingFile> written_; // the last batch, kept for its buffers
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
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
        TheWriter().Defer(name, offset, data, n); // a file already pending costs no allocation
        return;
    }
    TheWriter().Defer(CurrentDirectory() + "/" + std::string(name), offset, data, n);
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
