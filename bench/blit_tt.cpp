// The blitters onto 32-bit targets over an 800 x 600 picture, beside pixman's composite of the same picture
// where there is one, in Mpx/s: plain Copy (keys -1 and -2), Blend and Add from 32-bit images, palette Copy,
// a scaled copy at 1.5x and a quarter turn through the four-corner warp.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/quad_t.h"
#include "engine/blit/tt.h"
#include "engine/blit/zoom_t.h"
#include "engine/display/clip.h"
#include "testkit/image_builder.h"

namespace {

DrawParam Param(BmpT* dst, ImageRef src, int w, int h, int sw, int sh, int32_t key, uint32_t modeLevel) {
    return DRW_MakeParamSimple(DRW_FMT_T, dst, 0, 0, w, h, src.type, src, 0, 0, sw, sh, 128, 128, 128, key,
                               DrawClip::Of({0, 0, kW, kH}), modeLevel, 0);
}

template <class Draw> void Run(benchmark::State& state, const DrawParam& p, Draw draw, int64_t pixels) {
    for (auto _ : state) {
        draw(p);
        benchmark::DoNotOptimize(p.dst.rec);
        benchmark::ClobberMemory();
    }
    Rate(state, pixels);
}

struct Frame {
    BmpT dst, src;
    BmpB pal;
    Frame() {
        EnsureTables();
        tk::RandomT(&dst, kW, kH, 1);
        tk::RandomT(&src, kW, kH, 2);
        tk::RandomB(&pal, kW, kH, false, 3);
    }
};

void BM_TT_Copy(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, 0), DRW_DrawBMP_TT, int64_t(kW) * kH);
}
BENCHMARK(BM_TT_Copy);

void BM_TT_CopyAlpha(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -2, 0), DRW_DrawBMP_TT, int64_t(kW) * kH);
}
BENCHMARK(BM_TT_CopyAlpha);

void BM_TT_Blend128(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, 11u | 128u << 16), DRW_DrawBMP_TT, int64_t(kW) * kH);
}
BENCHMARK(BM_TT_Blend128);

void BM_TT_Add(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, 1u), DRW_DrawBMP_TT, int64_t(kW) * kH);
}
BENCHMARK(BM_TT_Add);

void BM_TB_Copy(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.pal, kW, kH, kW, kH, -1, 0), DRW_DrawBMP_TB, int64_t(kW) * kH);
}
BENCHMARK(BM_TB_Copy);

void BM_ZoomTT_Copy_1_5x(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, 798, kH, 532, 400, -1, 0), DRW_DrawZOOM_TT, int64_t(798) * kH);
}
BENCHMARK(BM_ZoomTT_Copy_1_5x);

void BM_QuadTT_QuarterTurn(benchmark::State& state) {
    Frame f;
    DSP_InitSprite(kW, kH);
    DrawParam p = Param(&f.dst, &f.src, 0, 0, 0, 0, -1, 0);
    DRW_SetParamQuad(&p, 699, 0, 699, 599, 100, 0, 100, 599, 0, 0, 599, 0, 0, 599, 599, 599);
    Run(state, p, DRW_DrawQUAD_TT, int64_t(600) * 600);
}
BENCHMARK(BM_QuadTT_QuarterTurn);

#if defined(ORR_HAVE_PIXMAN)
void BM_Pixman_Over(benchmark::State& state) {
    std::vector<uint32_t> dstBits(size_t(kW) * kH, 0x80402010u), srcBits(size_t(kW) * kH, 0x7F3F1F0Fu);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dstBits.data(), kW * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Pixman_Over);

void BM_Pixman_Src(benchmark::State& state) {
    std::vector<uint32_t> dstBits(size_t(kW) * kH, 0x80402010u), srcBits(size_t(kW) * kH, 0x7F3F1F0Fu);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dstBits.data(), kW * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Pixman_Src);
#endif

} // namespace
