// Decoding a 512×512 picture of 4 bytes a pixel from a cz20 container (the size of the game's largest
// textures): the LZSS stream and the delta filter (target: 150 MB/s of decoded bytes or more), and loading it
// as a texture.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "minigame/framework/cz20.h"
#include "minigame/framework/texture.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/platform/tempdir.h"

static void BM_DecodeEntry512x512x4(benchmark::State& state) {
    tk::TempDir dir("orr-bench-cz20");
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

// Loading that entry as a texture through the cache: open, decode, create, fill (32-bit, no conversion).
// Target: 15 ms or less.
static void BM_LoadTexture512x512x4(benchmark::State& state) {
    tk::TempDir dir("orr-bench-texture");
    const std::vector<uint8_t> picture = tk::Cz20SamplePicture(512, 512, 4, 7);
    const std::string path = dir.Join("p.cz2");
    if (!tk::Cz20Writer().Add(512, 512, 4, picture).WriteTo(path)) {
        state.SkipWithError("cannot write the container");
        return;
    }
    plat::d3d::Direct3D* d3d = plat::d3d::Direct3DCreate(220);
    plat::d3d::Device* device = nullptr;
    if (d3d) {
        plat::d3d::PresentParams p;
        p.windowed = true;
        p.backBufferFormat = plat::d3d::kFmtX8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = plat::d3d::kSwapDiscard;
        d3d->CreateDevice(0, plat::d3d::kDeviceHal, nullptr, plat::d3d::kCreateHardwareVertexProcessing, &p,
                          &device);
    }
    if (!device) {
        state.SkipWithError("no drawing device");
        if (d3d) d3d->Release();
        return;
    }
    for (auto _ : state) {
        CTextureCache cache; // a fresh cache, so every pass loads
        CSharedHandle<CTexture> texture;
        if (cache.Load(device, texture, path, 0) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(texture.Get()->texture->Bits());
    }
    device->Release();
    d3d->Release();
}
BENCHMARK(BM_LoadTexture512x512x4)->Unit(benchmark::kMillisecond);
