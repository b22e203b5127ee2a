// The plain 24-bit blitter and the rectangles at 800 x 600, each beside its reference (memcpy, memset or
// pixman's composite of the same pixels), in Mpx/s.
//
// Goals: Copy's block path and its row copies within 1.5x memcpy's time; Add, Blend and the rectangle Blend
// and Add at or below pixman's time on x8r8g8b8 at each vector level, warm and cold; the fill within 1.5x
// memset's; the other spans at least 120 Mpx/s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/prim/rect.h"
#include "engine/display/tables.h"
#include "testkit/engine/image_builder.h"

namespace {

struct Frame {
    BmpF dst, src;
    Frame(int sw = kW, int sh = kH) {
        EnsureTables();
        tk::RandomF(&dst, kW, kH, 1);
        tk::RandomF(&src, sw, sh, 2);
    }
    DrawParam Param(int w, int h, int mode, int level, int r = 128, int g = 128, int b = 128,
                    int32_t key = -1, uint32_t flags = 0) {
        return DRW_MakeParamSimple(DRW_FMT_F, &dst, 0, 0, w, h, DRW_FMT_F, &src, 0, 0, w, h, r, g, b, key,
                                   DrawClip::Of({0, 0, kW, kH}), uint32_t(mode) | uint32_t(level) << 16,
                                   flags);
    }
};

void Blit(benchmark::State& state, Frame& f, const DrawParam& p) {
    for (auto _ : state) {
        DRW_DrawBMP_FF(p, 0);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(p.width) * p.height);
}

// ---- Copy against memcpy ----------------------------------------------------------------------------

void BM_FF_CopyBlock(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(kW, kH, 0, 0));
}
BENCHMARK(BM_FF_CopyBlock);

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

void BM_FF_Copy640x480IntoFrame(benchmark::State& state) {
    Frame f(640, 480);
    Blit(state, f, f.Param(640, 480, 0, 0));
}
BENCHMARK(BM_FF_Copy640x480IntoFrame);

void BM_Ref_MemcpyRows640x480(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(kW) * kH * 3, 1), b(size_t(640) * 480 * 3, 2);
    for (auto _ : state) {
        for (int y = 0; y < 480; y++)
            std::memcpy(a.data() + size_t(y) * kW * 3, b.data() + size_t(y) * 640 * 3, 640 * 3);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    Rate(state, 640 * 480);
}
BENCHMARK(BM_Ref_MemcpyRows640x480);

// ---- fill against memset ----------------------------------------------------------------------------

void BM_Rect_F_Fill(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        PRM_DrawRect_F(&f.dst, 0, 0, kW, kH, nullptr, 10, 20, 30, 0);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Rect_F_Fill);

void BM_Ref_Memset1440000(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(kW) * kH * 3, 1);
    for (auto _ : state) {
        std::memset(a.data(), 7, a.size());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Ref_Memset1440000);

// ---- against pixman ---------------------------------------------------------------------------------
//
// Each measure beside pixman's composite of the same pixels into x8r8g8b8 and r8g8b8 frames of the same
// size (bench/blit_bench.h): Add as ADD of the source, Blend as OVER of the source through a solid mask of
// 0x80, the rectangle's Blend as OVER of a solid colour of alpha 0x80 and its Add as ADD of a solid colour.

const BmpF& Source() {
    static const BmpF src = [] {
        BmpF s;
        tk::RandomF(&s, kW, kH, 2);
        return s;
    }();
    return src;
}

bb::Draw Plain(int mode, int level) {
    return [=](BmpF* t) {
        DRW_DrawBMP_FF(DRW_MakeParamSimple(DRW_FMT_F, t, 0, 0, kW, kH, DRW_FMT_F,
                                           const_cast<BmpF*>(&Source()), 0, 0, kW, kH, 128, 128, 128, -1,
                                           DrawClip::Of({0, 0, kW, kH}),
                                           uint32_t(mode) | uint32_t(level) << 16, 0),
                       0);
    };
}

