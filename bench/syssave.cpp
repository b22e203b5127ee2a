// Cost of recording one read message on the calling thread (wall time): the read-text bit is set and the
// region handed on to be written. Back to back, and as single calls spaced like frames with the writer
// thread doing its work in between, reported as the median, 99th percentile and worst call. Beside the
// spaced calls: the second mark of a frame (the call's own work, its memory still warm), an empty call and
// a read of 32 pages nothing else touches (what the machine's own cold memory costs after a frame's pause).
#include "bench/smoke.h"
#include "engine/shell/services/syssave.h"
#include "testkit/platform/tempdir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void StartGame() {
    SYS_ResetSysSave();
    SYS_LoadViewFlags();
    SYS_LoadReplayNos();
    SYS_LoadGameFlags();
    SYS_LoadReadFlags();
    SYS_EnterReadScript(ScriptIdTable[0]);
}

void BM_SetReadMessage(benchmark::State& state) {
    tk::TempGameDir dir("orr-bench-syssave");
    StartGame();
    int32_t m = 0;
    for (auto _ : state) {
        SYS_SetReadMessage(m); // records the previous message: one region write
        m = (m + 1) % kSysSaveMessages;
    }
}
BENCHMARK(BM_SetReadMessage)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Single calls range(0) ms apart (one a frame), each timed alone after an untimed before(); the median, 99th
// percentile and worst call as counters.
template <class Call, class Before = void (*)()>
void SpacedLikeFrames(
    benchmark::State& state, Call call, Before before = [] {}) {
    const auto spacing = std::chrono::microseconds(state.range(0) * 1000 + 667);
    std::vector<double> us;
    us.reserve(size_t(state.max_iterations));
    Clock::time_point next = Clock::now();
    for (auto _ : state) {
        next += spacing;
        std::this_thread::sleep_until(next);
        before();
        const Clock::time_point t0 = Clock::now();
        call();
        const Clock::time_point t1 = Clock::now();
        const double took = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(took);
        us.push_back(took * 1e6);
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) {
        return us.empty() ? 0.0 : us[std::min(us.size() - 1, size_t(q * double(us.size())))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = us.empty() ? 0.0 : us.back();
}

// One call a frame across many scripts, so each call marks a new bit; the file is written behind the calls
// every half second as in a game.
void BM_SetReadMessageSpacedLikeFrames(benchmark::State& state) {
    tk::TempGameDir dir("orr-bench-syssave");
    StartGame();
    int32_t m = 0, row = 0;
    SpacedLikeFrames(state, [&] {
        SYS_SetReadMessage(m);
        if (++m == kSysSaveMessages) {
            m = 0;
            row = (row + 1) % 790;
            SYS_EnterReadScript(ScriptIdTable[row]);
        }
    });
    SYS_FlushSysSave();
}
// The same loop with nothing timed but two clock reads, the writer thread idle: the tail of the machine
// itself (a woken thread's first steps, interrupts, other work on the core), beside the marks' tail.
void BM_NothingSpacedLikeFrames(benchmark::State& state) {
    SpacedLikeFrames(state, [] {});
}
// Two marks a frame, the second timed: what the call itself costs once its code and data are at hand.
void BM_SecondMarkOfAFrameSpacedLikeFrames(benchmark::State& state) {
    tk::TempGameDir dir("orr-bench-syssave");
    StartGame();
    int32_t m = 0;
    auto mark = [&] {
        SYS_SetReadMessage(m);
        m = (m + 1) % kSysSaveMessages;
    };
    SpacedLikeFrames(state, mark, mark);
    SYS_FlushSysSave();
}
// One byte read from each of 32 pages that nothing else touches, once a frame.
void BM_ColdPagesSpacedLikeFrames(benchmark::State& state) {
    static std::vector<uint8_t> pages(32 * 4096, 1);
    uint32_t sum = 0;
    SpacedLikeFrames(state, [&] {
        for (size_t p = 0; p < 32; ++p) sum += pages[p * 4096 + p * 64];
        benchmark::DoNotOptimize(sum);
    });
}
const int kSpacedCalls = bench::Sized(600, 20);
BENCHMARK(BM_SetReadMessageSpacedLikeFrames)
    ->Arg(16)
    ->Iterations(kSpacedCalls)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NothingSpacedLikeFrames)
    ->Arg(16)
    ->Iterations(kSpacedCalls)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_SecondMarkOfAFrameSpacedLikeFrames)
    ->Arg(16)
    ->Iterations(kSpacedCalls)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdPagesSpacedLikeFrames)
    ->Arg(16)
    ->Iterations(kSpacedCalls)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
