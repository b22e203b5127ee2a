// AVI files through the slots: the reader's chunk walk and index, the frame decompressor (uncompressed and
// compressed), and frames advanced by the clock.
#include <fstream>
#include <string>

#include "engine/media/mov_avi.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/clock.h"
#include "testkit/clock.h"
#include "testkit/movie_builder.h"
#include "testkit/tempdir.h"

namespace {

// A game folder of its own, made the current folder for the life of the process.
void EnterFolder() {
    static testkit::TempGameDir dir("orr-fuzz-avi");
    (void)dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterFolder();
    {
        std::ofstream f("fz.avi", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static testkit::ManualClock clock(1000);
    plat::Clock* previous = plat::SetClock(&clock);
    plat::host::ClearBoxScript(); // warnings are recorded, not shown
    const int32_t slot = MOV_OpenAvi("fz.avi", 0, 480, 0);
    if (slot >= 0) {
        MOV_StartAvi(slot);
        for (int i = 0; i < 8; ++i) {
            clock.Advance(70);
            MOV_UpdateAviFrame(slot);
            uint8_t* pixels = nullptr;
            int32_t w = 0, h = 0, bits = 0;
            MOV_GetAviFrame(slot, &pixels, &w, &h, &bits);
        }
        MOV_OpenAviDecompressor(slot, 0, 480, 16, nullptr);
        MOV_CloseAvi(slot);
    }
    plat::SetClock(previous);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (int bits : {8, 16, 24, 32}) {
        testkit::AviVideoSpec v;
        v.width = 3;
        v.height = 4;
        v.bits = bits;
        v.topDown = bits == 16;
        for (int n = 0; n < 3; ++n)
            v.frames.push_back(std::vector<uint8_t>(size_t(((3 * bits / 8 + 3) & ~3) * 4), uint8_t(n * 40)));
        v.index = bits != 32;
        testkit::AviAudioSpec a;
        a.pcm.assign(64, 1);
        a.first = bits == 8;
        seeds.push_back(testkit::BuildAvi(v, bits == 24 ? nullptr : &a));
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(testkit::ColourBars(16, 16, i));
    seeds.push_back(testkit::BuildMpeg4Avi(testkit::EncodeMpeg4(pictures, 16, 16, 15, 1, 8), 16, 16, 15));
    auto cut = seeds.back();
    cut.resize(cut.size() / 2);
    seeds.push_back(cut);
    return seeds;
}
