/*
 * Assembles BMP and TGA files in memory from a spec whose fields are not checked against each
 * other. BuildBmp sizes the whole buffer first and pokes headers and rows into it, while BuildTga
 * starts from an 18-byte header and appends. Both read pixels top-down and flip the rows when the
 * file is stored bottom-up. Those reads go through At, so a pixel buffer that is too short yields
 * zeros.
 */
#include "testkit/platform/picture_files.h"

#include <random>

namespace tk {

// Grows the buffer with zeros when the field would end past it: a patch at 10 in a 5-byte buffer
// leaves 12 bytes.
void Poke16(ImageBytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Poke32(ImageBytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

namespace {
// Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits fill 15 bytes and take 16. Depths
// below 8 count as one byte a pixel.
size_t Stride(int w, int bits) {
    return (size_t(w) * size_t(bits / 8 ? bits / 8 : 1) + 3) & ~size_t(3);
}
uint8_t At(const ImageBytes& v, size_t i) {
    return i < v.size() ? v[i] : 0;
}
} // namespace

ImageBytes BuildBmp(const BmpSpec& s) {
    const int bpp = s.bits / 8 ? s.bits / 8 : 1;
    const size_t stride = Stride(s.width, s.bits), row = size_t(s.width) * size_t(bpp);
    // An infoSize below 40 is stored as given, but the palette still starts after 40 header bytes,
    // so the fixed fields poked below cannot overlap it.
    const size_t head = 14 + size_t(s.infoSize < 40 ? 40 : s.infoSize);
    const size_t off = head + s.palette.size();
    const size_t planes = s.alpha.empty() ? 1 : 2;
    const size_t data = s.stored.empty() ? stride * size_t(s.height) * planes : s.stored.size();
    ImageBytes b(off + data, 0);
    b[0] = 'B';
    b[1] = 'M';
    Poke32(b, 2, uint32_t(off + data));
    Poke16(b, 6, s.reserved1);
    Poke32(b, 10, uint32_t(off));
    Poke32(b, 14, s.infoSize);
    Poke32(b, 18, uint32_t(s.width));
    // A negative height marks top-down rows in a BMP: 2 rows become 0xFFFFFFFE.
    Poke32(b, 22, uint32_t(s.topDown ? -s.height : s.height));
    Poke16(b, 26, 1);
    Poke16(b, 28, uint32_t(s.bits));
    Poke32(b, 30, s.compression);
    Poke32(b, 34, uint32_t(data));
    Poke32(b, 38, s.xPels);
    Poke32(b, 42, s.yPels);
    if (s.bits == 8) Poke32(b, 46, uint32_t(s.palette.size() / 4));
    if (head >= 14 + 108) {
        Poke32(b, 54, 0x00FF0000); // red
        Poke32(b, 58, 0x0000FF00); // green
        Poke32(b, 62, 0x000000FF); // blue
        Poke32(b, 66, 0xFF000000); // alpha
        Poke32(b, 70, 0x73524742); // "sRGB"
    }
    for (size_t i = 0; i < s.palette.size(); ++i) b[head + i] = s.palette[i];
    if (!s.stored.empty()) {
        for (size_t i = 0; i < data; ++i) b[off + i] = s.stored[i];
        return b;
    }
    for (int y = 0; y < s.height; ++y) {
        const size_t storedRow = size_t(s.topDown ? y : s.height - 1 - y);
        for (size_t i = 0; i < row; ++i) b[off + storedRow * stride + i] = At(s.pixels, size_t(y) * row + i);
        // The alpha plane keeps the stride and row order of the colour rows, which is why data
        // counts two planes of equal size.
        if (!s.alpha.empty())
            for (int x = 0; x < s.width; ++x)
                b[off + (size_t(s.height) + storedRow) * stride + size_t(x)] =
                    At(s.alpha, size_t(y) * s.width + x);
    }
    return b;
}

ImageBytes BuildTga(const TgaSpec& s) {
    const int bpp = s.bits / 8;
    const size_t entry = s.mapEntryBits == 24 ? 3 : 4;
    // An explicit mapLength changes just the count in the header; the bytes written are still
    // those of map.
    const size_t mapLen = s.mapLength >= 0 ? size_t(s.mapLength) : s.map.size() / entry;
    ImageBytes b(18, 0);
    b[1] = s.bits == 8 ? 1 : 0;
    b[2] = s.type;
    Poke16(b, 5, uint32_t(mapLen));
    b[7] = uint8_t(s.bits == 8 ? s.mapEntryBits : 0);
    Poke16(b, 12, uint32_t(s.width));
    Poke16(b, 14, uint32_t(s.height));
    b[16] = uint8_t(s.bits);
    b[17] = s.topDown ? 0x20 : 0;
    if (s.bits == 8) b.insert(b.end(), s.map.begin(), s.map.end());
    const size_t row = size_t(s.width) * size_t(bpp > 0 ? bpp : 0);
    for (int y = 0; y < s.height; ++y) {
        const size_t src = size_t(s.topDown ? y : s.height - 1 - y) * row;
        for (size_t i = 0; i < row; ++i) b.push_back(At(s.pixels, src + i));
    }
    return b;
}

ImageBytes UniformTga(int width, int height, int bits, uint8_t value) {
    TgaSpec s;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.topDown = true;
    s.pixels.assign(size_t(width) * size_t(height) * size_t(bits / 8), value);
    return BuildTga(s);
}

ImageBytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 g(seed);
    ImageBytes b(n);
    for (auto& v : b) v = uint8_t(g());
    return b;
}

} // namespace tk
