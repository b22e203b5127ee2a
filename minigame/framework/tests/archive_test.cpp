// "ar2" archives: the directory, lookups, bounds and the key table.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "minigame/framework/archive.h"
#include "minigame/framework/archive_key.h"
#include "testkit/minigame/ar2_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

class ArchiveTest : public ::testing::Test {
  protected:
    // Writes the image and opens it.
    int OpenImage(const std::vector<uint8_t>& image) {
        // Each call overwrites the same file and opens it with the same archive object, so a test
        // may try several images in turn.
        EXPECT_TRUE(dir.WriteFile("a.ar2", image));
        return archive.Open(dir.Join("a.ar2"));
    }
    std::string ReadMember(const std::string& name) {
        std::vector<uint8_t> out(archive.GetSize(name));
        if (out.empty() || archive.Read(name, out.data()) != out.size()) return "<none>";
        return std::string(out.begin(), out.end());
    }
    tk::TempDir dir;
    CArchive archive;
};

TEST(ArchiveKey, TheTableIsFixed) {
    // The table is part of the format: archives written before must stay readable.
    EXPECT_EQ(kArchiveKeyTable[0], 0xC1);
    EXPECT_EQ(kArchiveKeyTable[511], 0x6D);
    // The sum covers the entries between the two ends: a change to any single one of them alters
    // it.
    EXPECT_EQ(std::accumulate(kArchiveKeyTable.begin(), kArchiveKeyTable.end(), 0u), 64343u);
}

TEST_F(ArchiveTest, MembersReadBackUnscrambledFromAnyKeyStart) {
    std::vector<uint8_t> big(700);
    // The product is cut to a byte: i = 37 gives 259, stored as 3. As 7 is odd, 256 steps pass
    // through every byte value, and 700 bytes hold them all.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    // The last argument is the key start: 0 and 255 are the ends of a byte's range and 129 lies
    // between them.
    ASSERT_EQ(OpenImage(tk::Ar2Writer()
                            .Add("Tex/EnemyA.cz2", Bytes("first"), 0)
                            .Add("se\\shot.ogg", Bytes("second"), 255)
                            .Add("big.bin", big, 129)
                            .Build()),
              0);
    EXPECT_EQ(archive.GetExtension(), "ar2");
    // The directory is keyed by the folded name, in lower case with backslashes, and not by the
    // name given to the writer.
    EXPECT_EQ(archive.GetDirectory().count("tex\\enemya.cz2"), 1u);
    // Lookups fold ASCII case and take either separator.
    EXPECT_EQ(ReadMember("TEX/ENEMYA.CZ2"), "first");
    EXPECT_EQ(ReadMember("se/Shot.ogg"), "second");
    std::vector<uint8_t> out(archive.GetSize("big.bin"));
    ASSERT_EQ(archive.Read("big.bin", out.data()), 700u);
    EXPECT_EQ(out, big);
    EXPECT_EQ(archive.GetSize("absent"), 0u);

    // Closing must empty the directory too; otherwise a lookup would still find a size for data
    // that can no longer be read.
    archive.Close();
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_TRUE(archive.GetDirectory().empty());
    EXPECT_EQ(archive.GetSize("se/shot.ogg"), 0u);
    char buf[8];
    EXPECT_EQ(archive.Read("se/shot.ogg", buf), 0u);
}

TEST_F(ArchiveTest, ARepeatedNameKeepsItsFirstRecord) {
    // Both names fold to "a". The contents differ in length, 3 against 4 bytes, so taking the size
    // from one record and the data from the other would show as well.
    ASSERT_EQ(OpenImage(tk::Ar2Writer().Add("a", Bytes("one")).Add("A", Bytes("two!")).Build()), 0);
    EXPECT_EQ(ReadMember("a"), "one");
}

TEST_F(ArchiveTest, NamesAreCutAtAZeroByteAndMultiByteNamesStayAsStored) {
    ASSERT_EQ(OpenImage(tk::Ar2Writer()
                            .AddRaw(std::string("ab\0cd", 5), Bytes("cut"))
                            .AddRaw("\xE6\x96\x87\\A.bin", Bytes("kept"))
                            .Build()),
              0);
    EXPECT_EQ(ReadMember("ab"), "cut");
    // Stored with a capital, so a lookup (always in lower case) cannot reach it.
    EXPECT_EQ(ReadMember("\xE6\x96\x87/A.bin"), "<none>");
}

