// The data lookup over a temporary game folder: loose files and the three archives, the existence test,
// member streams, and names that would leave the folder.
#include "engine/shell/datafiles/datafile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/kcap.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"
#include "testkit/engine/kcap_builder.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/scene_reset.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Copies the characters as they are, with no terminator added, so the size of the result is the
// length of the text.
Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Keeps the return value apart from the buffer, since FIL_LoadData reports through both and the
// tests check each. Boxes and debug text are separate too, because a repeated miss raises no box
// but still leaves its message in the debug text.
struct Result {
    int size = 0;
    Bytes data;
    std::vector<std::string> boxes;
    std::string debug;
};

// The capture is opened before the load and read before it goes out of scope, so the debug text
// belongs to this one call. The box script is cleared first and the records are taken right after
// the load.
Result Load(const char* dir, const char* name) {
    plat::host::ClearBoxScript();
    plat::ScopedDebugCapture capture;
    FilBuffer out;
    Result r;
    r.size = FIL_LoadData(dir, name, out);
    r.data.assign(out.begin(), out.end());
    for (const auto& b : plat::host::TakeBoxRecords()) r.boxes.push_back(b.text);
    r.debug = capture.Text();
    return r;
}

// Reads a whole stream in pieces of 7 bytes; nothing when it does not open.
Bytes Stream(const char* dir, const char* name, bool* opened) {
    KcapHandle h;
    KcapStream st = FIL_KcapOpenStream(dir, name, h);
    *opened = h.IsOpen();
    Bytes all;
    uint8_t piece[7];
    // A loose file of 11 bytes arrives as 7 and 4, then a call gives 0 and ends the loop. If
    // nothing opened, the first call already gives 0.
    for (int n; (n = FIL_KcapReadStream(h, st, piece, sizeof piece)) > 0;)
        all.insert(all.end(), piece, piece + n);
    // No close call is made here. Reading to the end has to close the handle, and a stream that
    // never opened leaves it closed, so one check serves both.
    EXPECT_FALSE(h.IsOpen());
    return all;
}

using Game = tk::TempGameDir;

class DataLookup : public ::testing::Test {
  protected:
    void SetUp() override { tk::ResetScene(); }
};

// Files below the game folder (the current folder while the test runs).
void Put(Game& g, const std::string& path, const Bytes& bytes) {
    // A failed ASSERT returns only from this helper, not from the calling test, which then runs on
    // without the file.
    ASSERT_TRUE(g.WriteFile("game/" + path, bytes));
}
void Archive(Game& g, const std::string& path, const tk::KcapBuilder& b) {
    Put(g, path, b.Build());
}

// Filler members first, so the archive index of "x" shows in FIL_DataExists.
tk::KcapBuilder WithX(const std::string& xName, const Bytes& x, bool packed, int fillers) {
    tk::KcapBuilder b;
    // Members count from 1, so with one filler x is member 2 and with none it is member 1.
    for (int i = 0; i < fillers; ++i) b.Add("filler" + std::to_string(i), Str("f"));
    if (packed) {
        b.AddPacked(xName, x);
    } else {
        b.Add(xName, x);
    }
    return b;
}

