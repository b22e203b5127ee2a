// Sound archives: the fixed layout, the bisection, volumes by index, members, streams and their threads.
#include "engine/shell/datafiles/pak.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/host/host.h"
#include "platform/system/files.h"
#include "testkit/engine/pak_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Game = tk::TempGameDir;
Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

void Put(Game& g, const std::string& path, const Bytes& bytes) {
    ASSERT_TRUE(g.WriteFile("game/" + path, bytes));
}

Bytes Pattern(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * seed) ^ (i >> 5));
    return b;
}

Bytes Loaded(const FilBuffer& b, int size) {
    EXPECT_EQ(b.size(), size_t(size) + 1); // one byte longer, ending in a zero
    if (b.size() == 0) return {};
    EXPECT_EQ(b[b.size() - 1], 0);
    return Bytes(b.begin(), b.begin() + size);
}

TEST(PakLayout, OneEntryArchiveMatchesTheHandTypedBytes) {
    // Header (first word not read, count 1); inverted name at 8, flag at 39, size at 40, offset at 44.
    Bytes fixture = {0, 0, 0, 0, 1, 0, 0, 0};
    const std::string name = "bgm01.ogg";
    for (size_t i = 0; i < 31; ++i) fixture.push_back(uint8_t(~uint8_t(i < name.size() ? name[i] : 0)));
    fixture.insert(fixture.end(), {0, 3, 0, 0, 0, 48, 0, 0, 0, 'o', 'g', 'g'});
    ASSERT_EQ(fixture.size(), 51u);
    EXPECT_EQ(tk::PakBuilder().Add("bgm01.ogg", Str("ogg")).Build(), fixture);

    PakEntry e;
    PAK_ReadEntry(fixture.data() + 8, &e);
    EXPECT_STREQ(e.name, "bgm01.ogg");
    EXPECT_EQ(e.packed, 0);
    EXPECT_EQ(e.size, 3u);
    EXPECT_EQ(e.offset, 48u);

    Game g;
    Put(g, "bgm.PAK", fixture);
    PakArchive pak;
    ASSERT_EQ(pak.Open("bgm"), 0);
    FilBuffer out;
    EXPECT_EQ(Loaded(out, pak.LoadEntry(0, pak.Find(0, "BGM01.OGG", 0), out)), Str("ogg"));
}

TEST(PakLayout, NamesAreRestoredWithinTheirField) {
    // A 31-byte name without terminator, and bytes after a terminator left as stored.
    Bytes raw(40, 0);
    for (int i = 0; i < 31; ++i) raw[size_t(i)] = uint8_t(~uint8_t('a' + i % 26));
    raw[31] = 0xEE; // the flag byte is not part of the name
    PakEntry e;
    PAK_ReadEntry(raw.data(), &e);
    EXPECT_EQ(std::string(e.name), std::string("abcdefghijklmnopqrstuvwxyzabcde"));
    EXPECT_EQ(e.packed, 0xEE);
}

TEST(PakFind, BisectionIgnoresCaseAndEndsQuickly) {
    Game g;
    tk::PakBuilder b;
    for (const char* n : {"se_0003.wav", "SE_0001.wav", "se_0010.wav", "se_0002.WAV", "zz", "a"})
        b.Add(n, Str(n));
    Put(g, "se.PAK", b.Build());
    Put(g, "one.PAK", tk::PakBuilder().Add("m", Str("m")).Build());
    PakArchive pak;
    ASSERT_EQ(pak.Open("se"), 0);
    ASSERT_EQ(pak.Open("one"), 1);
    for (const char* n : {"se_0003.wav", "se_0001.WAV", "SE_0010.wav", "se_0002.wav", "ZZ", "a"}) {
        const int i = pak.Find(0, n, 0);
        ASSERT_GE(i, 0) << n;
        EXPECT_EQ(PakNameCompare(pak.GetEntry(0, i)->name, n), 0);
        EXPECT_EQ(pak.FindLinear(0, n), i);
    }
    EXPECT_EQ(pak.Find(0, "se_0004.wav", 0), -1);

    for (const char* n : {"a", "z"}) {
        const uint64_t before = PakFindComparisons();
        EXPECT_EQ(pak.Find(1, n, 0), -1);
        EXPECT_LE(PakFindComparisons() - before, 2u) << n;
    }
    EXPECT_EQ(PakNameCompare("abc", "ABCD"), -1);
    EXPECT_EQ(PakNameCompare("b", "A"), 1);
    EXPECT_LT(PakNameCompare("_", "a"), 0); // '_' < 'a' once letters are lower case
    EXPECT_EQ(pak.Find(5, "m", 0), -1);
    EXPECT_EQ(pak.GetEntry(1, 1), nullptr);

    // Asked with a message, a miss shows a box named by the member.
    plat::host::ClearBoxScript();
    EXPECT_EQ(pak.Find(1, "missing.ogg", 1), -1);
    const auto boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "ﾌｧｲﾙｵｰﾌﾟﾝｴﾗｰ");
    EXPECT_EQ(boxes[0].text, "missing.ogg");
}

