/*
 * Checks the conversions between Shift-JIS, GBK and UTF-8 against byte strings written out by
 * hand, so the expected values don't depend on the code under test. One table covers single
 * characters and edge cases, a longer text goes to GBK and back, and a last group covers the UTF-8
 * side used for display.
 */
#include <gtest/gtest.h>

#include "tools/scripteditor/codeconv.h"

namespace penlode {
namespace {

struct PageCase {
    const char* name;
    std::string jis, gbk;
    bool bothWays; // the conversion also holds in the other direction
};

TEST(CodePages, JisAndGbkTable) {
    // What the target code page lacks becomes one '?', which makes such a row one-way: "A", B1, 82
    // A0 gives "A", '?', A4 A2, and the '?' can't lead back to B1.
    const PageCase cases[] = {
        {"empty", "", "", true},
        {"ascii with 5C and 7E", "a\\b~C 09", "a\\b~C 09", true},
        {"hiragana a", "\x82\xA0", "\xA4\xA2", true},
        {"katakana a", "\x83\x41", "\xA5\xA2", true},
        {"wave dash", "\x81\x60", "\xA1\xAB", true},
        {"long vowel mark", "\x81\x5B", "\xA9\x60", true},
        {"kanji a", "\x88\x9F", "\x81\x84", true},
        {"circled one", "\x87\x40", "\xA2\xD9", true},
        {"half-width katakana between", "A\xB1\x82\xA0", "A?\xA4\xA2", false},
        {"middle dot has no code in 936", "\x81\x45", "?", false},
        {"lone lead byte at the end", "a\x82", "a?", false},
        {"input ends at a zero byte", std::string("\x82\xA0\0\x82\xA0", 5), "\xA4\xA2", false},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JisToGbk(c.jis), c.gbk);
        if (c.bothWays) {
            EXPECT_EQ(GbkToJis(c.gbk), c.jis);
        }
    }
    // The text with a zero byte is built with its length of 3, because a plain literal would
    // already end at the zero.
    const std::pair<std::string, std::string> toJis[] = {
        {"\x80", "?"},     // euro sign
        {"\xB2\xE2", "?"}, // a simplified character Shift-JIS lacks
        {"\xA1\xAB", "\x81\x60"},
        {std::string("x\0y", 3), "x"},
    };
    for (const auto& [gbk, jis] : toJis) EXPECT_EQ(GbkToJis(gbk), jis);
}

TEST(CodePages, SharedKanaAndKanjiRoundTrip) {
    // こんにちは、世界。今日はいい天気ですね。 アイウエオ
    const std::string jis =
        "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x41\x90\xA2\x8A\x45\x81\x42"
        "\x8D\xA1\x93\xFA\x82\xCD\x82\xA2\x82\xA2\x93\x56\x8B\x43\x82\xC5\x82\xB7\x82\xCB\x81\x42"
        "\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49";
    std::string gbk = JisToGbk(jis);
    // Looked at first, to tell a character that was lost from one mapped wrongly.
    EXPECT_EQ(gbk.find('?'), std::string::npos);
    EXPECT_EQ(GbkToJis(gbk), jis);
}

TEST(CodePages, DisplayConversions) {
    EXPECT_EQ(GbkToUtf8("\xA4\xA2z"), "\xE3\x81\x82z");            // あz
    EXPECT_EQ(GbkToUtf8("\xFF"), "\xEF\xBF\xBD");                  // no 936 character
    EXPECT_EQ(Utf8ToGbk("\xE3\x81\x82\xE3\x83\xBB"), "\xA4\xA2?"); // あ and a character 936 lacks
    EXPECT_EQ(Utf8ToGbk("\xE3\x80\x80"), "\xA1\xA1");              // U+3000
}

} // namespace
} // namespace penlode
