// Picture files and image records for tests, fuzz seeds and the demo data: the BMP and TGA files of
// testkit/platform/picture_files.h, BJR pictures, tone-curve and palette files, and seeded random image
// records.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/shell/images/img.h"
#include "testkit/platform/picture_files.h"

namespace tk {

// A BJR picture of the 24-bit top-down pixels (w x h x 3 bytes) scrambled under the key name.
ImageBytes BuildBjr(const std::string& key, int width, int height, const ImageBytes& pixels);

// A tone-curve file: the maps one after another (each 256 bytes).
ImageBytes ToneCurveFile(const std::vector<ImageBytes>& maps);
// The identity map, and a map v -> f(v) given as a table of 256 values.
ImageBytes IdentityMap();
// A palette file of R, G, B entries.
ImageBytes PaletteFile(const std::vector<uint32_t>& rgb); // 0xRRGGBB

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
