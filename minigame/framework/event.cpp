#include "minigame/framework/event.h"

void CEvent::Set() {
    {
        CScopedLock lock(lock_);
        set_ = true;
    }
    // Signalled last: a woken thread may destroy the event's owner at once.
    event_.Set();
}

void CEvent::Reset() {
    CScopedLock lock(lock_);
    event_.Reset();
    set_ = false;
}

int CEvent::Wait(uint32_t ms) {
    return event_.Wait(ms) ? 0 : 1;
}

bool CEvent::IsSet() {
    CScopedLock lock(lock_);
    return set_;
}
