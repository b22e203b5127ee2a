// The mini-game's drawing device on one core: a heavy game frame, one blended sprite against pixman's OVER of
// the same premultiplied source, and Present's hand-off of the 800 x 600 frame against a plain memcpy in the
// same run.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <thread>
#include <random>
#include <vector>

#include "bench/against_memcpy.h"
#include "bench/raster_level.h"
#include "platform/d3d/d3d.h"
#include "platform/gamehost/gamehost.h"
#if __has_include(<pixman.h>)
#include <pixman.h>
#define HAVE_PIXMAN 1
#endif

namespace {

using namespace plat::d3d;

Texture* MakeTexture(SoftDevice* dev, uint32_t seed) {
    Texture* t = nullptr;
    dev->CreateTexture(512, 512, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t);
    LockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < 512; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
        for (int x = 0; x < 512; ++x) row[x] = rng();
    }
    t->UnlockRect(0);
    return t;
}

void Quad(SoftDevice* dev, float x, float y, float w, float h, uint32_t colour, float u0, float v0, float u1,
          float v1) {
    const TexturedVertex v[4] = {{x - 0.5f, y - 0.5f, 1, 1, colour, u0, v0},
                                 {x + w - 0.5f, y - 0.5f, 1, 1, colour, u1, v0},
                                 {x - 0.5f, y + h - 0.5f, 1, 1, colour, u0, v1},
                                 {x + w - 0.5f, y + h - 0.5f, 1, 1, colour, u1, v1}};
    dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(TexturedVertex));
}

