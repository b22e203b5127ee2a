// Load and rebuild of a generated 1 MB compiled script in memory (about 50,000 records and 5,000 jump
// fields, every second line changed in length), beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "testkit/engine/sdt_builder.h"
#include "tools/scripteditor/sdtscript.h"

namespace {

// Times loading a script from memory together with rebuilding it from edited lines, and times a
// plain memcpy of the same bytes as the yardstick. Both benchmarks take their input from one byte
// vector, built on first use and kept for the whole run, and both count that vector's size per
// iteration, so their byte rates compare directly. The message sink discards whatever the script
// reports.
class Quiet : public penlode::MessageSink {
  public:
    void Message(const std::string&, const std::string&) override {}
};

const std::vector<uint8_t>& Script() {
    static const std::vector<uint8_t> bytes = [] {
        tk::SdtBuilder b;
        std::vector<int32_t> starts;
        for (int group = 0; group < 5000; ++group) {
            starts.push_back(b.Here());
            // Text lengths stay within 32 to 39 and shift with the group: group 6 gives 38, 39,
            // 32, 33 and 34 characters.
            for (int i = 0; i < 5; ++i) b.SetMessage2(std::string(32 + (i + group) % 8, 'a' + i));
            for (int i = 0; i < 4; ++i) b.MovV(static_cast<uint8_t>(i), group);
            // Every jump lands on the start of a group, half of them forwards.
            int32_t g = b.Goto(starts[(group * 7919) % starts.size()]);
            (void)g;
        }
        return b.Build();
    }();
    return bytes;
}

void BM_LoadAndRebuild(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Script();
    Quiet quiet;
    penlode::SdtScript script(quiet);
    script.LoadSdtBytes("bench.sdt", bytes);
    std::vector<penlode::Line> lines = script.LoadedLines();
    // Even-indexed lines grow by seven characters, once and before the timing starts.
    for (size_t i = 0; i < lines.size(); i += 2) lines[i] += "+longer";
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // The load sits inside the loop, so its cost is measured and each rebuild follows a fresh
        // load.
        script.LoadSdtBytes("bench.sdt", bytes);
        bool ok = script.BuildFile(lines, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the source bytes, not the size of the rebuilt output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["records"] = static_cast<double>(script.Records().size());
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadAndRebuild)->Unit(benchmark::kMillisecond);

void BM_MemcpySameSize(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Script();
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemcpySameSize)->Unit(benchmark::kMillisecond);

} // namespace
