// Two measures taken in the same iterations, in alternate order, each timed by the calling thread's
// processor time: the two share the machine's moments, so their ratio holds on a busy machine.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/thread_clock.h"

namespace bench {

class TakingTurns {
  public:
    // One iteration: a and b, the one that went second the time before first.
    template <class A, class B> void Iteration(A&& a, B&& b) {
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == aFirst_;
            const double t = ThreadSeconds();
            if (first)
                a();
            else
                b();
            benchmark::ClobberMemory();
            (first ? a_ : b_) += ThreadSeconds() - t;
        }
        aFirst_ = !aFirst_;
    }

    // Each one's microseconds an iteration, as the counters aName and bName.
    void Report(benchmark::State& state, const char* aName, const char* bName) const {
        const double n = double(state.iterations());
        state.counters[aName] = a_ * 1e6 / n;
        state.counters[bName] = b_ * 1e6 / n;
    }

  private:
    double a_ = 0, b_ = 0;
    bool aFirst_ = true;
};

} // namespace bench
