// Synthetic bitmap font files.
#include "testkit/engine/font_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/script/text/glyphmap.h"
#include "testkit/platform/pixel_alphabet.h"

namespace tk {
namespace {

// Blank rows: spaces draw nothing.
constexpr uint8_t kBlank[5] = {};

// The rows of a full-width code: the full-width ASCII forms, the ideographic space and the common marks.
const uint8_t* FullWidthRows(int code) {
    // Each row is three pixels wide with bit 2 leftmost: 7 is a full bar, 4 the left pixel, 1 the
    // right.
    static constexpr uint8_t kOpen[5] = {7, 4, 4, 4, 0}, kClose[5] = {0, 1, 1, 1, 7},
                             kDots[5] = {0, 0, 0, 0, 7};
    // Maps 0xA3C1 to 0x41, 'A'. The null returned for unlisted codes selects the synthetic
    // pattern, whereas kBlank gives a transparent cell.
    if (code >= 0xA3A1 && code <= 0xA3FE) return PixelAlphabetRows(code - 0xA3A1 + 0x21);
    switch (code) {
    case 0xA1A1:
        return kBlank; // ideographic space
    case 0xA1A2:
        return PixelAlphabetRows(','); // enumeration comma
    case 0xA1A3:
        return PixelAlphabetRows('.'); // full stop
    case 0xA1AD:
        return kDots; // ellipsis
    case 0xA1B8:
        return kOpen; // opening corner bracket
    case 0xA1B9:
        return kClose; // closing corner bracket
    default:
        return nullptr;
    }
}

// Coverage of a readable glyph: the alphabet scaled into the inner w x h area, widened by o for outlines.
int ReadableCoverage(const uint8_t* rows, int x, int y, int w, int h, int o) {
    // Reserves 4 x 6 units for the 3 x 5 glyph, leaving a margin. A 16 x 16 area gives scale 2, a
    // 6 x 10 glyph and offsets 5 and 3.
    const int scale = std::max(1, std::min(w / 4, h / 6));
    auto on = [&](int px, int py) {
        // Tested before dividing, because -1 / 2 is 0 and would thicken the left and top edges.
        if (px < 0 || py < 0) return false;
        const int cx = px / scale, cy = py / scale;
        return cx < 3 && cy < 5 && (rows[cy] >> (2 - cx) & 1);
    };
    const int ox = (w - 3 * scale) / 2, oy = (h - 5 * scale) / 2;
    // x and y include the border, so subtracting o returns to the inner area. With o = 1 a single
    // lit pixel grows to 3 x 3 and still fits the cell.
    for (int dy = -o; dy <= o; ++dy)
        for (int dx = -o; dx <= o; ++dx)
            if (on(x - o - ox + dx, y - o - oy + dy)) return 15;
    return 0;
}

void PutI32(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

} // namespace

int SyntheticCoverage(int glyph, int x, int y, int cellW, int variant) {
    // Adding 1 gives glyph 0 a lit pixel too. Glyph 4 has bits 0 and 2 set, so pixels 0, 2, 15 and
    // 17 are lit.
    const int i = y * cellW + x;
    return ((glyph + 1) >> (i % 15) & 1) ? 15 : 1 + (variant & 3);
}

std::string FontFileName(int size, int variant, bool outlined) {
    char name[32];
    std::snprintf(name, sizeof name, "font%02d.%s%d", size, outlined ? "fk" : "fd", variant);
    return name;
}

std::vector<uint8_t> BuildFontFile(const FontFileSpec& s) {
    const int d = s.size, o = std::max(0, s.outline);
    std::vector<uint8_t> out;
    if (d <= 0) return out;
    out.reserve(size_t(FNT_GlyphBlockBytes(d, o) + 4));
    // A header override changes only these four bytes; the cells keep the real outline width, so
    // the two can disagree.
    if (s.outline >= 0) PutI32(out, s.header ? s.header : s.outline);
    const int h = d + 2 * o;
    auto cell = [&](int glyph, int w, const uint8_t* rows) {
        // Two pixels share a byte, left one in the low nibble. A width of 5 takes 3 bytes, and x =
        // 5 is padding.
        const int rowBytes = (w + 1) / 2;
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < rowBytes; ++b) {
                int nib[2];
                for (int k = 0; k < 2; ++k) {
                    const int x = 2 * b + k;
                    if (x >= w)
                        nib[k] = s.padNibbles ? 9 : 0;
                    else if (rows)
                        nib[k] = ReadableCoverage(rows, x, y, w - 2 * o, d, o);
                    else
                        nib[k] = SyntheticCoverage(glyph, x, y, w, s.variant);
                }
                out.push_back(uint8_t(nib[0] | nib[1] << 4));
            }
    };
    // Below 8 the half-width cell, d / 2 wide, has no room for three columns and a margin.
    const bool readable = s.readable && d >= 8;
    for (int g = 0; g < FNT_FULL_GLYPHS; ++g) {
        const int code = readable ? FNT_FullGlyphCode(g) : -1;
        const uint8_t* rows = code >= 0 ? FullWidthRows(code) : nullptr;
        cell(g, d + 2 * o, rows);
    }
    // Half-width cells follow all full-width ones. The first 94 are '!' to '~', since 0x21 + 93 is
    // 0x7E.
    for (int g = 0; g < FNT_HALF_GLYPHS; ++g)
        cell(g, d / 2 + 2 * o, readable && g < 94 ? PixelAlphabetRows(0x21 + g) : nullptr);
    // A cut longer than the file leaves it empty, and the header bytes count towards the size.
    out.resize(size_t(std::max<int64_t>(0, int64_t(out.size()) - s.cut)));
    return out;
}

bool WriteFontFiles(const std::string& folder, const FontFileSpec& spec) {
    std::error_code ec;
    // The error code is not examined: a folder that could not be made shows up when the file fails
    // to open.
    std::filesystem::create_directories(folder, ec);
    auto write = [&](const FontFileSpec& s) {
        const std::vector<uint8_t> bytes = BuildFontFile(s);
        std::ofstream f(folder + "/" + FontFileName(s.size, s.variant, s.outline >= 0), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(f);
    };
    FontFileSpec fd = spec;
    fd.outline = -1;
    fd.header = 0;
    // With an outline, only the ".fk" is truncated and the ".fd" stays whole; without one, the cut
    // applies to the ".fd".
    if (spec.outline >= 0) fd.cut = 0;
    if (!write(fd)) return false;
    return spec.outline < 0 || write(spec);
}

} // namespace tk
