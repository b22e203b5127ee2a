// Tone-curve and palette files of any length over an in-memory data lookup, applied to small images of
// the four formats.
#include <cstdlib>
#include <string>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/tone.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"

namespace {

// The input of the current run, borrowed from the fuzzer. Both must be set before the first
// lookup, as FromMemory takes no other argument to find them by.
const uint8_t* g_data = nullptr;
size_t g_size = 0;

// Ignores both names, so the tone curve and the palette are read from the same bytes.
int FromMemory(const char*, const char*, FilBuffer& out) {
    out.Assign(g_data, g_size);
    return int(out.size());
}

// Works once per process. The overwrite argument 0 keeps a Qt platform already set in the
// environment.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::SetDebugSink([](std::string_view) {});
    IMG_SetGrpDir("fuzz-missing-folder");
    FIL_ResetLookupSteps();
    FIL_InsertLookupStep(FromMemory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size == 0) return 0;
    g_data = data;
    g_size = size;
    // An odd first byte gives level 256, an even one the last byte. The single byte 4 gives level
    // 4.
    const int level = data[0] % 2 ? 256 : data[size - 1];
    BmpT t;
    BmpF f;
    BmpH h;
    BmpB b;
    tk::RandomT(&t, 3, 2, 1);
    tk::RandomF(&f, 3, 2, 2);
    tk::RandomH(&h, 3, 2, true, 3);
    tk::RandomB(&b, 3, 2, true, 4);
    IMG_ApplyToneT(&t, "c.amp", level);
    IMG_ApplyToneF(&f, "c.amp", level);
    IMG_ApplyToneH(&h, "c.amp", level);
    IMG_ApplyToneB(&b, "c.amp", level);
    // After the tone, a pixel whose fourth byte is 0 must have 0 in its three colour bytes too.
    for (size_t i = 0; i < IMG_SizeT(&t); i += 4)
        for (int c = 0; c < 3; ++c)
            if (t.pixels[i + 3] == 0 && t.pixels[i + c] != 0) std::abort();
    // Starts at -1 so that a call that leaves the length unwritten also aborts.
    int len = -1;
    if (IMG_ToneCurve(&len) || len != 0) std::abort();
    uint8_t pal[1024] = {};
    IMG_LoadPalette(pal, "p.pal");
    IMG_LoadPaletteB(&b, "p.pal");
    plat::host::ClearBoxScript();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const auto id = tk::IdentityMap();
    const auto rnd = tk::RandomBytes(256, 1);
    return {
        tk::ToneCurveFile({rnd}),
        tk::ToneCurveFile({id, rnd, id}),
        tk::ToneCurveFile({rnd, id, rnd, id, rnd}),
        tk::ImageBytes(512, 3),
        tk::PaletteFile({0x102030, 0xFFFFFF, 0}),
        tk::ImageBytes(767, 9),
        tk::ImageBytes(769, 9),
    };
}