bb::Draw Rect(int r, int g, int b, uint32_t modeLevel) {
    return [=](BmpF* t) {
        const ClipBox frame = {0, 0, kW, kH};
        PRM_DrawRect_F(t, 0, 0, kW, kH, &frame, r, g, b, modeLevel);
    };
}

#if defined(ORR_HAVE_PIXMAN)
// The source in the target's own format, composited by op through the mask.
bb::PixmanDraw SourcePeer(pixman_format_code_t format, pixman_op_t op, uint16_t maskAlpha) {
    auto src = std::make_shared<bb::PixmanImage>(Source(), format);
    const bb::PixmanRef mask = maskAlpha ? bb::Solid(maskAlpha) : nullptr;
    return [=](pixman_image_t* t) {
        pixman_image_composite32(op, src->get(), mask.get(), t, 0, 0, 0, 0, 0, 0, kW, kH);
    };
}

bb::PixmanDraw SolidPeer(pixman_op_t op, uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
    const bb::PixmanRef solid = bb::Solid(a, r, g, b);
    return [=](pixman_image_t* t) {
        pixman_image_composite32(op, solid.get(), nullptr, t, 0, 0, 0, 0, 0, 0, kW, kH);
    };
}
#endif

const bool kCompared[] = {
    bb::Compare(
        "FF_Add_800x600", int64_t(kW) * kH, [] { return Plain(1, 0); },
        ORR_PIXMAN_PEER([](pixman_format_code_t f) { return SourcePeer(f, PIXMAN_OP_ADD, 0); })),
    bb::Compare(
        "FF_Blend128_800x600", int64_t(kW) * kH, [] { return Plain(11, 128); },
        ORR_PIXMAN_PEER([](pixman_format_code_t f) { return SourcePeer(f, PIXMAN_OP_OVER, 0x8080); })),
    // Premultiplied (200, 100, 50) at 0x80.
    bb::Compare(
        "Rect_Blend128_800x600", int64_t(kW) * kH, [] { return Rect(200, 100, 50, 11u | 128u << 16); },
        ORR_PIXMAN_PEER(
            [](pixman_format_code_t) { return SolidPeer(PIXMAN_OP_OVER, 0x8080, 0x6464, 0x3232, 0x1919); })),
    bb::Compare(
        "Rect_Add_800x600", int64_t(kW) * kH, [] { return Rect(2, 1, 1, 1u); },
        ORR_PIXMAN_PEER(
            [](pixman_format_code_t) { return SolidPeer(PIXMAN_OP_ADD, 0xFFFF, 0x0202, 0x0101, 0x0101); })),
};

// ---- throughput (goal: 120 Mpx/s) ------------------------------------------------------------------

void BM_FF_CopyKeyedMirroredToned(benchmark::State& state) {
    Frame f;
    // A key present in the source, so both branches of the test are taken.
    const uint8_t* p = f.src.pixels + 3 * 1234;
    const int32_t key = p[0] | p[1] << 8 | p[2] << 16;
    Blit(state, f, f.Param(kW, kH, 0, 0, 200, 90, 30, key, 0x30));
}
BENCHMARK(BM_FF_CopyKeyedMirroredToned);

void BM_FF_DstMix(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(kW, kH, 4, 0));
}
BENCHMARK(BM_FF_DstMix);

void BM_FF_Mono(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(kW, kH, 12, 100));
}
BENCHMARK(BM_FF_Mono);

void BM_FF_Mesh(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(kW, kH, 13, 128));
}
BENCHMARK(BM_FF_Mesh);

void BM_Rect_T_Blend(benchmark::State& state) {
    EnsureTables();
    BmpT t;
    tk::RandomT(&t, kW, kH, 3);
    for (auto _ : state) {
        PRM_DrawRect_T(&t, 0, 0, kW, kH, nullptr, 200, 100, 50, 11u | 128u << 16);
        benchmark::DoNotOptimize(t.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Rect_T_Blend);

} // namespace
