// Reference model of the palette-image blitter onto 8-bit targets, and game-palette tables built from a
// palette by the rules the shell builds its own by (nearest index by squared distance). Every image access
// is bounds-checked (std::out_of_range); rectangles come from the engine's clipper.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/display/blit8_16/bb.h"

namespace tk {

// Tables of a palette (256 x B, G, R, spare), kept alive by the object.
struct PaletteTablesBStore {
    std::vector<uint8_t> palette, cube, blend, add, sub, light;
    PaletteTablesB View() const {
        return {palette.data(), cube.data(), blend.data(), add.data(), sub.data(), light.data()};
    }
};
PaletteTablesBStore BuildPaletteTablesB(const uint8_t* palette);

// The whole draw of a record as the dispatcher makes it, reading the tables t (pointers may be null).
void RefDrawBB(BmpB& dst, const BmpB& src, const DrawParamB& p, const PaletteTablesB& t);

} // namespace tk
