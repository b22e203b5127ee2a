// Times an operation and a memcpy of the same bytes in the same iterations, by wall clock and by the calling
// thread's processor time, and reports both with their ratios as the counters the bench table reads.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>

#include "bench/thread_clock.h"

namespace bench {

class AgainstMemcpy {
  public:
    AgainstMemcpy(void* dst, const void* src, std::size_t bytes) : dst_(dst), src_(src), bytes_(bytes) {}

    // One iteration: the operation, then the copy.
    template <class Op> void Iteration(Op&& op) {
        double t = Now(), c = ThreadSeconds();
        op();
        op_ += Now() - t;
        opCpu_ += ThreadSeconds() - c;
        t = Now(), c = ThreadSeconds();
        std::memcpy(dst_, src_, bytes_);
        benchmark::DoNotOptimize(dst_);
        benchmark::ClobberMemory();
        copy_ += Now() - t;
        copyCpu_ += ThreadSeconds() - c;
    }

    // "<name>_us", "memcpy_us", "ratio" (wall clock) and "ratio_cpu" (processor time).
    void Report(benchmark::State& state, const std::string& name) const {
        const double n = double(state.iterations());
        state.counters[name + "_us"] = op_ * 1e6 / n;
        state.counters["memcpy_us"] = copy_ * 1e6 / n;
        state.counters["ratio"] = op_ / copy_;
        state.counters["ratio_cpu"] = opCpu_ / copyCpu_;
    }

  private:
    static double Now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void* dst_;
    const void* src_;
    std::size_t bytes_;
    double op_ = 0, opCpu_ = 0, copy_ = 0, copyCpu_ = 0;
};

} // namespace bench
