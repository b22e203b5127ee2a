// The blitters onto 32-bit targets at 800 x 600 unless named otherwise, each beside its reference (memcpy, or
// pixman's composite of the same pixels) where there is one, in Mpx/s.
//
// Goals: TT Copy's block path within 1.5x memcpy's time; TT Copy with alpha, Add and Blend, TB Copy, the
// scaled copies (double, 1.37x, 1.5x with alpha) and the copy turned 30 degrees at or below pixman's time;
// the other spans at least 120 Mpx/s on one core; a 64 x 64 quad turned 30 degrees under 0.05 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/drawmode.h"
#include "engine/blit/onto32/quad.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/clip.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/engine/image_builder.h"
#include "testkit/draw/mmx_flag.h"

namespace {

DrawParam Param(BmpT* dst, ImageRef src, int w, int h, int sw, int sh, int32_t key, uint32_t modeLevel,
                int r = 128, int g = 128, int b = 128, uint32_t flags = 0) {
    return DRW_MakeParamSimple(DRW_FMT_T, dst, 0, 0, w, h, src.type, src, 0, 0, sw, sh, r, g, b, key,
                               DrawClip::Of({0, 0, kW, kH}), modeLevel, flags);
}

uint32_t Word(int mode, int level) {
    return uint32_t(mode) | uint32_t(level) << 16;
}

template <class Draw> void Run(benchmark::State& state, const DrawParam& p, Draw draw, int64_t pixels) {
    for (auto _ : state) {
        draw(p);
        benchmark::DoNotOptimize(p.dst.rec);
        benchmark::ClobberMemory();
    }
    Rate(state, pixels);
}

// A frame, a random premultiplied picture, a standing-character-like one (a third transparent, a third
// opaque, a third edge), a palette picture with and without an alpha plane, and a 400 x 300 picture.
struct Frame {
    BmpT dst, src, character, small;
    BmpB pal;
    Frame() {
        EnsureTables();
        DSP_InitSprite(kW, kH);
        tk::RandomT(&dst, kW, kH, 1);
        tk::RandomT(&src, kW, kH, 2);
        tk::MixedAlphaT(&character, kW, kH, 4);
        tk::RandomT(&small, 400, 300, 5);
        tk::RandomB(&pal, kW, kH, false, 3);
    }
    // A 32-bit colour present in the source, so both branches of a key test are taken.
    int32_t KeyOf(const BmpT& t) const {
        const uint8_t* p = t.pixels + 4 * 1234;
        return p[0] | p[1] << 8 | p[2] << 16;
    }
};

constexpr int64_t kFrame = int64_t(kW) * kH;

// ---- Copy against memcpy --------------------------------------------------------------------------------

void BM_TT_Copy(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, 0), DRW_DrawBMP_TT, kFrame);
}
BENCHMARK(BM_TT_Copy);

void BM_Ref_Memcpy1920000(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(kFrame) * 4, 1), b(a.size(), 2);
    for (auto _ : state) {
        std::memcpy(a.data(), b.data(), a.size());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    Rate(state, kFrame);
}
BENCHMARK(BM_Ref_Memcpy1920000);

// ---- against pixman -------------------------------------------------------------------------------------

void BM_TT_CopyAlpha(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -2, 0), DRW_DrawBMP_TT, kFrame);
}
BENCHMARK(BM_TT_CopyAlpha);

void BM_TT_CopyAlphaCharacter(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.character, kW, kH, kW, kH, -2, 0), DRW_DrawBMP_TT, kFrame);
}
BENCHMARK(BM_TT_CopyAlphaCharacter);

void BM_TT_Blend128(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, Word(DRAW_BLEND, 128)), DRW_DrawBMP_TT, kFrame);
}
BENCHMARK(BM_TT_Blend128);

void BM_TT_Add(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, DRAW_ADD), DRW_DrawBMP_TT, kFrame);
}
BENCHMARK(BM_TT_Add);

void BM_TB_Copy(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.pal, kW, kH, kW, kH, -1, 0), DRW_DrawBMP_TB, kFrame);
}
BENCHMARK(BM_TB_Copy);

void BM_ZoomTT_Double_400x300_To_800x600(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.small, kW, kH, 400, 300, -1, 0), DRW_DrawZOOM_TT, kFrame);
}
BENCHMARK(BM_ZoomTT_Double_400x300_To_800x600);

