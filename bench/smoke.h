// The test suite's short pass over every benchmark (bench_table.py smoke) sets ORR_BENCH_SMOKE: only whether
// each benchmark still runs is looked at then, so the benchmarks whose set-up outweighs a few iterations
// build a small one (a shorter ring of frames, fewer pictures, fewer fixed iterations).
#pragma once

#include <cstdlib>

namespace bench {

inline bool Smoke() {
    static const bool smoke = [] {
        const char* s = std::getenv("ORR_BENCH_SMOKE");
        return s && *s && *s != '0';
    }();
    return smoke;
}

// full in a measuring run, small in the short pass.
template <class T> T Sized(T full, T small) {
    return Smoke() ? small : full;
}

} // namespace bench
