// Whole-file generation through both backends, and the running-sum blur against the plain 25-sample rule.
#include "bench/smoke.h"
#include "engine/script/text/glyphmap.h"
#include "tools/fontcreator/ft_backend.h"
#include "tools/fontcreator/generator.h"
#include "tools/fontcreator/synthetic_backend.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace glyphorn;

// One font34.fk0 from the full lists at spread "4" (9 passes), aqHigh, blur 10, the dialog's initial font.
void GenerateFk34(benchmark::State& state, TextBackend& backend) {
    // The process id in the name gives each running bench its own folder, so two runs at once do
    // not overwrite each other's lists or delete each other's output.
    const fs::path dir = fs::temp_directory_path() / ("glyphorn_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* list : {kFullList, kHalfList}) {
        if (!bench::Smoke()) {
            fs::copy_file(fs::path(GLYPHORN_LIST_DIR) / list, dir / list,
                          fs::copy_options::overwrite_existing);
            continue;
        }
        // The short pass draws the lists' first lines only.
        std::ifstream in(fs::path(GLYPHORN_LIST_DIR) / list, std::ios::binary);
        std::ofstream out(dir / list, std::ios::binary);
        std::string line;
        for (int n = 0; n < 40 && std::getline(in, line); ++n) out << line << '\n';
    }
    Bitmap24 screen(38, 38);
    TAAFontEx font(&screen.GetCanvas(), &backend);
    font.SetQuality(aqHigh);
    font.Effect().SetBlur(10);
    font.Effect().Shadow().SetBlur(20);
    font.Effect().Shadow().SetColor(kBlack);
    // A reference, not a copy: the face, weight and height set below land in the canvas whose
    // address the font object was given.
    LogFont& f = screen.GetCanvas().font;
    f.face = "WenQuanYi Micro Hei";
    f.weight = kWeightBold;
    f.height = 38;
    int64_t passes = 0;
    for (auto _ : state) {
        const GenerateResult r = GenerateFontFile(3, dir.string(), font, 9, 0, 0);
        if (!r.ok) state.SkipWithError(r.message.c_str());
        passes += int64_t{9} * (FNT_FULL_GLYPHS + FNT_HALF_GLYPHS);
    }
    // A rate turned over gives seconds a file: one iteration that takes 30 s is 1/30 a second,
    // shown as 30 s.
    state.counters["s_per_file"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["passes_per_s"] =
        benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
    fs::remove_all(dir);
}

void BM_Fk34FreeType(benchmark::State& state) {
    FreeTypeBackend backend;
    GenerateFk34(state, backend);
}
// One iteration is one whole file, so the library is kept from repeating it to settle the timing.
// With real time the rates divide by the wall clock, which also holds any waiting on the disk.
BENCHMARK(BM_Fk34FreeType)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Fk34Synthetic(benchmark::State& state) {
    SyntheticBackend backend;
    GenerateFk34(state, backend);
}
BENCHMARK(BM_Fk34Synthetic)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The seed is fixed, so every run blurs the same bytes. The product wraps modulo 2^32, and the top
// byte is taken because the low bits of such a generator repeat after short periods: from 7 the
// first state is 3429651764, which gives 204.
TAAMask NoiseMask(int n) {
    TAAMask m(nullptr);
    m.Resize(n, n);
    uint32_t s = 7;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            m.ScanLine(y)[x] = static_cast<uint8_t>((s = s * 1103515245 + 12345) >> 24);
    return m;
}

template <bool kRunning> void BM_Blur(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TAAMask src = NoiseMask(n);
    // Both rules give the same bytes.
    TAAMask a(nullptr), b(nullptr);
    a.Assign(src);
    b.Assign(src);
    // Checked once, on copies and outside the timing. On a mismatch the skip keeps the timed loop
    // from running, so no speed is reported for differing results.
    a.Blur(10);
    b.BlurPlain(10);
    if (a.Bytes() != b.Bytes()) state.SkipWithError("running sums differ from the plain rule");
    TAAMask m(nullptr);
    for (auto _ : state) {
        // The blur changes the mask in place, so each iteration starts again from the noise. This
        // copy is part of the time in both rows.
        m.Assign(src);
        if (kRunning)
            m.Blur(10);
        else
            m.BlurPlain(10);
        benchmark::DoNotOptimize(m.Bytes().data());
    }
}
// 38 is the glyph height used above (1,444 pixels); 512 (262,144 pixels) shows how each rule's
// cost grows with the area.
BENCHMARK(BM_Blur<true>)->Name("BM_BlurRunningSums")->Arg(38)->Arg(512);
BENCHMARK(BM_Blur<false>)->Name("BM_BlurPlain")->Arg(38)->Arg(512);

} // namespace