// 584 x 438 -> 800 x 600 (1.37 times).
void BM_ZoomTT_Copy_1_37x(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, 584, 438, -1, 0), DRW_DrawZOOM_TT, kFrame);
}
BENCHMARK(BM_ZoomTT_Copy_1_37x);

void BM_ZoomTT_Copy_1_5x(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, 798, kH, 532, 400, -1, 0), DRW_DrawZOOM_TT, int64_t(798) * kH);
}
BENCHMARK(BM_ZoomTT_Copy_1_5x);

void BM_ZoomTT_CopyAlpha_1_5x(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.character, 798, kH, 532, 400, -2, 0), DRW_DrawZOOM_TT, int64_t(798) * kH);
}
BENCHMARK(BM_ZoomTT_CopyAlpha_1_5x);

void BM_QuadTT_QuarterTurn(benchmark::State& state) {
    Frame f;
    DrawParam p = Param(&f.dst, &f.src, 0, 0, 0, 0, -1, 0);
    DRW_SetParamQuad(&p, 699, 0, 699, 599, 100, 0, 100, 599, 0, 0, 599, 0, 0, 599, 599, 599);
    Run(state, p, DRW_DrawQUAD_TT, int64_t(600) * 600);
}
BENCHMARK(BM_QuadTT_QuarterTurn);

// The four destination corners of a w x h picture turned by deg degrees about (cx, cy), in the order top
// left, top right, bottom left, bottom right.
void Turned(DrawParam* p, int w, int h, double cx, double cy, double deg) {
    const double a = deg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    int x[4], y[4];
    const double px[4] = {0, double(w - 1), 0, double(w - 1)}, py[4] = {0, 0, double(h - 1), double(h - 1)};
    for (int i = 0; i < 4; i++) {
        const double dx = px[i] - (w - 1) / 2.0, dy = py[i] - (h - 1) / 2.0;
        x[i] = int(std::lround(cx + dx * c - dy * s));
        y[i] = int(std::lround(cy + dx * s + dy * c));
    }
    DRW_SetParamQuad(p, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], 0, 0, w - 1, 0, 0, h - 1, w - 1,
                     h - 1);
}

// Counted over the whole 800 x 600 target, as pixman's composite below writes it all.
void BM_QuadTT_Turn30(benchmark::State& state) {
    Frame f;
    DrawParam p = Param(&f.dst, &f.src, 0, 0, 0, 0, -1, 0);
    Turned(&p, kW, kH, kW / 2.0, kH / 2.0, 30);
    Run(state, p, DRW_DrawQUAD_TT, kFrame);
}
BENCHMARK(BM_QuadTT_Turn30);

#if defined(ORR_HAVE_PIXMAN)
// pixman images over copies of the frame's pixels (BGRA in memory is a8r8g8b8).
struct PixmanFrame {
    std::vector<uint32_t> dstBits, srcBits, charBits, smallBits;
    pixman_image_t *dst, *src, *character, *small;
    PixmanFrame() : dstBits(size_t(kFrame)), srcBits(dstBits.size()), charBits(dstBits.size()) {
        Frame f;
        std::memcpy(dstBits.data(), f.dst.pixels, IMG_SizeT(&f.dst));
        std::memcpy(srcBits.data(), f.src.pixels, IMG_SizeT(&f.src));
        std::memcpy(charBits.data(), f.character.pixels, IMG_SizeT(&f.character));
        smallBits.resize(size_t(400) * 300);
        std::memcpy(smallBits.data(), f.small.pixels, IMG_SizeT(&f.small));
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dstBits.data(), kW * 4);
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcBits.data(), kW * 4);
        character = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, charBits.data(), kW * 4);
        small = pixman_image_create_bits(PIXMAN_a8r8g8b8, 400, 300, smallBits.data(), 400 * 4);
    }
    ~PixmanFrame() {
        for (pixman_image_t* i : {dst, src, character, small}) pixman_image_unref(i);
    }
    void Run(benchmark::State& state, pixman_op_t op, pixman_image_t* s, pixman_image_t* mask, int w = kW,
             int h = kH) {
        for (auto _ : state) {
            pixman_image_composite32(op, s, mask, dst, 0, 0, 0, 0, 0, 0, w, h);
            benchmark::DoNotOptimize(dstBits.data());
            benchmark::ClobberMemory();
        }
        Rate(state, int64_t(w) * h);
    }
};

// The earlier references: OVER and SRC of flat a8r8g8b8 pictures.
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

void BM_Ref_PixmanOverCharacter(benchmark::State& state) {
    PixmanFrame f;
    f.Run(state, PIXMAN_OP_OVER, f.character, nullptr);
}
BENCHMARK(BM_Ref_PixmanOverCharacter);

