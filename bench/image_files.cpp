// Decoding picture files from memory beside a plain copy of the same pixel bytes, and the tone operations.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/imgfile.h"
#include "engine/shell/images/tone.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"

namespace {

constexpr int kW = 800, kH = 600;

// Fixed seeds give each row the same file on every run. At a width of 800 a row is 800, 2400 or
// 3200 bytes for 8, 24 or 32 bits, already a multiple of four, so BMP's row padding is empty and
// the pixel bytes stand back to back. A width without that property would break the plain copies
// below.
tk::ImageBytes Bmp(int bits, bool topDown, bool alpha) {
    tk::BmpSpec s;
    s.width = kW;
    s.height = kH;
    s.bits = bits;
    s.topDown = topDown;
    s.pixels = tk::RandomBytes(size_t(kW) * kH * (bits / 8), 1);
    if (bits == 8) s.palette = tk::RandomBytes(1024, 2);
    if (alpha) {
        s.reserved1 = 1;
        s.alpha = tk::RandomBytes(size_t(kW) * kH, 3);
    }
    return tk::BuildBmp(s);
}

void Rate(benchmark::State& st) {
    // One iteration is 0.48 million pixels, so 1,000 iterations in a second show as 480.
    st.counters["Mpx/s"] =
        benchmark::Counter(double(st.iterations()) * kW * kH / 1e6, benchmark::Counter::kIsRate);
}

void BM_Memcpy24(benchmark::State& st) {
    const auto file = Bmp(24, false, false);
    BmpF f;
    IMG_CreateF(&f, kW, kH);
    for (auto _ : st) {
        // The pixels start at 54, after the 14-byte file header and the 40-byte information
        // header; 24-bit files here carry no palette.
        std::memcpy(f.pixels, file.data() + 54, IMG_SizeF(&f));
        benchmark::ClobberMemory();
    }
    Rate(st);
}
void BM_Decode24BottomUp(benchmark::State& st) {
    const auto file = Bmp(24, false, false);
    BmpF f;
    IMG_CreateF(&f, kW, kH);
    for (auto _ : st) {
        // The last argument follows the file's row order: 1 here for bottom-up rows, 0 in the
        // 32-bit bench, whose file is top-down.
        IMG_DecodeBmp24(&f, file.data() + 54, 1);
        benchmark::ClobberMemory();
    }
    Rate(st);
}
void BM_Memcpy32(benchmark::State& st) {
    const auto file = Bmp(32, true, false);
    BmpT t;
    IMG_CreateT(&t, kW, kH);
    for (auto _ : st) {
        std::memcpy(t.pixels, file.data() + 54, IMG_SizeT(&t));
        benchmark::ClobberMemory();
    }
    Rate(st);
}
void BM_Decode32TopDown(benchmark::State& st) {
    const auto file = Bmp(32, true, false);
    BmpT t;
    IMG_CreateT(&t, kW, kH);
    for (auto _ : st) {
        IMG_DecodeBmp32(&t, file.data() + 54, 0);
        benchmark::ClobberMemory();
    }
    Rate(st);
}
void BM_Decode8WithAlpha(benchmark::State& st) {
    const auto file = Bmp(8, false, true);
    BmpB b;
    IMG_CreateB(&b, kW, kH, 1);
    for (auto _ : st) {
        // In an 8-bit file the palette stands between the headers and the pixels, so 54 is where
        // the palette starts and 1024 is its size (256 entries of four bytes).
        IMG_DecodeBmp8(&b, file.data() + 54, 1, 1, 1024);
        benchmark::ClobberMemory();
    }
    Rate(st);
}

// Borrowed, not owned. A lookup step is a plain function with no argument for its data, so the
// bench sets this before it starts loading, and the bytes must live as long as the step can be
// called.
const tk::ImageBytes* g_file = nullptr;
// Both names are ignored: whichever file is asked for, the answer is the current g_file and its
// size.
int FromMemory(const char*, const char*, FilBuffer& out) {
    out.Assign(g_file->data(), g_file->size());
    return int(out.size());
}

void BM_LoadImageTga32(benchmark::State& st) {
    const auto file =
        tk::BuildTga({kW, kH, 32, false, 2, 24, {}, -1, tk::RandomBytes(size_t(kW) * kH * 4, 4)});
    g_file = &file;
    IMG_SetGrpDir("bench-missing-folder");
    FIL_ResetLookupSteps();
    FIL_InsertLookupStep(FromMemory);
    BmpSlot slot;
    for (auto _ : st) benchmark::DoNotOptimize(IMG_LoadImage("x.tga", &slot, nullptr));
    // The step must go before this function returns, since g_file points at a local buffer that
    // ends with it.
    FIL_ResetLookupSteps();
    Rate(st);
}

// Grey level 128 and a 768-byte curve, loaded through the lookup each call as the engine does.
template <typename Rec, void (*Fill)(Rec*, int, int, uint32_t), int (*Apply)(Rec*, const char*, int)>
void ToneBench(benchmark::State& st) {
    const auto curve =
        tk::ToneCurveFile({tk::RandomBytes(256, 6), tk::IdentityMap(), tk::RandomBytes(256, 7)});
    g_file = &curve;
    IMG_SetGrpDir("bench-missing-folder");
    FIL_ResetLookupSteps();
    FIL_InsertLookupStep(FromMemory);
    Rec r;
    // Filled once, before the timing. Every iteration is handed this same record, because a refill
    // inside the loop would be counted as tone work.
    Fill(&r, kW, kH, 5);
    for (auto _ : st) {
        Apply(&r, "c.amp", 128);
        benchmark::ClobberMemory();
    }
    FIL_ResetLookupSteps();
    Rate(st);
}
// The template takes a function pointer of exactly this type, so this wrapper and FillF give the
// test helpers that signature.
void FillT(BmpT* b, int w, int h, uint32_t seed) {
    tk::RandomT(b, w, h, seed);
}
void FillF(BmpF* b, int w, int h, uint32_t seed) {
    tk::RandomF(b, w, h, seed);
}
void BM_ToneT(benchmark::State& st) {
    ToneBench<BmpT, FillT, IMG_ApplyToneT>(st);
}
void BM_ToneF(benchmark::State& st) {
    ToneBench<BmpF, FillF, IMG_ApplyToneF>(st);
}

} // namespace

// Rows run in the order they are registered, which puts each plain copy just before the decoder it
// is the yardstick for.
BENCHMARK(BM_Memcpy24);
BENCHMARK(BM_Decode24BottomUp);
BENCHMARK(BM_Memcpy32);
BENCHMARK(BM_Decode32TopDown);
BENCHMARK(BM_Decode8WithAlpha);
BENCHMARK(BM_LoadImageTga32);
BENCHMARK(BM_ToneT);
BENCHMARK(BM_ToneF);
