// BMP and TGA files as bytes for tests, fuzz seeds and the demo data: BMP files of every depth and row order
// (with the engine's alpha and trim fields and palettes of any length) and uncompressed TGA files, built
// field by field; little-endian patching of built files; seeded random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

using ImageBytes = std::vector<uint8_t>;

struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0; // rows of the picture (positive)
    int bits = 24;      // biBitCount as stored
    bool topDown = false;
    uint16_t reserved1 = 0;
    uint32_t xPels = 0, yPels = 0;
    ImageBytes palette; // the block after the headers (any length; bfOffBits = 14 + infoSize + size)
    ImageBytes pixels;  // top-down, bits / 8 bytes a pixel, no padding (missing bytes are 0)
    ImageBytes alpha;   // an 8-bit alpha plane, top-down w x h, written after the rows when not empty
    // The info header's size: 40, or 108 and 124 for the longer headers, which carry the channel masks
    // (red, green, blue, alpha of a 32-bit picture's layout), the colour space "sRGB" and zeros.
    uint32_t infoSize = 40;
    uint32_t compression = 0; // biCompression as stored
    ImageBytes stored;        // when not empty: the bytes after the palette block in place of the rows
};

// The whole file: headers field by field, palette block, rows padded to 4 bytes in the stored order.
ImageBytes BuildBmp(const BmpSpec& s);

struct TgaSpec {
    int width = 0;
    int height = 0;
    int bits = 24;         // pixel depth
    bool topDown = false;  // descriptor bit 0x20
    uint8_t type = 2;      // image type
    int mapEntryBits = 24; // colour-map entry size of an 8-bit image
    ImageBytes map;        // colour-map entries as stored (length = size / entry bytes unless mapLength set)
    int mapLength = -1;    // stored map length (-1: from map)
    ImageBytes pixels;     // top-down, bits / 8 bytes a pixel (missing bytes are 0)
};
ImageBytes BuildTga(const TgaSpec& s);
// A top-down TGA of the given size and depth whose every pixel byte is value.
ImageBytes UniformTga(int width, int height, int bits, uint8_t value);

// Little-endian patching of built files.
void Poke16(ImageBytes& b, size_t at, uint32_t v);
void Poke32(ImageBytes& b, size_t at, uint32_t v);

// Seeded random pixels (deterministic for a seed). T pixels are premultiplied: each colour byte <= alpha.
ImageBytes RandomBytes(size_t n, uint32_t seed);

} // namespace tk
