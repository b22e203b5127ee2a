// Two measures taken in the same iterations, in alternate order, each timed by the calling thread's
// processor time: the two share the machine's moments, so their ratio holds on a busy machine. Each takes
// its turn as kTurn draws in a row, so that most of its draws find the caches as its own last draw left
// them, as they do for a program drawing frame after frame; with one draw a turn, each began where the
// other had filled the caches with its own pixels.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/thread_clock.h"

namespace bench {

class TakingTurns {
  public:
    static constexpr int kTurn = 4;

    // One iteration: a turn of a and one of b, the one that went second the time before first.
    template <class A, class B> void Iteration(A&& a, B&& b) {
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == aFirst_;
            const double t = ThreadSeconds();
            for (int r = 0; r < kTurn; ++r) {
                if (first)
                    a();
                else
                    b();
                benchmark::ClobberMemory();
            }
            (first ? a_ : b_) += ThreadSeconds() - t;
        }
        aFirst_ = !aFirst_;
    }

    // Each one's microseconds a draw, as the counters aName and bName.
    void Report(benchmark::State& state, const char* aName, const char* bName) const {
        const double n = double(state.iterations()) * kTurn;
        state.counters[aName] = a_ * 1e6 / n;
        state.counters[bName] = b_ * 1e6 / n;
    }

  private:
    double a_ = 0, b_ = 0;
    bool aFirst_ = true;
};

} // namespace bench