TEST(ArchiveNames, LookupsFoldAsciiOutsideDoubleByteCharacters) {
    // Names are walked as Shift-JIS: a lead byte followed by a valid trail byte is skipped as a
    // pair, and other bytes are folded singly. In 83 41 58 the pair 83 41 stays and 58, 'X',
    // becomes 'x'. In 83 2F the second byte lies below 40, the lowest trail byte, so it is still a
    // separator and becomes a backslash.
    const struct {
        const char* given;
        const char* looked_up;
    } cases[] = {
        {"Tex/EnemyA.CZ2", "tex\\enemya.cz2"},
        {"\x83\x41X.BIN", "\x83\x41x.bin"}, // the trail byte of a katakana A is 'A'
        {"\x83\x5C/A", "\x83\x5C\\a"},      // a trail byte '\' is no separator, the '/' after it is one
        {"\xE0\x5A\x9F\x40Q", "\xE0\x5A\x9F\x40q"}, // both lead ranges
        {"\x83/A", "\x83\\a"},                      // a lead byte without its trail: '/' still separates
        {"A\x83", "a\x83"},                         // a lead byte at the end
        {"\xA0\xDFZ", "\xA0\xDFz"},                 // bytes 0xA0-0xDF stand alone
    };
    for (const auto& c : cases) {
        // NormalizeName works in place, so it is given a copy.
        std::string name = c.given;
        CArchive::NormalizeName(name);
        EXPECT_EQ(name, c.looked_up) << c.given;
    }
}

// Folding byte by byte would turn 83 41 into 83 61, a different character, and the member would
// not be found. In the second name 5C belongs to a character, while the '/' before it is a real
// separator.
TEST_F(ArchiveTest, DoubleByteNamesAreFoundAsStored) {
    ASSERT_EQ(OpenImage(tk::Ar2Writer()
                            .AddRaw("\x83\x41x.bin", Bytes("katakana a"))
                            .Add("tex/\x83\x5CZ.cz2", Bytes("katakana so"))
                            .Build()),
              0);
    EXPECT_EQ(ReadMember("\x83\x41x.bin"), "katakana a");
    EXPECT_EQ(ReadMember("\x83\x41X.BIN"), "katakana a");
    EXPECT_EQ(archive.GetDirectory().count("tex\\\x83\x5Cz.cz2"), 1u);
    EXPECT_EQ(ReadMember("TEX/\x83\x5CZ.CZ2"), "katakana so");
}

TEST_F(ArchiveTest, BrokenArchivesDoNotOpen) {
    const std::vector<uint8_t> good = tk::Ar2Writer().Add("a", Bytes("x")).Build();
    std::vector<uint8_t> badMagic = good;
    // The fourth byte belongs to the magic, so "ar21" is refused although the rest of the image is
    // intact.
    badMagic[3] = '1';
    std::vector<uint8_t> nameCut = tk::Ar2Writer().AddRaw(std::string(200, 'n'), Bytes("x")).Build();
    // The name starts at byte 9, after the 8-byte header and its length byte; 50 of its 200 bytes
    // are left.
    nameCut.resize(9 + 50);
    std::vector<uint8_t> recordCut = good;
    // Header, length byte and the one-byte name are whole, and the record stops after 6 bytes.
    recordCut.resize(8 + 1 + 1 + 6);
    // The count is little-endian, FF FF FF 7F, with only 12 bytes behind it. The count therefore
    // cannot be believed before the entries have been found.
    std::vector<uint8_t> tiny = {'a', 'r', '2', '0', 0xFF, 0xFF, 0xFF, 0x7F};
    tiny.resize(20, 1);
    const struct {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"count 0", tk::Ar2Writer().Add("a", Bytes("x")).SetCount(0).Build()},
        {"count -1", tk::Ar2Writer().Add("a", Bytes("x")).SetCount(-1).Build()},
        {"count larger than the entries", tk::Ar2Writer().Add("a", Bytes("x")).SetCount(2).Build()},
        {"count 0x7FFFFFFF in 20 bytes", tiny},
        {"wrong magic", badMagic},
        {"name past the end", nameCut},
        {"record past the end", recordCut},
        {"no count", {'a', 'r', '2', '0', 1}},
        {"empty", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenImage(c.image), -1) << c.what;
    EXPECT_EQ(archive.Open(""), -1);
    EXPECT_EQ(archive.Open(dir.Join("missing.ar2")), -1);
}

// A bad record costs only its own member: Open still answers 0 and "ok" stays readable. The second
// record tests for wrap-around: in 32-bit arithmetic, adding 0xFFFFFFFF twice to a start equals
// subtracting 2, which would seem to lie inside the file. The third has a plausible offset and
// only its length is too large.
TEST_F(ArchiveTest, MembersPassingTheEndOrEmptyAreAbsent) {
    ASSERT_EQ(OpenImage(tk::Ar2Writer()
                            .Add("far", Bytes("x"))
                            .Add("wrap", Bytes("y"))
                            .Add("long", Bytes("zz"))
                            .Add("empty", {})
                            .Add("ok", Bytes("fine"))
                            .SetRecord(0, 0xFFFFFFF0u, 1)
                            .SetRecord(1, 0xFFFFFFFFu, 0xFFFFFFFFu)
                            .SetRecord(2, 2, 100)
                            .Build()),
              0);
    for (const char* name : {"far", "wrap", "long", "empty"}) {
        EXPECT_EQ(archive.GetSize(name), 0u) << name;
        char buf[4];
        EXPECT_EQ(archive.Read(name, buf), 0u) << name;
    }
    EXPECT_EQ(ReadMember("ok"), "fine");
}

} // namespace