TEST(PakVolumes, MissingArchivesAndExplicitIndexes) {
    Game g;
    Put(g, "voice.PAK", tk::PakBuilder().Add("v", Str("voice")).Build());
    Put(g, "se.PAK", tk::PakBuilder().Add("s", Str("se")).Build());
    {
        PakArchive pak;
        EXPECT_EQ(pak.Open("bgm"), -1);
        EXPECT_EQ(pak.Open("voice"), 0); // appended: voice becomes volume 0
        EXPECT_EQ(pak.Open("se"), 1);
    }
    PakArchive pak;
    EXPECT_EQ(pak.Open("bgm", 0), -1);
    EXPECT_EQ(pak.Open("voice", 1), 1);
    EXPECT_EQ(pak.Open("se", 2), 2);
    EXPECT_EQ(pak.VolumeCount(), 3);
    EXPECT_EQ(pak.Find(0, "v", 0), -1); // the gap is an empty volume
    EXPECT_EQ(pak.Find(2, "s", 0), 0);
    FilBuffer out;
    EXPECT_EQ(pak.LoadEntry(0, 0, out), 0);
    uint32_t size = 0;
    EXPECT_EQ(pak.OpenStream(0, 0, &size), -1);
    // Replacing a volume.
    EXPECT_EQ(pak.Open("se", 1), 1);
    EXPECT_EQ(pak.Find(1, "s", 0), 0);

    // A directory that does not fit in its file.
    Put(g, "bad.PAK", tk::PakBuilder().Add("x", Str("x")).SetCount(0xFFFFFFFFu).Build());
    EXPECT_EQ(pak.Open("bad"), -1);
}

