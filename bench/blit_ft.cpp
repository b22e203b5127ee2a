// 32-bit images onto 24-bit targets and the two-image transitions at 800 x 600 unless named otherwise, each
// beside pixman's composite of the same picture where there is one, in Mpx/s.
//
// Goals: FT Copy (keys -1 and -2), Add and Blend, and the FTT cross-fade at or below pixman's time; the
// other spans and transitions at least 120 Mpx/s on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/ft.h"
#include "engine/display/simd.h"
#include "engine/blit/two.h"
#include "engine/display/tables.h"
#include "testkit/blit_ref_ft.h"
#include "testkit/image_builder.h"

namespace {

// A frame, a standing-character-like 32-bit picture (a third transparent, a third opaque, a third edge)
// and a second, opaque one.
struct Frame {
    BmpF dst;
    BmpT src, opaque, opaque2;
    explicit Frame(int sw = kW) {
        EnsureTables();
        tk::RandomF(&dst, kW, kH, 1);
        tk::MixedAlphaT(&src, sw, kH, 2);
        IMG_CreateT(&opaque, kW, kH);
        IMG_CreateT(&opaque2, kW, kH);
        for (size_t i = 0; i < IMG_SizeT(&opaque); i++) {
            opaque.pixels[i] = i % 4 == 3 ? 255 : uint8_t(i * 7);
            opaque2.pixels[i] = i % 4 == 3 ? 255 : uint8_t(i * 13);
        }
    }
    DrawParam Param(BmpT* s, int w, int mode, int level, int32_t key) {
        return DRW_MakeParamSimple(DRW_FMT_F, &dst, 0, 0, w, kH, DRW_FMT_T, s, 0, 0, w, kH, 128, 128, 128,
                                   key, DrawClip::Of({0, 0, kW, kH}), uint32_t(mode) | uint32_t(level) << 16,
                                   0);
    }
};

void Blit(benchmark::State& state, Frame& f, const DrawParam& p) {
    for (auto _ : state) {
        DRW_DrawBMP_FT(p, 0);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(p.width) * p.height);
}

void BM_FT_CopyAlpha(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(&f.src, kW, 0, 0, -2));
}
BENCHMARK(BM_FT_CopyAlpha);

void BM_FT_CopyAlpha400x600(benchmark::State& state) {
    Frame f(400);
    Blit(state, f, f.Param(&f.src, 400, 0, 0, -2));
}
BENCHMARK(BM_FT_CopyAlpha400x600);

void BM_FT_CopyOpaque(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(&f.opaque, kW, 0, 0, -1));
}
BENCHMARK(BM_FT_CopyOpaque);

// The alpha copy, Add and Blend at each vector level the processor has (0: the plain loops).
void BM_FT_AtLevel(benchmark::State& state) {
    Frame f;
    const int ops[3][3] = {{0, 0, -2}, {1, 0, -2}, {11, 128, -2}};
    const int* op = ops[state.range(0)];
    DRW_SetSimdLimit(int32_t(state.range(1)));
    Blit(state, f, f.Param(&f.src, kW, op[0], op[1], op[2]));
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
}
BENCHMARK(BM_FT_AtLevel)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->ArgNames({"op", "level"});

void BM_FT_AddAlpha(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(&f.src, kW, 1, 0, -2));
}
BENCHMARK(BM_FT_AddAlpha);

void BM_FT_Blend128Alpha(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(&f.src, kW, 11, 128, -2));
}
BENCHMARK(BM_FT_Blend128Alpha);

void BM_FT_Mesh128(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(&f.src, kW, 13, 128, -2));
}
BENCHMARK(BM_FT_Mesh128);

void BM_FT_Dissolve128(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(&f.src, kW, 14, 128, -2));
}
BENCHMARK(BM_FT_Dissolve128);

void BM_FT_Blinds128(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(&f.src, kW, 35, 128, -2));
}
BENCHMARK(BM_FT_Blinds128);

// ---- transitions --------------------------------------------------------------------------------------

DrawParam TwoParam(Frame& f, ImageRef first, ImageRef second, int mode2, int progress, int32_t key) {
    return DRW_MakeParam(DRW_FMT_F, &f.dst, 0, 0, kW, kH, first.type, first, 0, 0, kW, kH, second.type,
                         second, 0, 0, kW, kH, 128, 128, 128, key, DrawClip::Of({0, 0, kW, kH}), 0,
                         uint32_t(mode2) | uint32_t(progress) << 16, 64, 0);
}

