// Painting the mini-game's placeholder pictures: a BGRA picture, a rounded shape for every sprite rectangle
// in a colour of its own, and words in the pixel alphabet, so that a menu of placeholders can still be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/tables.h"

namespace tk {

// A BGRA picture of w x h, transparent black at first.
struct Picture {
    int w, h;
    std::vector<uint8_t> px;
    Picture(int w, int h) : w(w), h(h), px(size_t(w) * size_t(h) * 4, 0) {}
    void Set(int x, int y, uint32_t argb);
    // The ARGB of pixel (x, y), 0 outside.
    uint32_t Get(int x, int y) const;
    void Fill(int x0, int y0, int x1, int y1, uint32_t argb);
    // The picture as a one-entry texture container.
    std::vector<uint8_t> Cz2() const;
};

// Whether pixel (x, y) of a w x h cell lies on a 3 x 5 shape (five rows of three bits, bit 2 the left pixel),
// scaled and centred in the cell; a null shape has no pixels.
bool RowsPixel(const uint8_t* rows, int x, int y, int w, int h);
// The same for the pixel alphabet's shape of ch.
bool AlphabetPixel(int ch, int x, int y, int w, int h);

// A colour of its own for cell n of a texture: hues a golden angle apart, brightness and saturation in
// three steps, so neighbouring frames of one animation differ at a glance.
uint32_t CellColour(int texture, int n);

// A rounded shape filling the rectangle in its colour: opaque inside, a darker rim two pixels in and an
// alpha edge fading out over the last pixel and a half, so every sprite shows its extent and blending.
void PaintRect(Picture& p, int left, int top, int right, int bottom, uint32_t rgb);
inline void PaintCell(Picture& p, const CSpriteCell& c, uint32_t rgb) {
    PaintRect(p, c.left, c.top, c.right, c.bottom, rgb);
}
template <size_t N>
void PaintCells(Picture& p, const CSpriteCell (&cells)[N], int texture, int first, int last) {
    for (int n = first; n <= last && n < int(N); ++n) PaintCell(p, cells[n], CellColour(texture, n));
}

// The word in the pixel alphabet, as large as fits the rectangle (one pixel of margin), centred, in the
// colour given (ARGB); letters without a shape are left out, a space is a gap.
void PaintWord(Picture& p, int left, int top, int right, int bottom, const std::string& word, uint32_t argb);

} // namespace tk