// A full-screen linear background, 400 blended 32 x 32 sprites (half point, half linear, vertex-coloured, one
// in ten added) and 200 8 x 16 glyphs.
void BM_HeavyFrame(benchmark::State& state) {
    // The vector level of the rasteriser's rows: the processor's own, or the one given.
    SetRasterSimdLimit(state.range(0));
    SoftDevice* dev = bench::MakeFrameDevice();
    Texture* bg = MakeTexture(dev, 1);
    Texture* sprites = MakeTexture(dev, 2);
    Texture* glyphs = MakeTexture(dev, 3);
    std::mt19937 rng(7);
    struct S {
        float x, y;
        uint32_t colour;
    };
    std::vector<S> sp(400), gl(200);
    for (auto& s : sp)
        s = {float(rng() % 780), float(rng() % 580), uint32_t(0x80FFFFFFu | (rng() & 0x7F7F7F))};
    for (auto& g : gl) g = {float(rng() % 790), float(rng() % 580), 0xFFFFFFFF};
    dev->SetVertexShader(kFvfTextured);
    for (auto _ : state) {
        dev->SetRenderState(kRsAlphaBlendEnable, 0);
        dev->SetTexture(0, bg);
        dev->SetTextureStageState(0, kTssMagFilter, kFilterLinear);
        dev->SetTextureStageState(0, kTssMinFilter, kFilterLinear);
        dev->SetTextureStageState(0, kTssColorOp, kTopModulate);
        Quad(dev, 0, 0, 800, 600, 0xFFFFFFFF, 0, 0, 1, 1);
        dev->SetRenderState(kRsAlphaBlendEnable, 1);
        dev->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        dev->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
        dev->SetTexture(0, sprites);
        dev->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
        dev->SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
        for (size_t i = 0; i < sp.size(); ++i) {
            const uint32_t f = i < 200 ? kFilterPoint : kFilterLinear;
            dev->SetTextureStageState(0, kTssMagFilter, f);
            dev->SetTextureStageState(0, kTssMinFilter, f);
            dev->SetTextureStageState(0, kTssColorOp, i % 10 == 0 ? kTopAdd : kTopModulate);
            const float u = float(i % 16) / 16.0f, v = float(i / 16 % 16) / 16.0f;
            Quad(dev, sp[i].x, sp[i].y, 32, 32, sp[i].colour, u, v, u + 1.0f / 16, v + 1.0f / 16);
        }
        dev->SetTexture(0, glyphs);
        dev->SetTextureStageState(0, kTssColorOp, kTopModulate);
        dev->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
        dev->SetTextureStageState(0, kTssMagFilter, kFilterPoint);
        dev->SetTextureStageState(0, kTssMinFilter, kFilterPoint);
        for (size_t i = 0; i < gl.size(); ++i) {
            const float u = float(i % 64) / 64.0f, v = float(i / 64) / 32.0f;
            Quad(dev, gl[i].x, gl[i].y, 8, 16, gl[i].colour, u, v, u + 1.0f / 64, v + 1.0f / 32);
        }
        benchmark::DoNotOptimize(dev->BackBuffer().pixels[0]);
    }
    state.counters["ms_per_frame"] = benchmark::Counter(
        double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dev->SetTexture(0, nullptr);
    bg->Release();
    sprites->Release();
    glyphs->Release();
    dev->Release();
    bench::RestoreRunLevel();
}
BENCHMARK(BM_HeavyFrame)->Unit(benchmark::kMillisecond)->Arg(kSimdAvx2)->Arg(kSimdSsse3)->Arg(kSimdPlain);

void BM_Sprite64Blended(benchmark::State& state) {
    SetRasterSimdLimit(state.range(0));
    SoftDevice* dev = bench::MakeFrameDevice();
    Texture* t = MakeTexture(dev, 4);
    dev->SetVertexShader(kFvfTextured);
    dev->SetTexture(0, t);
    dev->SetRenderState(kRsAlphaBlendEnable, 1);
    dev->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    dev->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    for (auto _ : state) Quad(dev, 100, 100, 64, 64, 0xFFFFFFFF, 0, 0, 64.0f / 512, 64.0f / 512);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
    dev->SetTexture(0, nullptr);
    t->Release();
    dev->Release();
    bench::RestoreRunLevel();
}
BENCHMARK(BM_Sprite64Blended)->Arg(kSimdAvx2)->Arg(kSimdSsse3)->Arg(kSimdPlain);

// The same sprite stretched from 40 x 40 texels, linear-filtered and tinted: the game's zoomed sprites.
void BM_Sprite64Scaled(benchmark::State& state) {
    SoftDevice* dev = bench::MakeFrameDevice();
    Texture* t = MakeTexture(dev, 5);
    dev->SetVertexShader(kFvfTextured);
    dev->SetTexture(0, t);
    dev->SetRenderState(kRsAlphaBlendEnable, 1);
    dev->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    dev->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    dev->SetTextureStageState(0, kTssMagFilter, kFilterLinear);
    for (auto _ : state) Quad(dev, 100, 100, 64, 64, 0xC0FFE0C0, 0, 0, 40.0f / 512, 40.0f / 512);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
    dev->SetTexture(0, nullptr);
    t->Release();
    dev->Release();
}
BENCHMARK(BM_Sprite64Scaled);

// The sprite turned by 30 degrees about its centre, point-sampled and blended.
void BM_Sprite64Rotated(benchmark::State& state) {
    SoftDevice* dev = bench::MakeFrameDevice();
    Texture* t = MakeTexture(dev, 6);
    dev->SetVertexShader(kFvfTextured);
    dev->SetTexture(0, t);
    dev->SetRenderState(kRsAlphaBlendEnable, 1);
    dev->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    dev->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    const float c = 0.8660254f, s = 0.5f, cx = 132, cy = 132, e = 64.0f / 512;
    auto at = [&](float dx, float dy, float u, float v) {
        return TexturedVertex{cx + c * dx - s * dy, cy + s * dx + c * dy, 1, 1, 0xFFFFFFFF, u, v};
    };
    const TexturedVertex v[4] = {at(-32, -32, 0, 0), at(32, -32, e, 0), at(-32, 32, 0, e), at(32, 32, e, e)};
    for (auto _ : state) dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(TexturedVertex));
    state.SetItemsProcessed(state.iterations() * 64 * 64);
    dev->SetTexture(0, nullptr);
    t->Release();
    dev->Release();
}
BENCHMARK(BM_Sprite64Rotated);

