// The mini-game's benchmarks at a vector level of the run's: ORR_SIMD_LIMIT (plain, ssse3, avx2 or avx512)
// caps the rasteriser's rows and the layer's other rows for the whole run, as bench/blit_bench.h caps the
// engine's, and the level in force is in the context as orr_simd_level:
//     ORR_SIMD_LIMIT=ssse3 taskset -c 3 bench_qr_frame --benchmark_filter=StageFrame
// A benchmark that sets the rasteriser's level itself sets it back with RestoreRunLevel.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/d3d/d3d.h"
#include "platform/system/vector_level.h"

namespace bench {

// The rasteriser's limit of the run (its highest level when ORR_SIMD_LIMIT is not set).
inline int RunRasterLimit() {
    static const int limit = [] {
        static const char* const names[] = {"plain", "ssse3", "avx2", "avx512"};
        int raster = plat::d3d::kSimdAvx2;
        if (const char* want = std::getenv("ORR_SIMD_LIMIT"))
            for (int level = 0; level < 4; ++level)
                if (std::strcmp(want, names[level]) == 0) {
                    plat::SetVectorLevelLimit(level);
                    raster = std::min(level, int(plat::d3d::kSimdAvx2));
                }
        plat::d3d::SetRasterSimdLimit(raster);
        benchmark::AddCustomContext("orr_simd_level", names[plat::d3d::RasterSimdLevel()]);
        return raster;
    }();
    return limit;
}

inline const bool kRasterLevelSet = RunRasterLimit() >= 0;

inline void RestoreRunLevel() {
    plat::d3d::SetRasterSimdLimit(RunRasterLimit());
}

// The software device the mini-game draws an 800 x 600 frame on, without a window.
inline plat::d3d::SoftDevice* MakeFrameDevice() {
    namespace d3d = plat::d3d;
    d3d::PresentParams p;
    p.backBufferWidth = 800;
    p.backBufferHeight = 600;
    p.backBufferFormat = d3d::kFmtX8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = d3d::kSwapDiscard;
    return new d3d::SoftDevice(nullptr, p, d3d::DisplayMode{800, 600, 60, d3d::kFmtX8R8G8B8}, 800, 600);
}

} // namespace bench