// Runs load, existence test and stream over the same folder, because the three do not search in
// the same order. Loading asks the loose file, then nolpa.pak, then grp.pak. The existence test
// prefers a member of grp.pak to a loose file and to nolpa.pak. The stream takes a loose file or
// grp.pak and passes nolpa.pak by.
TEST_F(DataLookup, FindsEachFileWhereTheLookupOrdersSay) {
    const Bytes loose = Str("loose bytes"), nolpa = Str("from nolpa.pak"), grp = Str("from grp.pak, stored");
    Bytes pakGrp(3000);
    // Runs of 40 equal bytes, with values from 0 up to 74, give the packer something to shorten.
    for (size_t i = 0; i < pakGrp.size(); ++i) pakGrp[i] = uint8_t(i / 40);

    struct Case {
        const char* what;
        std::function<void(Game&)> setUp;
        const char* dir;
        const char* name;
        Bytes load;     // FIL_LoadData's bytes
        // The member's number in its archive, or 1 for a loose file.
        int exists;     // FIL_DataExists
        Bytes streamed; // empty: no stream opens
    };
    const Case cases[] = {
        {"loose and in grp.pak",
         [&](Game& g) {
             // The loose file wins for loading and streaming, yet the existence result is 2, the
             // place of x behind one filler in grp.pak.
             Put(g, "grp/x", loose);
             Archive(g, "grp.pak", WithX("x", grp, false, 1));
         },
         "grp", "x", loose, 2, loose},
        {"in nolpa.pak and grp.pak",
         [&](Game& g) {
             // x is member 1 here and member 3 in grp.pak, so the expected 3 shows which archive
             // answered the existence test, while the loaded bytes come from nolpa.pak.
             Archive(g, "nolpa.pak", WithX("x", nolpa, true, 0));
             Archive(g, "grp.pak", WithX("x", grp, false, 2));
         },
         "grp", "x", nolpa, 3, grp},
        {"only in pak/grp.pak",
         [&](Game& g) { Archive(g, "pak/grp.pak", WithX("x", pakGrp, true, 1)); },
         "grp",
         "x",
         pakGrp,
         2,
         {}},
        {"only in nolpa.pak",
         [&](Game& g) { Archive(g, "nolpa.pak", WithX("x", nolpa, false, 1)); },
         "grp",
         "x",
         nolpa,
         2,
         {}},
        {"nolpa.pak not an archive",
         [&](Game& g) {
             // Starts with PACK where an archive starts with KCAP. The lookup has to pass over
             // such a file and go on to grp.pak without raising a box.
             Put(g, "nolpa.pak", Str("PACK this is not one"));
             Archive(g, "grp.pak", WithX("x", grp, false, 0));
         },
         "grp", "x", grp, 1, grp},
        {"loose name in another case", [&](Game& g) { Put(g, "grp/x.bmp", loose); }, "GRP", "X.BMP", loose, 1,
         loose},
        {"member name in another case",
         [&](Game& g) { Archive(g, "grp.pak", WithX("x.BMP", grp, false, 0)); }, "grp", "X.bmp", grp, 1, grp},
        {"empty loose file counts as missing",
         [&](Game& g) {
             Put(g, "grp/x", Bytes());
             Archive(g, "grp.pak", WithX("x", grp, false, 0));
         },
         "grp",
         "x",
         grp,
         1,
         {}}, // the stream takes the empty loose file, which opens nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that the archives of one case cannot answer in the next.
        Game g;
        c.setUp(g);
        const Result r = Load(c.dir, c.name);
        EXPECT_EQ(r.size, int(c.load.size()));
        EXPECT_EQ(r.data, c.load);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ(FIL_DataExists(c.dir, c.name), c.exists);
        bool opened = false;
        EXPECT_EQ(Stream(c.dir, c.name, &opened), c.streamed);
        EXPECT_EQ(opened, !c.streamed.empty());
    }
}

// The first miss raises a box, and a second miss of the same name only writes the message to the
// debug text. A successful load in between makes the next miss raise a box again.
TEST_F(DataLookup, MissingFileWarnsOnceUntilItLoads) {
    Game g;
    Result first = Load("grp", "x");
    EXPECT_EQ(first.size, 0);
    EXPECT_EQ(first.boxes, std::vector<std::string>{"ファイルが開けません[grp,x]"});
    Result again = Load("grp", "x");
    EXPECT_TRUE(again.boxes.empty());
    EXPECT_NE(again.debug.find("ファイルが開けません[grp,x]"), std::string::npos);
    EXPECT_EQ(FIL_DataExists("grp", "x"), 0);
    bool opened = true;
    Stream("grp", "x", &opened);
    EXPECT_FALSE(opened);

    // Once it has loaded, a later miss warns again.
    Put(g, "grp/x", Str("now here"));
    EXPECT_EQ(Load("grp", "x").size, 8);
    ASSERT_TRUE(plat::DeleteFile("grp/x"));
    EXPECT_EQ(Load("grp", "x").boxes.size(), 1u);

    // Without a folder the name is looked up directly in the game folder, and the message leaves
    // out the folder and its comma. The box appears although grp,x was already reported, so the
    // two count as different files.
    const Result bare = Load(nullptr, "x");
    EXPECT_EQ(bare.size, 0);
    EXPECT_EQ(bare.boxes, std::vector<std::string>{"ファイルが開けません[x]"});
    EXPECT_EQ(FIL_DataExists(nullptr, "x"), 0);
    Put(g, "x", Str("bare"));
    EXPECT_EQ(Load(nullptr, "x").data, Str("bare"));
    EXPECT_EQ(FIL_DataExists(nullptr, "x"), 1);
}

