// Shared set-up of the blitter benchmarks: pixman when it is installed, the 800 x 600 frame size, the draw
// tables built once, and the pixel-rate counter (shown as px=<n>M/s: megapixels a second).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#if __has_include(<pixman.h>)
#include <pixman.h>
#define ORR_HAVE_PIXMAN 1
#endif

#include "engine/display/tables.h"

constexpr int kW = 800, kH = 600;

inline void EnsureTables() {
    static const bool built = [] {
        DRW_BuildTables(DrwTables);
        return true;
    }();
    (void)built;
}

inline void Rate(benchmark::State& state, int64_t pixels) {
    state.counters["px"] =
        benchmark::Counter(double(pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
}
