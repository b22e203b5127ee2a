// A movie file through the in-layer movie slots: the header the open reads, then a bounded number of steps
// decoding into image slot 255, on the manual clock; now and then the image slot is replaced mid-movie.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/media/movie_header.h"
#include "fuzz/fuzz.h"
#include "platform/system/clock.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

constexpr int64_t kMostPixels = 1 << 12;

// A game folder of its own, made the current folder for the life of the process.
void EnterFolder() {
    static tk::TempGameDir dir("orr-fuzz-xvid");
    static const bool made = dir.MakeDir("game/mov");
    (void)made;
    static const bool quiet = [] {
        plat::SetDebugSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
}

// Checked: a seed movie shorter than its header ends the seed writer instead of writing past it.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) b.at(at + k) = uint8_t(v >> (8 * k));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures of more than 4096 pixels are left out: they take the paths a smaller picture takes, and the
    // decoder's buffers for them cost more than the rest of the input.
    MovieHeader header;
    if (MOV_ParseMovieHeader(data, int32_t(size < MOV_HEADER_BYTES ? size : MOV_HEADER_BYTES), &header) &&
        int64_t(header.width) * header.height > kMostPixels)
        return 0;
    EnterFolder();
    {
        std::ofstream f("mov/Velquor_OP_400x224_XVID._2M.avi", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static tk::ManualClock clock(1000);
    plat::Clock* previous = plat::SetClock(&clock);
    // The depth from the file's last byte: every output format and one without a decoder.
    const int32_t depths[] = {15, 16, 24, 32, 8};
    const int32_t depth = depths[size ? data[size - 1] % 5 : 0];
    const int32_t slot = DSP_OpenXvidMovie(nullptr, nullptr, depth);
    for (int i = 0; i < 24 && slot < DSP_XVID_SLOTS && DSP_IsXvidMoviePlaying(slot); ++i) {
        if (i == 20 && size > 2 && data[size - 2] % 4 == 0)
            DSP_CreateBmp(DSP_XVID_IMAGE_SLOT, IMG_FORMAT_F, 3, 2);
        clock.Advance(200);
        DSP_StepXvidMovie(slot, nullptr, depth);
    }
    DSP_ResetModuleForTests();
    DSP_ResetBmp(DSP_XVID_IMAGE_SLOT);
    plat::SetClock(previous);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 6; ++i) pictures.push_back(tk::ColourBars(16, 16, i));
    const auto movie = tk::BuildMpeg4Avi(tk::EncodeMpeg4(pictures, 16, 16, 15, 2, 4), 16, 16, 15);
    for (uint8_t tail = 0; tail < 5; tail++) {
        auto m = movie;
        m.at(m.size() - 1) = uint8_t(4 * 5 + tail); // every depth, slot 255 replaced mid-movie
        seeds.push_back(m);
    }
    auto cut = movie;
    cut.resize(cut.size() * 2 / 3);
    seeds.push_back(cut);
    // The hostile headers: width 0, height -1, width 5000, and files cut inside the 88 header bytes.
    for (const auto& [at, v] :
         {std::pair<size_t, uint32_t>{64, 0}, {68, 0xFFFFFFFFu}, {64, 5000}, {64, 4096}}) {
        auto m = movie;
        PutLe32(m, at, v);
        seeds.push_back(m);
    }
    // A header of 4096 x 4096 with nothing after it: left out, as its decoder took seconds to make.
    auto huge = movie;
    PutLe32(huge, 64, 4096);
    PutLe32(huge, 68, 4096);
    huge.resize(MOV_HEADER_BYTES);
    seeds.push_back(huge);
    for (const size_t n : {11u, 23u, 87u})
        seeds.push_back(std::vector<uint8_t>(movie.begin(), movie.begin() + n));
    auto notRiff = movie;
    notRiff[0] = 'X';
    seeds.push_back(notRiff);
    return seeds;
}
