// Glyph map and layout of the engine's bitmap font files (".fd" and ".fk").
//
// Full-width glyphs are numbered through a table of lead/trail code ranges; the first row that holds a
// code wins. Some rows repeat code ranges of earlier rows, so their glyph numbers are never reached but
// still take room in the files. Half-width glyphs are the characters 0x21-0x7E, then the space.
//
// Self-contained (no other engine module): the font creator tool uses it as well.
#pragma once

#include <array>
#include <cstdint>

struct GlyphRange {
    uint32_t first_glyph; // glyph number of first_code
    uint16_t first_code;  // lead * 256 + trail
    uint16_t last_code;   // inclusive
};

inline constexpr int FNT_FULL_RANGE_COUNT = 154;
inline constexpr int FNT_FULL_GLYPHS = 27495; // full-width glyphs in every font file
inline constexpr int FNT_HALF_GLYPHS = 95;    // half-width glyphs in every font file

namespace fnt_detail {
struct RangeRun {
    int rows;
    uint8_t first_lead;
    uint8_t first_trail;
    uint8_t last_trail;
};

constexpr std::array<GlyphRange, FNT_FULL_RANGE_COUNT> BuildFullRanges() {
    // Runs in table order; a run of several rows steps the lead byte by one per row.
    constexpr RangeRun runs[] = {
        {32, 0x81, 0x40, 0xFE}, {1, 0xA1, 0xA1, 0xFE},  {1, 0xA2, 0xA1, 0xFC}, {1, 0xA3, 0xA1, 0xFE},
        {1, 0xA4, 0xA1, 0xF3},  {1, 0xA5, 0xA1, 0xF6},  {6, 0xAA, 0x40, 0xA0}, {15, 0x91, 0x40, 0xFE},
        {64, 0xB0, 0x40, 0xFE}, {16, 0x90, 0x40, 0xFE}, {8, 0xF0, 0x40, 0xFE}, {7, 0xF8, 0x40, 0xA0},
        {1, 0xA1, 0xA1, 0xA1},
    };
    std::array<GlyphRange, FNT_FULL_RANGE_COUNT> t{};
    uint32_t glyph = 0;
    int row = 0;
    for (const RangeRun& r : runs) {
        for (int i = 0; i < r.rows; ++i, ++row) {
            const uint16_t lead = static_cast<uint16_t>(r.first_lead + i);
            t[row].first_glyph = glyph;
            t[row].first_code = static_cast<uint16_t>(lead << 8 | r.first_trail);
            t[row].last_code = static_cast<uint16_t>(lead << 8 | r.last_trail);
            glyph += static_cast<uint32_t>(r.last_trail - r.first_trail + 1);
        }
    }
    return t;
}
} // namespace fnt_detail

inline constexpr std::array<GlyphRange, FNT_FULL_RANGE_COUNT> FNT_FullRanges = fnt_detail::BuildFullRanges();
inline constexpr GlyphRange FNT_HalfRanges[2] = {{0, 0x21, 0x7E}, {94, 0x20, 0x20}};

namespace fnt_detail {
// The rows of one lead byte, in table order (every row keeps to one lead byte).
struct LeadRows {
    uint8_t count;
    uint8_t row[3];
};

constexpr std::array<LeadRows, 256> BuildLeadRows() {
    std::array<LeadRows, 256> t{};
    for (int row = 0; row < FNT_FULL_RANGE_COUNT; ++row) {
        LeadRows& l = t[FNT_FullRanges[row].first_code >> 8];
        if ((FNT_FullRanges[row].last_code >> 8) != (FNT_FullRanges[row].first_code >> 8) || l.count == 3)
            throw "a row spans two lead bytes, or a lead byte has more rows than LeadRows holds";
        l.row[l.count++] = static_cast<uint8_t>(row);
    }
    return t;
}
inline constexpr std::array<LeadRows, 256> kLeadRows = BuildLeadRows();
} // namespace fnt_detail

// Glyph number of a double-byte code (lead * 256 + trail), or -1 when no row holds it. Only the rows of
// the code's lead byte can hold it; they are tried in table order.
inline int FNT_FullGlyphNo(uint16_t code) {
    const fnt_detail::LeadRows& l = fnt_detail::kLeadRows[code >> 8];
    for (int k = 0; k < l.count; ++k) {
        const GlyphRange& r = FNT_FullRanges[l.row[k]];
        if (code >= r.first_code && code <= r.last_code)
            return static_cast<int>(r.first_glyph + (code - r.first_code));
    }
    return -1;
}

