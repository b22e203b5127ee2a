// The LZSS encoder of testkit's own, shared by the sound archives' packed members and the mini-game's
// packed pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

// An LZSS stream over a ring whose 4096 bytes start as fill, writing from 4078 (the engine's reference
// form), found greedily with hash chains. Used for the zero-ring variant.
std::vector<uint8_t> LzssStreamGreedy(const std::vector<uint8_t>& data, uint8_t fill);

} // namespace tk
