/*
 * Checks the numbering that maps code page 936 codes to glyph slots, the font file sizes derived
 * from it, and the table texts built from it. A table holds one line per glyph, so a line's index
 * is its glyph number and an empty line still takes up a slot. Lines splits a table for the tests
 * that index into it, and Hex makes its bytes readable in failures.
 */
#include "engine/script/text/glyphmap.h"
#include "platform/codepage/codepage.h"
#include "tools/fontcreator/tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace glyphorn {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    // After the last LF, start equals the text size only if nothing follows it; a trailing
    // fragment would fail here and is not returned.
    EXPECT_EQ(start, text.size()) << "every line ends in LF";
    return out;
}

std::string Hex(const std::string& s) {
    char buf[8];
    std::string out;
    // Reading bytes as unsigned char keeps 0x81 from being sign-extended and printed as FFFFFF81.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

TEST(GlyphMap, RowsAndFileSizes) {
    EXPECT_EQ(FNT_FullRanges[32].first_glyph, 6112u);
    EXPECT_EQ(FNT_FullRanges[153].first_glyph, 27495u);
    EXPECT_EQ(FNT_FullGlyphNo(0xA1A1), 6112);
    EXPECT_EQ(FNT_FullGlyphNo(0xA6A1), -1);
    EXPECT_EQ(FNT_HalfGlyphNo(0x20), 94);
    EXPECT_EQ(FNT_FileSize(16, 0), 3525440);
    // 27495 full glyphs of 18 * 9 bytes and 95 half glyphs of 18 * 5 give 4462740; the expected
    // size is 4 more. With 0 as second argument nothing is added: 27495 * 128 + 95 * 64 = 3525440.
    EXPECT_EQ(FNT_FileSize(16, 1), 4462744);
    EXPECT_EQ(FNT_FileSize(34, 0), 15921180);
    EXPECT_EQ(FNT_FileSize(34, 2), 19891104);
    EXPECT_EQ(FNT_FullGlyphBytes(34, 2), 38 * 19);
    EXPECT_EQ(FNT_HalfGlyphBytes(34, 2), 38 * 11);
}

TEST(GlyphTables, FullTablePinnedLines) {
    const std::vector<std::string> lines = Lines(BuildFullTable());
    ASSERT_EQ(lines.size(), 27495u);
    const std::pair<int, const char*> pinned[] = {
        {0, "81 40"},     {6111, "A0 FE"},  {6112, "A1 A1"},  {6206, "A2 A1"}, {6561, "AA 40"},
        {10008, "B0 40"}, {25288, "F0 40"}, {27398, "FE 40"}, {63, ""},        {7143, ""},
        {10007, ""},      {22232, ""},      {25287, ""},
    };
    for (auto [g, want] : pinned) EXPECT_EQ(Hex(lines[g]), want) << "glyph " << g;
    // Every other empty line is a code 936 has no character for; every filled one is a character.
    for (int g = 0; g < FNT_FULL_GLYPHS; ++g) {
        const int code = FNT_FullGlyphCode(g);
        // These two runs of slots have no code at all; they end right before B0 40 (10008) and F0
        // 40 (25288).
        const bool filler = (g >= 7143 && g <= 10007) || (g >= 22232 && g <= 25287);
        ASSERT_EQ(code < 0, filler) << g;
        if (lines[g].empty()) {
            if (!filler) {
                EXPECT_LT(plat::cp::CharOf(plat::cp::CodePage::k936, static_cast<uint32_t>(code)), 0) << g;
            }
        } else {
            ASSERT_EQ(lines[g].size(), 2u);
            // The lead byte is the high half of the code. Mapping it back must return the line's
            // own index, which catches any shifted line.
            EXPECT_EQ(FNT_FullGlyphNo(static_cast<uint16_t>(static_cast<uint8_t>(lines[g][0]) << 8 |
                                                            static_cast<uint8_t>(lines[g][1]))),
                      g);
        }
    }
}

TEST(GlyphTables, HalfTable) {
    const std::vector<std::string> lines = Lines(BuildHalfTable());
    ASSERT_EQ(lines.size(), 95u);
    EXPECT_EQ(lines[0], "!");
    EXPECT_EQ(lines[93], "~");
    // Codes 0x21 to 0x7E fill slots 0 to 93, so the space comes last, as FNT_HalfGlyphNo(0x20)
    // says.
    EXPECT_EQ(lines[94], " ");
}

TEST(GlyphTables, BuildWritesThemBesideTheProgram) {
    // Binary mode keeps line ends untouched, so the comparison is byte for byte.
    std::ifstream in(std::string(GLYPHORN_LIST_DIR) + "/gbk.tbl", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), BuildFullTable());
}

} // namespace
} // namespace glyphorn
