// Streamed music: OggDecoder::Decode on a 60 s 48 kHz stereo member in 4096-byte feeds beside vorbisfile's
// ov_read on the same bytes, and one-second refills of a playing stream from an archive member (the
// refill thread's work, driven through the memory sink), in seconds of sound per second.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/sound/ogg_decoder.h"
#include "engine/media/sound.h"
#include "engine/media/sound_manager.h"
#include "platform/sound/sound.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/engine/sound_paks.h"
#include "testkit/platform/tempdir.h"

namespace {

const std::vector<uint8_t>& Member() {
    static const std::vector<uint8_t> m = tk::OggTone(60.0, 48000, 2, 440.0, 0.3f);
    return m;
}

void BM_OggDecoder(benchmark::State& state) {
    const auto& file = Member();
    std::vector<uint8_t> out(128 * 1024);
    for (auto _ : state) {
        OggDecoder d;
        size_t pos = 0;
        for (;;) {
            const int n = int(std::min<size_t>(4096, file.size() - pos));
            int w = 0;
            const int rc = d.Decode(file.data() + pos, n, out.data(), int(out.size()), &w);
            pos += size_t(n);
            benchmark::DoNotOptimize(out.data());
            if (rc == 0) break;
        }
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

struct Mem {
    const std::vector<uint8_t>* d;
    size_t pos;
};
size_t MemRead(void* p, size_t s, size_t n, void* src) {
    auto* m = static_cast<Mem*>(src);
    size_t take = std::min(s * n, m->d->size() - m->pos);
    std::memcpy(p, m->d->data() + m->pos, take);
    m->pos += take;
    return s ? take / s : 0;
}

void BM_Vorbisfile(benchmark::State& state) {
    const auto& file = Member();
    std::vector<char> out(4096 * 4);
    for (auto _ : state) {
        Mem mem{&file, 0};
        OggVorbis_File vf;
        ov_callbacks cb{MemRead, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) != 0) {
            state.SkipWithError("open");
            return;
        }
        int section;
        while (ov_read(&vf, out.data(), int(out.size()), 0, 2, 1, &section) > 0)
            benchmark::DoNotOptimize(out.data());
        ov_clear(&vf);
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Renders a looping 60 s piece through the memory sink: each second of output is one refill of one half.
void BM_ArchiveRefill(benchmark::State& state) {
    tk::TempGameDir dir;
    tk::InstalledManualClock clock;
    tk::WriteSoundPak(dir.GameDir(), "bgm", {{"BGM_001.ogg", Member()}});
    plat::sound::SetMemorySinkForTests(true);
    AVG_InitSound();
    int32_t id = -1;
    SND_Manager()->PlayBgm(&id, kSoundRoleBgm, 1, 0, 0, 255);
    for (auto _ : state) benchmark::DoNotOptimize(SND_Manager()->Device()->Render(48000).data());
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    AVG_ReleaseSound();
    plat::sound::SetMemorySinkForTests(false);
}

} // namespace

BENCHMARK(BM_OggDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbisfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRefill)->Unit(benchmark::kMillisecond)->UseRealTime();
