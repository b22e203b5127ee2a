// 32-bit images onto 24-bit targets and the two-image transitions at 800 x 600 unless named otherwise, in
// Mpx/s; the alpha copy, Add, Blend, the cross-fade and the rule and mask wipes beside pixman's composite of
// the same pictures into x8r8g8b8 and r8g8b8 frames (bench/blit_bench.h).
//
// Goals: FT Copy (keys -1 and -2), Add and Blend, the FTT cross-fade and the FFB and FFBM wipes at or below
// pixman's time on x8r8g8b8 at each vector level, warm and cold; the other spans and transitions at least
// 120 Mpx/s on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/onto24/from32.h"
#include "engine/display/simd.h"
#include "engine/blit/onto24/two_image.h"
#include "engine/display/tables.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/engine/image_builder.h"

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
    const int32_t run = DRW_SimdLimit();
    DRW_SetSimdLimit(int32_t(state.range(1)));
    Blit(state, f, f.Param(&f.src, kW, op[0], op[1], op[2]));
    DRW_SetSimdLimit(run);
}
BENCHMARK(BM_FT_AtLevel)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->ArgNames({"op", "level"});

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

void BM_FFBM_HalfMask128(benchmark::State& state) {
    Frame f;
    RuleImages r;
    DrawParam p = TwoParam(f, &r.first, &r.second, 0, 128, -1);
    p.mask = &r.half;
    Transition(state, f, p, DRW_DrawBMP_FFBM);
}
BENCHMARK(BM_FFBM_HalfMask128);

// ---- against pixman -------------------------------------------------------------------------------
//
// The alpha copy as OVER of the premultiplied picture, Add as ADD of it, Blend as OVER of it through a solid
// mask of 0x80; the cross-fade as SRC of image 2 and OVER of image 1 through a solid mask of 0x80 (its
// cheapest form, the images being opaque), in the target's own format; the rule and mask wipes as OVER of
// image 1, in the target's format, through an a8 mask of the rule image's bytes.

struct Pictures {
    BmpT alpha, opaque, opaque2;
    BmpF first;
    BmpB second, mask;
    Pictures() {
        tk::MixedAlphaT(&alpha, kW, kH, 2);
        IMG_CreateT(&opaque, kW, kH);
        IMG_CreateT(&opaque2, kW, kH);
        for (size_t i = 0; i < IMG_SizeT(&opaque); i++) {
            opaque.pixels[i] = i % 4 == 3 ? 255 : uint8_t(i * 7);
            opaque2.pixels[i] = i % 4 == 3 ? 255 : uint8_t(i * 13);
        }
        tk::RandomF(&first, kW, kH, 3);
        tk::RandomB(&second, kW, kH, false, 4);
        tk::RandomB(&mask, kW, kH, false, 5);
    }
};

Pictures& Pics() {
    static Pictures p;
    return p;
}

bb::Draw FtDraw(int mode, int level) {
    BmpT* alpha = &Pics().alpha;
    return [=](BmpF* t) {
        DRW_DrawBMP_FT(DRW_MakeParamSimple(DRW_FMT_F, t, 0, 0, kW, kH, DRW_FMT_T, alpha, 0, 0, kW, kH, 128,
                                           128, 128, -2, DrawClip::Of({0, 0, kW, kH}),
                                           uint32_t(mode) | uint32_t(level) << 16, 0),
                       0);
    };
}

// The pictures are built by the caller's arguments, before the timing.
template <class Draw> bb::Draw TwoDraw(ImageRef first, ImageRef second, const BmpB* mask, Draw draw) {
    return [=](BmpF* t) {
        DrawParam p =
            DRW_MakeParam(DRW_FMT_F, t, 0, 0, kW, kH, first.type, first, 0, 0, kW, kH, second.type, second, 0,
                          0, kW, kH, 128, 128, 128, -1, DrawClip::Of({0, 0, kW, kH}), 0, 128u << 16, 64, 0);
        if (mask) p.mask = const_cast<BmpB*>(mask);
        draw(p, 0);
    };
}

#if defined(ORR_HAVE_PIXMAN)
bb::PixmanDraw AlphaPeer(pixman_op_t op, uint16_t maskAlpha) {
    auto src = std::make_shared<bb::PixmanImage>(Pics().alpha, PIXMAN_a8r8g8b8);
    const bb::PixmanRef mask = maskAlpha ? bb::Solid(maskAlpha) : nullptr;
    return [=](pixman_image_t* t) {
        pixman_image_composite32(op, src->get(), mask.get(), t, 0, 0, 0, 0, 0, 0, kW, kH);
    };
}

bb::PixmanDraw CrossFadePeer(pixman_format_code_t format) {
    auto first = std::make_shared<bb::PixmanImage>(Pics().opaque, format);
    auto second = std::make_shared<bb::PixmanImage>(Pics().opaque2, format);
    const bb::PixmanRef half = bb::Solid(0x8000);
    return [=](pixman_image_t* t) {
        pixman_image_composite32(PIXMAN_OP_SRC, second->get(), nullptr, t, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_OVER, first->get(), half.get(), t, 0, 0, 0, 0, 0, 0, kW, kH);
    };
}

bb::PixmanDraw RulePeer(pixman_format_code_t format, const BmpB& rule) {
    auto src = std::make_shared<bb::PixmanImage>(Pics().first, format);
    auto mask = std::make_shared<bb::PixmanImage>(
        PIXMAN_a8, kW, kH, [&rule](size_t i) { return uint32_t(rule.pixels[i]) << 24; });
    return [=](pixman_image_t* t) {
        pixman_image_composite32(PIXMAN_OP_OVER, src->get(), mask->get(), t, 0, 0, 0, 0, 0, 0, kW, kH);
    };
}
#endif

const bool kCompared[] = {
    bb::Compare(
        "FT_CopyAlpha_800x600", int64_t(kW) * kH, [] { return FtDraw(0, 0); },
        ORR_PIXMAN_PEER([](pixman_format_code_t) { return AlphaPeer(PIXMAN_OP_OVER, 0); })),
    bb::Compare(
        "FT_AddAlpha_800x600", int64_t(kW) * kH, [] { return FtDraw(1, 0); },
        ORR_PIXMAN_PEER([](pixman_format_code_t) { return AlphaPeer(PIXMAN_OP_ADD, 0); })),
    bb::Compare(
        "FT_Blend128Alpha_800x600", int64_t(kW) * kH, [] { return FtDraw(11, 128); },
        ORR_PIXMAN_PEER([](pixman_format_code_t) { return AlphaPeer(PIXMAN_OP_OVER, 0x8080); })),
    bb::Compare(
        "FTT_CrossFade128_800x600", int64_t(kW) * kH,
        [] { return TwoDraw(&Pics().opaque, &Pics().opaque2, nullptr, DRW_DrawBMP_FTT); },
        ORR_PIXMAN_PEER([](pixman_format_code_t f) { return CrossFadePeer(f); })),
    bb::Compare(
        "FFB_Rule128_800x600", int64_t(kW) * kH,
        [] { return TwoDraw(&Pics().first, &Pics().second, nullptr, DRW_DrawBMP_FFB); },
        ORR_PIXMAN_PEER([](pixman_format_code_t f) { return RulePeer(f, Pics().second); })),
    bb::Compare(
        "FFBM_Mask128_800x600", int64_t(kW) * kH,
        [] { return TwoDraw(&Pics().first, &Pics().second, &Pics().mask, DRW_DrawBMP_FFBM); },
        ORR_PIXMAN_PEER([](pixman_format_code_t f) { return RulePeer(f, Pics().mask); })),
};

} // namespace
