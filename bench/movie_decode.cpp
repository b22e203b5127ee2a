// Movie pictures: the full-window player's decoder wrapper over an 800 x 448 MPEG-4 movie with B-frames,
// into a 24-bit picture and skipped, and an AVI slot's frame fetch of an uncompressed 640 x 480 movie, in
// pictures per second (a movie needs 15 to 30).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/media/mov_avi.h"
#include "engine/media/xvid_decoder.h"
#include "testkit/clock.h"
#include "testkit/movie_builder.h"
#include "testkit/tempdir.h"

namespace {

constexpr int kW = 800, kH = 448, kFrames = 30;

const testkit::EncodedVideo& Movie() {
    static const testkit::EncodedVideo v = [] {
        std::vector<std::vector<uint8_t>> pictures;
        for (int i = 0; i < kFrames; ++i) pictures.push_back(testkit::ColourBars(kW, kH, i));
        return testkit::EncodeMpeg4(pictures, kW, kH, 30, 2, 4);
    }();
    return v;
}

void DecodeAll(benchmark::State& state, bool skip) {
    const auto& stream = Movie().stream;
    std::vector<uint8_t> buf(size_t(kW) * kH * 2), out(size_t(kW) * kH * 3);
    int64_t pictures = 0;
    for (auto _ : state) {
        XvidDecoder d;
        d.Open(kW, kH, plat::media::csp::kBGR);
        d.SetSkip(skip ? 1 : 0);
        size_t pos = std::min(buf.size(), stream.size());
        std::memcpy(buf.data(), stream.data(), pos);
        int32_t valid = int32_t(pos), tail = 0;
        for (int guard = 0; guard < 10 * kFrames; ++guard) {
            const int32_t r = d.Decode(buf.data(), valid, &tail, out.data(), kW * 3);
            if (r == 0) break;
            ++pictures;
            valid = 0;
            if (r == 2) {
                const size_t n = std::min(buf.size() - size_t(tail), stream.size() - pos);
                std::memcpy(buf.data() + tail, stream.data() + pos, n);
                pos += n;
                valid = int32_t(n);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

void BM_XvidDecodeBgr(benchmark::State& state) {
    DecodeAll(state, false);
}
void BM_XvidDecodeSkipped(benchmark::State& state) {
    DecodeAll(state, true);
}

void BM_AviSlotFrame(benchmark::State& state) {
    testkit::TempGameDir game;
    testkit::InstalledManualClock clock(0);
    testkit::AviVideoSpec v;
    v.width = 640;
    v.height = 480;
    v.bits = 24;
    for (int i = 0; i < 8; ++i)
        v.frames.push_back(testkit::DibRows(testkit::ColourBars(640, 480, i).data(), 640, 480, 3, false));
    game.MakeDir("game/mov");
    game.WriteFile("game/mov/b.avi", testkit::BuildAvi(v));
    const int32_t slot = MOV_OpenAvi("mov\\b.avi", 640, 480, 32);
    int64_t frames = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        AviSlots[slot].decompressor->Fetch(n++ % 8, AviSlots[slot].frameBuffer.data(), 32, false);
        ++frames;
    }
    MOV_CloseAvi(slot);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_XvidDecodeBgr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XvidDecodeSkipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviSlotFrame)->Unit(benchmark::kMillisecond);
