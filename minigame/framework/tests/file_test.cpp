// Path routines, whole-file loads and saves, and the archive fallback of missing files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "minigame/framework/app.h"
#include "minigame/framework/file.h"
#include "minigame/framework/thread.h"
#include "platform/system/debug.h"
#include "testkit/minigame/ar2_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
std::string Text(CFile& f) {
    return f.GetSize() ? std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize()) : std::string();
}

// A game folder made current, with the directory cache captured from it and emptied again afterwards.
class FileTest : public ::testing::Test {
  protected:
    FileTest() { RefreshCurrentDirectory(); }
    ~FileTest() override { SetCurrentDirectoryPath(""); }
    std::string Game() const { return dir.GameDir() + "/"; }
    tk::TempGameDir dir;
};

// ---- paths ----

class PathTest : public ::testing::Test {
  protected:
    // A folder that does not exist is cached as given.
    PathTest() { SetCurrentDirectoryPath("/a/"); }
    ~PathTest() override { SetCurrentDirectoryPath(""); }
};

TEST_F(PathTest, CanonicalizePath) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"..\\..\\x", "/x"}, // the root is not left
        {"../b/c", "/b/c"},
        {"\\data\\x", "/a/data/x"}, // a leading '\' stays below the current folder
        {".\\./x", "/a/x"},
        {"tex/EnemyA.cz2", "/a/tex/EnemyA.cz2"},
        {"/abs\\p", "/abs/p"},
        {"//server\\share", "//server/share"},
        {"\\\\server\\share", "//server/share"},
        {"C:\\x", "/a/C:/x"}, // a drive letter means nothing here
        {"..\\", "/"},
        {"", "/a/"},
        {"\xE6\x96\x87/x", "/a/\xE6\x96\x87/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(CanonicalizePath(c.path), c.expected) << c.path;
}

// A current folder whose Shift-JIS name has a trail byte 0x5C keeps that byte and goes up past it whole.
TEST_F(PathTest, AShiftJisCurrentFolderKeepsItsCharacters) {
    SetCurrentDirectoryPath("/g/\x83\x5C/"); // no such folder: cached as given
    EXPECT_EQ(GetCurrentDirectoryPath(), "/g/\x83\x5C/");
    EXPECT_EQ(CanonicalizePath("..\\x"), "/g/x");
    EXPECT_EQ(CanonicalizePath("y\\\x95\x5C.txt"), "/g/\x83\x5C/y/\x95\x5C.txt");
}

TEST(PathRoutines, ToParentDirectory) {
    const struct {
        const char* path;
        const char* expected;
        int result;
    } cases[] = {
        {"/a/b/", "/a/", 0},
        {"/a/", "/", 0},
        {"/", "/", 1},
        {"", "", 1},
        {"/a/b.txt", "/a/", 0},
        {"name", "name/", 0},
        {"//server/share/", "//server/share/", 1},
        {"\\\\server\\share\\", "\\\\server\\share\\", 1},
        {"//server/share/x/", "//server/share/", 0},
        {"//server", "//server", 1},
        // A UTF-8 folder name never swallows the separator after it.
        {"/a/\xE6\x96\x87/b", "/a/\xE6\x96\x87/", 0},
        {"/a/\xE6\x96\x87/", "/a/", 0},
        // A Shift-JIS name: a trail byte 0x5C is part of its character, never a separator.
        {"dir\\\x83\x5Cx.txt", "dir\\", 0},
        {"dir\\\x83\x5C\\", "dir\\", 0},
        {"\x95\x5C.txt", "\x95\x5C.txt/", 0},
        {"\\\\\x83\x5C\\share\\", "\\\\\x83\x5C\\share\\", 1},
    };
    for (const auto& c : cases) {
        std::string p = c.path;
        EXPECT_EQ(ToParentDirectory(p), c.result) << c.path;
        EXPECT_EQ(p, c.expected) << c.path;
    }
}

