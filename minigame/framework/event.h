// An auto-reset event with a mirrored "set" flag: a wait consumes the signal, while the flag stays set until
// Reset. It sits on the platform's event, so the threads that wait on it take part in settling.
#pragma once

#include <cstdint>

#include "minigame/framework/lock.h"
#include "platform/system/event.h"

// A time-out without limit (-1 milliseconds).
constexpr uint32_t kInfiniteWait = plat::kWaitInfinite;

class CEventBase {
  public:
    virtual void Set() = 0;
    virtual void Reset() = 0;
    // 0 when signalled, 1 on time-out, 2 when the wait failed.
    virtual int Wait(uint32_t ms) = 0;
    virtual plat::Event* GetHandle() = 0;
    virtual bool IsSet() = 0;
    virtual ~CEventBase() = default;
};

class CEvent : public CEventBase {
  public:
    CEvent() = default;
    ~CEvent() noexcept override = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set() override;
    void Reset() override;
    int Wait(uint32_t ms) override;
    plat::Event* GetHandle() override { return &event_; }
    bool IsSet() override;

  private:
    plat::Event event_;
    bool set_ = false;
    CCriticalSection lock_;
};
