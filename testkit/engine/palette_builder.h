// Palette files ("236.act": 256 entries of R, G, B) for tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

// A full 768-byte palette: entry i = (255 - i, i, i / 2).
std::vector<uint8_t> PaletteAct();
// The seeds: empty, one byte, a short file of 100 bytes, 767, 768 and an oversized 1000-byte file.
std::vector<std::vector<uint8_t>> PaletteActSeeds();

} // namespace tk
