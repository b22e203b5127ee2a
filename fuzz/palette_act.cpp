// Palette file bytes: the entries the file holds are taken, the rest become the grey ramp, and the lookup
// tables built from any palette hold only its indices.
#include <cstdlib>

#include "engine/shell/display_mode.h"
#include "fuzz/fuzz.h"
#include "platform/system/debug.h"
#include "testkit/engine/palette_builder.h"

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
    if (size > 0 && size % 5 == 0) { // the full tables now and then: they are large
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
    return tk::PaletteActSeeds();
}
