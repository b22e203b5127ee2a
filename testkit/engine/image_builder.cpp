/*
 * Assembles picture, tone-curve and palette files in memory; BuildBjr starts from a BMP made by
 * BuildBmp and overwrites its rows with scrambled ones.
 */
#include "testkit/engine/image_builder.h"

#include "engine/shell/images/imgfile_bjr.h"

namespace tk {

namespace {
// Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits take 15, stored as 16.
size_t Stride(int w, int bits) {
    return (size_t(w) * size_t(bits / 8 ? bits / 8 : 1) + 3) & ~size_t(3);
}
// Lets a pixel buffer be shorter than the picture: the rest is encoded as zeros.
uint8_t At(const ImageBytes& v, size_t i) {
    return i < v.size() ? v[i] : 0;
}
} // namespace

ImageBytes BuildBjr(const std::string& key, int width, int height, const ImageBytes& pixels) {
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bits = 24;
    s.topDown = true;
    ImageBytes b = BuildBmp(s);
    const size_t stride = Stride(width, 24), row = size_t(width) * 3;
    const BjrKey k = IMG_BjrKey(key.c_str());
    for (int y = 0; y < height; ++y) {
        // Pixels start at 54, after the 14-byte file header and 40-byte info header. The key moves
        // whole rows, then encodes each byte by its column; row padding is left alone.
        uint8_t* d = b.data() + 54 + size_t(IMG_BjrStoredRow(k, uint32_t(y), uint32_t(height))) * stride;
        for (size_t i = 0; i < row; ++i) d[i] = IMG_BjrEncodeByte(k, i, At(pixels, size_t(y) * row + i));
    }
    return b;
}

ImageBytes ToneCurveFile(const std::vector<ImageBytes>& maps) {
    ImageBytes b;
    for (const auto& m : maps) b.insert(b.end(), m.begin(), m.end());
    return b;
}

ImageBytes IdentityMap() {
    ImageBytes m(256);
    for (int i = 0; i < 256; ++i) m[size_t(i)] = uint8_t(i);
    return m;
}

ImageBytes PaletteFile(const std::vector<uint32_t>& rgb) {
    ImageBytes b;
    for (uint32_t c : rgb) {
        // The top byte is dropped: 0x102030 gives 10 20 30 in hex.
        b.push_back(uint8_t(c >> 16));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
    return b;
}

} // namespace tk
