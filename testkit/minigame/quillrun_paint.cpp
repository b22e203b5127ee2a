/*
 * Draws shapes and letters into a BGRA buffer in memory. Painting goes through Picture::Set, which
 * clips, so callers may run past the edges, and it overwrites rather than blends, so later calls
 * win where they overlap. Letters are 3 x 5 bit rows, either sampled pixel by pixel or filled as
 * blocks. Picture::Cz2 packs the finished buffer.
 */
#include "testkit/minigame/quillrun_paint.h"

#include <algorithm>
#include <cmath>

#include "testkit/minigame/cz20_writer.h"
#include "testkit/platform/pixel_alphabet.h"

namespace tk {

void Picture::Set(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    // The lowest byte goes first, which gives B, G, R, A: 0x80FF0000 is stored as 00 00 FF 80.
    p[0] = uint8_t(argb);
    p[1] = uint8_t(argb >> 8);
    p[2] = uint8_t(argb >> 16);
    p[3] = uint8_t(argb >> 24);
}

uint32_t Picture::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void Picture::Fill(int x0, int y0, int x1, int y1, uint32_t argb) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Set(x, y, argb);
}

std::vector<uint8_t> Picture::Cz2() const {
    // The sides are narrowed to 16 bits, so neither may exceed 32767.
    return Cz20Writer().Add(int16_t(w), int16_t(h), 4, px).Build();
}

bool RowsPixel(const uint8_t* rows, int x, int y, int w, int h) {
    if (!rows) return false;
    // A 20 x 20 cell gives min(18 / 3, 18 / 5) = 3, a shape of 9 x 15 pixels starting at (5, 2).
    const int scale = std::max(1, std::min((w - 2) / 3, (h - 2) / 5));
    const int ox = (w - 3 * scale) / 2, oy = (h - 5 * scale) / 2;
    const int cx = (x - ox) / scale, cy = (y - oy) / scale;
    // Division rounds toward zero, so pixels just left of or above the shape also get index 0;
    // comparing with ox and oy keeps them out.
    if (x < ox || y < oy || cx >= 3 || cy >= 5) return false;
    return (rows[cy] >> (2 - cx)) & 1;
}

bool AlphabetPixel(int ch, int x, int y, int w, int h) {
    return RowsPixel(tk::PixelAlphabetRows(ch), x, y, w, h);
}

// Converts hue, saturation and value to RGB by the six sectors of the colour wheel, leaving the
// top byte 0 because PaintRect adds the alpha. Texture 0, cell 0 gives 0xF22424.
uint32_t CellColour(int texture, int n) {
    const double hue = std::fmod(0.11 * texture + 0.6180339887 * n, 1.0) * 6.0;
    const double sat = 0.85 - 0.25 * (n % 3), val = 0.95 - 0.2 * ((n / 3) % 2);
    const int sector = int(hue);
    const double f = hue - sector;
    const double p = val * (1 - sat), q = val * (1 - sat * f), t = val * (1 - sat * (1 - f));
    double r = val, g = t, b = p;
    switch (sector) {
    case 1:
        r = q, g = val, b = p;
        break;
    case 2:
        r = p, g = val, b = t;
        break;
    case 3:
        r = p, g = q, b = val;
        break;
    case 4:
        r = t, g = p, b = val;
        break;
    case 5:
        r = val, g = p, b = q;
        break;
    default:
        break;
    }
    return uint32_t(std::lround(r * 255)) << 16 | uint32_t(std::lround(g * 255)) << 8 |
           uint32_t(std::lround(b * 255));
}

void PaintRect(Picture& p, int left, int top, int right, int bottom, uint32_t rgb) {
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return;
    const double hw = w / 2.0, hh = h / 2.0, reach = std::min(hw, hh);
    // Halves all three channels in one shift; the mask drops the bits that slide into the
    // neighbouring channel.
    const uint32_t rim = (rgb >> 1) & 0x7F7F7Fu;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5 - hw) / hw, v = (y + 0.5 - hh) / hh;
            // The fourth powers make a rounded rectangle, and the result is roughly the depth in
            // pixels from its edge. In a 20 x 20 rectangle the leftmost pixel of a middle row has
            // depth 0.5 and so a third of full alpha.
            const double inside = (1.0 - std::pow(u * u * u * u + v * v * v * v, 0.25)) * reach;
            if (inside <= 0) continue;
            const double alpha = std::min(1.0, inside / 1.5);
            // Shapes less than 8 pixels across get no rim, which would take up much of them.
            const bool onRim = reach >= 4 && inside >= 1.5 && inside < 2.5;
            p.Set(left + x, top + y, uint32_t(std::lround(alpha * 255)) << 24 | (onRim ? rim : rgb));
        }
}

void PaintWord(Picture& p, int left, int top, int right, int bottom, const std::string& word, uint32_t argb) {
    const int n = int(word.size());
    if (n == 0) return;
    const int w = right - left - 2, h = bottom - top - 2;
    // Letters of 3 x 5 pixels of the scale, one pixel of it between letters.
    const int scale = std::min(w / std::max(1, 4 * n - 1), h / 5);
    // A word that does not fit at scale 1 is left out whole. Three letters need 11 units, so a 40
    // x 12 rectangle gives min(38 / 11, 10 / 5) = 2.
    if (scale < 1) return;
    const int ox = left + 1 + (w - (4 * n - 1) * scale) / 2, oy = top + 1 + (h - 5 * scale) / 2;
    for (int i = 0; i < n; ++i) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        const uint8_t* rows = tk::PixelAlphabetRows(uint8_t(word[size_t(i)]));
        if (!rows) continue;
        for (int ry = 0; ry < 5; ++ry)
            for (int rx = 0; rx < 3; ++rx)
                if ((rows[ry] >> (2 - rx)) & 1)
                    p.Fill(ox + (4 * i + rx) * scale, oy + ry * scale, ox + (4 * i + rx + 1) * scale,
                           oy + (ry + 1) * scale, argb);
    }
}

} // namespace tk
