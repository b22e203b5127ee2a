// Frame composition costs: an empty frame (the record scan alone), one full-screen 24-bit graphic beside a
// direct blit of the same image, a typical frame, and the full-screen scaling of the present beside a plain
// copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/blit/ff.h"
#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "platform/system/debug.h"

namespace {

constexpr int32_t kW = DSP_SCREEN_W, kH = DSP_SCREEN_H;

BmpF& Screen() {
    static BmpF screen = [] {
        plat::SetDebugSink([](std::string_view) {});
        DRW_BuildTables(DrwTables);
        DRW_SetScreenClip(0, 0, kW, kH);
        BmpF s;
        IMG_CreateF(&s, kW, kH);
        return s;
    }();
    return screen;
}

void Fill(int32_t slot, int32_t w, int32_t h, uint8_t seed) {
    DSP_CreateBmp(slot, IMG_FORMAT_F, w, h);
    BmpF& f = DSP_SlotRecord(slot)->f;
    for (size_t i = 0; i < IMG_SizeF(&f); ++i) f.pixels[i] = uint8_t(i * 13 + seed);
}

void EmptyFrame(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    for (auto _ : state) DSP_RenderFrame(&s, 24, 0, 0, 1);
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

void OneFullScreenGraphic(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    Fill(1, kW, kH, 1);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    for (auto _ : state) DSP_RenderFrame(&s, 24, 0, 0, 1);
    DSP_ResetModuleForTests();
}
BENCHMARK(OneFullScreenGraphic)->Unit(benchmark::kMicrosecond);

void DirectBlitOfTheSameImage(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    Fill(1, kW, kH, 1);
    BmpF* src = &DSP_SlotRecord(1)->f;
    for (auto _ : state) {
        DrawParam p =
            DRW_MakeParam(DRW_FMT_F, ImageRef(&s), 0, 0, kW, kH, DRW_FMT_F, ImageRef(src), 0, 0, kW, kH, 0,
                          ImageRef(), 0, 0, 0, 0, 128, 128, 128, -1, DrawClip::OfScreen(), 0, 0, 0, 0);
        benchmark::DoNotOptimize(DRW_DrawBMP_FF(p, 0));
    }
    DSP_ResetModuleForTests();
}
BENCHMARK(DirectBlitOfTheSameImage)->Unit(benchmark::kMicrosecond);

// F background, three keyed 400 x 600 pictures, a 760 x 180 blended window and ten rectangles.
void TypicalFrame(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    Fill(1, kW, kH, 1);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    for (int32_t i = 0; i < 3; ++i) {
        Fill(2 + i, 400, 600, uint8_t(7 * i));
        DSP_SetBmpGraphic(1 + i, 2 + i, 1, 1, 0x000000);
        DSP_SetGraphicPos(1 + i, 200 * i, 0);
    }
    Fill(5, 760, 180, 3);
    DSP_SetBmpGraphic(4, 5, 2, 1, -1);
    DSP_SetGraphicPos(4, 20, 400);
    DSP_SetGraphicMode(4, 11 | (160 << 16));
    for (int32_t i = 0; i < 10; ++i) {
        DSP_SetPrimGraphic(10 + i, DSP_KIND_FLAT, DSP_PRIM_RECT, 3, 1);
        DSP_SetGraphicDstRect(10 + i, 30 + 70 * i, 420, 60, 20);
        DSP_SetGraphicVertexColor(10 + i, 0, 200, 40 * (i % 6), 90);
    }
    for (auto _ : state) DSP_RenderFrame(&s, 24, 0, 0, 1);
    DSP_ResetModuleForTests();
}
BENCHMARK(TypicalFrame)->Unit(benchmark::kMicrosecond);

void ScaledPresentTo1920x1080(benchmark::State& state) {
    BmpF& s = Screen();
    for (size_t i = 0; i < IMG_SizeF(&s); ++i) s.pixels[i] = uint8_t(i * 5);
    for (auto _ : state) benchmark::DoNotOptimize(DRW_ScaleToClient(s.pixels, kW, kH, 1920, 1080));
}
BENCHMARK(ScaledPresentTo1920x1080)->Unit(benchmark::kMicrosecond);

void MemcpyOf1920x1080(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(1920) * 1080 * 3, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(MemcpyOf1920x1080)->Unit(benchmark::kMicrosecond);

} // namespace
