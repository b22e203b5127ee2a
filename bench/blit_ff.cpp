// The plain 24-bit blitter and the rectangles at 800 x 600, each beside its reference (memcpy, memset or
// pixman's composite of the same pixels), in Mpx/s.
//
// Goals: Copy's block path and its row copies within 1.5x memcpy's time; Add, Blend and the rectangle Blend
// and Add at or below pixman's time; the fill within 1.5x memset's; the other spans at least 120 Mpx/s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/ff.h"
#include "engine/blit/rect.h"
#include "engine/display/tables.h"
#include "testkit/image_builder.h"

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

void BM_FF_Add(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(kW, kH, 1, 0));
}
BENCHMARK(BM_FF_Add);

void BM_FF_Blend128(benchmark::State& state) {
    Frame f;
    Blit(state, f, f.Param(kW, kH, 11, 128));
}
BENCHMARK(BM_FF_Blend128);

void BM_Rect_F_Blend128(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        PRM_DrawRect_F(&f.dst, 0, 0, kW, kH, nullptr, 200, 100, 50, 11u | 128u << 16);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Rect_F_Blend128);

void BM_Rect_F_Add(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        PRM_DrawRect_F(&f.dst, 0, 0, kW, kH, nullptr, 2, 1, 1, 1u);
        benchmark::DoNotOptimize(f.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_Rect_F_Add);

#if defined(ORR_HAVE_PIXMAN)
struct PixmanFrame {
    std::vector<uint32_t> dstBits, srcBits; // 2,400-byte rows
    pixman_image_t *dst, *src;
    PixmanFrame() : dstBits(size_t(kW) * kH * 3 / 4), srcBits(dstBits.size()) {
        for (size_t i = 0; i < dstBits.size(); i++)
            dstBits[i] = uint32_t(i * 2654435761u), srcBits[i] = uint32_t(i * 40503u);
        dst = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, dstBits.data(), kW * 3);
        src = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, srcBits.data(), kW * 3);
    }
    ~PixmanFrame() {
        pixman_image_unref(dst);
        pixman_image_unref(src);
    }
    void Run(benchmark::State& state, pixman_op_t op, pixman_image_t* s, pixman_image_t* mask) {
        for (auto _ : state) {
            pixman_image_composite32(op, s, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
            benchmark::DoNotOptimize(dstBits[0]);
            benchmark::ClobberMemory();
        }
        Rate(state, int64_t(kW) * kH);
    }
};

pixman_image_t* Solid(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
    const pixman_color_t c = {r, g, b, a};
    return pixman_image_create_solid_fill(&c);
}

void BM_Pixman_AddR8G8B8(benchmark::State& state) {
    PixmanFrame f;
    f.Run(state, PIXMAN_OP_ADD, f.src, nullptr);
}
BENCHMARK(BM_Pixman_AddR8G8B8);

void BM_Pixman_OverR8G8B8SolidMask80(benchmark::State& state) {
    PixmanFrame f;
    pixman_image_t* mask = Solid(0x8080, 0, 0, 0);
    f.Run(state, PIXMAN_OP_OVER, f.src, mask);
    pixman_image_unref(mask);
}
BENCHMARK(BM_Pixman_OverR8G8B8SolidMask80);

void BM_Pixman_OverSolid80(benchmark::State& state) {
    PixmanFrame f;
    pixman_image_t* s = Solid(0x8080, 0x6464, 0x3232, 0x1919); // premultiplied (200, 100, 50) at 0x80
    f.Run(state, PIXMAN_OP_OVER, s, nullptr);
    pixman_image_unref(s);
}
BENCHMARK(BM_Pixman_OverSolid80);

void BM_Pixman_AddSolid(benchmark::State& state) {
    PixmanFrame f;
    pixman_image_t* s = Solid(0xFFFF, 0x0202, 0x0101, 0x0101);
    f.Run(state, PIXMAN_OP_ADD, s, nullptr);
    pixman_image_unref(s);
}
BENCHMARK(BM_Pixman_AddSolid);
#endif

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
