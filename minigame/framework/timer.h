// Time in whole milliseconds: a stopwatch that can be paused (nested), the process-wide timer resolution that
// the first stopwatch sets up, and a list of timed callbacks run by their owner's thread.
#pragma once

#include <cstdint>
#include <list>

#include "minigame/framework/callback.h"
#include "minigame/framework/handle.h"

class CTimeSourceBase {
  public:
    virtual uint32_t Restart() = 0;
    virtual uint32_t Elapsed() = 0;
    virtual uint32_t SetElapsed(uint32_t value) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual ~CTimeSourceBase() = default;
};

class CTimeSource : public CTimeSourceBase {
  public:
    CTimeSource();
    ~CTimeSource() override;
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Starts again from 0, running; returns the clock's time.
    uint32_t Restart() override;
    // Milliseconds since the start, without the paused spans.
    uint32_t Elapsed() override;
    // Moves the start so that Elapsed reports the value; returns the new base.
    uint32_t SetElapsed(uint32_t value) override;
    // Pauses nest: the time stands still from the first Pause to the matching last Resume. A Resume without a
    // Pause does nothing.
    void Pause() override;
    void Resume() override;

    // The clock reading every time source uses (the multimedia clock or the tick count, both the program's
    // clock).
    static uint32_t Now();

  private:
    uint32_t base_ = 0;
    uint32_t pauseTime_ = 0;
    int pauseDepth_ = 0;
};

// Shared by every time source: created with the first and destroyed with the last.
class CTimerResolution {
  public:
    CTimerResolution();
    ~CTimerResolution();

    // True when the smallest period the system offers is below 10 ms: that period is begun for the process
    // and times come from the multimedia clock; else from the tick count, and no period is set.
    bool UsesMultimediaClock() const { return multimedia_; }
    uint32_t PeriodMin() const { return periodMin_; }
    uint32_t PeriodMax() const { return periodMax_; }

    // The live object, null while no time source exists; and the number of live time sources.
    static CTimerResolution* Current();
    static int LiveSources();

  private:
    bool multimedia_ = false;
    uint32_t periodMin_ = 1;
    uint32_t periodMax_ = 0;
};

class CTimerEntry {
  public:
    int id = 0;
    uint32_t due = 0;
    int32_t period = 0;
    uint32_t count = 0;
    CSharedHandle<function_callback> callback;
    bool cancelled = false;
};

class CTimerListBase {
  public:
    virtual int AddTimer(int id, uint32_t delay, int32_t period, uint32_t count,
                         CSharedHandle<function_callback> callback) = 0;
    virtual void CancelTimer(int id) = 0;
    virtual void RunDue() = 0;
    virtual void SetTimeSource(CSharedHandle<CTimeSource> source) = 0;
    virtual ~CTimerListBase() = default;
};

// Used by one thread only; takes no lock.
class CTimerList : public CTimerListBase {
  public:
    CTimerList();
    ~CTimerList() override;

    // Adds an entry due after delay ms on the list's time source, then every period ms, count times (0 =
    // until cancelled). 0; -1 (nothing added) for an endless entry whose period is not positive, which could
    // never stop firing.
    int AddTimer(int id, uint32_t delay, int32_t period, uint32_t count,
                 CSharedHandle<function_callback> callback) override;
    // Marks every entry of the id; the next RunDue drops them unfired.
    void CancelTimer(int id) override;
    // Fires every due entry, once for each period it has fallen behind, and drops the finished ones.
    void RunDue() override;
    void SetTimeSource(CSharedHandle<CTimeSource> source) override;
    CSharedHandle<CTimeSource> GetTimeSource() const { return source_; }
    // Replaces the time source with an object and optional block; a block without ownership raises
    // CSyntaxException.
    void ResetTimeSource(CTimeSource* source, bool owns, CRefCountBase* block);

    size_t Size() const { return entries_.size(); }

  private:
    std::list<CSharedHandle<CTimerEntry>> entries_;
    CSharedHandle<CTimeSource> source_;
};
