// Resource-archive bytes: the fixed layout, member names, and damaged or hostile archives.
#include "engine/shell/datafiles/kcap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/kcap_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Loads a member from an image and collects the boxes it raised.
struct Loaded {
    int size;
    Bytes data;
    std::vector<std::string> boxes;
};
Loaded LoadImage(const Bytes& image, const char* name) {
    plat::host::ClearBoxScript();
    plat::ScopedDebugCapture quiet;
    FilBuffer out;
    Loaded l;
    l.size = FIL_KcapLoadFromImage(image.data(), image.size(), name, out);
    l.data.assign(out.begin(), out.end());
    for (const auto& b : plat::host::TakeBoxRecords()) l.boxes.push_back(b.text);
    return l;
}

const std::string kDamaged =
    std::string(kKcapDamagedText, std::strlen(kKcapDamagedText) - 3); // without "%s]"

TEST(KcapLayout, OneEntryArchiveMatchesTheHandTypedBytes) {
    // "KCAP", count 1; entry: flag at 8, name at 12, offset at 36, size at 40; data at 44.
    Bytes fixture = {'K', 'C', 'A', 'P', 1, 0, 0, 0, 0, 0, 0, 0};
    const Bytes name = Str("bg01.bmp");
    fixture.insert(fixture.end(), name.begin(), name.end());
    fixture.resize(36, 0);
    fixture.insert(fixture.end(), {44, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'});

    EXPECT_EQ(tk::KcapBuilder().Add("bg01.bmp", Str("abc")).Build(), fixture);

    KcapHeader h;
    FIL_KcapReadHeader(fixture.data(), &h);
    EXPECT_EQ(h.magic, kKcapMagic);
    EXPECT_EQ(h.count, 1u);
    KcapEntry e;
    FIL_KcapReadEntry(fixture.data() + 8, &e);
    EXPECT_EQ(e.packed, 0u);
    EXPECT_STREQ(e.name, "bg01.bmp");
    EXPECT_EQ(e.offset, 44u);
    EXPECT_EQ(e.size, 3u);
    Bytes written(44, 0);
    FIL_KcapWriteHeader(written.data(), h);
    FIL_KcapWriteEntry(written.data() + 8, e);
    EXPECT_EQ(written, Bytes(fixture.begin(), fixture.begin() + 44));

    EXPECT_EQ(LoadImage(fixture, "BG01.BMP").data, Str("abc"));
}

TEST(KcapNames, CompareAsTheArchivesWereMade) {
    struct Case {
        std::string stored, asked;
        bool equal;
    };
    const std::string full24 = "abcdefghijklmnopqrstuvwx";
    const Case cases[] = {
        {"x.BMP", "X.bmp", true},
        {"x.bmp", "x.bm", false},
        {"x.bm", "x.bmp", false},
        {"\xB1\xB3.bmp", "\xB1\xB3.BMP", true}, // a double-byte name, extension folded
        {"\x81"
         "a.bmp",
         "\x81"
         "A.bmp",
         false}, // the trail byte never folds
        {"\x81"
         "aA.bmp",
         "\x81"
         "aa.bmp",
         true},                        // the byte after the trail does
        {"\xC4", "\xE4", false},       // only ASCII letters fold
        {full24, full24, true},        // 24 bytes, no terminator
        {full24, full24 + "y", false}, // the 25th byte is never read
        {full24, "ABCDEFGHIJKLMNOPQRSTUVWX", true},
    };
    for (const Case& c : cases) {
        char stored[24] = {0};
        std::memcpy(stored, c.stored.data(), c.stored.size() < 24 ? c.stored.size() : 24);
        EXPECT_EQ(FIL_KcapNameEquals(stored, c.asked.c_str()), c.equal) << c.stored << " / " << c.asked;
    }
    // The first of two entries that differ only in case is the one found.
    const Bytes image = tk::KcapBuilder().Add("A.TXT", Str("1")).Add("a.txt", Str("2")).Build();
    EXPECT_EQ(FIL_KcapFindInImage(image.data(), image.size(), "a.TXT"), 1);
}

TEST(KcapMembers, PackedMembersUnpack) {
    Bytes data;
    for (int i = 0; i < 5000; ++i) data.push_back(uint8_t(i % 97 < 50 ? 7 : i));
    const Bytes image = tk::KcapBuilder().Add("a", Str("stored")).AddPacked("b", data).Build();
    const Loaded b = LoadImage(image, "B");
    EXPECT_EQ(b.size, 5000);
    EXPECT_EQ(b.data, data);
    EXPECT_TRUE(b.boxes.empty());
    EXPECT_EQ(LoadImage(image, "a").data, Str("stored"));
    EXPECT_EQ(LoadImage(image, "c").size, 0);
}

TEST(KcapMembers, HostileArchivesAreRefusedCleanly) {
    const Bytes good = tk::KcapBuilder().Add("m", Str("hello")).Build();
    auto header = [](uint32_t count) {
        Bytes b = {'K',
                   'C',
                   'A',
                   'P',
                   uint8_t(count),
                   uint8_t(count >> 8),
                   uint8_t(count >> 16),
                   uint8_t(count >> 24)};
        return b;
    };
    struct Case {
        const char* what;
        Bytes image;
        int size;
        bool damagedWarning;
    };
    Bytes notKcap = good;
    notKcap[0] = 'X';
    const Case cases[] = {
        {"truncated header", Bytes(good.begin(), good.begin() + 6), 0, false},
        {"not KCAP", notKcap, 0, false},
        {"count 0xFFFFFFFF", tk::KcapBuilder().Add("m", Str("hello")).SetCount(0xFFFFFFFFu).Build(), 0,
         false},
        {"directory one entry past the end",
         [&] {
             Bytes b = header(2);
             b.resize(8 + 36 + 20);
             return b;
         }(),
         0, false},
        {"offset past the end", tk::KcapBuilder().Add("m", Str("hello")).SetEntryPlace(0, 5000, 5).Build(), 0,
         false},
        {"size past the end: what the file holds",
         tk::KcapBuilder().Add("m", Str("hello")).SetEntryPlace(0, 44, 0xFFFFFFF0u).Build(), 5, false},
        {"packed member of 3 bytes", tk::KcapBuilder().AddRaw(1, "m", {1, 2, 3}).Build(), 0, true},
        {"unpacked size 0xFFFFFFFF",
         tk::KcapBuilder().AddRaw(1, "m", {20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}).Build(), 0,
         true},
        {"more than 144 bytes per 17: what the stream gives",
         tk::KcapBuilder()
             .AddRaw(1, "m", {25, 0, 0, 0, 145, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
             .Build(),
         24, true},
        {"1 MiB from 4 stream bytes: what the stream gives",
         tk::KcapBuilder().AddRaw(1, "m", {12, 0, 0, 0, 0, 0, 0x10, 0, 0x07, 'a', 'b', 'c'}).Build(), 3,
         true},
        {"a byte over 1 MiB from 4 stream bytes",
         tk::KcapBuilder().AddRaw(1, "m", {12, 0, 0, 0, 1, 0, 0x10, 0, 0x07, 'a', 'b', 'c'}).Build(), 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = LoadImage(c.image, "m");
        EXPECT_EQ(l.size, c.size);
        ASSERT_EQ(l.boxes.size(), c.damagedWarning ? 1u : 0u);
        if (c.damagedWarning) {
            EXPECT_EQ(l.boxes[0], kDamaged + "m]");
        }
    }
    // A 24-byte name without terminator is matched on its 24 bytes only.
    const Bytes long24 = tk::KcapBuilder().Add("abcdefghijklmnopqrstuvwxyz", Str("z")).Build();
    EXPECT_EQ(LoadImage(long24, "abcdefghijklmnopqrstuvwx").data, Str("z"));
    EXPECT_EQ(LoadImage(long24, "abcdefghijklmnopqrstuvwxyz").size, 0);
}

TEST(KcapMembers, StreamProducingADifferentCountWarnsAndKeepsTheBuffer) {
    // Announces 9 bytes; the stream holds 10 literals: exactly 9 stored, "エラーだす" and the long warning.
    const Bytes tooLong = {0,   0,   0,   0,   9,   0,   0,   0,    0xFF, '0',
                           '1', '2', '3', '4', '5', '6', '7', 0x03, '8',  '9'};
    const Loaded l = LoadImage(tk::KcapBuilder().AddRaw(1, "m", tooLong).Build(), "m");
    EXPECT_EQ(l.size, 9);
    EXPECT_EQ(l.data, Str("012345678"));
    ASSERT_EQ(l.boxes.size(), 2u);
    EXPECT_EQ(l.boxes[0], "エラーだす");
    EXPECT_EQ(l.boxes[1], kDamaged + "m]");

    // Announces 12; the stream gives 3: the buffer keeps 12 bytes, zero beyond, and the count is 3.
    const Bytes tooShort = {0, 0, 0, 0, 12, 0, 0, 0, 0x07, 'a', 'b', 'c'};
    const Loaded s = LoadImage(tk::KcapBuilder().AddRaw(1, "m", tooShort).Build(), "m");
    EXPECT_EQ(s.size, 3);
    EXPECT_EQ(s.data, Bytes({'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0], kDamaged + "m]");
}

// 17 stream bytes announcing 200: "AB", six references of 18 repeating them, then "Z" (111 bytes).
const Bytes kShortStream = {0x03, 'A',  'B',  0xEE, 0xFF, 0xEE, 0xFF, 0xEE, 0xFF,
                            0xEE, 0xFF, 0xEE, 0xFF, 0xEE, 0xFF, 0x01, 'Z'};
Bytes ShortStreamYield() {
    Bytes b;
    for (int i = 0; i < 55; ++i) b.insert(b.end(), {'A', 'B'});
    b.push_back('Z');
    return b;
}

TEST(KcapMembers, AStreamShorterThanAnnouncedGivesWhatItYields) {
    Bytes member = {25, 0, 0, 0, 200, 0, 0, 0};
    member.insert(member.end(), kShortStream.begin(), kShortStream.end());
    ASSERT_EQ(member.size(), 25u);
    const Bytes image = tk::KcapBuilder().AddRaw(1, "m", member).Build();
    Bytes buffer = ShortStreamYield();
    buffer.resize(200, 0); // the announced size, zero beyond what the stream gave

    const Loaded l = LoadImage(image, "m");
    EXPECT_EQ(l.size, 111);
    EXPECT_EQ(l.data, buffer);
    EXPECT_EQ(l.boxes, std::vector<std::string>{kDamaged + "m]"});

    // The same from an archive file.
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/grp.pak", image));
    plat::host::ClearBoxScript();
    plat::ScopedDebugCapture quiet;
    FilBuffer out;
    EXPECT_EQ(FIL_KcapLoad("grp.pak", "M", out), 111);
    EXPECT_EQ(Bytes(out.begin(), out.end()), buffer);
    EXPECT_EQ(plat::host::TakeBoxRecords().size(), 1u);
}

// Sets a file's last-write time to a fixed moment long past (plus `seconds`), so its directory is kept.
void MakeOld(const std::string& path, int seconds) {
    struct timespec times[2];
    times[0].tv_sec = 1700000000 + seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A lookup in an archive file (through the kept directory, read once) finds what the walk over the
// directory finds, for names folded as the archives were made and for two entries that differ in case.
TEST(KcapFiles, KeptDirectoryFindsWhatTheWalkFinds) {
    tk::TempGameDir dir;
    const std::string full24 = "abcdefghijklmnopqrstuvwx";
    const std::vector<std::string> stored = {"x.BMP",
                                             "x.bm",
                                             "\xB1\xB3.bmp",
                                             "\x81"
                                             "a.bmp",
                                             "\x81"
                                             "aA.bmp",
                                             "\xC4",
                                             full24,
                                             "A.TXT",
                                             "a.txt",
                                             "x.bmp",
                                             "@[`{.bmp", // the bytes beside the capitals do not fold
                                             std::string("g.bmp\0QQ\x81", 9)}; // bytes after the end
    tk::KcapBuilder b;
    for (size_t i = 0; i < stored.size(); ++i) b.Add(stored[i], Str(std::to_string(i)));
    const Bytes image = b.Build();
    ASSERT_TRUE(dir.WriteFile("game/grp.pak", image));
    MakeOld(dir.Join("game/grp.pak"), 0);
    const std::vector<std::string> asked = {"X.bmp",
                                            "x.bm",
                                            "x.bmp",
                                            "\xB1\xB3.BMP",
                                            "\x81"
                                            "A.bmp",
                                            "\x81"
                                            "a.bmp",
                                            "\x81"
                                            "aa.bmp",
                                            "\xE4",
                                            "\xC4",
                                            full24,
                                            full24 + "y",
                                            "ABCDEFGHIJKLMNOPQRSTUVWX",
                                            "a.TXT",
                                            "A.txt",
                                            "",
                                            "none",
                                            "@[`{.BMP",
                                            "`{@[.bmp",
                                            "G.BMP",
                                            "g.bmpQQ"};
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : asked) {
            const int walk = FIL_KcapFindInImage(image.data(), image.size(), name.c_str());
            EXPECT_EQ(FIL_KcapFind("grp.pak", name.c_str()), walk) << name << " round " << round;
        }
    }
}

// A kept directory is read again when its file changes: rewritten in place at the same size, or replaced
// by another file of the same time; loads and streams both follow.
TEST(KcapFiles, AChangedArchiveIsReadAgain) {
    tk::TempGameDir dir;
    const std::string path = dir.Join("game/grp.pak");
    auto expect = [&](const char* present, const char* gone, const char* contents) {
        FilBuffer out;
        plat::ScopedDebugCapture quiet;
        EXPECT_EQ(FIL_KcapLoad("grp.pak", present, out), 1) << present;
        EXPECT_EQ(Bytes(out.begin(), out.end()), Str(contents)) << present;
        EXPECT_EQ(FIL_KcapFind("grp.pak", gone), 0) << gone;
        KcapHandle handle;
        const KcapStream st = FIL_KcapOpenStream("grp", present, handle);
        EXPECT_EQ(st.entry.size, 1u) << present;
        FIL_KcapCloseStream(handle);
    };
    ASSERT_TRUE(dir.WriteFile("game/grp.pak", tk::KcapBuilder().Add("a.bmp", Str("1")).Build()));
    MakeOld(path, 10);
    expect("a.bmp", "b.bmp", "1");
    expect("a.bmp", "b.bmp", "1"); // from the kept directory

    // The same size, written into the same file.
    {
        const Bytes other = tk::KcapBuilder().Add("b.bmp", Str("2")).Build();
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), ssize_t(other.size()));
        close(fd);
    }
    MakeOld(path, 20);
    expect("b.bmp", "a.bmp", "2");

    // Another file moved into its place with the same time.
    ASSERT_TRUE(dir.WriteFile("game/new.pak", tk::KcapBuilder().Add("c.bmp", Str("3")).Build()));
    MakeOld(path, 30);
    MakeOld(dir.Join("game/new.pak"), 30);
    expect("b.bmp", "c.bmp", "2");
    ASSERT_EQ(rename(dir.Join("game/new.pak").c_str(), path.c_str()), 0);
    expect("c.bmp", "b.bmp", "3");
}

} // namespace
