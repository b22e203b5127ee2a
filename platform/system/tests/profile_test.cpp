/*
 * Checks the ini settings layer from the inside out: the integer reader, the text held in memory
 * by IniText, the hex form of binary records, and then the calls that read and write files by
 * name. The file tests work in a temporary game folder and compare the bytes on disk, because
 * edits must leave the other lines as they were, line ends included.
 */
#include "platform/system/profile.h"

#include "platform/system/debug.h"
#include "testkit/platform/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using plat::profile::IniText;

namespace {

// The default passed with these rows is 99, so a row that expects 99 is one where the default was
// taken.
struct IntCase {
    const char* value;
    int32_t expected;
};

// An empty value gives the default, but blanks, a lone sign or a word count as the number 0.
// Digits are read up to the first other character, so "0x1F" is 0 and "12a" is 12. Fitting is
// judged by value and not by length: thirty digits with leading zeros still give 42.
TEST(ProfileParseInt, FollowsTheIntegerReaderRules) {
    const IntCase cases[] = {
        {"30", 30},
        {" -5", -5},
        {"+7", 7},
        {"12a", 12},
        {"abc", 0},
        {"", 99},
        {"0x1F", 0},
        {"-", 0},
        {"   ", 0},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"000000000000000000000000000042", 42},
    };
    for (const IntCase& c : cases) {
        bool fits = false;
        EXPECT_EQ(plat::profile::ParseInt(c.value, 99, &fits), c.expected) << c.value;
        EXPECT_TRUE(fits) << c.value;
    }
}

// A number outside the 32-bit range is not taken modulo 2^32: the caller's default stands for it.
TEST(ProfileParseInt, ANumberThatDoesNotFit32BitsGivesTheDefault) {
    // 4294967396 is 2^32 + 100 and would wrap to 100. The last text shows that a leading blank, a
    // sign and trailing letters do not hide the overflow.
    for (const char* text :
         {"2147483648", "4294967396", "-2147483649", "123456789012345678901234567890", " +4294967297x"}) {
        bool fits = true;
        EXPECT_EQ(plat::profile::ParseInt(text, 99, &fits), 99) << text;
        EXPECT_FALSE(fits) << text;
        EXPECT_EQ(plat::profile::ParseInt(text, -7), -7) << text;
    }
}

TEST(ProfileIniText, MatchesWithoutCaseAndTakesTheFirstMatch) {
    // The section appears twice and the key three times; the first match, 30, wins, with the
    // blanks around name and value removed.
    IniText ini("; comment=1\r\n[Other]\r\nframe=1\r\n[default]\r\n  FRAME = 30 "
                "\r\nframe=45\r\n[DEFAULT]\r\nframe=15\r\n");
    EXPECT_EQ(ini.Get("DEFAULT", "frame"), "30");
    EXPECT_EQ(ini.Get("other", "Frame"), "1");
    EXPECT_FALSE(ini.Get("DEFAULT", "wait"));
    EXPECT_FALSE(ini.Get("missing", "frame"));
    EXPECT_FALSE(ini.Get("DEFAULT", "; comment"));
}

TEST(ProfileIniText, EditsKeepUntouchedLines) {
    const std::string text = "; settings\n[DEFAULT]\nframe=60\n; keep me\nunknown = x\n\n[Second]\nk=v";
    IniText ini(text);
    ASSERT_TRUE(ini.Set("default", "FRAME", "30")); // changed key keeps its place
    ASSERT_TRUE(ini.Set("DEFAULT", "wait", "2"));   // new key after the section's last line
    ASSERT_TRUE(ini.Set("Third", "a", "1"));        // new section at the end
    // The changed line takes the caller's spelling of the key but keeps its own LF, while added
    // lines end in CRLF. The new key goes before the blank line that closes the section, and
    // "k=v", which had no line end, gets one so that the new header starts on its own line.
    EXPECT_EQ(ini.Serialize(),
              "; settings\n[DEFAULT]\nFRAME=30\n; keep me\nunknown = x\nwait=2\r\n\n[Second]\n"
              "k=v\r\n[Third]\r\na=1\r\n");
    EXPECT_EQ(ini.Keys("default"), (std::vector<std::string>{"FRAME", "unknown", "wait"}));
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"DEFAULT", "Second", "Third"}));
    EXPECT_TRUE(ini.DeleteKey("second", "K"));
    EXPECT_TRUE(ini.DeleteSection("third"));
    EXPECT_FALSE(ini.DeleteSection("third"));
    // Deleting the last key of a section leaves its header in place.
    EXPECT_EQ(ini.Serialize(),
              "; settings\n[DEFAULT]\nFRAME=30\n; keep me\nunknown = x\nwait=2\r\n\n[Second]\n");
}

