// Cost of showing one 800x600 24-bit frame in the offscreen window, beside a plain copy of the same bytes.
#include "platform/host/host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace h = plat::host;

namespace {

constexpr int kW = 800, kH = 600;
constexpr std::size_t kBytes = std::size_t(kW) * kH * 3; // 1,440,000

h::LResult Proc(h::Wnd wnd, h::Msg kind, h::WParam wp, h::LParam lp) {
    return h::DefaultHandling(wnd, kind, wp, lp);
}

h::Wnd Window() {
    static h::Wnd wnd = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string why;
        if (!h::Init(&why)) {
            std::cerr << why << "\n";
            std::exit(1);
        }
        h::RegisterClass({"Present Bench", Proc, 0, 0, true});
        h::Wnd w = h::CreateWindow("Present Bench", "bench", 0, 0, kW, kH);
        h::ShowWindow(w, true);
        h::Message m;
        h::Peek(&m);
        return w;
    }();
    return wnd;
}

std::vector<std::uint8_t> Frame() {
    std::vector<std::uint8_t> px(kBytes);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    return px;
}

void BM_PresentFrame(benchmark::State& state) {
    const h::Wnd wnd = Window();
    const std::vector<std::uint8_t> px = Frame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(h::Present(wnd, px.data(), kW, kH, kW * 3));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    const std::vector<std::uint8_t> src = Frame();
    std::vector<std::uint8_t> dst(kBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

} // namespace
