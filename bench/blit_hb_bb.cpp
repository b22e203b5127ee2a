// The palette blitters over an 800 x 600 picture in Mpx/s: onto 16-bit targets beside pixman's SRC of a c8
// image with the same palette onto x1r5g5b5, and onto 8-bit targets beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/display/blit8_16/bb.h"
#include "engine/display/blit8_16/hb.h"
#include "engine/display/clip.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_bb.h"
#include "testkit/engine/image_builder.h"

namespace {

constexpr int64_t kFrame = int64_t(kW) * kH;

// The 16-bit format is set before the tables and pictures are built, so both are made under format
// 0. The two palette pictures differ in the flag given to RandomB: true for the one drawn with key
// -2.
struct Frame {
    BmpH dst;
    BmpB src, alpha;
    Frame() {
        EnsureTables();
        IMG_SetFormatH(0);
        DRW_BuildTables(DrwTables);
        tk::RandomH(&dst, kW, kH, false, 1);
        tk::RandomB(&src, kW, kH, false, 2);
        tk::RandomB(&alpha, kW, kH, true, 3);
    }
};

// modeLevel packs the mode in the low 16 bits and the level in the high 16: 11u | 128u << 16 is
// 0x0080000B, mode 11 at level 128.
DrawParam OntoH(BmpH* dst, BmpB* src, int32_t key, uint32_t modeLevel) {
    return DRW_MakeParamSimple(DRW_FMT_H, dst, 0, 0, kW, kH, DRW_FMT_B, src, 0, 0, kW, kH, 128, 128, 128, key,
                               DrawClip::Of({0, 0, kW, kH}), modeLevel, 0);
}

void BM_HB(benchmark::State& state, int32_t key, uint32_t modeLevel) {
    Frame f;
    // Built once, ahead of the loop, so only the blit itself is timed. The parameters point into
    // f, which must outlive them.
    const DrawParam p = OntoH(&f.dst, key == -2 ? &f.alpha : &f.src, key, modeLevel);
    for (auto _ : state) {
        DRW_DrawBMP_HB(p);
        benchmark::DoNotOptimize(f.dst.pixels);
        benchmark::ClobberMemory();
    }
    Rate(state, kFrame);
}
BENCHMARK_CAPTURE(BM_HB, Copy, -1, 0u);
BENCHMARK_CAPTURE(BM_HB, CopyAlpha, -2, 0u);
BENCHMARK_CAPTURE(BM_HB, Blend128, -1, 11u | 128u << 16);
BENCHMARK_CAPTURE(BM_HB, Blend100, -1, 11u | 100u << 16);
BENCHMARK_CAPTURE(BM_HB, Add, -1, 1u);

#ifdef ORR_HAVE_PIXMAN
void BM_Pixman_C8SrcX1R5G5B5(benchmark::State& state) {
    Frame f;
    // pixman keeps the pointer to this table instead of copying it, so it has to outlive the
    // image; static storage also zeroes the fields not filled below.
    static pixman_indexed_t indexed;
    for (int i = 0; i < 256; i++) {
        const uint8_t* e = f.src.palette + 4 * i;
        // Palette entries are four bytes, blue first; the fourth is ignored and alpha forced to
        // 255. Bytes 10, 20, 30 give 0xFF1E140A.
        indexed.rgba[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    // pixman borrows the pixels and takes strides in bytes, which must be multiples of 4: 800 here
    // and 1600 for the target.
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_c8, kW, kH, reinterpret_cast<uint32_t*>(f.src.pixels), kW);
    pixman_image_set_indexed(src, &indexed);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x1r5g5b5, kW, kH, reinterpret_cast<uint32_t*>(f.dst.pixels), kW * 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(f.dst.pixels);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    Rate(state, kFrame);
}
BENCHMARK(BM_Pixman_C8SrcX1R5G5B5);
#endif

// ---- onto 8 bits ----------------------------------------------------------------------------------------

struct FrameB {
    BmpB dst, src;
    // Owns the storage behind the global view, so it must live as long as DrwPaletteTablesB refers
    // to it.
    tk::PaletteTablesBStore tables;
    FrameB() {
        EnsureTables();
        tk::RandomB(&dst, kW, kH, false, 5);
        tk::RandomB(&src, kW, kH, false, 6);
        tables = tk::BuildPaletteTablesB(src.palette);
        DrwPaletteTablesB = tables.View();
    }
    // Runs before the members are destroyed, so the global never points at freed tables. Two of
    // these alive at once would clear each other's view.
    ~FrameB() { DrwPaletteTablesB = PaletteTablesB{}; }
};

void BM_BB(benchmark::State& state, uint32_t modeWord, int r) {
    FrameB f;
    DrawParamB p;
    p.dst = &f.dst;
    p.src = &f.src;
    p.width = kW;
    p.height = kH;
    p.clip = DrawClip::Of({0, 0, kW, kH});
    p.modeWord = modeWord;
    p.r = r;
    for (auto _ : state) {
        DRW_DrawBMP_BB(p);
        benchmark::DoNotOptimize(f.dst.pixels);
        benchmark::ClobberMemory();
    }
    Rate(state, kFrame);
}
BENCHMARK_CAPTURE(BM_BB, Copy, 0u, 128);
// Same mode word as Copy; only r differs, 200 against 128, so the gap between the two is the cost
// of toning.
BENCHMARK_CAPTURE(BM_BB, CopyToned, 0u, 200);
BENCHMARK_CAPTURE(BM_BB, Blend, 11u | 100u << 16, 128);
BENCHMARK_CAPTURE(BM_BB, Add, 1u, 128);

void BM_Memcpy_Frame8(benchmark::State& state) {
    // Filling both buffers touches their pages before timing starts. At one byte a pixel, 480,000
    // bytes are copied per pass.
    std::vector<uint8_t> a(size_t(kFrame), 1), b(size_t(kFrame), 2);
    for (auto _ : state) {
        std::memcpy(a.data(), b.data(), a.size());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    Rate(state, kFrame);
}
BENCHMARK(BM_Memcpy_Frame8);

} // namespace
