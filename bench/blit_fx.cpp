// The effect modes of the 24-bit frame at 800 x 600, in Mpx/s, beside memcpy of the same bytes in the same
// run: the wipes, the thinning and moving modes, the ring wave, the lens pulse, the four-corner warps (the
// rotated one beside pixman's nearest-filter affine composite when pixman is installed), the 32-bit
// cross-fade, and the ripple's step with one span and the ring-wave table's build.
//
// Goals: the wipes at progress 256 within 2x memcpy's time; every other span at least 120 Mpx/s (an 800 x 600
// span in 4 ms); the rotated warp at or below pixman's time; the ripple step and span at most 1 ms a frame;
// the ring-wave table at most 20 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/quad.h"
#include "engine/blit/ripple.h"
#include "engine/blit/onto32/two_image.h"
#include "engine/display/clip.h"
#include "engine/shell/services/eval.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"

namespace {

struct Frame {
    BmpF dst, src;
    Frame(int sw = kW, int sh = kH) {
        EnsureTables();
        DSP_InitSprite(kW, kH);
        plat::SetDebugSink([](std::string_view) {}); // the ripple step's timing line
        tk::RandomF(&dst, kW, kH, 1);
        tk::RandomF(&src, sw, sh, 2);
    }
    DrawParam Param(int mode, int level, int r = 128, int g = 128, int b = 128) {
        return DRW_MakeParamSimple(DRW_FMT_F, &dst, 0, 0, kW, kH, DRW_FMT_F, &src, 0, 0, kW, kH, r, g, b, -1,
                                   DrawClip::Of({0, 0, kW, kH}), uint32_t(mode) | uint32_t(level) << 16, 0);
    }
};

void Blit(benchmark::State& state, Frame& f, const DrawParam& p) {
    for (auto _ : state) {
        DRW_DrawBMP_FF(p, 0);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}

void BM_Ref_Memcpy1440000(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(kW) * kH * 3, 1), b(a.size(), 2);
    for (auto _ : state) {
        std::memcpy(a.data(), b.data(), a.size());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Ref_Memcpy1440000);

void BM_Ref_Memcpy1920000(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(kW) * kH * 4, 1), b(a.size(), 2);
    for (auto _ : state) {
        std::memcpy(a.data(), b.data(), a.size());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Ref_Memcpy1920000);

// Mode and level from the benchmark's arguments.
void BM_FF_Mode(benchmark::State& state) {
    Frame f;
    if (state.range(0) == 14 || state.range(0) == 18) SYS_InitRandTable();
    Blit(state, f, f.Param(int(state.range(0)), int(state.range(1))));
}
// The wipes at progress 256 and 128.
BENCHMARK(BM_FF_Mode)->ArgsProduct({benchmark::CreateDenseRange(29, 43, 1), {256, 128}});
// Dissolve, Scatter and Noise at 128; Mosaic at 7; the waves and wobbles at their packed words; RingWave.
BENCHMARK(BM_FF_Mode)
    ->Args({14, 128})
    ->Args({16, 128})
    ->Args({18, 128})
    ->Args({15, 7})
    ->Args({24, 0x40FF})
    ->Args({25, 0x40FF})
    ->Args({22, 0x4080})
    ->Args({23, 0x4080});

void BM_FF_RingWave(benchmark::State& state) {
    Frame f;
    DRW_InitRingWave(kW, kH, kW / 2, kH / 2);
    const int tone = int(state.range(0));
    Blit(state, f, f.Param(19, 200, tone, tone, tone));
}
BENCHMARK(BM_FF_RingWave)->Arg(128)->Arg(200);

void BM_FF_Perspective(benchmark::State& state) {
    Frame f(1000, 700);
    DrawParam p = f.Param(28, 0x40FF);
    p.dstPt[1] = {400, 300};
    p.mode2 = uint16_t(state.range(0));
    p.progress = 128;
    Blit(state, f, p);
}
BENCHMARK(BM_FF_Perspective)->Arg(0)->Arg(1);

// The image rotated by 10 degrees about the screen's middle, scaled to cover the screen.
struct Rotated {
    int x[4], y[4];
    Rotated() {
        const double a = 10 * 3.14159265358979 / 180, s = 1.25;
        const double px[4] = {-400, 400, -400, 400}, py[4] = {-300, -300, 300, 300};
        for (int n = 0; n < 4; n++) {
            x[n] = int(std::lround(400 + s * (px[n] * std::cos(a) - py[n] * std::sin(a))));
            y[n] = int(std::lround(300 + s * (px[n] * std::sin(a) + py[n] * std::cos(a))));
        }
    }
};

void BM_QUAD_FF_CopyRotated(benchmark::State& state) {
    Frame f;
    const Rotated r;
    DrawParam p = f.Param(0, 0);
    DRW_SetParamQuad(&p, r.x[0], r.y[0], r.x[1], r.y[1], r.x[2], r.y[2], r.x[3], r.y[3], 0, 0, kW - 1, 0, 0,
                     kH - 1, kW - 1, kH - 1);
    for (auto _ : state) {
        DRW_DrawQUAD_FF(p, 0);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_QUAD_FF_CopyRotated);

void BM_QUAD_FB_Copy(benchmark::State& state) {
    Frame f;
    BmpB pal;
    tk::RandomB(&pal, kW, kH, false, 3);
    DrawParam p = DRW_MakeParamSimple(DRW_FMT_F, &f.dst, 0, 0, 1, 1, DRW_FMT_B, &pal, 0, 0, 1, 1, 128, 128,
                                      128, -1, DrawClip::OfScreen(), 0, 0);
    DRW_SetParamQuad(&p, 0, 0, kW - 1, 0, 0, kH - 1, kW - 1, kH - 1, 0, 0, kW - 1, 0, 0, kH - 1, kW - 1,
                     kH - 1);
    for (auto _ : state) {
        DRW_DrawQUAD_FB(p, 0);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_QUAD_FB_Copy);

#ifdef ORR_HAVE_PIXMAN
void BM_Ref_PixmanNearestRotated(benchmark::State& state) {
    std::vector<uint32_t> dstBits(size_t(kW) * kH, 0), srcBits(size_t(kW) * kH, 0x80402010u);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstBits.data(), kW * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    // The inverse of the warp's mapping: screen to image, rotated by -10 degrees and scaled by 1 / 1.25.
    const double a = -10 * 3.14159265358979 / 180, s = 1 / 1.25;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-400), pixman_double_to_fixed(-300));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)),
                            pixman_double_to_fixed(std::sin(a)));
    pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(s), pixman_double_to_fixed(s));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(400), pixman_double_to_fixed(300));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(dstBits.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Ref_PixmanNearestRotated);
