// MPEG movies decoded to memory: the demuxer, the picture decoder and conversion, and the sound decoder and
// resampler, with a bounded number of pictures and sound stretches.
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/media/mpeg_decoder.h"
#include "testkit/movie_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::media::MpegDecoder d;
    if (!d.OpenMemory(std::vector<uint8_t>(data, data + size))) return 0;
    plat::media::MpegPicture p;
    for (int i = 0; i < 32 && d.NextPicture(&p); ++i) {
        if (p.bgr.size() != size_t(d.Width()) * size_t(d.Height()) * 3) __builtin_trap();
    }
    std::vector<int16_t> pcm;
    for (int i = 0; i < 64 && d.NextAudio(&pcm); ++i) {
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    testkit::MpegMovieSpec s;
    s.width = 32;
    s.height = 16;
    s.fps = 25;
    for (int i = 0; i < 6; ++i) s.pictures.push_back(testkit::ColourBars(32, 16, i));
    s.bframes = 2;
    s.audio = testkit::ToneSamples(440, 0.2, 44100, 2);
    s.audioChannels = 2;
    const std::vector<uint8_t> both = testkit::BuildMpegProgramStream(s);
    s.audio.clear();
    const std::vector<uint8_t> video = testkit::BuildMpegProgramStream(s);
    std::vector<std::vector<uint8_t>> seeds{both, video};
    // Cut inside the first packet, and further on.
    for (size_t cut : {size_t(14), size_t(40), both.size() / 2})
        seeds.emplace_back(both.begin(), both.begin() + long(cut));
    // A damaged middle.
    std::vector<uint8_t> damaged = both;
    for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64 && i < damaged.size(); ++i)
        damaged[i] ^= 0x5A;
    seeds.push_back(damaged);
    seeds.push_back({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
    seeds.push_back(std::vector<uint8_t>(88, 0));
    return seeds;
}
