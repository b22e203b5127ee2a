// Bitmap font files (".fd" and ".fk") of any size, variant and outline width, with synthetic glyphs whose
// pixels follow from their glyph number, so a test can tell from a target which glyph was drawn.
//
// Glyph pixel i (row-major in the cell) has coverage 15 when bit i % 15 of (glyph + 1) is set, else
// 1 + variant: no pixel of a cell is transparent. With readable set (and cells of at least 8 pixels),
// printable ASCII and its full-width forms 0xA3A1-0xA3FE are drawn from a small pixel alphabet instead
// (digits, letters and common punctuation), the ideographic space 0xA1A1 is blank, and the full stop,
// comma, ellipsis and corner brackets get marks of their own; other characters keep the synthetic pattern.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/platform/pixel_alphabet.h"

namespace tk {

struct FontFileSpec {
    int size = 4;     // glyph size d
    int variant = 0;  // 0-3
    int outline = -1; // < 0: a ".fd"; otherwise an ".fk" with this outline width
    bool readable = false;
    bool padNibbles = false; // non-zero padding nibbles of odd-width rows
    int64_t cut = 0;         // bytes left off the end (a truncated file)
    int32_t header = 0;      // ".fk" header to store instead of the outline width (0: the width)
};

// The whole file.
std::vector<uint8_t> BuildFontFile(const FontFileSpec& spec);
// "fontSS.fdV" or "fontSS.fkV".
std::string FontFileName(int size, int variant, bool outlined);
// Coverage of pixel (x, y) of a synthetic glyph cell cellW pixels wide (half: a half-width glyph number).
int SyntheticCoverage(int glyph, int x, int y, int cellW, int variant);
// Writes the ".fd" (and, with outline >= 0, the ".fk") of spec into folder (created); false on failure.
bool WriteFontFiles(const std::string& folder, const FontFileSpec& spec);

} // namespace tk
