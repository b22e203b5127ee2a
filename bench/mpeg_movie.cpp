// The opening MPEG movie: demuxing, decoding and converting 800 x 448 pictures (with the sound decoded and
// resampled beside them), as a multiple of real time (the player needs 1).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/media/mpeg_decoder.h"
#include "testkit/platform/movie_builder.h"

namespace {

constexpr int kW = 800, kH = 448, kFps = 25, kSeconds = 2;

const std::vector<uint8_t>& Movie() {
    static const std::vector<uint8_t> m = [] {
        tk::MpegMovieSpec s;
        s.width = kW;
        s.height = kH;
        s.fps = kFps;
        s.q = 4;
        s.bframes = 2;
        for (int i = 0; i < kSeconds * kFps; ++i) s.pictures.push_back(tk::ColourBars(kW, kH, i));
        s.audio = tk::MovieToneSamples(440, kSeconds, 44100, 2);
        s.audioChannels = 2;
        return tk::BuildMpegProgramStream(s);
    }();
    return m;
}

void BM_MpegDecodeAndConvert(benchmark::State& state) {
    const std::vector<uint8_t>& movie = Movie(); // encoded once, outside the timing
    double movieSeconds = 0;
    for (auto _ : state) {
        plat::media::MpegDecoder d;
        if (!d.OpenMemory(movie)) {
            state.SkipWithError("the movie does not open");
            return;
        }
        plat::media::MpegPicture p;
        std::vector<int16_t> pcm;
        int pictures = 0;
        size_t soundFrames = 0;
        while (d.NextPicture(&p)) {
            ++pictures;
            // The sound keeps pace with the pictures, as the player's refills do.
            while (soundFrames < size_t(pictures) * 48000 / kFps) {
                pcm.clear();
                if (!d.NextAudio(&pcm)) break;
                soundFrames += pcm.size() / 2;
            }
        }
        benchmark::DoNotOptimize(p.bgr.data());
        movieSeconds += double(pictures) / kFps;
    }
    state.counters["x real time"] = benchmark::Counter(movieSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MpegDecodeAndConvert)->Unit(benchmark::kMillisecond);

} // namespace