// Half-width glyph number of a single byte, or -1.
inline int FNT_HalfGlyphNo(uint8_t ch) {
    for (const GlyphRange& r : FNT_HalfRanges)
        if (ch >= r.first_code && ch <= r.last_code)
            return static_cast<int>(r.first_glyph + (ch - r.first_code));
    return -1;
}

// The code that glyph number g stands for, or -1 when g is filler (its row is shadowed by an earlier
// row holding the same code) or outside 0..FNT_FULL_GLYPHS-1.
inline int FNT_FullGlyphCode(int g) {
    if (g < 0 || g >= FNT_FULL_GLYPHS) return -1;
    for (const GlyphRange& r : FNT_FullRanges) {
        const int count = r.last_code - r.first_code + 1;
        if (g >= static_cast<int>(r.first_glyph) && g < static_cast<int>(r.first_glyph) + count) {
            const int code = r.first_code + (g - static_cast<int>(r.first_glyph));
            return FNT_FullGlyphNo(static_cast<uint16_t>(code)) == g ? code : -1;
        }
    }
    return -1;
}

// Layout arithmetic. d is the glyph size, o the outline width (0 for a ".fd" file).
inline constexpr int FNT_FullCellSize(int d, int o) {
    return d + 2 * o;
} // rows and pixels
inline constexpr int FNT_HalfCellWidth(int d, int o) {
    return d / 2 + 2 * o;
} // pixels
inline constexpr int FNT_FullRowBytes(int d, int o) {
    return (d + 2 * o + 1) / 2;
} // bytes a row
inline constexpr int FNT_HalfRowBytes(int d, int o) {
    return (d / 2 + 2 * o + 1) / 2;
} // bytes a row
inline constexpr int FNT_HeaderBytes(int o) {
    return o > 0 ? 4 : 0;
}
inline constexpr int64_t FNT_FullGlyphBytes(int d, int o) {
    return static_cast<int64_t>(FNT_FullCellSize(d, o)) * FNT_FullRowBytes(d, o);
}
inline constexpr int64_t FNT_HalfGlyphBytes(int d, int o) {
    return static_cast<int64_t>(FNT_FullCellSize(d, o)) * FNT_HalfRowBytes(d, o);
}
inline constexpr int64_t FNT_FullGlyphOffset(int d, int o, int g) {
    return FNT_HeaderBytes(o) + g * FNT_FullGlyphBytes(d, o);
}
inline constexpr int64_t FNT_HalfGlyphOffset(int d, int o, int h) {
    return FNT_HeaderBytes(o) + FNT_FULL_GLYPHS * FNT_FullGlyphBytes(d, o) + h * FNT_HalfGlyphBytes(d, o);
}
inline constexpr int64_t FNT_FileSize(int d, int o) {
    return FNT_HalfGlyphOffset(d, o, FNT_HALF_GLYPHS);
}

// The layout once more in 64-bit arithmetic, for sizes and outline widths read from data. The ".fk"
// header (the outline width) is not counted: glyph positions are from the start of the glyph block.
inline constexpr int64_t FNT_OUTLINE_HEADER = 4;
// Largest size or outline width the 64-bit layout takes; anything larger gives no layout.
inline constexpr int64_t FNT_LAYOUT_SIDE_MAX = 0xFFFF;
// Bytes of the glyph block of size d, outline width o (0 for a ".fd"); INT64_MAX when d <= 0, o < 0 or
// either is beyond FNT_LAYOUT_SIDE_MAX, so no file is ever long enough.
inline constexpr int64_t FNT_GlyphBlockBytes(int64_t d, int64_t o) {
    if (d <= 0 || o < 0 || d > FNT_LAYOUT_SIDE_MAX || o > FNT_LAYOUT_SIDE_MAX) return INT64_MAX;
    const int64_t cell = d + 2 * o;
    return FNT_FULL_GLYPHS * cell * ((cell + 1) / 2) + FNT_HALF_GLYPHS * cell * ((d / 2 + 2 * o + 1) / 2);
}
// Position of full-width glyph g (half 0) or half-width glyph g (half 1) in the glyph block.
inline constexpr int64_t FNT_GlyphPosition(int64_t d, int64_t o, int half, int64_t g) {
    const int64_t cell = d + 2 * o;
    const int64_t full = cell * ((cell + 1) / 2);
    if (!half) return g * full;
    return FNT_FULL_GLYPHS * full + g * cell * ((d / 2 + 2 * o + 1) / 2);
}
