// Movie files through the full-window player: the header it reads, and the decoder over the rest of the
// file with its refills, on the manual clock.
#include <fstream>
#include <string>

#include "engine/media/mov_player.h"
#include "engine/media/movie_header.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/clock.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

constexpr int64_t kMostPixels = 1 << 14;

// A game folder of its own, made the current folder for the life of the process.
void EnterFolder() {
    static tk::TempGameDir dir("orr-fuzz-movie");
    static const bool made = dir.MakeDir("game/mov");
    (void)made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures of more than 16384 pixels are left out: they take the paths a smaller picture takes, and the
    // decoder's buffers for them cost more than the rest of the input.
    MovieHeader header;
    if (MOV_ParseMovieHeader(data, int32_t(size < MOV_HEADER_BYTES ? size : MOV_HEADER_BYTES), &header) &&
        int64_t(header.width) * header.height > kMostPixels)
        return 0;
    EnterFolder();
    {
        std::ofstream f("mov/fz.avi", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static tk::ManualClock clock(1000);
    plat::Clock* previous = plat::SetClock(&clock);
    {
        XvidMoviePlayer p;
        if (p.Open(plat::host::kNoWnd, "fz.avi", 0, 0, 800, 600)) {
            // Each step decodes a picture or ends the movie; the bound keeps huge sizes quick.
            for (int i = 0; i < 64 && !p.AtEnd(); ++i)
                if (p.Step()) p.Present();
        }
        p.Close();
    }
    MovieRunning = 0;
    plat::SetClock(previous);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 6; ++i) pictures.push_back(tk::ColourBars(16, 16, i));
    const auto movie = tk::BuildMpeg4Avi(tk::EncodeMpeg4(pictures, 16, 16, 15, 2, 4), 16, 16, 15);
    seeds.push_back(movie);
    auto cut = movie;
    cut.resize(cut.size() * 2 / 3);
    seeds.push_back(cut);
    auto wide = movie;
    wide[64] = 0x00, wide[65] = 0x10; // width 4096
    seeds.push_back(wide);
    return seeds;
}
