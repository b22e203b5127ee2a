/*
 * Checks the name mapping and the line splitting against tables of cases, then sends lines through
 * a real file in a temporary directory, comparing the raw bytes before reading them back.
 */
#include <gtest/gtest.h>

#include "testkit/platform/tempdir.h"
#include "tools/scripteditor/fileio.h"
#include "tools/scripteditor/textfile.h"

namespace penlode {
namespace {

TEST(TextFiles, TxtNames) {
    // The dot in the directory v1.2 must not pass for the start of an extension, and only the last
    // dot of a.b.sdt counts.
    const std::pair<std::string, std::string> cases[] = {
        {"EV_0301MORNING.sdt", "EV_0301MORNING.txt"},
        {"/data/v1.2/EV_0001.sdt", "/data/v1.2/EV_0001.txt"},
        {"/data/v1.2/EV_0001", "/data/v1.2/EV_0001.txt"},
        {"a.b.sdt", "a.b.txt"},
        {"", ".txt"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TxtName(in), out) << in;
}

TEST(TextFiles, LineEndsReadAndWritten) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLines(text), lines) << text;

    tk::TempDir dir("penlode-text");
    const std::string path = dir.Join("t.txt");
    // The two bytes above 0x7F must come back unchanged, and the empty line must survive as a bare
    // CR LF.
    ASSERT_TRUE(WriteTextLines(path, {"\xA4\xA2", "", "x"}));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\xA4\xA2\r\n\r\nx\r\n");
    std::vector<std::string> back;
    ASSERT_TRUE(ReadTextLines(path, back));
    EXPECT_EQ(back, (std::vector<std::string>{"\xA4\xA2", "", "x"}));
    EXPECT_FALSE(ReadTextLines(dir.Join("none.txt"), back));
}

} // namespace
} // namespace penlode
