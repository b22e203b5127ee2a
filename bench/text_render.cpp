// Tagged text costs: a full message window (20 x 10 double-byte characters at size 34 with outlines, the rim
// pass and the text pass) on an 800 x 600 target of each depth, and measuring a 1,000-byte text. The draws
// report glyph pixels per second (the cells of both passes, size x size per character and pass).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/images/img.h"
#include "platform/system/debug.h"
#include "testkit/engine/font_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

constexpr int32_t kW = 800, kH = 600, kSize = 34, kColumns = 20, kRows = 10;

void LoadFontOnce() {
    static const bool loaded = [] {
        plat::SetDebugSink([](std::string_view) {});
        DRW_BuildTables(DrwTables);
        DRW_SetScreenClip(0, 0, kW, kH);
        // The files are read whole, so their folder can go once loaded.
        tk::TempGameDir game("orr-bench-text");
        if (!tk::WriteFontFiles(game.GameDir() + "/fon", {.size = kSize, .outline = 2})) return false;
        FNT_SetFontArchive("fon");
        FNT_ReleaseAll();
        FNT_LoadFont(kSize, 0);
        return FNT_Slot(0).size == kSize && FNT_Slot(0).outline == 2;
    }();
    if (!loaded) std::abort();
}

// 200 different double-byte characters, wrapped by the box.
std::string Message() {
    std::string text;
    for (int i = 0; i < kColumns * kRows; ++i) {
        text += char(0xB0 + i / 94);
        text += char(0xA1 + i % 94);
    }
    return text;
}

void DrawMessage(benchmark::State& state, void* target, int32_t depth) {
    std::string text = Message();
    const ClipBox clip{0, 0, kW, kH};
    for (auto _ : state) {
        int32_t ex = 0, ey = 0;
        benchmark::DoNotOptimize(TXT_DrawText(target, depth, 48, 50, kColumns, kRows, 0, 0, &ex, &ey, &clip,
                                              kSize, text.data(), 0, -1, -1, 128, 128, 128, 256, 2, 0));
        benchmark::ClobberMemory();
    }
    state.counters["glyph_px"] = benchmark::Counter(double(kColumns * kRows) * 2 * kSize * kSize,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void FullMessage16(benchmark::State& state) {
    LoadFontOnce();
    BmpH target;
    IMG_CreateH(&target, kW, kH, 0);
    DrawMessage(state, &target, 16);
    IMG_FreeH(&target);
}
void FullMessage24(benchmark::State& state) {
    LoadFontOnce();
    BmpF target;
    IMG_CreateF(&target, kW, kH);
    DrawMessage(state, &target, 24);
    IMG_FreeF(&target);
}
void FullMessage32(benchmark::State& state) {
    LoadFontOnce();
    BmpT target;
    IMG_CreateT(&target, kW, kH);
    DrawMessage(state, &target, 32);
    IMG_FreeT(&target);
}
BENCHMARK(FullMessage24)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullMessage16)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullMessage32)->Unit(benchmark::kMicrosecond);

// 1,000 bytes of mixed text: double-byte and half-width characters, colour and ruby tags, a key wait and
// line breaks.
void Measure1000Bytes(benchmark::State& state) {
    LoadFontOnce();
    const std::string piece = "<C4\xB0\xA1\xB0\xA2>ab<R\xB0\xA3\xB0\xA4|ruby>\\k\xB0\xA5\n";
    std::string text;
    while (text.size() + piece.size() <= 1000) text += piece;
    while (text.size() < 1000) text += 'x';
    for (auto _ : state) benchmark::DoNotOptimize(TXT_CountChars(text.data(), -1));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Measure1000Bytes)->Unit(benchmark::kMicrosecond);

} // namespace
