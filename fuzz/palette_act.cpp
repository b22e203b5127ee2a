// Palette file bytes: the entries the file holds are taken, the rest become the grey ramp, and the lookup
// tables built from any palette hold only its indices.
#include <cstdlib>

#include "engine/shell/display_mode.h"
#include "fuzz/fuzz.h"
#include "platform/system/debug.h"
#include "testkit/engine/palette_builder.h"

namespace {

// The full tables for one input in 512, picked by a hash of its bytes: they take as long as a few
// hundred inputs, and their paths hardly depend on the palette.
bool BuildsTables(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return size > 0 && h % 512 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = false;
    if (!quiet) {
        quiet = true;
        plat::SetDebugSink([](std::string_view) {});
    }
    APP_ApplyPaletteFile(data, size);
    for (size_t i = 0; i < 256; ++i) {
        const bool fromFile = size >= 3 * i + 3;
        const uint8_t r = fromFile ? data[3 * i] : static_cast<uint8_t>(i);
        const uint8_t g = fromFile ? data[3 * i + 1] : static_cast<uint8_t>(i);
        const uint8_t b = fromFile ? data[3 * i + 2] : static_cast<uint8_t>(i);
        if (GamePalette[4 * i] != b || GamePalette[4 * i + 1] != g || GamePalette[4 * i + 2] != r ||
            GamePalette[4 * i + 3] != 0)
            std::abort();
    }
    // The nearest colour of an entry's own colour is an entry of that colour.
    const size_t probe = size ? data[0] : 0;
    const int n =
        APP_NearestColor(GamePalette[4 * probe + 2], GamePalette[4 * probe + 1], GamePalette[4 * probe]);
    if (n < 0 || n > 255 || GamePalette[4 * n] != GamePalette[4 * probe] ||
        GamePalette[4 * n + 1] != GamePalette[4 * probe + 1] ||
        GamePalette[4 * n + 2] != GamePalette[4 * probe + 2])
        std::abort();
    if (BuildsTables(data, size)) {
        if (APP_BuildPaletteTables() != 1) std::abort();
        // Level 0 of the blend is the target alone.
        const size_t src = data[size - 1];
        const uint8_t target =
            PaletteCube[(GamePalette[4 * probe + 2] >> 3) * 1024 + (GamePalette[4 * probe + 1] >> 3) * 32 +
                        (GamePalette[4 * probe] >> 3)];
        if (PaletteBlend[probe * 256 + src] != target) std::abort();
        APP_FreePaletteTables();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds = tk::PaletteActSeeds();
    // Two that build the full tables: a part of a palette and a whole one, each with a byte after it.
    const std::vector<uint8_t> full = tk::PaletteAct();
    for (size_t n : {size_t(69), full.size()}) {
        std::vector<uint8_t> s(full.begin(), full.begin() + long(n));
        s.push_back(0);
        while (!BuildsTables(s.data(), s.size()))
            if (++s.back() == 0) s.push_back(0);
        seeds.push_back(s);
    }
    return seeds;
}