TEST(ProfileIniText, RefusesNamesAndValuesThatWouldAddLines) {
    IniText ini;
    EXPECT_FALSE(ini.Set("S", "k", "a\r\n[evil]"));
    EXPECT_FALSE(ini.Set("S", "k=x", "1"));
    EXPECT_FALSE(ini.Set("S]", "k", "1"));
    EXPECT_FALSE(ini.Set("S", "", "1"));
    EXPECT_FALSE(ini.Set("", "k", "1"));
    // A refused Set must not leave a new section header behind either.
    EXPECT_EQ(ini.Serialize(), "");
}

TEST(ProfileStruct, EncodesHexWithChecksumAndRefusesDamage) {
    const uint8_t bytes[3] = {0x01, 0xAB, 0xFF};
    const std::string text = plat::profile::EncodeStruct(bytes, 3);
    EXPECT_EQ(text, "01ABFFAB"); // checksum (1 + 171 + 255) mod 256 = 0xAB

    uint8_t out[3] = {};
    ASSERT_TRUE(plat::profile::DecodeStruct("01abffab", out, 3)); // either case
    EXPECT_EQ(std::memcmp(out, bytes, 3), 0);

    // Three bytes need exactly 3 * 2 + 2 = 8 hex digits. In turn: a wrong checksum, no checksum,
    // one digit too many, a letter that is not hex, and nothing at all. The G comes after two good
    // bytes, so the unchanged buffer shows that nothing is copied out before the text has proved
    // good.
    const char* bad[] = {"01ABFFAC", "01ABFF", "01ABFFAB0", "01ABGFAB", ""};
    for (const char* b : bad) {
        uint8_t keep[3] = {7, 7, 7};
        EXPECT_FALSE(plat::profile::DecodeStruct(b, keep, 3)) << b;
        EXPECT_EQ(keep[0], 7);
        EXPECT_EQ(keep[2], 7);
    }
}

TEST(ProfileFiles, ReadWriteThroughTheResolver) {
    tk::TempGameDir dir;
    // A missing file gives the defaults and is created by the first write.
    EXPECT_FALSE(plat::profile::CanRead(".\\CONFIG.ini"));
    EXPECT_EQ(plat::profile::ReadInt(".\\CONFIG.ini", "DEFAULT", "frame", 60), 60);
    ASSERT_TRUE(plat::profile::WriteString(".\\CONFIG.ini", "DEFAULT", "frame", "30"));
    EXPECT_EQ(dir.ReadFile("game/CONFIG.ini"), "[DEFAULT]\r\nframe=30\r\n");

    // A file stored in another case is found and kept under its own name.
    ASSERT_TRUE(dir.WriteFile("game/other.INI", "[s]\nv=5\n"));
    EXPECT_EQ(plat::profile::ReadInt(".\\OTHER.ini", "S", "V", 0), 5);
    ASSERT_TRUE(plat::profile::WriteString(".\\OTHER.ini", "s", "w", "6"));
    EXPECT_EQ(dir.ReadFile("game/other.INI"), "[s]\nv=5\nw=6\r\n");

    // A number past 32 bits reads as the default, and a debug line says so.
    ASSERT_TRUE(dir.WriteFile("game/big.ini", "[s]\nv=4294967396\n"));
    {
        plat::ScopedDebugCapture debug;
        EXPECT_EQ(plat::profile::ReadInt("big.ini", "s", "v", 17), 17);
        EXPECT_NE(debug.Text().find("v=4294967396 does not fit 32 bits, 17 is used"), std::string::npos)
            << debug.Text();
    }

    const uint8_t rec[4] = {1, 2, 3, 4};
    ASSERT_TRUE(plat::profile::WriteStruct("CONFIG.ini", "DEFAULT", "Debug", rec, 4));
    uint8_t back[4] = {};
    ASSERT_TRUE(plat::profile::ReadStruct("CONFIG.ini", "DEFAULT", "Debug", back, 4));
    EXPECT_EQ(std::memcmp(back, rec, 4), 0);
    // Five bytes would need 12 digits and the stored text has 10, so the size must match the one
    // written.
    EXPECT_FALSE(plat::profile::ReadStruct("CONFIG.ini", "DEFAULT", "Debug", back, 5));
}

TEST(ProfileFiles, AReadOnlyFileIsLeftAsItWas) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/CONFIG.ini", "[DEFAULT]\nframe=30\n"));
    ASSERT_EQ(chmod(dir.Join("game/CONFIG.ini").c_str(), 0444), 0);
    // Root may write despite the mode bits, and then the refusal below could not be seen.
    if (access(dir.Join("game/CONFIG.ini").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with override rights";
    // The folder itself is still writable, so a write that renamed a new file over the old one
    // would get past the mode bits; the unchanged content rules that out.
    EXPECT_FALSE(plat::profile::WriteString("CONFIG.ini", "DEFAULT", "frame", "60"));
    EXPECT_EQ(dir.ReadFile("game/CONFIG.ini"), "[DEFAULT]\nframe=30\n");
}

} // namespace