void BM_Ref_PixmanAdd(benchmark::State& state) {
    PixmanFrame f;
    f.Run(state, PIXMAN_OP_ADD, f.src, nullptr);
}
BENCHMARK(BM_Ref_PixmanAdd);

void BM_Ref_PixmanOverX8SolidMask80(benchmark::State& state) {
    PixmanFrame f;
    pixman_image_t* x8 = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, f.srcBits.data(), kW * 4);
    const pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    f.Run(state, PIXMAN_OP_OVER, x8, mask);
    pixman_image_unref(mask);
    pixman_image_unref(x8);
}
BENCHMARK(BM_Ref_PixmanOverX8SolidMask80);

// SRC of an 8-bit indexed image through the frame's palette.
void BM_Ref_PixmanSrcC8(benchmark::State& state) {
    PixmanFrame f;
    Frame frame;
    static pixman_indexed_t indexed; // large; kept out of the stack
    std::memset(&indexed, 0, sizeof indexed);
    for (int k = 0; k < 256; k++) {
        const uint8_t* e = frame.pal.palette + k * 4;
        indexed.rgba[k] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    std::vector<uint32_t> bits(size_t(kFrame) / 4);
    std::memcpy(bits.data(), frame.pal.pixels, size_t(kFrame));
    pixman_image_t* c8 = pixman_image_create_bits(PIXMAN_c8, kW, kH, bits.data(), kW);
    pixman_image_set_indexed(c8, &indexed);
    f.Run(state, PIXMAN_OP_SRC, c8, nullptr);
    pixman_image_unref(c8);
}
BENCHMARK(BM_Ref_PixmanSrcC8);

// pixman maps destination to source: a scale of source / destination, nearest filter.
void PixmanScaled(benchmark::State& state, PixmanFrame& f, pixman_op_t op, pixman_image_t* s, int sw, int sh,
                  int w, int h) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / w),
                                pixman_double_to_fixed(double(sh) / h));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    f.Run(state, op, s, nullptr, w, h);
    pixman_image_set_transform(s, nullptr);
}

void BM_Ref_PixmanSrcNearest_400x300_To_800x600(benchmark::State& state) {
    PixmanFrame f;
    PixmanScaled(state, f, PIXMAN_OP_SRC, f.small, 400, 300, kW, kH);
}
BENCHMARK(BM_Ref_PixmanSrcNearest_400x300_To_800x600);

void BM_Ref_PixmanSrcNearest_1_37x(benchmark::State& state) {
    PixmanFrame f;
    PixmanScaled(state, f, PIXMAN_OP_SRC, f.src, 584, 438, kW, kH);
}
BENCHMARK(BM_Ref_PixmanSrcNearest_1_37x);

void BM_Ref_PixmanOverNearest_1_5x(benchmark::State& state) {
    PixmanFrame f;
    PixmanScaled(state, f, PIXMAN_OP_OVER, f.character, 532, 400, 798, kH);
}
BENCHMARK(BM_Ref_PixmanOverNearest_1_5x);

// SRC of the whole picture turned 30 degrees about the frame's centre, nearest filter.
void BM_Ref_PixmanSrcTurn30(benchmark::State& state) {
    PixmanFrame f;
    const double a = -30 * 3.14159265358979323846 / 180;
    pixman_f_transform_t ft;
    pixman_f_transform_init_translate(&ft, -kW / 2.0, -kH / 2.0);
    pixman_f_transform_rotate(&ft, nullptr, std::cos(a), std::sin(a));
    pixman_f_transform_translate(&ft, nullptr, kW / 2.0, kH / 2.0);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &ft);
    pixman_image_set_transform(f.src, &t);
    pixman_image_set_filter(f.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    f.Run(state, PIXMAN_OP_SRC, f.src, nullptr);
}
BENCHMARK(BM_Ref_PixmanSrcTurn30);
#endif

// ---- throughput (goal: 120 Mpx/s) -----------------------------------------------------------------------

void BM_TT_CopyKeyedMirroredToned(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, f.KeyOf(f.src), 0, 200, 90, 30, 0x30), DRW_DrawBMP_TT,
        kFrame);
}
BENCHMARK(BM_TT_CopyKeyedMirroredToned);

