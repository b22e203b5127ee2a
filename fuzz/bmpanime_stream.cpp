// Streamed frame files: any bytes open or are refused, and playing them for a while into targets of every
// depth and size (doubled or not) writes only inside the target and always ends.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/shell/images/bmpanime.h"
#include "engine/shell/images/img.h"
#include "fuzz/fuzz.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"
#include "testkit/platform/clock.h"
#include "testkit/engine/stream_writer.h"

namespace {

// Empty until Setup has made the folder, so the string doubles as the flag that setup is done.
std::string& Dir() {
    static std::string d;
    return d;
}

void Setup() {
    if (!Dir().empty()) return;
    plat::SetDebugSink([](std::string_view) {});
    char tmpl[] = "/tmp/orr-fuzz-stream-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    Dir() = tmpl;
    if (chdir(tmpl) != 0) std::abort();
    // The file has to go and the process has to leave before rmdir, which removes only an empty
    // folder. The string in Dir() was constructed before this registration, so it is still alive
    // when the handler runs.
    atexit([] {
        unlink((Dir() + "/s.bmn").c_str());
        if (chdir("/") == 0) rmdir(Dir().c_str());
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    static tk::ManualClock clock;
    static plat::Clock* previous = plat::SetClock(&clock);
    (void)previous;
    if (!plat::WriteWholeFile("s.bmn", data, size)) std::abort();
    // An input that returns early on target size leaves its slot open; this clears it before the
    // next open.
    IMG_CloseAllBmpAnime();
    const int32_t s = IMG_OpenBmpAnime("s.bmn");
    // Only -1 counts as a failure here; other negative results are accepted as a refusal of the
    // bytes.
    if (s == -1) std::abort();
    if (s < 0) return 0;
    int32_t w = 0, h = 0;
    IMG_GetBmpAnimeSize(s, &w, &h);
    if (w < 1 || w > IMG_BMPANIME_MAX_SIDE || h < 1 || h > IMG_BMPANIME_MAX_SIDE) std::abort();
    // One byte of the input also picks the playback setup: bits 0-1 depth, bit 2 doubling, bits
    // 3-5 size changes, bits 6-7 the last update argument. For example 0x4D gives depth 16,
    // doubled, width less 3, and 4 as that argument.
    const uint8_t pick = size > 7 ? data[7] : 0;
    const int32_t depth = 8 * (1 + (pick & 3));
    const int32_t twice = (pick >> 2) & 1;
    // Target: the movie's size, doubled, or a little smaller or larger.
    int32_t tw = twice ? 2 * w : w, th = twice ? 2 * h : h;
    if (pick & 0x08) tw = std::max(1, tw - 3);
    if (pick & 0x10) th = std::max(1, th - 5);
    if (pick & 0x20) th += 7;
    // Widened to 64 bits so the product can't overflow before it is compared.
    if (int64_t(tw) * th > 4 * 1024 * 1024) return 0;
    BmpB b;
    BmpH hh;
    BmpF f;
    BmpT t;
    void* target = nullptr;
    switch (depth) {
    case 8:
        IMG_CreateB(&b, tw, th, 0);
        target = &b;
        break;
    case 16:
        IMG_CreateH(&hh, tw, th, 0);
        target = &hh;
        break;
    case 24:
        IMG_CreateF(&f, tw, th);
        target = &f;
        break;
    default:
        IMG_CreateT(&t, tw, th);
        target = &t;
        break;
    }
    // The clock outlives each input, so it is reset to start playback at the same time whatever
    // ran before.
    clock.Set(0);
    IMG_SetBmpAnimeBright(s, 200, 90, 30);
    IMG_RewindBmpAnime(s, 1, 2);
    for (int i = 0; i < 40; ++i) {
        // Every seventh step, from the first, is a longer jump; 40 steps add up to 5500.
        clock.Advance(i % 7 == 0 ? 350 : 100);
        const int32_t state = IMG_UpdateBmpAnime(s, target, depth, twice, 0, (pick >> 6) * 4);
        if (state < 0 || state > 3) std::abort();
        if (state == 3) break;
    }
    IMG_CloseAllBmpAnime();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (int packed = 0; packed < 2; ++packed)
        for (uint8_t key = 0; key < 2; ++key) {
            tk::StreamSpec s;
            s.key = key;
            for (int k = 0; k < 3; ++k) {
                tk::StreamFrame fr;
                fr.palette = tk::RampPalette();
                // Fills with 1, 81 and 161 for the three frames, then index 3 becomes 255 in each.
                fr.indices.assign(8, uint8_t(k * 80 + 1));
                fr.indices[3] = 255;
                fr.packed = packed != 0;
                fr.marker = k == 1 ? 1 : 0;
                s.frames.push_back(fr);
            }
            seeds.push_back(tk::BuildStream(s));
        }
    tk::StreamSpec ring;
    tk::StreamFrame fr;
    fr.palette = tk::RampPalette();
    fr.stream = {0x00, 0xEE, 0xFF, 0xEE, 0xFF};
    ring.frames.push_back(fr);
    seeds.push_back(tk::BuildStream(ring));
    return seeds;
}
