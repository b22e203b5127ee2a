// The mini-game's decoding: the static fill of a 3 s 44.1 kHz stereo voice line through the source's memory
// callbacks beside a plain ov_read loop over the same bytes (ms per line, and the ratio of the two, to stay
// under 1.1), and one streaming refill of a 264,600-byte half from a 60 s intro and loop pair (times real
// time, at least 50).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "minigame/framework/sound_source.h"
#include "platform/system/files.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

const std::vector<uint8_t>& Voice() {
    static const std::vector<uint8_t> v = tk::OggTone(3.0, 44100, 2, 440.0, 0.4f);
    return v;
}

struct Mem {
    const std::vector<uint8_t>* d;
    size_t pos;
};
size_t MemRead(void* p, size_t s, size_t n, void* src) {
    auto* m = static_cast<Mem*>(src);
    if (s == 0 || m->pos >= m->d->size()) return 0;
    size_t k = std::min(n, (m->d->size() - m->pos) / s);
    std::memcpy(p, m->d->data() + m->pos, k * s);
    m->pos += k * s;
    return k;
}
int MemSeek(void* src, ogg_int64_t off, int whence) {
    auto* m = static_cast<Mem*>(src);
    int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(m->pos) : int64_t(m->d->size());
    int64_t t = base + off;
    if (t < 0 || t > int64_t(m->d->size())) return -1;
    m->pos = size_t(t);
    return 0;
}
long MemTell(void* src) {
    return long(static_cast<Mem*>(src)->pos);
}

// One plain decode of the line into dest, then the rewind the static fill also does.
void PlainFill(OggVorbis_File& vf, std::vector<uint8_t>& dest) {
    size_t filled = 0;
    int section;
    while (filled < dest.size()) {
        long n = ov_read(&vf, reinterpret_cast<char*>(dest.data() + filled), int(dest.size() - filled), 0, 2,
                         1, &section);
        if (n <= 0) break;
        filled += size_t(n);
    }
    std::memset(dest.data() + filled, 0, dest.size() - filled);
    ov_pcm_seek(&vf, 0);
}

double g_plainMs = 0, g_oursMs = 0;

void BM_PlainStaticFill(benchmark::State& state) {
    Mem mem{&Voice(), 0};
    OggVorbis_File vf;
    ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) != 0) {
        state.SkipWithError("open");
        return;
    }
    std::vector<uint8_t> dest(size_t(ov_pcm_total(&vf, -1)) * 4);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PlainFill(vf, dest);
        benchmark::DoNotOptimize(dest.data());
    }
    g_plainMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
                double(state.iterations());
    ov_clear(&vf);
    state.counters["ms_per_line"] = g_plainMs;
}

void BM_StaticFill(benchmark::State& state) {
    tk::TempDir dir("qr-bench");
    const std::string path = dir.Join("v.ogg");
    plat::WriteWholeFile(path, Voice().data(), Voice().size());
    COggFile f(path);
    std::vector<uint8_t> dest(f.GetByteCount());
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        f.Read(dest.data(), uint32_t(dest.size()), false, false);
        benchmark::DoNotOptimize(dest.data());
    }
    g_oursMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
               double(state.iterations());
    state.counters["ms_per_line"] = g_oursMs;
    if (g_plainMs > 0) state.counters["ratio_to_plain"] = g_oursMs / g_plainMs; // target: at most 1.1
}

void BM_StreamRefill(benchmark::State& state) {
    tk::TempDir dir("qr-bench");
    const std::vector<uint8_t> intro = tk::OggTone(60.0, 44100, 2, 330.0, 0.3f, 1);
    const std::vector<uint8_t> loop = tk::OggTone(60.0, 44100, 2, 550.0, 0.3f, 2);
    plat::WriteWholeFile(dir.Join("i.ogg"), intro.data(), intro.size());
    plat::WriteWholeFile(dir.Join("l.ogg"), loop.data(), loop.size());
    COggFile f;
    if (f.OpenPair(dir.Join("i.ogg"), dir.Join("l.ogg")) != 0) {
        state.SkipWithError("open");
        return;
    }
    std::vector<uint8_t> half(264600);
    for (auto _ : state) {
        f.Read(half.data(), uint32_t(half.size()), true, true);
        benchmark::DoNotOptimize(half.data());
    }
    // Each half holds 1.5 s of sound.
    state.counters["realtime_x"] =
        benchmark::Counter(1.5 * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_PlainStaticFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRefill)->Unit(benchmark::kMillisecond);
