// Picture files and image records for tests, fuzz seeds and the demo data: BMP files of every depth and
// row order (with the engine's alpha and trim fields and palettes of any length), uncompressed TGA files,
// BJR pictures, tone-curve and palette files, and seeded random image records.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/shell/images/img.h"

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

// A BJR picture of the 24-bit top-down pixels (w x h x 3 bytes) scrambled under the key name.
ImageBytes BuildBjr(const std::string& key, int width, int height, const ImageBytes& pixels);

// A tone-curve file: the maps one after another (each 256 bytes).
ImageBytes ToneCurveFile(const std::vector<ImageBytes>& maps);
// The identity map, and a map v -> f(v) given as a table of 256 values.
ImageBytes IdentityMap();
// A palette file of R, G, B entries.
ImageBytes PaletteFile(const std::vector<uint32_t>& rgb); // 0xRRGGBB

// Little-endian patching of built files.
void Poke16(ImageBytes& b, size_t at, uint32_t v);
void Poke32(ImageBytes& b, size_t at, uint32_t v);

// Seeded random pixels (deterministic for a seed). T pixels are premultiplied: each colour byte <= alpha.
ImageBytes RandomBytes(size_t n, uint32_t seed);

inline void RandomT(BmpT* b, int w, int h, uint32_t seed) {
    IMG_CreateT(b, w, h);
    std::mt19937 g(seed);
    for (size_t i = 0; i < IMG_SizeT(b); i += 4) {
        const uint32_t a = g() % 256;
        for (int c = 0; c < 3; ++c) b->pixels[i + c] = uint8_t(a ? g() % (a + 1) : 0);
        b->pixels[i + 3] = uint8_t(a);
    }
}
inline void RandomF(BmpF* b, int w, int h, uint32_t seed) {
    IMG_CreateF(b, w, h);
    const ImageBytes r = RandomBytes(IMG_SizeF(b), seed);
    for (size_t i = 0; i < r.size(); ++i) b->pixels[i] = r[i];
}
// Pixels of the current 16-bit layout (channels packed), with an alpha plane when asked.
inline void RandomH(BmpH* b, int w, int h, bool withAlpha, uint32_t seed) {
    IMG_CreateH(b, w, h, withAlpha);
    const ImageBytes r = RandomBytes(IMG_PixelsH(b) * 4, seed);
    for (size_t i = 0; i < IMG_PixelsH(b); ++i) {
        b->pixels[i] = IMG_PackH(r[i * 4 + 2], r[i * 4 + 1], r[i * 4]);
        if (withAlpha) b->alpha[i] = r[i * 4 + 3];
    }
}
inline void RandomB(BmpB* b, int w, int h, bool withAlpha, uint32_t seed) {
    IMG_CreateB(b, w, h, withAlpha);
    const ImageBytes r = RandomBytes(IMG_PixelsB(b) * 2 + 1024, seed);
    for (size_t i = 0; i < IMG_PixelsB(b); ++i) {
        b->pixels[i] = r[i * 2];
        if (withAlpha) b->alpha[i] = r[i * 2 + 1];
    }
    for (size_t i = 0; i < 1024; ++i) b->palette[i] = r[IMG_PixelsB(b) * 2 + i];
}

} // namespace tk