// Kept look-ups: what was found missing or there is answered without the disk until this process changes
// a file (a file put there from outside is not seen until the look-ups are forgotten); loading still reads
// the file itself.
TEST_F(DataLookup, KeptLookupsFollowThisProcessesChanges) {
    Game g;
    FIL_KeepLookupsForTests(true);
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        int exists;
        Bytes load;
    };
    // The steps build on one another and must run in this order. The first stores that x is
    // missing, which is why the file put there next stays unseen. Writing the unrelated grp/z
    // drops the kept answer for grp.pak as well, so y, missing one step earlier, turns up as
    // member 1.
    const Step steps[] = {
        {"missing", [] {}, "x", 0, {}},
        {"put from outside: still missing", [&] { Put(g, "grp/x", Str("loose")); }, "x", 0, {}},
        {"forgotten", [] { FIL_ForgetLookupsForTests(); }, "x", 1, Str("loose")},
        {"changed from outside: loads the new bytes", [&] { Put(g, "grp/x", Str("LOOSE!")); }, "x", 1,
         Str("LOOSE!")},
        {"an archive from outside: not seen",
         [&] { Put(g, "grp.pak", tk::KcapBuilder().Add("y", Str("y")).Build()); },
         "y",
         0,
         {}},
        {"a file written here: the archive too",
         [] { ASSERT_TRUE(plat::WriteWholeFile("grp/z", "zz", 2, plat::PathMode::kConfined)); }, "y", 1,
         Str("y")},
        {"deleted here", [] { ASSERT_TRUE(plat::DeleteFile("grp/x")); }, "x", 0, {}},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(FIL_DataExists("grp", s.name), s.exists) << s.what;
        EXPECT_EQ(Load("grp", s.name).data, s.load) << s.what;
    }
    // Switched off again because the setting outlives the loop. The ASSERTs above sit in lambdas
    // and in Put and return only from those, so this line is reached even when one fails.
    FIL_KeepLookupsForTests(false);
    // With keeping off, a file from outside is seen at once, although x was last found missing.
    Put(g, "grp/x", Str("back"));
    EXPECT_EQ(FIL_DataExists("grp", "x"), 1);
}