// Modes drawn over the whole frame by the plain 32-bit dispatcher, at a level.
void BM_TT_Mode(benchmark::State& state) {
    Frame f;
    const int mode = int(state.range(0)), level = int(state.range(1));
    state.SetLabel(DRW_ModeTag(mode));
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, Word(mode, level)), DRW_DrawBMP_TT, kFrame);
}
BENCHMARK(BM_TT_Mode)
    ->ArgNames({"mode", "level"})
    ->Args({DRAW_MONO, 100})
    ->Args({DRAW_MESH, 128})
    ->Args({DRAW_DISSOLVE, 128})
    ->Args({DRAW_SCATTER, 4})
    ->Args({DRAW_WAVEV, 0x4020}) // one double sine a row
    ->Args({DRAW_WAVEH, 0x4020})
    ->Args({DRAW_WOBBLE, 0x4010}) // 8 x 8 tiles, each a scaled call
    ->Args({DRAW_SOFTWIPE_UP, 128})
    ->Args({DRAW_BLINDS_UP, 128})
    ->Args({DRAW_TILEWIPE_64, 128});

// Palette Copy and Blend with the palette prepared for a brightness on every call.
void BM_TB_CopyToned(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.pal, kW, kH, kW, kH, -1, 0, 200, 90, 30), DRW_DrawBMP_TB, kFrame);
}
BENCHMARK(BM_TB_CopyToned);

void BM_TB_Blend128Toned(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.pal, kW, kH, kW, kH, -1, Word(DRAW_BLEND, 128), 200, 90, 30), DRW_DrawBMP_TB,
        kFrame);
}
BENCHMARK(BM_TB_Blend128Toned);

void BM_ZoomTT_Smoothed_400x300_To_800x600(benchmark::State& state) {
    Frame f;
    Run(state, Param(&f.dst, &f.small, kW, kH, 400, 300, -3, 0), DRW_DrawZOOM_TT, kFrame);
}
BENCHMARK(BM_ZoomTT_Smoothed_400x300_To_800x600);

void BM_QuadTB_Turn30(benchmark::State& state) {
    Frame f;
    DrawParam p = Param(&f.dst, &f.pal, 0, 0, 0, 0, -1, 0);
    Turned(&p, kW, kH, kW / 2.0, kH / 2.0, 30);
    Run(state, p, DRW_DrawQUAD_TB, kFrame);
}
BENCHMARK(BM_QuadTB_Turn30);

// A small quad still walks the edge tables over every screen row (goal: under 0.05 ms a call).
void BM_QuadTT_Small64Turn30(benchmark::State& state) {
    Frame f;
    DrawParam p = Param(&f.dst, &f.src, 0, 0, 0, 0, -1, 0);
    Turned(&p, 64, 64, 300, 200, 30);
    Run(state, p, DRW_DrawQUAD_TT, 64 * 64);
}
BENCHMARK(BM_QuadTT_Small64Turn30)->Unit(benchmark::kMicrosecond);

// ---- the packed paths, as start-up chooses them on a processor with MMX ----------------------------------

void BM_TT_Blend128Mmx(benchmark::State& state) {
    Frame f;
    const tk::ScopedMmx mmx(true);
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, Word(DRAW_BLEND, 128)), DRW_DrawBMP_TT, kFrame);
}
BENCHMARK(BM_TT_Blend128Mmx);

void BM_TT_AddMmx(benchmark::State& state) {
    Frame f;
    const tk::ScopedMmx mmx(true);
    Run(state, Param(&f.dst, &f.src, kW, kH, kW, kH, -1, DRAW_ADD), DRW_DrawBMP_TT, kFrame);
}
BENCHMARK(BM_TT_AddMmx);

void BM_TB_Blend128TonedMmx(benchmark::State& state) {
    Frame f;
    const tk::ScopedMmx mmx(true);
    Run(state, Param(&f.dst, &f.pal, kW, kH, kW, kH, -1, Word(DRAW_BLEND, 128), 200, 90, 30), DRW_DrawBMP_TB,
        kFrame);
}
BENCHMARK(BM_TB_Blend128TonedMmx);

// The scaled Blend without and with the flag.
void BM_ZoomTT_Blend_1_5x(benchmark::State& state) {
    Frame f;
    const tk::ScopedMmx mmx(state.range(0) != 0);
    Run(state, Param(&f.dst, &f.src, 798, kH, 532, 400, -1, Word(DRAW_BLEND, 128)), DRW_DrawZOOM_TT,
        int64_t(798) * kH);
}
BENCHMARK(BM_ZoomTT_Blend_1_5x)->Arg(0)->Arg(1)->ArgName("mmx");

} // namespace
