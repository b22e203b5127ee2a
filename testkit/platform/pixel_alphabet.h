// The 3 x 5 pixel alphabet the placeholder fonts, pictures and textures draw their letters from.
#pragma once

#include <cstdint>

namespace tk {

// The 3 x 5 pixel alphabet of the readable glyphs: five rows of three bits (bit 2 the left pixel) for a
// digit, a letter (either case) or common punctuation; null for anything else.
const uint8_t* PixelAlphabetRows(int ch);

} // namespace tk
