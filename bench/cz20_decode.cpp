// Decoding a 512×512 picture of 4 bytes a pixel from a cz20 container (the size of the game's largest
// textures): the LZSS stream and the delta filter. Target: 150 MB/s of decoded bytes or more.
#include <benchmark/benchmark.h>

#include <vector>

#include "minigame/framework/cz20.h"
#include "testkit/cz20_writer.h"
#include "testkit/tempdir.h"

static void BM_DecodeEntry512x512x4(benchmark::State& state) {
    testkit::TempDir dir("orr-bench-cz20");
    const std::vector<uint8_t> picture = tk::Cz20SamplePicture(512, 512, 4, 7);
    if (!tk::Cz20Writer().Add(512, 512, 4, picture).WriteTo(dir.Join("p.cz2"))) {
        state.SkipWithError("cannot write the container");
        return;
    }
    CCz20File file;
    if (file.Open(dir.Join("p.cz2")) != 0) {
        state.SkipWithError("cannot open the container");
        return;
    }
    std::vector<uint8_t> out(picture.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.DecodeEntry(out.data(), 0));
        benchmark::ClobberMemory();
    }
    if (out != picture) state.SkipWithError("decoded picture differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["ratio"] = double(file.GetEntry(0)->compressedSize) / double(out.size());
}
BENCHMARK(BM_DecodeEntry512x512x4)->Unit(benchmark::kMillisecond);