TEST_F(DataLookup, NamesLeavingTheGameFolderAreMissing) {
    Game g;
    // Bait outside the game folder, and archives inside that would answer for the bare name.
    ASSERT_TRUE(g.WriteFile("x", Str("outside")));
    // Written without the game/ prefix that Put adds, so it lies beside the game folder, one level
    // above the names the lookup may reach.
    ASSERT_TRUE(g.WriteFile("grp.pak", tk::KcapBuilder().Add("x", Str("outside")).Build()));
    struct Case {
        const char* dir;
        const char* name;
        const char* warning;
    };
    // From game/grp, ..\..\x climbs to the bait x. The name with a zero byte inside ends there as
    // a C string, so it is a plain missing file called a. The other warnings repeat the name as it
    // was asked for, backslashes included.
    const Case cases[] = {
        {"grp", "..\\..\\x", "ファイルが開けません[grp,..\\..\\x]"},
        {nullptr, "..\\x", "ファイルが開けません[..\\x]"},
        {nullptr, "../x", "ファイルが開けません[../x]"},
        {nullptr, "/etc/passwd", "ファイルが開けません[/etc/passwd]"},
        {nullptr, "C:\\x", "ファイルが開けません[C:\\x]"},
        {"..", "x", "ファイルが開けません[..,x]"},
        {"grp", "a\0b", "ファイルが開けません[grp,a]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Load(c.dir, c.name);
        EXPECT_EQ(r.size, 0);
        EXPECT_EQ(r.boxes, std::vector<std::string>{c.warning});
        EXPECT_EQ(FIL_DataExists(c.dir, c.name), 0);
        bool opened = true;
        // Cases without a folder pass .. to the stream, so there the folder part leaves the game
        // folder as well.
        Stream(c.dir ? c.dir : "..", c.name, &opened);
        EXPECT_FALSE(opened);
    }
}

TEST_F(DataLookup, StreamsEndAtTheMemberEnd) {
    Game g;
    const Bytes x = Str("0123456789abcdef");
    // With a neighbour on each side, a read that ran over an edge of x would show as letters of
    // BEFORE or AFTER.
    Archive(g, "mov.pak",
            tk::KcapBuilder().Add("before", Str("BEFORE")).Add("x", x).Add("after", Str("AFTER")));

    KcapHandle h;
    KcapStream st = FIL_KcapOpenStream("mov", "x", h);
    ASSERT_TRUE(h.IsOpen());
    EXPECT_EQ(st.entry.size, 16u);
    uint8_t buf[64];
    // Takes 10 of the 16 bytes, which leaves 6 for the next call although that one asks for 64.
    EXPECT_EQ(FIL_KcapReadStream(h, st, buf, 10), 10);
    EXPECT_TRUE(h.IsOpen());
    EXPECT_EQ(FIL_KcapReadStream(h, st, buf, 64), 6); // cut at the member's end, which closes the handle
    EXPECT_EQ(Bytes(buf, buf + 6), Str("abcdef"));
    EXPECT_FALSE(h.IsOpen());
    EXPECT_EQ(FIL_KcapReadStream(h, st, buf, 64), 0);

    // A seek past the end, then a read: 0 (never the next member's bytes), and the handle closes.
    st = FIL_KcapOpenStream("mov", "x", h);
    EXPECT_EQ(FIL_KcapSeekStream(h, st, 20), 0);
    EXPECT_EQ(FIL_KcapReadStream(h, st, buf, 64), 0);
    EXPECT_FALSE(h.IsOpen());

    // A seek back within the member reads from there.
    st = FIL_KcapOpenStream("mov", "x", h);
    FIL_KcapSeekStream(h, st, 12);
    EXPECT_EQ(FIL_KcapReadStream(h, st, buf, 64), 4);
    EXPECT_EQ(Bytes(buf, buf + 4), Str("cdef"));

    // An empty member opens nothing; closing twice is harmless.
    Archive(g, "mov.pak", tk::KcapBuilder().Add("empty", Bytes()));
    st = FIL_KcapOpenStream("mov", "empty", h);
    EXPECT_FALSE(h.IsOpen());
    FIL_KcapCloseStream(h);
    FIL_KcapCloseStream(h);
}

TEST_F(DataLookup, DamagedMemberFromFileGivesTheLongWarning) {
    Game g;
    // Bytes 4 to 7 announce 9 unpacked bytes. The flag byte 0xFF marks eight literals and 0x03
    // marks two more, so the stream yields ten, one more than fits.
    const Bytes tooLong = {0,   0,   0,   0,   9,   0,   0,   0,    0xFF, '0',
                           '1', '2', '3', '4', '5', '6', '7', 0x03, '8',  '9'};
    Archive(g, "grp.pak", tk::KcapBuilder().AddRaw(1, "m", tooLong).AddRaw(1, "tiny", {1, 2, 3}));
    const Result r = Load("grp", "m");
    EXPECT_EQ(r.data, Str("012345678"));
    // Nine bytes were delivered, so the load counts as found and no not-found warning joins these
    // two boxes.
    ASSERT_EQ(r.boxes.size(), 2u);
    EXPECT_EQ(r.boxes[0], "エラーだす");
    EXPECT_NE(r.boxes[1].find("ファイル名：[m]"), std::string::npos);

    // Refused before any allocation; the lookup then goes on and ends with the not-found warning.
    const Result t = Load("grp", "tiny");
    EXPECT_EQ(t.size, 0);
    ASSERT_EQ(t.boxes.size(), 2u);
    EXPECT_NE(t.boxes[0].find("ファイル名：[tiny]"), std::string::npos);
    EXPECT_EQ(t.boxes[1], "ファイルが開けません[grp,tiny]");
}

TEST_F(DataLookup, EditionStepsRunAfterTheLooseFile) {
    Game g;
    Put(g, "grp/loose", Str("loose"));
    Archive(g, "nolpa.pak", tk::KcapBuilder().Add("m", Str("nolpa")));
    // The step below captures nothing, so its counter has to be static. It is set to 0 separately
    // because a static keeps its value if the test runs again in one process.
    static int calls;
    calls = 0;
    FIL_InsertLookupStep([](const char*, const char* name, FilBuffer& out) -> int {
        ++calls;
        if (std::string(name) != "m") return 0;
        out.Assign("step", 4);
        return 4;
    });
    EXPECT_EQ(Load("grp", "loose").data, Str("loose"));
    EXPECT_EQ(calls, 0);
    // The step answers before nolpa.pak, which also holds an m.
    EXPECT_EQ(Load("grp", "m").data, Str("step"));
    EXPECT_EQ(FIL_DataExists("grp", "m"), 1); // the existence test does not consult edition steps
    FIL_ResetLookupSteps();
    EXPECT_EQ(Load("grp", "m").data, Str("nolpa"));

    // The first entry replaces the message for a name without a folder. The null entry leaves the
    // built-in text for folder and name in force.
    const char* const texts[EDN_TEXT_COUNT] = {"T1[%s]", nullptr};
    EDN_SetTexts(texts);
    EXPECT_EQ(Load(nullptr, "nothing").boxes, std::vector<std::string>{"T1[nothing]"});
    EXPECT_EQ(Load("grp", "nothing").boxes, std::vector<std::string>{"ファイルが開けません[grp,nothing]"});
    EDN_SetTexts(nullptr);
}

TEST_F(DataLookup, PackingAndListingFacilities) {
    Game g;
    Bytes data;
    // Nine equal letters in every 17 bytes make the data compressible, so the packed file must
    // come out smaller than 3000 bytes.
    for (int i = 0; i < 3000; ++i) data.push_back(uint8_t(i % 17 < 9 ? 'a' : i));
    Put(g, "src.bin", data);
    const int packed = FIL_LzssCompressFile("src.bin", "packed.lz");
    ASSERT_GT(packed, 8);
    EXPECT_LT(packed, int(data.size()));
    FilBuffer out;
    plat::ScopedDebugCapture quiet;
    EXPECT_EQ(FIL_LzssUnpackFile("packed.lz", out), int(data.size()));
    EXPECT_EQ(Bytes(out.begin(), out.end()), data);
    EXPECT_EQ(FIL_LzssCompressFile("missing.bin", "never.lz"), 0);
    EXPECT_FALSE(plat::FileExists("never.lz"));

    // The listing loads each member through the lookup (a loose file first) and prints its name.
    Archive(g, "grp.pak", tk::KcapBuilder().Add("one", Str("1")).AddPacked("two", data));
    Put(g, "grp/one", Str("loose"));
    // Drops what the packing calls printed, so that the searches below see only the listing.
    quiet.Clear();
    EXPECT_EQ(FIL_KcapListAll("grp"), 0);
    const std::string listed = quiet.Text();
    const size_t one = listed.find("one\n"), two = listed.find("two\n");
    EXPECT_NE(one, std::string::npos);
    EXPECT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
}

} // namespace
