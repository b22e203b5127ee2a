// Cost of showing the engine's 800 x 600 24-bit frame in the window, beside a plain copy of the same bytes
// in the same iterations: the frame is the window-side host image, presented as the window procedure does
// (DRW_PresentToWindow), in a window and in full screen, and through the copying hand-off for comparison.
// The window system is the one QT_QPA_PLATFORM names (offscreen when unset; xcb under Xvfb for a real
// server). On an X server the present converts the frame into one of the shared images and asks the server
// to copy (or scale) it into the window, without waiting for it; a frame presented while the server is
// still busy with the one before gives its place to the next. Each frame sent wakes the server through its
// socket, which costs the writing thread 10 to 30 us of kernel time on a virtual machine, inside the
// present's processor time. The server has read every line of the shared images, and when it ran on
// another core writing them again takes each back from that core's caches: the copy beside it writes
// 1.44 MB into memory this core alone holds, the present 1.92 MB into lines the server read, and a plain
// copy of the 1.92 MB into a shared image takes no less than the conversion does. The bench is pinned to its
// core, with Qt's thread that reads the server's answers, and the server is not: a server woken from the
// bench's core is often run on it at once, and then the wall clock also holds the server's copy or scaling.
// The rows that wait after each present (a round trip: the frame is then on the screen) add the server's
// whole copy or scaling to the wall clock wherever it runs. Counters: microseconds of each, and the present's
// time over the copy's (wall clock and this thread's processor time).
#include "bench/against_memcpy.h"
#include "engine/display/drw.h"
#include "engine/display/simd.h"
#include "engine/shell/images/img.h"
#include "platform/host/host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

namespace h = plat::host;

namespace {

constexpr int kW = 800, kH = 600;
constexpr std::size_t kBytes = std::size_t(kW) * kH * 3; // 1,440,000

h::LResult Proc(h::Wnd wnd, h::Msg kind, h::WParam wp, h::LParam lp) {
    return h::DefaultHandling(wnd, kind, wp, lp);
}

void Pump() {
    h::Message m;
    for (int i = 0; i < 50 && h::Peek(&m); ++i) h::Dispatch(m);
}

h::Wnd Window() {
    static h::Wnd wnd = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::string why;
        if (!h::Init(&why)) {
            std::cerr << why << "\n";
            std::exit(1);
        }
        h::RegisterClass({"Present Bench", Proc, 0, 0, true});
        h::Wnd w = h::CreateWindow("Present Bench", "bench", 0, 0, kW, kH);
        h::ShowWindow(w, true);
        Pump();
        return w;
    }();
    return wnd;
}

void Fill(std::uint8_t* px) {
    for (std::size_t i = 0; i < kBytes; ++i) px[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
}

// Arguments: 0 in a window, 1 in full screen; the vector level of the rows; 1 for the copying hand-off; 1 to
// wait after each present until the window system has carried it out.
void BM_PresentFrame(benchmark::State& state) {
    const h::Wnd wnd = Window();
    const bool full = state.range(0) != 0;
    const bool copying = state.range(2) != 0;
    const bool awaited = state.range(3) != 0;
    DRW_SetSimdLimit(int32_t(state.range(1)));
    if (full != h::IsFullScreen(wnd)) {
        if (!h::SetFullScreen(wnd, full, false)) {
            state.SkipWithError("no full screen here");
            return;
        }
        Pump();
    }
    const std::uint64_t shared = h::SharedPresentCount(wnd);
    const h::ImageHandle image = h::CreateImage(kW, kH, 24);
    BmpF frame;
    IMG_BorrowF(&frame, h::ImagePixels(image), kW, kH);
    Fill(frame.pixels);
    std::vector<std::uint8_t> dst(kBytes);
    bench::AgainstMemcpy timing(dst.data(), frame.pixels, kBytes);
    for (auto _ : state)
        timing.Iteration([&] {
            if (copying)
                h::Present(wnd, frame.pixels, kW, kH, kW * 3);
            else
                DRW_PresentToWindow(wnd, &frame, kW, kH, 0);
            if (awaited) h::AwaitPresented(wnd);
        });
    timing.Report(state, "present");
    int cw = 0, ch = 0;
    h::GetClientSize(wnd, &cw, &ch);
    const bool direct = h::SharedPresentCount(wnd) > shared;
    state.SetLabel(std::string(h::IsOffscreen() ? "offscreen" : "window system") + " client " +
                   std::to_string(cw) + "x" + std::to_string(ch) + (direct ? " shared memory" : ""));
    h::ClearPresented(wnd);
    h::DestroyImage(image);
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
}
BENCHMARK(BM_PresentFrame)
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({{0, 1}, {DRW_SIMD_AVX512, DRW_SIMD_AVX2, DRW_SIMD_SSSE3}, {0}, {0}})
    ->Args({0, DRW_SIMD_AVX512, 0, 1})
    ->Args({1, DRW_SIMD_AVX512, 0, 1})
    ->Args({0, DRW_SIMD_AVX512, 1, 0});

// The present beside its floor on an X server: a plain copy of as many bytes as it writes (the 32-bit
// picture) into the same shared image, each write right after the server has read that image. An
// iteration: the present (timed), a round trip, the copy (timed), then an untimed present and a round trip,
// so that the next timed present too finds the image just read by the server. Argument: 0 in a window, 1 in
// full screen. Counters as above, "memcpy_us" the floor.
void BM_PresentAgainstSharedCopy(benchmark::State& state) {
    const h::Wnd wnd = Window();
    const bool full = state.range(0) != 0;
    if (full != h::IsFullScreen(wnd)) {
        if (!h::SetFullScreen(wnd, full, false)) {
            state.SkipWithError("no full screen here");
            return;
        }
        Pump();
    }
    const h::ImageHandle image = h::CreateImage(kW, kH, 24);
    BmpF frame;
    IMG_BorrowF(&frame, h::ImagePixels(image), kW, kH);
    Fill(frame.pixels);
    DRW_PresentToWindow(wnd, &frame, kW, kH, 0);
    h::AwaitPresented(wnd);
    std::size_t bytes = 0;
    if (!h::NextSharedImage(wnd, &bytes)) {
        state.SkipWithError("no shared present here");
        h::DestroyImage(image);
        return;
    }
    std::vector<std::uint8_t> picture(bytes, 0x5A);
    std::uint8_t* into = nullptr;
    double present = 0, copy = 0;
    auto now = [] { return std::chrono::steady_clock::now(); };
    for (auto _ : state) {
        auto t = now();
        DRW_PresentToWindow(wnd, &frame, kW, kH, 0);
        present += std::chrono::duration<double>(now() - t).count();
        h::AwaitPresented(wnd);
        into = h::NextSharedImage(wnd, &bytes);
        t = now();
        std::memcpy(into, picture.data(), bytes);
        benchmark::DoNotOptimize(into);
        benchmark::ClobberMemory();
        copy += std::chrono::duration<double>(now() - t).count();
        DRW_PresentToWindow(wnd, &frame, kW, kH, 0);
        h::AwaitPresented(wnd);
    }
    const double n = double(state.iterations());
    state.counters["present_us"] = present * 1e6 / n;
    state.counters["memcpy_us"] = copy * 1e6 / n;
    state.counters["ratio"] = present / copy;
    state.SetLabel(std::to_string(bytes) + " bytes into the shared image");
    h::ClearPresented(wnd);
    h::DestroyImage(image);
}
BENCHMARK(BM_PresentAgainstSharedCopy)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1);

} // namespace
