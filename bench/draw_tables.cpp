// Start-up cost of the drawing core's lookup tables (goal: under 20 ms), and the 16-bit tone table rebuild
// that a change of brightness levels costs.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/display/tables.h"
#include "platform/system/crand.h"

namespace {

void BM_BuildTables(benchmark::State& state) {
    auto tables = std::make_unique<DrawTables>();
    for (auto _ : state) {
        plat::SetCRandState(1);
        DRW_BuildTables(tables.get());
        benchmark::DoNotOptimize(tables->NoiseTable[255][255]);
    }
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

void BM_BuildToneTableH(benchmark::State& state) {
    auto table = std::make_unique<uint16_t[]>(65536);
    int level = 0;
    for (auto _ : state) {
        DRW_BuildToneTableH(level & 255, 128, 200, table.get());
        benchmark::DoNotOptimize(table[0x7FFF]);
        level++;
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_BuildToneTableH);

} // namespace
