// The blitters onto 16-bit targets over an 800 x 600 picture in Mpx/s, beside memcpy and pixman's x1r5g5b5
// composites of the same picture where there is one: the plain modes, the wipes, wave and wobble, the
// scaled copy at 2x and a turn through the four-corner warp, from 16-bit and palette images.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/clip.h"
#include "testkit/engine/image_builder.h"

namespace {

// Times the 16-bit drawing calls under Google Benchmark. Each drawing benchmark builds a Frame,
// describes one draw with Param (or Turned for the warp) and passes both that and the drawing
// function to Run, which repeats the call and hands the pixel count of one call to Rate. The
// destination is not refilled between passes, so modes that mix with it work on the previous
// result. The pixman half is built only with ORR_HAVE_PIXMAN and keeps its own buffers in Pix.
DrawParam Param(BmpH* dst, ImageRef src, int w, int h, int sw, int sh, int32_t key, uint32_t modeLevel,
                int r = 128, int g = 128, int b = 128) {
    return DRW_MakeParamSimple(DRW_FMT_H, dst, 0, 0, w, h, src.type, src, 0, 0, sw, sh, r, g, b, key,
                               DrawClip::Of({0, 0, kW, kH}), modeLevel, 0);
}

template <class Draw> void Run(benchmark::State& state, const DrawParam& p, Draw draw, int64_t pixels) {
    for (auto _ : state) {
        // The same parameters serve every pass; the two calls below make the compiler treat the
        // drawn pixels as read, so it cannot drop the work.
        draw(p);
        benchmark::DoNotOptimize(p.dst.rec);
        benchmark::ClobberMemory();
    }
    Rate(state, pixels);
}

// Param is given the addresses of these pictures, so a Frame has to outlive the Run call that
// draws with it. Building it before the timed loop keeps the set-up out of the result.
struct Frame {
    BmpH dst, src, alpha;
    BmpB pal;
    Frame() {
        EnsureTables();
        DSP_InitSprite(kW, kH);
        tk::RandomH(&dst, kW, kH, false, 1);
        tk::RandomH(&src, kW, kH, false, 2);
        // The one 16-bit picture built with the flag set; BM_HH_Mode selects it for key -2.
        tk::RandomH(&alpha, kW, kH, true, 3);
        tk::RandomB(&pal, kW, kH, false, 4);
    }
};

// Widened before the multiplication: 800 * 600 = 480000 pixels.
constexpr int64_t kFrame = int64_t(kW) * kH;

void BM_HH_Copy(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, 0), DRW_DrawBMP_HH, kFrame);
}
BENCHMARK(BM_HH_Copy);