TEST(PakMembers, PackedMembersAndTheirLimits) {
    Bytes wave = Pattern(20000, 7);
    for (size_t i = 0; i < wave.size(); i += 50) std::fill_n(wave.begin() + long(i), 20, 0); // runs of zeros
    const Bytes packed = tk::PakBuilder::Pack(wave);
    ASSERT_LT(packed.size(), wave.size());

    FilBuffer out;
    EXPECT_EQ(Loaded(out, PakArchive::Unpack(uint32_t(packed.size() - 4), packed.data(), out)), wave);

    // One literal more than announced: 0 and no buffer.
    Bytes tooLong = {2, 0, 0, 0, 0x07, 'a', 'b', 'c'};
    EXPECT_EQ(PakArchive::Unpack(4, tooLong.data(), out), 0);
    EXPECT_TRUE(out.empty());
    // Shorter than announced: the announced size, zero beyond what was produced.
    Bytes tooShort = {6, 0, 0, 0, 0x03, 'a', 'b'};
    EXPECT_EQ(Loaded(out, PakArchive::Unpack(3, tooShort.data(), out)), Bytes({'a', 'b', 0, 0, 0, 0}));
    // References before anything was written read zeros.
    Bytes zeros = {5, 0, 0, 0, 0x00, 0x00, 0x02};
    EXPECT_EQ(Loaded(out, PakArchive::Unpack(3, zeros.data(), out)), Bytes(5, 0));
    // An unpacked size of 0xFFFFFFFF is refused.
    Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x0F};
    EXPECT_EQ(PakArchive::Unpack(3, huge.data(), out), 0);
    // Announcing more than the stream could give: the announced size, the missing tail zero.
    Bytes over = {27, 0, 0, 0, 0x00, 0x00, 0x0F}; // at most 18 from 3 stream bytes
    Bytes overYield(27, 0);
    EXPECT_EQ(Loaded(out, PakArchive::Unpack(3, over.data(), out)), overYield);
    // Up to 1 MiB; past it, more than the stream could give is refused.
    Bytes mib = {0, 0, 0x10, 0, 0x03, 'a', 'b'};
    EXPECT_EQ(PakArchive::Unpack(3, mib.data(), out), 1 << 20);
    EXPECT_EQ(out[0], 'a');
    mib[0] = 1;
    EXPECT_EQ(PakArchive::Unpack(3, mib.data(), out), 0);
    EXPECT_TRUE(out.empty());
    // 17 stream bytes announcing 200: "AB", six references of 18 repeating them, then "Z".
    Bytes shortStream = {200,  0,    0,    0,    0x03, 'A',  'B',  0xEE, 0xFF, 0xEE, 0xFF,
                         0xEE, 0xFF, 0xEE, 0xFF, 0xEE, 0xFF, 0xEE, 0xFF, 0x01, 'Z'};
    Bytes shortYield;
    for (int i = 0; i < 55; ++i) shortYield.insert(shortYield.end(), {'A', 'B'});
    shortYield.push_back('Z');
    shortYield.resize(200, 0);
    EXPECT_EQ(Loaded(out, PakArchive::Unpack(17, shortStream.data(), out)), shortYield);

    Game g;
    Put(g, "se.PAK",
        tk::PakBuilder()
            .AddPacked("wave", wave)
            .AddRaw(1, "tiny", {1, 2, 3})
            .AddRaw(1, "long", tooLong)
            .AddRaw(1, "short", shortStream)
            .Add("stored", Str("plain"))
            .Build());
    PakArchive pak;
    ASSERT_EQ(pak.Open("se"), 0);
    EXPECT_EQ(Loaded(out, pak.LoadEntry(0, pak.Find(0, "wave", 0), out)), wave);
    EXPECT_EQ(pak.LoadEntry(0, pak.Find(0, "tiny", 0), out), 0);
    EXPECT_EQ(pak.LoadEntry(0, pak.Find(0, "long", 0), out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Loaded(out, pak.LoadEntry(0, pak.Find(0, "short", 0), out)), shortYield);
    uint32_t size = 0;
    EXPECT_EQ(pak.OpenStream(0, pak.Find(0, "wave", 0), &size), -1); // packed members do not stream
    EXPECT_EQ(pak.LoadEntry(0, 99, out), 0);
}

TEST(PakMembers, LooseFilesStandInOnlyWhenPlainAndWritable) {
    Game g;
    Put(g, "se.PAK", tk::PakBuilder().Add("a.wav", Str("member a")).Add("b.wav", Str("member b")).Build());
    Put(g, "se/a.wav", Str("loose a"));
    Put(g, "se/b.wav", Str("loose b, read-only"));
    ASSERT_EQ(std::system(("chmod a-w " + g.GameDir() + "/se/b.wav").c_str()), 0);
    PakArchive pak;
    ASSERT_EQ(pak.Open("se"), 0);
    FilBuffer out;
    EXPECT_EQ(Loaded(out, pak.LoadFile(0, "A.WAV", out)), Str("loose a"));
    EXPECT_EQ(Loaded(out, pak.LoadFile(0, "b.wav", out)), Str("member b"));

    EXPECT_EQ(pak.ExtractEntry(0, "b.wav", "out.wav"), PAK_OK);
    EXPECT_EQ(g.ReadFile("game/out.wav"), "member b");
    plat::host::ClearBoxScript();
    EXPECT_EQ(pak.ExtractEntry(0, "c.wav", "none.wav"), PAK_NO_SUCH);
    EXPECT_EQ(plat::host::TakeBoxRecords().size(), 1u); // LoadFile asks Find for the message
    EXPECT_EQ(pak.ExtractEntry(0, "a.wav", "nofolder/x.wav"), PAK_CANNOT_CREATE);
    // Names from outside stay inside the game folder.
    EXPECT_EQ(pak.LoadFile(0, "../se.PAK", out), 0);
}

