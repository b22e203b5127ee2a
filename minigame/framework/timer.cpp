/*
 * Measures elapsed time as the distance between the process clock and a movable base, and fires
 * callbacks on that scale. Time sources count themselves under one mutex: the first creates the
 * shared resolution object, the last deletes it. A timer list keeps a handle to a source, stores
 * due times as elapsed values of it and compares them in RunDue, so pausing the source holds its
 * timers back. Nothing fires unless the owner keeps calling RunDue.
 */
#include "minigame/framework/timer.h"

#include <mutex>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/debug.h"

namespace {

// Time sources come and go at start-up and shutdown; the count and the shared object have a lock anyway.
std::mutex& ResolutionMutex() {
    // Built on first use, so a time source constructed during static initialisation finds a
    // working mutex.
    static std::mutex m;
    return m;
}
int g_liveSources = 0;
CTimerResolution* g_resolution = nullptr;

} // namespace

// ---- CTimerResolution ----

CTimerResolution::CTimerResolution() {
    const plat::TimerCaps caps = plat::GetTimerCaps();
    periodMax_ = caps.periodMax;
    if (caps.periodMin < 10) {
        multimedia_ = true;
        periodMin_ = caps.periodMin;
        plat::BeginTimerPeriod(periodMin_);
    } else {
        multimedia_ = false;
        periodMin_ = 1;
    }
}

CTimerResolution::~CTimerResolution() {
    if (multimedia_) plat::EndTimerPeriod(periodMin_);
}

CTimerResolution* CTimerResolution::Current() {
    std::lock_guard<std::mutex> lock(ResolutionMutex());
    return g_resolution;
}

int CTimerResolution::LiveSources() {
    std::lock_guard<std::mutex> lock(ResolutionMutex());
    return g_liveSources;
}

// ---- CTimeSource ----

CTimeSource::CTimeSource() {
    {
        std::lock_guard<std::mutex> lock(ResolutionMutex());
        if (g_liveSources++ == 0) g_resolution = new CTimerResolution;
    }
    base_ = Now();
}

CTimeSource::~CTimeSource() {
    std::lock_guard<std::mutex> lock(ResolutionMutex());
    if (--g_liveSources == 0) {
        delete g_resolution;
        g_resolution = nullptr;
    }
}

uint32_t CTimeSource::Now() {
    // The multimedia clock and the tick count are both the program's one clock.
    return plat::NowMs();
}

uint32_t CTimeSource::Restart() {
    const uint32_t now = Now();
    base_ = now;
    pauseDepth_ = 0;
    return now;
}

uint32_t CTimeSource::Elapsed() {
    // Unsigned subtraction survives a wrap of the clock: base 0xFFFFFFF0 and time 0x10 give 0x20,
    // 32 ms.
    return (pauseDepth_ > 0 ? pauseTime_ : Now()) - base_;
}

uint32_t CTimeSource::SetElapsed(uint32_t value) {
    base_ = (pauseDepth_ > 0 ? pauseTime_ : Now()) - value;
    return base_;
}

void CTimeSource::Pause() {
    if (pauseDepth_++ == 0) pauseTime_ = Now();
}

void CTimeSource::Resume() {
    if (pauseDepth_ == 0) return;
    // Moves the base by the paused span. With base 1000, paused at 1500 and resumed at 1800, it
    // becomes 1300 and Elapsed still reads 500.
    if (--pauseDepth_ == 0) base_ += Now() - pauseTime_;
}

// ---- CTimerList ----

CTimerList::CTimerList() : source_(new CTimeSource, true) {}

CTimerList::~CTimerList() {
    entries_.clear();
    source_.Release();
}

int CTimerList::AddTimer(int id, uint32_t delay, int32_t period, uint32_t count,
                         CSharedHandle<function_callback> callback) {
    if (count == 0 && period <= 0) {
        plat::DebugOutput("CTimerList::AddTimer: timer " + std::to_string(id) +
                          " repeats without end but has period " + std::to_string(period) + "; not added\n");
        return -1;
    }
    auto* entry = new CTimerEntry;
    entry->id = id;
    entry->due = delay + source_.GetOrThrow()->Elapsed();
    entry->period = period;
    entry->count = count;
    entry->callback = callback;
    entry->cancelled = false;
    entries_.push_back(CSharedHandle<CTimerEntry>(entry, true));
    return 0;
}

void CTimerList::CancelTimer(int id) {
    for (auto& h : entries_) {
        CTimerEntry* e = h.GetOrThrow();
        if (e->id == id) e->cancelled = true;
    }
}

void CTimerList::RunDue() {
    // Read once for the whole pass, so time spent inside callbacks counts only at the next call.
    const uint32_t now = source_.GetOrThrow()->Elapsed();
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A copy of the entry's handle keeps it alive while its callback runs.
        CSharedHandle<CTimerEntry> handle = *it;
        CTimerEntry* e = handle.GetOrThrow();
        bool finished = e->cancelled;
        // The signed difference keeps the order right across a wrap, within 2^31 ms. Due 100,
        // period 50 and now 220 fire for 100, 150 and 200 and leave due at 250.
        while (static_cast<int32_t>(now - e->due) >= 0) {
            if (finished) break;
            e->callback.GetOrThrow()->Invoke();
            if (e->count != 0) {
                // A count of 0 never gets here and so never finishes; otherwise the firing that
                // finds 1 left is the last.
                if (e->count-- == 1) finished = true;
            }
            if (!finished) e->due += static_cast<uint32_t>(e->period);
        }
        if (finished)
            it = entries_.erase(it);
        else
            ++it;
    }
}

void CTimerList::SetTimeSource(CSharedHandle<CTimeSource> source) {
    source_ = source;
}

void CTimerList::ResetTimeSource(CTimeSource* source, bool owns, CRefCountBase* block) {
    CSharedHandle<CTimeSource> next;
    // Adopted into a local first, so an exception leaves the current source in place. Entries keep
    // their due values, which are then compared with the new source's time.
    next.AdoptChecked(source, owns, block);
    source_ = next;
}