#ifdef HAVE_PIXMAN
void BM_PixmanOver64(benchmark::State& state) {
    std::vector<uint32_t> src(64 * 64), dst(800 * 600, 0xFF203040);
    std::mt19937 rng(4);
    for (auto& p : src) {
        const uint32_t a = rng() >> 24, c = rng();
        auto pm = [&](uint32_t v) { return (v * a + 127) / 255; };
        p = (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
    }
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, src.data(), 64 * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, 800, 600, dst.data(), 800 * 4);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 100, 100, 64, 64);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_PixmanOver64);
#endif

plat::gamehost::LResult BenchProc(plat::gamehost::Hwnd h, uint32_t m, plat::gamehost::WParam w,
                                  plat::gamehost::LParam l) {
    return plat::gamehost::DefWindowProc(h, m, w, l);
}

// Present into a window whose thread shows the frames meanwhile (SDL's dummy driver when no display, X11
// under Xvfb), beside a plain copy of the frame in the same iterations. Counters: microseconds of each and
// Present's time over the copy's, by the wall clock (on one core the window thread's showing counts in it)
// and by the game thread's processor time, and how many of the frames the window thread showed (it shows the
// newest when it runs, as the game's frames replace those not yet shown).
// The window and its thread, made once for every run (a window system may not take its video starting
// again on a new thread).
struct BenchWindow {
    BenchWindow() {
        namespace gh = plat::gamehost;
        gh::ClassInfo info;
        info.proc = BenchProc;
        info.className = "BENCHWIN";
        gh::RegisterClass(info);
        std::promise<gh::Hwnd> made;
        thread = std::thread([&] {
            made.set_value(gh::CreateWindowEx(0, "BENCHWIN", "bench", gh::WS_CAPTION | gh::WS_VISIBLE, 0, 0,
                                              806, 625, nullptr, nullptr, nullptr, nullptr));
            gh::Msg m;
            while (!stop && gh::GetMessage(&m, nullptr, 0, 0) > 0) gh::DispatchMessage(&m);
        });
        hwnd = made.get_future().get();
    }
    ~BenchWindow() {
        stop = true;
        if (!hwnd || !plat::gamehost::PostMessage(hwnd, plat::gamehost::WM_USER, 0, 0)) {
            thread.detach(); // no window to wake its loop with
            return;
        }
        thread.join();
    }
    plat::gamehost::Hwnd hwnd = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;
};

void BM_PresentHandOff(benchmark::State& state) {
    static BenchWindow window;
    const plat::gamehost::Hwnd hwnd = window.hwnd;
    if (!hwnd) {
        state.SkipWithError("no window");
        return;
    }
    SoftDevice* dev = bench::MakeFrameDevice();
    const Frame f = dev->BackBuffer();
    const size_t bytes = size_t(f.width) * size_t(f.height) * 4;
    std::vector<uint8_t> copy(bytes);
    bench::AgainstMemcpy timing(copy.data(), f.pixels, bytes);
    uint64_t shownBefore = 0, shownAfter = 0;
    plat::gamehost::ShownFrame(hwnd, nullptr, nullptr, nullptr, &shownBefore);
    for (auto _ : state) timing.Iteration([&] { dev->Present(nullptr, nullptr, hwnd, nullptr); });
    const double n = double(state.iterations());
    plat::gamehost::ShownFrame(hwnd, nullptr, nullptr, nullptr, &shownAfter);
    state.counters["shown_per_present"] = double(shownAfter - shownBefore) / n;
    timing.Report(state, "present");
    state.SetLabel(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "no video");
    dev->Release();
}
BENCHMARK(BM_PresentHandOff);

} // namespace