TEST(PakStreams, SlotsReadsAndSeeks) {
    Game g;
    const Bytes a = Pattern(1000, 3), b = Pattern(777, 5);
    Put(g, "bgm.PAK", tk::PakBuilder().Add("a", a).Add("b", b).Add("c", Str("after")).Build());
    PakArchive pak;
    ASSERT_EQ(pak.Open("bgm"), 0);
    uint32_t sizeA = 0, sizeB = 0;
    const int sa = pak.OpenStream(0, pak.Find(0, "a", 0), &sizeA);
    const int sb = pak.OpenStreamByName(0, "B", &sizeB);
    ASSERT_EQ(sa, 0);
    ASSERT_EQ(sb, 1);
    EXPECT_EQ(sizeA, 1000u);
    EXPECT_EQ(sizeB, 777u);

    // Read alternately in pieces: each stream gives its member's bytes in order, then 0 at its end.
    Bytes gotA, gotB;
    uint8_t buf[97];
    for (int round = 0; round < 20; ++round) {
        int n = pak.ReadStream(0, sa, buf, sizeof buf);
        gotA.insert(gotA.end(), buf, buf + n);
        n = pak.ReadStream(0, sb, buf, sizeof buf);
        gotB.insert(gotB.end(), buf, buf + n);
    }
    EXPECT_EQ(gotA, a);
    EXPECT_EQ(gotB, b);

    // Seeks: from the member start, from the position, from the end; never a read outside the member.
    EXPECT_EQ(pak.SeekStream(0, sb, 10, 0), PAK_OK);
    EXPECT_EQ(pak.ReadStream(0, sb, buf, 5), 5);
    EXPECT_EQ(Bytes(buf, buf + 5), Bytes(b.begin() + 10, b.begin() + 15));
    EXPECT_EQ(pak.SeekStream(0, sb, -3, 2), PAK_OK);
    EXPECT_EQ(pak.ReadStream(0, sb, buf, sizeof buf), 3);
    EXPECT_EQ(pak.SeekStream(0, sb, 5, 1), PAK_OK); // past the end: allowed, reads nothing
    EXPECT_EQ(pak.ReadStream(0, sb, buf, sizeof buf), 0);
    EXPECT_EQ(pak.SeekStream(0, sb, -1000, 1), PAK_OK); // before the member, inside the file
    EXPECT_EQ(pak.ReadStream(0, sb, buf, sizeof buf), 0);
    EXPECT_EQ(pak.SeekStream(0, sb, -100000, 0), PAK_CANNOT_SEEK);
    EXPECT_EQ(pak.SeekStream(0, sb, 0, 7), PAK_CANNOT_SEEK);
    EXPECT_EQ(pak.SeekStream(0, sb, 1, 0), PAK_OK);
    EXPECT_EQ(pak.SeekStream(0, sb, 0, 7), PAK_CANNOT_SEEK); // leaves the position
    EXPECT_EQ(pak.ReadStream(0, sb, buf, 1), 1);
    EXPECT_EQ(buf[0], b[1]);

    // Closing stream 0 of 2 frees its slot for the next open; the last slot is removed.
    EXPECT_EQ(pak.CloseStream(0, sa), PAK_OK);
    EXPECT_EQ(pak.ReadStream(0, sa, buf, sizeof buf), 0);
    EXPECT_EQ(pak.OpenStream(0, pak.Find(0, "c", 0), nullptr), 0);
    EXPECT_EQ(pak.CloseStream(0, 1), PAK_OK);
    EXPECT_EQ(pak.CloseStream(0, 1), PAK_NO_SUCH);
    EXPECT_EQ(pak.OpenStream(0, pak.Find(0, "a", 0), nullptr), 1);

    for (int bad : {-1, 2, 99}) {
        EXPECT_EQ(pak.ReadStream(0, bad, buf, sizeof buf), 0);
        EXPECT_EQ(pak.CloseStream(0, bad), PAK_NO_SUCH);
    }
    EXPECT_EQ(pak.OpenStream(0, -1, nullptr), -1);
    EXPECT_EQ(pak.ReadStream(3, 0, buf, sizeof buf), 0);
}

