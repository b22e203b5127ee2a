// Shapes and lines at 800 x 600, in Mpx/s, each beside a reference measured in the same run.
//
// Goals: a full-screen flat quad (tables set up per call included) within 1.5x memset of the same bytes at
// 24 and 32 bits; a half-screen flat triangle, a full-screen gradient quad and full-screen Blend quads at or
// below pixman's time for the same work; gouraud quads at least 120 Mpx/s on one core; 10,000 seeded random
// lines clipped to the frame at least 50 Mpx/s of drawn pixels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/prim/prim.h"
#include "platform/system/crand.h"
#include "testkit/draw/mmx_flag.h"

namespace {

// Measures fill rates of the quad, triangle and line drawing calls, with memset and, where it is
// available, pixman doing comparable work. A benchmark sets up its target images and colours
// first, then hands a drawing lambda and the pixel count of one call to a shared timing loop,
// which reports the rate. The line benchmarks run their own loop, because one iteration there is a
// whole list of lines. The drawing calls under test share this clip box, which covers the full
// frame.
const ClipBox kFrame = {0, 0, kW, kH};

// Packs the mode into the low 16 bits and the level above them: Word(11, 128) is 0x0080000B. A
// mode over 65535 would spill into the level.
uint32_t Word(int mode, int level) {
    return uint32_t(mode) | uint32_t(level) << 16;
}

struct Frames {
    BmpH h{};
    BmpF f{};
    BmpT t{};
    Frames() {
        // Runs in the constructor, so it is done before the first draw and outside the timed loop.
        EnsureTables();
        IMG_CreateH(&h, kW, kH, 0);
        IMG_CreateF(&f, kW, kH);
        IMG_CreateT(&t, kW, kH);
        // Writing each byte beforehand also touches the memory, so first-use page costs stay out
        // of the timing. The product wraps at 256: byte 20 gets 260 - 256 = 4.
        for (int i = 0; i < kW * kH * 3; i++) f.pixels[i] = uint8_t(i * 13);
        for (int i = 0; i < kW * kH * 4; i++) t.pixels[i] = uint8_t(i * 13);
    }
    ~Frames() {
        IMG_FreeH(&h);
        IMG_FreeF(&f);
        IMG_FreeT(&t);
    }
};

// The pixel count is for a single draw() call, not for the run. ClobberMemory makes the compiler
// assume the frame is read after each call, so it can't drop or merge the stores of repeated
// identical draws.
template <class F> void Loop(benchmark::State& state, int64_t pixels, F draw) {
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
    Rate(state, pixels);
}

// ---- flat quads against memset ---------------------------------------------------------------------

void BM_FlatQuad24(benchmark::State& state) {
    Frames s;
    // Corners go top left, top right, bottom left, bottom right, and the quads below keep this
    // order.
    Loop(state, int64_t(kW) * kH,
         [&] { PRM_DrawFQuad_F(&s.f, 0, 0, kW, 0, 0, kH - 1, kW, kH - 1, &kFrame, 200, 90, 30, 0); });
}
BENCHMARK(BM_FlatQuad24);

void BM_FlatQuad32(benchmark::State& state) {
    Frames s;
    Loop(state, int64_t(kW) * kH,
         [&] { PRM_DrawFQuad_T(&s.t, 0, 0, kW, 0, 0, kH - 1, kW, kH - 1, &kFrame, 200, 90, 30, 0); });
}
BENCHMARK(BM_FlatQuad32);

void BM_Ref_Memset24(benchmark::State& state) {
    Frames s;
    // Same byte count as a 24-bit frame: 800 x 600 x 3 = 1,440,000. The 32-bit reference writes
    // 1,920,000, so compare each quad with the memset of its own depth.
    Loop(state, int64_t(kW) * kH, [&] { std::memset(s.f.pixels, 90, size_t(kW) * kH * 3); });
}
BENCHMARK(BM_Ref_Memset24);

void BM_Ref_Memset32(benchmark::State& state) {
    Frames s;
    Loop(state, int64_t(kW) * kH, [&] { std::memset(s.t.pixels, 90, size_t(kW) * kH * 4); });
}
BENCHMARK(BM_Ref_Memset32);

// ---- against pixman --------------------------------------------------------------------------------

void BM_FlatTriangleHalf24(benchmark::State& state) {
    Frames s;
    // The right angle sits at the top left corner, so the area is half the frame, 240,000 pixels.
    Loop(state, int64_t(kW) * kH / 2,
         [&] { PRM_DrawFTri_F(&s.f, 0, 0, kW, 0, 0, kH, &kFrame, 200, 90, 30, 0); });
}
BENCHMARK(BM_FlatTriangleHalf24);

void BM_GradientQuad24(benchmark::State& state) {
    Frames s;
    Loop(state, int64_t(kW) * kH, [&] {
        // The colour runs from (250, 10, 30) at row 0 to (20, 220, 90) at row kH - 1; the pixman
        // gradient uses the same two ends.
        PRM_DrawVQuad_F(&s.f, 0, 0, kW, 0, 0, kH - 1, kW, kH - 1, &kFrame, 0, 250, 10, 30, kH - 1, 20, 220,
                        90, 0);
    });
}
BENCHMARK(BM_GradientQuad24);

void BM_BlendQuad24(benchmark::State& state) {
    Frames s;
    Loop(state, int64_t(kW) * kH, [&] {
        PRM_DrawFQuad_F(&s.f, 0, 0, kW, 0, 0, kH - 1, kW, kH - 1, &kFrame, 200, 90, 30, Word(11, 128));
    });
}
BENCHMARK(BM_BlendQuad24);

void BM_BlendQuad32(benchmark::State& state) {
    Frames s;
    Loop(state, int64_t(kW) * kH, [&] {
        PRM_DrawFQuad_T(&s.t, 0, 0, kW, 0, 0, kH - 1, kW, kH - 1, &kFrame, 200, 90, 30, Word(11, 128));
    });
}
BENCHMARK(BM_BlendQuad32);

// The Blend quads with the MMX flag set, as start-up sets it on a processor with MMX.
void BM_BlendQuadMmx(benchmark::State& state) {
    Frames s;
    // Must be a named object that lives until Loop returns; a bare temporary would be destroyed
    // before the first draw.
    const tk::ScopedMmx mmx(true);
    Loop(state, int64_t(kW) * kH, [&] {
        // The depth test is inside the timed lambda but runs once per full frame, so its cost is
        // lost in the fill. Any argument other than 24 draws at 32 bits.
        if (state.range(0) == 24)
            PRM_DrawFQuad_F(&s.f, 0, 0, kW, 0, 0, kH - 1, kW, kH - 1, &kFrame, 200, 90, 30, Word(11, 128));
        else
            PRM_DrawFQuad_T(&s.t, 0, 0, kW, 0, 0, kH - 1, kW, kH - 1, &kFrame, 200, 90, 30, Word(11, 128));
    });
}
BENCHMARK(BM_BlendQuadMmx)->Arg(24)->Arg(32)->ArgName("bits");

#ifdef ORR_HAVE_PIXMAN

// Pixman does not take ownership of pixels supplied by the caller, so the vector has to outlive
// the image. It does: the destructor body releases the image before the members are destroyed.
struct PixmanFrame {
    std::vector<uint8_t> bits;
    pixman_image_t* img;
    PixmanFrame(pixman_format_code_t format, int bpp) : bits(size_t(kW) * kH * bpp, 77) {
        // The stride is in bytes and pixman needs a multiple of four; 800 x 3 = 2400 qualifies,
        // but another width at 3 bytes per pixel might not.
        img = pixman_image_create_bits(format, kW, kH, reinterpret_cast<uint32_t*>(bits.data()), kW * bpp);
    }
    ~PixmanFrame() { pixman_image_unref(img); }
};

void BM_Ref_PixmanTriangleHalf24(benchmark::State& state) {
    PixmanFrame d(PIXMAN_r8g8b8, 3);
    // Pixman channels are 16 bits wide, so each 8-bit value is repeated in both bytes: 200 is 0xC8
    // and becomes 0xC8C8. This is the flat triangle's 200, 90, 30.
    const pixman_color_t colour = {0xC8C8, 0x5A5A, 0x1E1E, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    const pixman_triangle_t tri = {{pixman_int_to_fixed(0), pixman_int_to_fixed(0)},
                                   {pixman_int_to_fixed(kW), pixman_int_to_fixed(0)},
                                   {pixman_int_to_fixed(0), pixman_int_to_fixed(kH)}};
    // The PIXMAN_a1 mask holds one bit per pixel, so an edge pixel is either covered or not, with
    // no antialiasing.
    Loop(state, int64_t(kW) * kH / 2,
         [&] { pixman_composite_triangles(PIXMAN_OP_SRC, solid, d.img, PIXMAN_a1, 0, 0, 0, 0, 1, &tri); });
    pixman_image_unref(solid);
}
BENCHMARK(BM_Ref_PixmanTriangleHalf24);

void BM_Ref_PixmanGradient24(benchmark::State& state) {
    PixmanFrame d(PIXMAN_r8g8b8, 3);
    // Both points have x = 0, so the gradient axis is vertical and each row has a single colour.
    const pixman_point_fixed_t p1 = {0, 0}, p2 = {0, pixman_int_to_fixed(kH - 1)};
    const pixman_gradient_stop_t stops[2] = {{0, {0xFAFA, 0x0A0A, 0x1E1E, 0xFFFF}},
                                             {pixman_int_to_fixed(1), {0x1414, 0xDCDC, 0x5A5A, 0xFFFF}}};
    pixman_image_t* grad = pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
    Loop(state, int64_t(kW) * kH,
         [&] { pixman_image_composite32(PIXMAN_OP_SRC, grad, nullptr, d.img, 0, 0, 0, 0, 0, 0, kW, kH); });
    pixman_image_unref(grad);
}
BENCHMARK(BM_Ref_PixmanGradient24);

void PixmanOverHalf(benchmark::State& state, pixman_format_code_t format, int bpp) {
    PixmanFrame d(format, bpp);
    // Half of 200, 90, 30 at alpha 0x80: 200 x 128 / 255 is about 100, or 0x64. OVER expects
    // colours already scaled by alpha; passing the full ones would come out too bright.
    const pixman_color_t half = {0x6464, 0x2D2D, 0x0F0F, 0x8080}; // premultiplied
    pixman_image_t* solid = pixman_image_create_solid_fill(&half);
    Loop(state, int64_t(kW) * kH,
         [&] { pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, d.img, 0, 0, 0, 0, 0, 0, kW, kH); });
    pixman_image_unref(solid);
}
void BM_Ref_PixmanOverSolid24(benchmark::State& state) {
    PixmanOverHalf(state, PIXMAN_r8g8b8, 3);
}
BENCHMARK(BM_Ref_PixmanOverSolid24);
void BM_Ref_PixmanOverSolid32(benchmark::State& state) {
    PixmanOverHalf(state, PIXMAN_a8r8g8b8, 4);
}
BENCHMARK(BM_Ref_PixmanOverSolid32);

#endif

// ---- gouraud throughput ----------------------------------------------------------------------------

void BM_GouraudQuad24(benchmark::State& state) {
    Frames s;
    // Argument 0 draws with a zero word, argument 1 with the same word as the flat Blend quads.
    const uint32_t word = state.range(0) ? Word(11, 128) : 0;
    Loop(state, int64_t(kW) * kH, [&] {
        // Four different corner colours make the colour change along both axes, unlike the
        // gradient quad. At the goal of 120 Mpx/s, one 480,000 pixel frame takes 4 ms.
        PRM_DrawGQuad_F(&s.f, 0, 0, 250, 10, 30, kW, 0, 10, 250, 30, 0, kH - 1, 30, 10, 250, kW, kH - 1, 250,
                        250, 250, &kFrame, word);
    });
}
BENCHMARK(BM_GouraudQuad24)->Arg(0)->Arg(1)->ArgName("blend");

void BM_GouraudQuad16(benchmark::State& state) {
    Frames s;
    Loop(state, int64_t(kW) * kH, [&] {
        PRM_DrawGQuad_H(&s.h, 0, 0, 250, 10, 30, kW, 0, 10, 250, 30, 0, kH - 1, 30, 10, 250, kW, kH - 1, 250,
                        250, 250, &kFrame, 0);
    });
}
BENCHMARK(BM_GouraudQuad16);

void BM_GouraudQuad32(benchmark::State& state) {
    Frames s;
    Loop(state, int64_t(kW) * kH, [&] {
        PRM_DrawGQuad_T(&s.t, 0, 0, 250, 10, 30, kW, 0, 10, 250, 30, 0, kH - 1, 30, 10, 250, kW, kH - 1, 250,
                        250, 250, &kFrame, 0);
    });
}
BENCHMARK(BM_GouraudQuad32);

// The gouraud quads with the MMX flag set (fill and Blend rows stepped in 8.8).
void BM_GouraudQuadMmx(benchmark::State& state) {
    Frames s;
    const tk::ScopedMmx mmx(true);
    const uint32_t word = state.range(1) ? Word(11, 128) : 0;
    Loop(state, int64_t(kW) * kH, [&] {
        if (state.range(0) == 24)
            PRM_DrawGQuad_F(&s.f, 0, 0, 250, 10, 30, kW, 0, 10, 250, 30, 0, kH - 1, 30, 10, 250, kW, kH - 1,
                            250, 250, 250, &kFrame, word);
        else
            PRM_DrawGQuad_T(&s.t, 0, 0, 250, 10, 30, kW, 0, 10, 250, 30, 0, kH - 1, 30, 10, 250, kW, kH - 1,
                            250, 250, 250, &kFrame, word);
    });
}
// Gives four runs, each depth with and without blending; range(0) is the depth and range(1) the
// blend switch.
BENCHMARK(BM_GouraudQuadMmx)->ArgsProduct({{24, 32}, {0, 1}})->ArgNames({"bits", "blend"});

// ---- random lines ----------------------------------------------------------------------------------

// 10,000 seeded lines with ends up to 100 pixels beyond the frame; the rate counts the drawn pixels.
void Lines(benchmark::State& state, bool shaded) {
    Frames s;
    plat::CRandGenerator g(4242);
    struct L {
        int32_t x0, y0, x1, y1;
    };
    std::vector<L> lines(10000);
    int64_t drawn = 0;
    for (L& l : lines) {
        // A braced list is evaluated left to right, so the generator's values always go to x0, y0,
        // x1, y1 in that order. Function arguments have no such guarantee. For x, remainders 0 and
        // 999 give -100 and 899.
        l = {int32_t(g.Next() % (kW + 200)) - 100, int32_t(g.Next() % (kH + 200)) - 100,
             int32_t(g.Next() % (kW + 200)) - 100, int32_t(g.Next() % (kH + 200)) - 100};
        // Clipping overwrites the ends it is given, so it works on copies. The list keeps the
        // unclipped ends for the timed draws.
        int32_t x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
        if (DRW_ClipLine(&x0, &y0, &x1, &y1, kW, kH, &kFrame))
            drawn += std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
    }
    for (auto _ : state) {
        for (const L& l : lines) {
            if (shaded)
                PRM_DrawGLine_F(&s.f, l.x0, l.y0, 250, 10, 30, l.x1, l.y1, 20, 220, 90, &kFrame, 0);
            else
                PRM_DrawFLine_F(&s.f, l.x0, l.y0, l.x1, l.y1, &kFrame, 200, 90, 30, 0);
        }
        benchmark::ClobberMemory();
    }
    // The total for one pass over the list, which is what one iteration draws.
    Rate(state, drawn);
}
void BM_RandomLines24(benchmark::State& state) {
    Lines(state, false);
}
BENCHMARK(BM_RandomLines24);
void BM_RandomShadedLines24(benchmark::State& state) {
    Lines(state, true);
}
BENCHMARK(BM_RandomShadedLines24);

} // namespace
