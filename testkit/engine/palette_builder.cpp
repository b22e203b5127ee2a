/*
 * Computes one fixed palette and cuts or pads it to lengths around the full 768 bytes.
 */
#include "testkit/engine/palette_builder.h"

#include <cstddef>

namespace tk {

std::vector<uint8_t> PaletteAct() {
    std::vector<uint8_t> out;
    for (int i = 0; i < 256; ++i) {
        // The channels run at different rates, so a swapped channel or shifted index shows: entry
        // 10 is 245, 10, 5.
        out.push_back(static_cast<uint8_t>(255 - i));
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(i / 2));
    }
    return out;
}

std::vector<std::vector<uint8_t>> PaletteActSeeds() {
    const std::vector<uint8_t> full = PaletteAct();
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back({});
    seeds.push_back({0x7F});
    for (std::size_t n : {std::size_t{100}, std::size_t{767}, std::size_t{768}})
        seeds.emplace_back(full.begin(), full.begin() + n);
    // Appends 232 bytes of 0xEE, a filler easy to tell from the palette before it.
    std::vector<uint8_t> big = full;
    big.resize(1000, 0xEE);
    seeds.push_back(big);
    return seeds;
}

} // namespace tk