void BM_Memcpy_Frame16(benchmark::State& state) {
    std::vector<uint16_t> a(size_t(kFrame), 1), b(size_t(kFrame), 2);
    for (auto _ : state) {
        // Two bytes a pixel, so 960000 bytes a pass.
        std::memcpy(a.data(), b.data(), a.size() * 2);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    Rate(state, kFrame);
}
BENCHMARK(BM_Memcpy_Frame16);

// Mode words of the plain modes measured for throughput, with their key and brightness.
struct PlainCase {
    int32_t key;
    uint32_t modeLevel;
    int r, g, b;
};

void BM_HH_Mode(benchmark::State& state, PlainCase c) {
    Frame f;
    BmpH* src = c.key == -2 ? &f.alpha : &f.src;
    Run(state, Param(&f.dst, src, kW, kH, kW, kH, c.key, c.modeLevel, c.r, c.g, c.b), DRW_DrawBMP_HH, kFrame);
}
BENCHMARK_CAPTURE(BM_HH_Mode, CopyAlpha, PlainCase{-2, 0, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, CopyToned, PlainCase{-1, 0, 200, 90, 30});
// The mode sits in the low 16 bits and its level above them: 11 | 128 << 16 is 0x0080000B.
BENCHMARK_CAPTURE(BM_HH_Mode, Blend128, PlainCase{-1, 11u | 128u << 16, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, Add, PlainCase{-1, 1u, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, Sub, PlainCase{-1, 3u, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, HardLight, PlainCase{-1, 5u, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, Mesh128, PlainCase{-1, 13u | 128u << 16, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, Nega, PlainCase{-1, 9u, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, SoftWipe128, PlainCase{-1, 31u | 128u << 16, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, Blinds128, PlainCase{-1, 37u | 128u << 16, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, TileWipe128, PlainCase{-1, 44u | 128u << 16, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, WaveH, PlainCase{-1, 26u | 0x40FFu << 16, 128, 128, 128});
BENCHMARK_CAPTURE(BM_HH_Mode, Wobble, PlainCase{-1, 22u | 0x40FFu << 16, 128, 128, 128});

void BM_ZoomHH_Copy_2x(benchmark::State& state) {
    Frame f;
    // Reads the top left 400 x 300 of the source, but the rate counts the 800 x 600 pixels of the
    // target.
    Run(state, Param(&f.dst, &f.src, kW, kH, 400, 300, -1, 0), DRW_DrawZOOM_HH, kFrame);
}
BENCHMARK(BM_ZoomHH_Copy_2x);

void BM_ZoomHB_Blend(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.pal, kW, kH, 400, 300, -1, 11u | 128u << 16), DRW_DrawZOOM_HB, kFrame);
}
BENCHMARK(BM_ZoomHB_Blend);

// The whole picture turned 30 degrees about its centre.
DrawParam Turned(Frame& f, ImageRef src) {
    DrawParam p = Param(&f.dst, src, 0, 0, 0, 0, -1, 0);
    const double a = 30.0 * 3.14159265358979 / 180.0, c = std::cos(a), s = std::sin(a);
    int x[4], y[4];
    // Corners relative to the centre: top left, top right, bottom left, bottom right. The source
    // corners passed to DRW_SetParamQuad must keep this order, or the picture is twisted.
    const int cx[4] = {-kW / 2, kW / 2, -kW / 2, kW / 2}, cy[4] = {-kH / 2, -kH / 2, kH / 2, kH / 2};
    for (int k = 0; k < 4; k++) {
        // The top left corner (-400, -300) gives x = 400 - 346.4 + 150, rounded to 204, and y =
        // 300 - 200 - 259.8, rounded to -160. Corners may therefore lie outside the target, and
        // the clip from Param bounds the drawing.
        x[k] = int(std::lround(kW / 2 + cx[k] * c - cy[k] * s));
        y[k] = int(std::lround(kH / 2 + cx[k] * s + cy[k] * c));
    }
    DRW_SetParamQuad(&p, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], 0, 0, kW - 1, 0, 0, kH - 1, kW - 1,
                     kH - 1);
    return p;
}

void BM_QuadHH_Turn30(benchmark::State& state) {
    Frame f;
    // Counted over the whole target, although the turned picture leaves its corners uncovered.
    Run(state, Turned(f, &f.src), DRW_DrawQUAD_HH, kFrame);
}
BENCHMARK(BM_QuadHH_Turn30);

void BM_QuadHB_Turn30(benchmark::State& state) {
    Frame f;
    Run(state, Turned(f, &f.pal), DRW_DrawQUAD_HB, kFrame);
}
BENCHMARK(BM_QuadHB_Turn30);

#if defined(ORR_HAVE_PIXMAN)
// pixman draws straight into these vectors and does not own them, so the destructor releases the
// images before the members go.
struct Pix {
    std::vector<uint16_t> dstBits, srcBits;
    pixman_image_t *dst, *src;
    Pix(int sw, int sh) : dstBits(size_t(kFrame), 0x1234), srcBits(size_t(sw) * sh, 0x4321) {
        dst = pixman_image_create_bits(PIXMAN_x1r5g5b5, kW, kH, reinterpret_cast<uint32_t*>(dstBits.data()),
                                       kW * 2);
        // The stride is in bytes and pixman wants a multiple of 4, so sw must be even; 800 and 400
        // give 1600 and 800.
        src = pixman_image_create_bits(PIXMAN_x1r5g5b5, sw, sh, reinterpret_cast<uint32_t*>(srcBits.data()),
                                       sw * 2);
    }
    ~Pix() {
        pixman_image_unref(dst);
        pixman_image_unref(src);
    }
    void Loop(benchmark::State& state, pixman_op_t op, pixman_image_t* mask) {
        for (auto _ : state) {
            pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
            benchmark::ClobberMemory();
        }
        Rate(state, kFrame);
    }
};

void BM_Pixman555_OverMask80(benchmark::State& state) {
    Pix p(kW, kH);
    // Colour channels are 16 bits wide: 0x8080 of 0xFFFF equals 128 of 255, about 0.502. The
    // source format has no alpha, so OVER through this mask mixes source and target about half and
    // half.
    pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    p.Loop(state, PIXMAN_OP_OVER, mask);
    pixman_image_unref(mask);
}
BENCHMARK(BM_Pixman555_OverMask80);

void BM_Pixman555_Add(benchmark::State& state) {
    Pix p(kW, kH);
    p.Loop(state, PIXMAN_OP_ADD, nullptr);
}
BENCHMARK(BM_Pixman555_Add);

void BM_Pixman555_SrcScaled2x(benchmark::State& state) {
    Pix p(400, 300);
    pixman_transform_t t;
    // The transform maps target to source, so doubling takes a scale of 0.5: the centre of target
    // column 799 lands at 399.75, in the last source column.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(p.src, &t);
    pixman_image_set_filter(p.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    p.Loop(state, PIXMAN_OP_SRC, nullptr);
}
BENCHMARK(BM_Pixman555_SrcScaled2x);

void BM_Pixman555_SrcTurn30(benchmark::State& state) {
    Pix p(kW, kH);
    pixman_transform_t t;
    const double a = 30.0 * 3.14159265358979 / 180.0;
    // The calls below multiply onto t, so it has to start as the identity.
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
    // Each step applies after the earlier ones: centre to origin, turn, then back. The sine is
    // negated because the map runs from target to source, the inverse of the turn in Turned.
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)),
                            pixman_double_to_fixed(-std::sin(a)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
    pixman_image_set_transform(p.src, &t);
    pixman_image_set_filter(p.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    p.Loop(state, PIXMAN_OP_SRC, nullptr);
}
BENCHMARK(BM_Pixman555_SrcTurn30);
#endif

} // namespace