#endif

void BM_TTT(benchmark::State& state) {
    EnsureTables();
    BmpT dst, a, b;
    tk::RandomT(&dst, kW, kH, 4);
    tk::RandomT(&a, kW, kH, 5);
    tk::RandomT(&b, kW, kH, 6);
    const DrawParam p = DRW_MakeParam(DRW_FMT_T, &dst, 0, 0, kW, kH, DRW_FMT_T, &a, 0, 0, kW, kH, DRW_FMT_T,
                                      &b, 0, 0, kW, kH, 128, 128, 128, -1, DrawClip::Of({0, 0, kW, kH}), 0,
                                      uint32_t(state.range(0)) | 128u << 16, 0, 0);
    for (auto _ : state) {
        DRW_DrawBMP_TTT(p);
        benchmark::DoNotOptimize(dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_TTT)->Arg(0)->Arg(13)->Arg(35);

// One frame of a live field: 200 drops, a step and one Ripple span over the screen.
void BM_RippleFrame(benchmark::State& state) {
    Frame f;
    DRW_InitRipple(kW, kH);
    int n = 0;
    for (auto _ : state) {
        int16_t* page = DRW_GetRippleBuf();
        const int other = DRW_GetRipplePage();
        for (int d = 0; d < 200; d++) {
            const int r = 2 + ((n * 37 + d * 13) % 290), c = 2 + ((n * 11 + d * 29) % 390);
            if ((r + other) % 2) page[r * DRW_RIPPLE_W + c] = -256;
        }
        n++;
        DRW_MoveRipple(0);
        DRW_DrawBMP_FF(f.Param(20, 0), 0);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RippleFrame)->Unit(benchmark::kMillisecond);

void BM_InitRingWave(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) DRW_InitRingWave(kW, kH, kW / 2 + (n++ & 1), kH / 2);
}
BENCHMARK(BM_InitRingWave)->Unit(benchmark::kMillisecond);

} // namespace
