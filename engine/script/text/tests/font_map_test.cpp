// The glyph map (double-byte code to glyph number) and the font file lengths the layout gives.
#include <gtest/gtest.h>

#include "engine/script/text/glyphmap.h"

namespace {

TEST(GlyphMap, CodesToGlyphNumbers) {
    struct Row {
        uint16_t code;
        int glyph;
    };
    const Row rows[] = {
        {0x8140, 0},    {0x817F, 63},    {0xA0FE, 6111},  {0xA1A1, 6112},  {0xA3D0, 6345},
        {0xAA40, 6561}, {0xB040, 10008}, {0xEFFE, 22231}, {0xF040, 25288}, {0xFEA0, 27494},
        {0xA6A1, -1},   {0xA9A1, -1},    {0xA1A0, -1},    {0xF8A1, -1},
    };
    for (const Row& r : rows) EXPECT_EQ(FNT_FullGlyphNo(r.code), r.glyph) << std::hex << r.code;
    EXPECT_EQ(FNT_HalfGlyphNo(0x21), 0);
    EXPECT_EQ(FNT_HalfGlyphNo(0x7E), 93);
    EXPECT_EQ(FNT_HalfGlyphNo(0x20), 94);
    EXPECT_EQ(FNT_HalfGlyphNo(0x7F), -1);
}

// Every code, the shadowed rows' codes among them, takes the glyph of the first row in table order that
// holds it.
TEST(GlyphMap, EveryCodeTakesTheFirstRowThatHoldsIt) {
    int shadowed = 0;
    for (int code = 0; code <= 0xFFFF; ++code) {
        int first = -1, rows = 0;
        for (const GlyphRange& r : FNT_FullRanges) {
            if (code < r.first_code || code > r.last_code) continue;
            if (rows++ == 0) first = int(r.first_glyph) + (code - r.first_code);
        }
        shadowed += rows > 1 ? 1 : 0;
        ASSERT_EQ(FNT_FullGlyphNo(uint16_t(code)), first) << std::hex << code;
    }
    EXPECT_GT(shadowed, 0);
}

TEST(GlyphMap, FileLengthsOfTheMessageFonts) {
    struct Row {
        int d, o;
        bool outlined;
        int64_t bytes;
    };
    const Row rows[] = {
        {16, 0, false, 3525440},
        {34, 0, false, 15921180},
        {16, 1, true, 4462744},
        {34, 2, true, 19891104},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.d);
        EXPECT_EQ(FNT_GlyphBlockBytes(r.d, r.o) + (r.outlined ? FNT_OUTLINE_HEADER : 0), r.bytes);
        EXPECT_EQ(FNT_FileSize(r.d, r.o), r.bytes);
    }
    // Size 34's half-width block: 17-pixel rows of 9 bytes, after all full-width glyphs.
    EXPECT_EQ(FNT_GlyphPosition(34, 0, 1, 1) - FNT_GlyphPosition(34, 0, 1, 0), 34 * 9);
    EXPECT_EQ(FNT_GlyphPosition(34, 0, 1, 0), int64_t(FNT_FULL_GLYPHS) * 34 * 17);
}

TEST(GlyphMap, WidthsFromDataNeverGiveALayout) {
    for (int64_t o : {int64_t(-1), int64_t(0x40000000), int64_t(INT32_MAX)})
        EXPECT_EQ(FNT_GlyphBlockBytes(16, o), INT64_MAX) << o;
    EXPECT_EQ(FNT_GlyphBlockBytes(0, 0), INT64_MAX);
}

} // namespace