TEST(PathRoutines, FileNameAndExtensionParts) {
    const struct {
        const char* path;
        const char* name;
        const char* extension;
    } cases[] = {
        {"a.b\\c", "c", ""}, // the dot is in a folder name
        {"tex/EnemyA.cz2", "EnemyA.cz2", "cz2"},
        {"x.tar.gz", "x.tar.gz", "gz"},
        {"dir/", "", ""},
        {"", "", ""},
        {"\xE6\x96\x87\\y.ogg", "y.ogg", "ogg"},
        {"dir/\x83\x5Cx.txt", "\x83\x5Cx.txt", "txt"},
        {"d.e\x95\x5C"
         "f",
         "d.e\x95\x5C"
         "f",
         "e\x95\x5C"
         "f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(GetExtensionPart(c.path), c.extension) << c.path;
    }
}

TEST_F(FileTest, TheCacheTakesFoldersFilesAndQuotes) {
    ASSERT_TRUE(dir.WriteFile("game/sub/file.txt", "x"));
    const std::string sub = Game() + "sub";
    const struct {
        std::string given;
        std::string cached;
    } cases[] = {
        {sub, sub + "/"},
        {"\"" + sub + "\"", sub + "/"},
        {sub + "/", sub + "/"},
        {sub + "/file.txt", sub + "/"},
        {"/no/such/place", "/no/such/place"},
    };
    for (const auto& c : cases) {
        SetCurrentDirectoryPath(c.given);
        EXPECT_EQ(GetCurrentDirectoryPath(), c.cached) << c.given;
    }
    // An empty cache is captured again from the process's current folder.
    SetCurrentDirectoryPath("");
    EXPECT_EQ(GetCurrentDirectoryPath(), Game());
}

TEST_F(FileTest, TheApplicationInstanceCapturesTheCurrentFolder) {
    SetCurrentDirectoryPath("/elsewhere/");
    CAppInstance app(nullptr, nullptr, "", 1, "Quillrun");
    EXPECT_EQ(GetCurrentDirectoryPath(), Game());
}

// ---- loads and saves ----

TEST_F(FileTest, OpenReadsTheWholeFileCaseInsensitively) {
    ASSERT_TRUE(dir.WriteFile("game/data/Map00.bin", "map bytes"));
    CFile f;
    EXPECT_EQ(f.Open("DATA\\map00.bin"), 0);
    EXPECT_EQ(Text(f), "map bytes");
    EXPECT_EQ(f.GetName(), ""); // loading leaves the name alone
    EXPECT_EQ(f.Open("data/missing.bin"), -1);
    EXPECT_EQ(f.GetData(), nullptr);
    EXPECT_EQ(f.GetSize(), 0u);
    EXPECT_EQ(f.Open(""), -1);
    // A folder is not a file.
    EXPECT_EQ(f.Open("data"), -1);
}

TEST_F(FileTest, LoadFillsAGivenVectorAndReachesTheParentFolder) {
    ASSERT_TRUE(dir.WriteFile("Sys.sav", "engine save"));
    CFile f;
    std::vector<uint8_t> out;
    EXPECT_EQ(f.Load("../sys.sav", &out), 0);
    EXPECT_EQ(out, Bytes("engine save"));
    EXPECT_EQ(f.GetSize(), 0u);
}

TEST_F(FileTest, FilesOfTwoGigabytesAreRefused) {
    ASSERT_TRUE(dir.WriteFile("game/huge.bin", ""));
    ASSERT_EQ(truncate((Game() + "huge.bin").c_str(), off_t(1) << 31), 0);
    CFile f;
    EXPECT_EQ(f.Open("huge.bin"), -1);
    EXPECT_EQ(f.GetSize(), 0u);
}

// Whole reads are bounded: a sound over 64 MiB and any other file over 16 MiB is refused with a debug line
// and never read (a voice padded to 256 MiB was read whole on the game thread at a game's start).
TEST_F(FileTest, FilesOverTheirBoundAreRefusedWithADebugLine) {
    struct Case {
        const char* name;
        off_t size;
        bool read;
    };
    const Case cases[] = {
        {"voice/SHA03.ogg", off_t(256) << 20, false},   {"bgm/long.ogg", (off_t(64) << 20) + 1, false},
        {"se/click.WAV", (off_t(64) << 20) + 1, false}, {"tex/a.cz2", (off_t(16) << 20) + 1, false},
        {"tex/b.cz2", off_t(16) << 20, true},           {"ranking.dat", off_t(1) << 31, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dir.WriteFile(std::string("game/") + c.name, "x"));
        ASSERT_EQ(truncate((Game() + c.name).c_str(), c.size), 0);
        plat::ScopedDebugCapture debug;
        CFile f;
        EXPECT_EQ(f.Open(c.name), c.read ? 0 : -1);
        EXPECT_EQ(f.GetSize(), c.read ? size_t(c.size) : 0u);
        EXPECT_EQ(
            debug.Text().find(std::string(c.name) + ": " + std::to_string(c.size) + " bytes, over the "),
            c.read ? std::string::npos : Game().size())
            << debug.Text();
        ASSERT_EQ(unlink((Game() + c.name).c_str()), 0);
    }
}

// Closing the window asks the game thread to stop: a sound it reads then gives up after the piece in hand,
// so the close never waits for the rest of a long file. Other files are read whole (the rankings and
// settings saved at the end must not come from a read cut short), and so is a sound on other threads.
TEST_F(FileTest, ASoundReadOnAThreadAskedToStopGivesUp) {
    const std::string data(3 << 20, 'x'); // three pieces
    ASSERT_TRUE(dir.WriteFile("game/voice/long.ogg", data));
    ASSERT_TRUE(dir.WriteFile("game/data/long.dat", data));
    class Reader : public CThread {
      public:
        void Run() override {
            CFile f;
            before = f.Load("voice/long.ogg");
            RequestStop();
            after = f.Load("voice/long.ogg");
            other = f.Load("data/long.dat");
            finished.set_value();
        }
        int before = 1, after = 1, other = 1;
        std::promise<void> finished;
    } reader;
    plat::ScopedDebugCapture debug;
    ASSERT_EQ(reader.Start(), 0);
    reader.finished.get_future().wait();
    reader.Join();
    EXPECT_EQ(reader.before, 0);
    EXPECT_EQ(reader.after, -1);
    EXPECT_EQ(reader.other, 0);
    EXPECT_NE(debug.Text().find("voice/long.ogg: not read to its end, the thread is ending"),
              std::string::npos)
        << debug.Text();
    CFile f;
    EXPECT_EQ(f.Open("voice/long.ogg"), 0); // this thread is no framework thread
    EXPECT_EQ(f.GetSize(), data.size());
}

// A whole read keeps the file's bytes and not a read piece beyond them (every small file loaded held a
// megabyte), also for a file of several pieces.
TEST_F(FileTest, AWholeReadHoldsTheFileNotAPieceBeyondIt) {
    for (const size_t size : {size_t(5), (size_t(2) << 20) + 3}) {
        SCOPED_TRACE(size);
        const std::string data(size, 'q');
        ASSERT_TRUE(dir.WriteFile("game/data/small.bin", data));
        CFile f;
        std::vector<uint8_t> out;
        ASSERT_EQ(f.Load("data/small.bin", &out), 0);
        EXPECT_EQ(out.size(), size);
        EXPECT_LT(out.capacity(), size + 4096);
        ASSERT_EQ(f.Open("data/small.bin"), 0);
        EXPECT_EQ(f.GetSize(), size);
    }
}

TEST_F(FileTest, TerminateLinesFollowsTheTextFlag) {
    ASSERT_TRUE(dir.WriteFile("game/t.txt", "a\r\nb\n"));
    CFile f;
    EXPECT_EQ(f.TerminateLines(), -1);
    ASSERT_EQ(f.Open("t.txt"), 0);
    EXPECT_EQ(f.TerminateLines(), 0);
    EXPECT_EQ(Text(f), std::string("a\0\0b\0", 5));
}

TEST_F(FileTest, SaveChecksItsArgumentsAndReplacesWhole) {
    CFile f;
    const char data[] = "0123456789";
    // A pointer without a count, and a count without a pointer, fail before the disk is touched.
    EXPECT_EQ(f.Save("out.bin", data, 0), -1);
    EXPECT_EQ(f.Save("out.bin", nullptr, 4), -1);
    EXPECT_FALSE(plat::FileExists(Game() + "out.bin"));

    EXPECT_EQ(f.Save("out.bin", data, 10), 0);
    EXPECT_EQ(dir.ReadFile("game/out.bin"), "0123456789");
    EXPECT_EQ(f.Save("out.bin", data, 3), 0);
    EXPECT_EQ(dir.ReadFile("game/out.bin"), "012");

    // (null, 0) writes the buffer.
    ASSERT_TRUE(dir.WriteFile("game/in.bin", "loaded"));
    ASSERT_EQ(f.Open("in.bin"), 0);
    EXPECT_EQ(f.Save("copy.bin"), 0);
    EXPECT_EQ(dir.ReadFile("game/copy.bin"), "loaded");
    // A folder that does not exist cannot be written into.
    EXPECT_EQ(f.Save("nofolder/x.bin", data, 3), -1);
}

TEST_F(FileTest, SetArchiveRefusesNull) {
    CFile f;
    EXPECT_EQ(f.SetArchive(nullptr), -1);
    EXPECT_EQ(f.SetArchive(new CArchive), 0);
}

// ---- the archive fallback ----

TEST_F(FileTest, AMissingFolderIsReadFromItsArchive) {
    ASSERT_TRUE(tk::Ar2Writer()
                    .Add("enemya.cz2", Bytes("enemy picture"), 7)
                    .Add("sub/deep.bin", Bytes("deep"), 200)
                    .WriteTo(Game() + "tex.ar2"));
    CFile f;
    EXPECT_EQ(f.Open("tex/EnemyA.cz2"), 0);
    EXPECT_EQ(Text(f), "enemy picture");
    // A member in a folder of the archive, found from the inner folder's name down.
    EXPECT_EQ(f.Open("tex\\Sub\\deep.bin"), 0);
    EXPECT_EQ(Text(f), "deep");
    EXPECT_EQ(f.Open("tex/absent.cz2"), -1);
}

TEST_F(FileTest, ALooseFileWinsOverTheArchive) {
    ASSERT_TRUE(tk::Ar2Writer().Add("a.bin", Bytes("archived")).WriteTo(Game() + "se.ar2"));
    ASSERT_TRUE(dir.WriteFile("game/se/a.bin", "loose"));
    CFile f;
    EXPECT_EQ(f.Open("se/a.bin"), 0);
    EXPECT_EQ(Text(f), "loose");
}

// Records which archives a load asks for; holds none of them.
class RecordingReader : public CArchiveReader {
  public:
    explicit RecordingReader(std::vector<std::string>* log) : log_(log) {}
    std::string GetExtension() const override { return "ar2"; }
    int Open(const std::string& path) override {
        last_ = path;
        return 0;
    }
    uint32_t Read(const std::string&, void*) override { return 0; }
    uint32_t GetSize(const std::string& name) override {
        log_->push_back(last_ + " " + name);
        return 0;
    }
    void Close() override {}

  private:
    std::vector<std::string>* log_;
    std::string last_;
};

// The archives a walk from path asks for, innermost first, up to (not including) the root.
std::vector<std::string> EnclosingArchives(const std::string& path) {
    std::vector<std::string> out;
    for (size_t sep = path.rfind('/'); sep != std::string::npos && sep > 0; sep = path.rfind('/', sep - 1))
        out.push_back(path.substr(0, sep) + ".ar2 " + path.substr(sep + 1));
    return out;
}

TEST_F(FileTest, TheWalkTriesEveryEnclosingFolderOnceInnermostFirst) {
    std::vector<std::string> log;
    CFile f;
    f.SetArchive(new RecordingReader(&log));
    const struct {
        const char* name;
        std::string path; // as the walk sees it
    } cases[] = {
        {"a/b/c.txt", Game() + "a/b/c.txt"},
        {"../x/y.txt", dir.Join("x/y.txt")},
        {"/no-such-folder/x/y.txt", "/no-such-folder/x/y.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(f.Open(c.name), -1);
        EXPECT_EQ(log, EnclosingArchives(c.path));
    }
    EXPECT_EQ(EnclosingArchives("/no-such-folder/x/y.txt"),
              (std::vector<std::string>{"/no-such-folder/x.ar2 y.txt", "/no-such-folder.ar2 x/y.txt"}));

    // A path whose text names folders it does not lie in has no fallback.
    log.clear();
    EXPECT_EQ(f.Open("a/../../x.txt"), -1);
    EXPECT_EQ(f.Open("a/./x.txt"), -1);
    EXPECT_TRUE(log.empty());
}

TEST_F(FileTest, AnArchiveBesideTheGameFolderHoldsItsFolders) {
    // The game folder itself shipped as one archive: "game\tex\a.cz2" is "tex\a.cz2" of "game.ar2".
    ASSERT_TRUE(tk::Ar2Writer()
                    .Add("tex/a.cz2", Bytes("from beside"))
                    .Add("b.bin", Bytes("top"))
                    .WriteTo(dir.Join("game.ar2")));
    CFile f;
    EXPECT_EQ(f.Open("tex/a.cz2"), 0);
    EXPECT_EQ(Text(f), "from beside");
    EXPECT_EQ(f.Open("B.BIN"), 0);
    EXPECT_EQ(Text(f), "top");
    // The inner archive is asked first and wins.
    ASSERT_TRUE(tk::Ar2Writer().Add("a.cz2", Bytes("from tex.ar2")).WriteTo(Game() + "tex.ar2"));
    EXPECT_EQ(f.Open("tex/a.cz2"), 0);
    EXPECT_EQ(Text(f), "from tex.ar2");
    EXPECT_EQ(f.Open("tex/none.cz2"), -1);
}

} // namespace