TEST(PakStreams, TwoStreamingThreadsBesideALoadOnTheWindowThread) {
    Game g;
    const Bytes a = Pattern(300000, 3), b = Pattern(200000, 11), c = Pattern(100000, 13);
    Put(g, "voice.PAK", tk::PakBuilder().Add("a", a).Add("b", b).AddPacked("c", c).Build());
    PakArchive pak;
    ASSERT_EQ(pak.Open("voice"), 0);
    auto stream = [&](const char* name, Bytes* got) {
        for (int pass = 0; pass < 3; ++pass) {
            const int s = pak.OpenStreamByName(0, name, nullptr);
            ASSERT_GE(s, 0);
            Bytes all;
            uint8_t buf[4093];
            for (int n; (n = pak.ReadStream(0, s, buf, sizeof buf)) > 0;) all.insert(all.end(), buf, buf + n);
            pak.CloseStream(0, s);
            *got = all;
            if (all.size() != (name[0] == 'a' ? a.size() : b.size())) return;
        }
    };
    Bytes gotA, gotB;
    std::thread ta(stream, "a", &gotA), tb(stream, "b", &gotB);
    bool loadsOk = true;
    for (int i = 0; i < 20; ++i) {
        FilBuffer out;
        const int n = pak.LoadEntry(0, pak.Find(0, "c", 0), out);
        loadsOk = loadsOk && n == int(c.size()) && Bytes(out.begin(), out.begin() + n) == c;
    }
    ta.join();
    tb.join();
    EXPECT_TRUE(loadsOk);
    EXPECT_EQ(gotA, a);
    EXPECT_EQ(gotB, b);
}

TEST(PakMemory, FindsInAnImageAndRefusesHostileOnes) {
    const Bytes image =
        tk::PakBuilder().Add("b", Str("bee")).AddPacked("a", Pattern(500, 9)).Add("c", Str("sea")).Build();
    FilBuffer out;
    EXPECT_EQ(Loaded(out, PakFindInMemory("B", image.data(), image.size(), out)), Str("bee"));
    EXPECT_EQ(Loaded(out, PakFindInMemory("a", image.data(), image.size(), out)), Pattern(500, 9));
    EXPECT_EQ(PakFindInMemory("d", image.data(), image.size(), out), 0);

    struct Case {
        const char* what;
        Bytes image;
        const char* name;
    };
    const Case cases[] = {
        {"truncated header", Bytes(image.begin(), image.begin() + 5), "b"},
        {"count 0xFFFFFFFF", tk::PakBuilder().Add("b", Str("x")).SetCount(0xFFFFFFFFu).Build(), "b"},
        {"offset past the end", tk::PakBuilder().Add("b", Str("x")).SetEntryPlace(0, 900, 1).Build(), "b"},
        {"packed member of 3 bytes", tk::PakBuilder().AddRaw(1, "b", {1, 2, 3}).Build(), "b"},
        {"unpacked size 0xFFFFFFFF",
         tk::PakBuilder().AddRaw(1, "b", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}).Build(), "b"},
        {"unsorted directory",
         tk::PakBuilder()
             .Unsorted()
             .Add("z", Str("1"))
             .Add("a", Str("2"))
             .Add("m", Str("3"))
             .Add("b", Str("4"))
             .Build(),
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PakFindInMemory(c.name, c.image.data(), c.image.size(), out), 0);
        EXPECT_TRUE(out.empty());
    }
    // A stored size past the end gives what the image holds.
    const Bytes cut = tk::PakBuilder().Add("b", Str("xyz")).SetEntryPlace(0, 48, 1000).Build();
    EXPECT_EQ(Loaded(out, PakFindInMemory("b", cut.data(), cut.size(), out)), Str("xyz"));
}

} // namespace
