// The calling thread's processor time in seconds: what a measure costs the thread itself, whatever else the
// machine runs meanwhile.
#pragma once

#include <time.h>

namespace bench {

inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace bench