template <class Draw> void Transition(benchmark::State& state, Frame& f, const DrawParam& p, Draw draw) {
    for (auto _ : state) {
        draw(p, 0);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}

void BM_FTT_CrossFade128(benchmark::State& state) {
    Frame f;
    Transition(state, f, TwoParam(f, &f.opaque, &f.opaque2, 0, 128, -1), DRW_DrawBMP_FTT);
}
BENCHMARK(BM_FTT_CrossFade128);

void BM_FTT_Mesh128(benchmark::State& state) {
    Frame f;
    Transition(state, f, TwoParam(f, &f.src, &f.opaque2, 13, 128, -2), DRW_DrawBMP_FTT);
}
BENCHMARK(BM_FTT_Mesh128);

void BM_FTT_Blinds128(benchmark::State& state) {
    Frame f;
    Transition(state, f, TwoParam(f, &f.src, &f.opaque2, 35, 128, -2), DRW_DrawBMP_FTT);
}
BENCHMARK(BM_FTT_Blinds128);

struct RuleImages {
    BmpF first;
    BmpB second, mask, half;
    RuleImages() {
        tk::RandomF(&first, kW, kH, 3);
        tk::RandomB(&second, kW, kH, false, 4);
        tk::RandomB(&mask, kW, kH, false, 5);
        tk::RandomB(&half, kW / 2, kH / 2, false, 6);
    }
};

void BM_FFB_Rule128(benchmark::State& state) {
    Frame f;
    RuleImages r;
    Transition(state, f, TwoParam(f, &r.first, &r.second, 0, 128, -1), DRW_DrawBMP_FFB);
}
BENCHMARK(BM_FFB_Rule128);

void BM_FFBM_FullMask128(benchmark::State& state) {
    Frame f;
    RuleImages r;
    DrawParam p = TwoParam(f, &r.first, &r.second, 0, 128, -1);
    p.mask = &r.mask;
    Transition(state, f, p, DRW_DrawBMP_FFBM);
}
BENCHMARK(BM_FFBM_FullMask128);

void BM_FFBM_HalfMask128(benchmark::State& state) {
    Frame f;
    RuleImages r;
    DrawParam p = TwoParam(f, &r.first, &r.second, 0, 128, -1);
    p.mask = &r.half;
    Transition(state, f, p, DRW_DrawBMP_FFBM);
}
BENCHMARK(BM_FFBM_HalfMask128);

// ---- pixman ------------------------------------------------------------------------------------------

#if defined(ORR_HAVE_PIXMAN)
struct PixmanFrame {
    std::vector<uint32_t> dstBits, srcBits, src2Bits;
    pixman_image_t *dst, *src, *src2;
    explicit PixmanFrame(int sw = kW)
        : dstBits(size_t(kW) * kH * 3 / 4), srcBits(size_t(kW) * kH), src2Bits(srcBits.size()) {
        BmpT t;
        tk::MixedAlphaT(&t, kW, kH, 2);
        std::memcpy(srcBits.data(), t.pixels, IMG_SizeT(&t));
        for (size_t i = 0; i < dstBits.size(); i++) dstBits[i] = uint32_t(i * 2654435761u);
        for (size_t i = 0; i < src2Bits.size(); i++) src2Bits[i] = uint32_t(i * 40503u) | 0xff000000u;
        dst = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, dstBits.data(), kW * 3);
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, kH, srcBits.data(), kW * 4);
        src2 = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src2Bits.data(), kW * 4);
    }
    ~PixmanFrame() {
        pixman_image_unref(dst);
        pixman_image_unref(src);
        pixman_image_unref(src2);
    }
};

pixman_image_t* Solid(uint16_t a) {
    const pixman_color_t c = {0, 0, 0, a};
    return pixman_image_create_solid_fill(&c);
}

void Composite(benchmark::State& state, PixmanFrame& f, pixman_op_t op, pixman_image_t* s, pixman_image_t* m,
               int w) {
    for (auto _ : state) {
        pixman_image_composite32(op, s, m, f.dst, 0, 0, 0, 0, 0, 0, w, kH);
        benchmark::DoNotOptimize(f.dstBits[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(w) * kH);
}

void BM_Pixman_OverA8R8G8B8(benchmark::State& state) {
    PixmanFrame f;
    Composite(state, f, PIXMAN_OP_OVER, f.src, nullptr, kW);
}
BENCHMARK(BM_Pixman_OverA8R8G8B8);

void BM_Pixman_OverA8R8G8B8_400x600(benchmark::State& state) {
    PixmanFrame f(400);
    Composite(state, f, PIXMAN_OP_OVER, f.src, nullptr, 400);
}
BENCHMARK(BM_Pixman_OverA8R8G8B8_400x600);

void BM_Pixman_SrcA8R8G8B8(benchmark::State& state) {
    PixmanFrame f;
    Composite(state, f, PIXMAN_OP_SRC, f.src2, nullptr, kW);
}
BENCHMARK(BM_Pixman_SrcA8R8G8B8);

void BM_Pixman_AddA8R8G8B8(benchmark::State& state) {
    PixmanFrame f;
    Composite(state, f, PIXMAN_OP_ADD, f.src, nullptr, kW);
}
BENCHMARK(BM_Pixman_AddA8R8G8B8);

void BM_Pixman_OverSolidMask80(benchmark::State& state) {
    PixmanFrame f;
    pixman_image_t* m = Solid(0x8080);
    Composite(state, f, PIXMAN_OP_OVER, f.src, m, kW);
    pixman_image_unref(m);
}
BENCHMARK(BM_Pixman_OverSolidMask80);

// The cross-fade as two composites: image 2 by SRC through mask Q, then image 1 by ADD through mask P.
void BM_Pixman_CrossFadeSrcThenAdd(benchmark::State& state) {
    PixmanFrame f;
    pixman_image_t *q = Solid(0x8000), *p = Solid(0x8000);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, f.src2, q, f.dst, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_ADD, f.src2, p, f.dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(f.dstBits[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
    pixman_image_unref(q);
    pixman_image_unref(p);
}
BENCHMARK(BM_Pixman_CrossFadeSrcThenAdd);

// The cross-fade in its cheapest pixman form, beside BM_FTT_CrossFade128: image 2 by SRC, then image 1
// OVER it through the solid mask P (the opaque image 2 standing in for both, as the fade draws opaque
// images).
void BM_Pixman_CrossFadeSrcThenOverMask(benchmark::State& state) {
    PixmanFrame f;
    pixman_image_t* p = Solid(0x8000);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, f.src2, nullptr, f.dst, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_OVER, f.src2, p, f.dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(f.dstBits[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
    pixman_image_unref(p);
}
BENCHMARK(BM_Pixman_CrossFadeSrcThenOverMask);
#endif

} // namespace
