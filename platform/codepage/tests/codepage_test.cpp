/*
 * Checks the conversions of both code pages against fixed byte strings, in both directions and in
 * strict and lossy form. Further tests cover long input, malformed or unmappable input, the edges
 * of the lead-byte ranges and single-character codes. They need an iconv that knows CP932 and
 * CP936, since the strict forms return nothing without it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/codepage.h"

namespace {

using plat::cp::CodePage;

// The pair must map one to one, because each side is converted and compared with the other.
struct RoundTrip {
    CodePage cp;
    const char* utf8;
    std::string bytes;
};

TEST(Codepage, RoundTripsKnownTexts) {
    const RoundTrip cases[] = {
        {CodePage::k932, "ABC 123", "ABC 123"},
        {CodePage::k932, "あ", "\x82\xA0"},
        {CodePage::k932, "日本語", "\x93\xFA\x96\x7B\x8C\xEA"},
        {CodePage::k932, "ｱｲ", "\xB1\xB2"}, // half-width katakana: one byte each
        {CodePage::k932, "ファイル", "\x83\x74\x83\x40\x83\x43\x83\x8B"},
        {CodePage::k932, "１２", "\x82\x50\x82\x51"}, // full-width digits under lead byte 0x82
        {CodePage::k936, "中文", "\xD6\xD0\xCE\xC4"},
        {CodePage::k936, "可以结束吗？", "\xBF\xC9\xD2\xD4\xBD\xE1\xCA\xF8\xC2\xF0\xA3\xBF"},
        {CodePage::k936, "a\\b", "a\\b"},
        {CodePage::k936, "", ""},
    };
    for (const RoundTrip& c : cases) {
        auto bytes = plat::cp::FromUtf8Strict(c.cp, c.utf8);
        // Stops the test here, as the next line dereferences the optional.
        ASSERT_TRUE(bytes) << c.utf8;
        EXPECT_EQ(*bytes, c.bytes) << c.utf8;
        auto back = plat::cp::ToUtf8Strict(c.cp, c.bytes);
        ASSERT_TRUE(back) << c.utf8;
        EXPECT_EQ(*back, c.utf8);
        // On valid input the lossy forms must agree with the strict ones.
        EXPECT_EQ(plat::cp::ToUtf8(c.cp, c.bytes), c.utf8);
        EXPECT_EQ(plat::cp::FromUtf8(c.cp, c.utf8), c.bytes);
    }
}

// 9,000 bytes of UTF-8 become 6,000 and then 9,000 again, both far beyond the converter's
// 1,024-byte buffer, so the loop must resume many times without losing or splitting a character.
TEST(Codepage, LongTextsConvertWhole) {
    std::string utf8;
    for (int i = 0; i < 3000; ++i) utf8 += "字";
    auto bytes = plat::cp::FromUtf8Strict(CodePage::k936, utf8);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 6000u);
    EXPECT_EQ(plat::cp::ToUtf8(CodePage::k936, *bytes), utf8);
}

TEST(Codepage, BadInputIsRefusedOrReplaced) {
    // A lead byte at the end, and a lead byte followed by a byte that is no trail byte.
    EXPECT_FALSE(plat::cp::ToUtf8Strict(CodePage::k932, "ab\x82"));
    // The lead byte has no trail, so CharSize gives 1 and one U+FFFD is written.
    EXPECT_EQ(plat::cp::ToUtf8(CodePage::k932, "ab\x82"), "ab\xEF\xBF\xBD");
    // The explicit length keeps the zero byte and the 'x', which a plain literal would lose.
    EXPECT_FALSE(plat::cp::ToUtf8Strict(CodePage::k936, std::string("\xD6\x00x", 3)));
    // 0xFF is no lead byte in 936, so only that byte is skipped and D6 D0 still decodes as a pair.
    std::string lossy = plat::cp::ToUtf8(CodePage::k936, "\xFF\xD6\xD0");
    EXPECT_EQ(lossy, "\xEF\xBF\xBD中");

    // Characters the code page lacks, and invalid UTF-8.
    EXPECT_FALSE(plat::cp::FromUtf8Strict(CodePage::k932, "a\xF0\x9F\x98\x80"));
    // The literal is split because "\x80b" would be read as one longer hex escape.
    EXPECT_EQ(plat::cp::FromUtf8(CodePage::k932, "a\xF0\x9F\x98\x80"
                                                 "b"),
              "a?b");
    // 0xC3 announces two bytes but 'y' continues nothing, so one byte is skipped and 'y' survives.
    EXPECT_EQ(plat::cp::FromUtf8(CodePage::k936, "x\xC3y"), "x?y");
    EXPECT_FALSE(plat::cp::FromUnicode(CodePage::k936, std::u32string(1, char32_t(0xD800))));
}

TEST(Codepage, LeadBytes) {
    struct Case {
        uint8_t byte;
        bool lead932;
        bool lead936;
    } cases[] = {{0x00, false, false}, {0x41, false, false}, {0x7F, false, false}, {0x80, false, false},
                 {0x81, true, true},   {0x9F, true, true},   {0xA0, false, true},  {0xB1, false, true},
                 {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},   {0xFD, false, true},
                 {0xFE, false, true},  {0xFF, false, false}};
    // The values sit on both sides of each range edge, where the two pages differ: 0xA0 and 0xFD
    // lead only in 936.
    for (const Case& c : cases) {
        EXPECT_EQ(plat::cp::IsLeadByte(CodePage::k932, c.byte), c.lead932) << int(c.byte);
        EXPECT_EQ(plat::cp::IsLeadByte(CodePage::k936, c.byte), c.lead936) << int(c.byte);
    }
    // The trail byte of "ファ" (0x83 0x74) is never taken for a character of its own.
    std::string s = "\x83\x74"
                    "a\x83";
    // The string is 83 74, 'a', 83: a pair, a single byte and a lone lead byte, with position 4
    // just past the end.
    EXPECT_EQ(plat::cp::CharSize(CodePage::k932, s, 0), 2u);
    EXPECT_EQ(plat::cp::CharSize(CodePage::k932, s, 2), 1u);
    EXPECT_EQ(plat::cp::CharSize(CodePage::k932, s, 3), 1u); // a lead byte cut off at the end
    EXPECT_EQ(plat::cp::CharSize(CodePage::k932, s, 4), 0u);
}

TEST(Codepage, SingleCharacterCodes) {
    EXPECT_EQ(plat::cp::CodeOf(CodePage::k936, U'中'), 0xD6D0);
    EXPECT_EQ(plat::cp::CodeOf(CodePage::k932, U'あ'), 0x82A0);
    EXPECT_EQ(plat::cp::CodeOf(CodePage::k936, U'A'), 0x41);
    // Neither page's two-byte codes can hold this character, so the strict conversion fails and -1
    // comes back.
    EXPECT_EQ(plat::cp::CodeOf(CodePage::k932, U'\U0001F600'), -1);
    EXPECT_EQ(plat::cp::CharOf(CodePage::k936, 0xD6D0), static_cast<int32_t>(U'中'));
    // A one-byte code above 0x7F is valid in 932 when it is no lead byte.
    EXPECT_EQ(plat::cp::CharOf(CodePage::k932, 0xB1), static_cast<int32_t>(U'ｱ'));
    EXPECT_EQ(plat::cp::CharOf(CodePage::k932, 0x82), -1);   // a lead byte alone
    EXPECT_EQ(plat::cp::CharOf(CodePage::k936, 0x41D0), -1); // not a lead byte first
    EXPECT_EQ(plat::cp::CharOf(CodePage::k936, 0x10000), -1);
}

} // namespace
