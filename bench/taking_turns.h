// Two measures taken in the same iterations, in alternate order, each timed by the calling thread's
// processor time: the two share the machine's moments, so their ratio holds on a busy machine. Each takes
// its turn as kTurn draws in a row, so that most of its draws find the caches as its own last draw left
// them, as they do for a program drawing frame after frame; with one draw a turn, each began where the
// other had filled the caches with its own pixels. A measure whose draws are long enough to fill the
// caches on their own (a whole frame of the mini-game) can take turns of one.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/thread_clock.h"

namespace bench {

class TakingTurns {
  public:
    static constexpr int kTurn = 4;

    explicit TakingTurns(int turn = kTurn) : turn_(turn) {}

    // One iteration: a turn of a and one of b, the one that went second the time before first.
    template <class A, class B> void Iteration(A&& a, B&& b) {
        double spent[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == aFirst_;
            const double t = ThreadSeconds();
            for (int r = 0; r < turn_; ++r) {
                if (first)
                    a();
                else
                    b();
                benchmark::ClobberMemory();
            }
            spent[first ? 0 : 1] = ThreadSeconds() - t;
        }
        a_ += spent[0];
        b_ += spent[1];
        if (spent[1] > 0) ratios_.push_back(spent[0] / spent[1]);
        aFirst_ = !aFirst_;
    }

    // Each one's microseconds a draw, as the counters aName and bName.
    void Report(benchmark::State& state, const char* aName, const char* bName) const {
        const double n = double(state.iterations()) * turn_;
        state.counters[aName] = a_ * 1e6 / n;
        state.counters[bName] = b_ * 1e6 / n;
    }

    // The iterations' ratios of a's time to b's: their median, lowest, worse quartile and highest, as the
    // counters ratio, ratio_min, ratio_q3 and ratio_max.
    void ReportRatios(benchmark::State& state) const {
        if (ratios_.empty()) return;
        std::vector<double> r = ratios_;
        std::sort(r.begin(), r.end());
        const auto at = [&r](double q) { return r[std::min(r.size() - 1, size_t(q * double(r.size())))]; };
        state.counters["ratio"] = at(0.5);
        state.counters["ratio_min"] = r.front();
        state.counters["ratio_q3"] = at(0.75);
        state.counters["ratio_max"] = r.back();
    }

  private:
    int turn_;
    double a_ = 0, b_ = 0;
    bool aFirst_ = true;
    std::vector<double> ratios_;
};

} // namespace bench
