// The scaled blitters onto an 800 x 600 24-bit target, each beside its reference, in Mpx/s.
//
// Goals: ZOOM_FF Copy 400 x 300 -> 800 x 600 at or below pixman's nearest-scaled SRC time; ZOOM_FT Copy with
// alpha at 1.5x at or below pixman's nearest-scaled OVER of premultiplied 32-bit pixels into x8r8g8b8 at
// each vector level, warm and cold (beside r8g8b8, bench/blit_bench.h); ZOOM_FF
// 800 x 600 -> 400 x 300, sampled and box-reduced (key -3), at least 120 Mpx/s counted over the 800 x 600
// source (one such span in 4 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/display/tables.h"
#include "testkit/engine/image_builder.h"

namespace {

DrawParam Param(BmpF* dst, ImageRef src, int w, int h, int sw, int sh, int32_t key) {
    return DRW_MakeParamSimple(DRW_FMT_F, dst, 0, 0, w, h, src.type, src, 0, 0, sw, sh, 128, 128, 128, key,
                               DrawClip::Of({0, 0, kW, kH}), 0, 0);
}

template <class Draw> void Run(benchmark::State& state, const DrawParam& p, Draw draw, int64_t pixels) {
    for (auto _ : state) {
        draw(p, 0);
        benchmark::DoNotOptimize(p.dst.rec);
        benchmark::ClobberMemory();
    }
    Rate(state, pixels);
}

// ---- enlarging copy ------------------------------------------------------------------------------------

void BM_ZoomFF_Copy_400x300_To_800x600(benchmark::State& state) {
    EnsureTables();
    BmpF dst, src;
    tk::RandomF(&dst, kW, kH, 1);
    tk::RandomF(&src, 400, 300, 2);
    Run(state, Param(&dst, &src, kW, kH, 400, 300, -1), DRW_DrawZOOM_FF, int64_t(kW) * kH);
}
BENCHMARK(BM_ZoomFF_Copy_400x300_To_800x600);

// ---- reductions ----------------------------------------------------------------------------------------

void BM_ZoomFF_Copy_800x600_To_400x300(benchmark::State& state) {
    EnsureTables();
    BmpF dst, src;
    tk::RandomF(&dst, kW, kH, 1);
    tk::RandomF(&src, kW, kH, 2);
    Run(state, Param(&dst, &src, 400, 300, kW, kH, -1), DRW_DrawZOOM_FF, int64_t(kW) * kH);
}
BENCHMARK(BM_ZoomFF_Copy_800x600_To_400x300);

void BM_ZoomFF_BoxReduce_800x600_To_400x300(benchmark::State& state) {
    EnsureTables();
    BmpF dst, src;
    tk::RandomF(&dst, kW, kH, 1);
    tk::RandomF(&src, kW, kH, 2);
    Run(state, Param(&dst, &src, 400, 300, kW, kH, -3), DRW_DrawZOOM_FF, int64_t(kW) * kH);
}
BENCHMARK(BM_ZoomFF_BoxReduce_800x600_To_400x300);

#ifdef ORR_HAVE_PIXMAN
// pixman maps destination to source: a scale of source / destination, nearest filter.
void PixmanScaled(benchmark::State& state, pixman_op_t op, pixman_format_code_t srcFormat, int sw, int sh,
                  int bpp, int w, int h) {
    std::vector<uint32_t> dstBuf(size_t(kW) * kH * 3 / 4 + 1, 0x11223344u);
    std::vector<uint32_t> srcBuf(size_t(sw) * sh * bpp / 4 + 1);
    const tk::ImageBytes noise = tk::RandomBytes(size_t(sw) * sh * bpp, 4);
    std::memcpy(srcBuf.data(), noise.data(), noise.size());
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, dstBuf.data(), kW * 3);
    pixman_image_t* s = pixman_image_create_bits(srcFormat, sw, sh, srcBuf.data(), sw * bpp);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / w),
                                pixman_double_to_fixed(double(sh) / h));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::DoNotOptimize(dstBuf.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    Rate(state, int64_t(w) * h);
}

void BM_Ref_PixmanSrcNearest_400x300_To_800x600(benchmark::State& state) {
    PixmanScaled(state, PIXMAN_OP_SRC, PIXMAN_r8g8b8, 400, 300, 3, kW, kH);
}
BENCHMARK(BM_Ref_PixmanSrcNearest_400x300_To_800x600);

#endif

// ---- the alpha copy enlarged by 1.5 beside pixman --------------------------------------------------------

const BmpT& ZoomSource() {
    static const BmpT src = [] {
        BmpT t;
        tk::RandomT(&t, 532, 400, 3);
        return t;
    }();
    return src;
}

#if defined(ORR_HAVE_PIXMAN)
bb::PixmanDraw NearestOverPeer() {
    auto src = std::make_shared<bb::PixmanImage>(ZoomSource(), PIXMAN_a8r8g8b8);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(532.0 / 798), pixman_double_to_fixed(400.0 / kH));
    pixman_image_set_transform(src->get(), &t);
    pixman_image_set_filter(src->get(), PIXMAN_FILTER_NEAREST, nullptr, 0);
    return [=](pixman_image_t* d) {
        pixman_image_composite32(PIXMAN_OP_OVER, src->get(), nullptr, d, 0, 0, 0, 0, 0, 0, 798, kH);
    };
}
#endif

const bool kCompared = bb::Compare(
    "ZOOM_FT_CopyAlpha_532x400_To_798x600", int64_t(798) * kH,
    [] {
        BmpT* src = const_cast<BmpT*>(&ZoomSource());
        return [src](BmpF* d) { DRW_DrawZOOM_FT(Param(d, src, 798, kH, 532, 400, -2), 0); };
    },
    ORR_PIXMAN_PEER([](pixman_format_code_t) { return NearestOverPeer(); }));

} // namespace
