/*
 * Checks the file functions on real files in a temporary game folder: whole and positioned reads
 * and writes, path helpers, folder deletion and copying, pattern search and file dialogs. Most
 * tests prepare files through the folder helper with a game/ prefix, call the function with a name
 * relative to the game folder, and read the result back from disk through the helper. Names are
 * often asked for in another case or with backslashes, since the lookup accepts both. The dialogs
 * open no window but take answers queued in the host beforehand, whose records the test then
 * examines.
 */
#include "engine/shell/datafiles/fil.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/scene_reset.h"

namespace {

// dir_ is a member, so each test gets its own folder, which exists before SetUp runs and is
// removed only after TearDown.
class FilTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        // The host must be up before the scene is reset. A failed ASSERT in SetUp keeps the test
        // body from running.
        ASSERT_TRUE(plat::host::Init(&why)) << why;
        tk::ResetScene();
    }
    void TearDown() override { tk::ResetScene(); }
    tk::TempGameDir dir_;
};

TEST_F(FilTest, LoadFileGivesOwnedBufferOfWholeFile) {
    // The length is given explicitly because the content has a zero byte at index 2, where a plain
    // C string would end.
    ASSERT_TRUE(dir_.WriteFile("game/grp/bg01.bmp", std::string("BM\0\x01xyz", 7)));
    FilBuffer buf;
    EXPECT_EQ(FIL_LoadFile("GRP\\Bg01.BMP", buf), 7);
    ASSERT_EQ(buf.size(), 7u);
    EXPECT_EQ(std::memcmp(buf.data(), "BM\0\x01xyz", 7), 0);

    // Missing and empty files give 0 and an empty buffer.
    EXPECT_EQ(FIL_LoadFile("missing.bin", buf), 0);
    // The buffer still held the 7 bytes of the first load, so a failed load has to clear it and
    // not just return 0.
    EXPECT_TRUE(buf.empty());
    ASSERT_TRUE(dir_.WriteFile("game/empty.bin", std::string()));
    EXPECT_EQ(FIL_LoadFile("empty.bin", buf), 0);
    EXPECT_EQ(buf.data(), nullptr);
}

TEST_F(FilTest, LoadFileRefusesFilesOf2GiBOrMore) {
    // A sparse file: no disk space is used and nothing may be allocated for it.
    ASSERT_TRUE(dir_.WriteFile("game/huge.bin", std::string()));
    // 1 << 31 is 2147483648, one more than the largest 32-bit int, so such a size would not fit an
    // int return value.
    ASSERT_EQ(truncate(dir_.Join("game/huge.bin").c_str(), off_t(1) << 31), 0);
    FilBuffer buf;
    EXPECT_EQ(FIL_LoadFile("huge.bin", buf), 0);
    EXPECT_TRUE(buf.empty());
}

TEST_F(FilTest, BufferIsZeroFilledAndMovable) {
    FilBuffer a(100);
    ASSERT_EQ(a.size(), 100u);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](uint8_t v) { return v == 0; }));
    a[3] = 9;
    FilBuffer b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b[3], 9);
    // Clone copies the bytes, so the write to c must leave b unchanged.
    FilBuffer c = b.Clone();
    c[3] = 1;
    EXPECT_EQ(b[3], 9);
}

TEST_F(FilTest, PositionedReadsAndWrites) {
    const std::string hundred(100, 'a');
    // Writing does not create the missing folder. It gives 0, and the same write succeeds once the
    // folder is there.
    ASSERT_EQ(FIL_WriteFile("save/x.dat", hundred.data(), 100), 0); // no folder yet
    ASSERT_TRUE(dir_.MakeDir("game/save"));
    ASSERT_EQ(FIL_WriteFile("SAVE\\x.dat", hundred.data(), 100), 100);
    EXPECT_EQ(dir_.ReadFile("game/save/x.dat"), hundred);

    const char sixteen[] = "0123456789abcdef";
    // The offset comes before the length. Writing 16 bytes at 25000 into a file of 100 grows it to
    // 25016, and the gap of 24900 bytes reads as zeros.
    EXPECT_EQ(FIL_WriteAt("save/x.dat", sixteen, 25000, 16), 16);
    const std::string grown = dir_.ReadFile("game/save/x.dat");
    ASSERT_EQ(grown.size(), 25016u);
    EXPECT_EQ(grown.substr(0, 100), hundred);
    EXPECT_EQ(grown.substr(100, 24900), std::string(24900, '\0'));
    EXPECT_EQ(grown.substr(25000), "0123456789abcdef");

    // Never truncates; creates a missing file.
    EXPECT_EQ(FIL_WriteAt("save/x.dat", "ZZ", 1, 2), 2);
    EXPECT_EQ(dir_.ReadFile("game/save/x.dat").size(), 25016u);
    EXPECT_EQ(FIL_WriteAt("save/new.dat", "Q", 3, 1), 1);
    EXPECT_EQ(dir_.ReadFile("game/save/new.dat"), std::string("\0\0\0Q", 4));

    char buf[8] = {};
    // Only 4 bytes lie between 25012 and the end at 25016, so a request for 8 is cut short and
    // returns the count it got.
    EXPECT_EQ(FIL_ReadAt("save/x.dat", buf, 25012, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_EQ(FIL_ReadFile("save/x.dat", buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "aZZa");
    EXPECT_EQ(FIL_ReadFile("nothing", buf, 4), 0);
    EXPECT_EQ(FIL_AppendFile("save/new.dat", "RS", 2), 2);
    EXPECT_EQ(dir_.ReadFile("game/save/new.dat"), std::string("\0\0\0QRS", 6));
    EXPECT_EQ(FIL_Exists("Save/New.Dat"), 1);
    // A folder does not count as an existing file.
    EXPECT_EQ(FIL_Exists("save"), 0);
    EXPECT_EQ(FIL_DeleteFile("save/new.dat"), 1);
    EXPECT_EQ(FIL_Exists("save/new.dat"), 0);
}

TEST_F(FilTest, FailedWriteAtLeavesOldFileByteIdentical) {
    const std::string old = std::string(100, 'o');
    ASSERT_TRUE(dir_.WriteFile("game/x.dat", old));
    {
        // A file-size limit makes the write of the patched copy fail part-way (it binds the superuser too).
        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // reports an error instead.
        void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights. The patched copy needs 25016 bytes and cannot fit in 4096.
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int written = FIL_WriteAt("x.dat", "0123456789abcdef", 25000, 16);
        // Limit and signal handling apply to the whole process, so both are put back before
        // anything is checked.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
        EXPECT_EQ(written, 0);
    }
    EXPECT_EQ(dir_.ReadFile("game/x.dat"), old);

    // Permission bits do not stop the superuser, so this part would prove nothing there.
    if (geteuid() != 0) {
        ASSERT_TRUE(dir_.WriteFile("game/ro/x.dat", std::string("original")));
        ASSERT_EQ(chmod(dir_.Join("game/ro").c_str(), 0555), 0); // the folder refuses the temporary file
        EXPECT_EQ(FIL_WriteAt("ro/x.dat", "new", 2, 3), 0);
        EXPECT_EQ(FIL_WriteFile("ro/x.dat", "new", 3), 0);
        // Write permission returns so that the temporary folder can be removed afterwards.
        chmod(dir_.Join("game/ro").c_str(), 0755);
        EXPECT_EQ(dir_.ReadFile("game/ro/x.dat"), "original");
    }
}

TEST_F(FilTest, FileNameHelpers) {
    struct {
        const char* name;
        const char* ext;
    } exts[] = {{"a.b.c", "c"}, {"noext", nullptr}, {".hidden", nullptr}, {"x.", ""}, {"dir\\f.sdt", "sdt"}};
    for (const auto& c : exts) {
        const char* e = FIL_GetExt(c.name);
        if (c.ext) {
            ASSERT_NE(e, nullptr) << c.name;
            EXPECT_STREQ(e, c.ext);
        } else {
            EXPECT_EQ(e, nullptr) << c.name;
        }
    }
    std::string t;
    EXPECT_EQ(FIL_ChangeExt(t, "bg.01.bmp", "tga"), 1);
    EXPECT_EQ(t, "bg.01.tga");
    // A null name means that the path already in t is changed in place.
    EXPECT_EQ(FIL_ChangeExt(t, nullptr, "png"), 1);
    EXPECT_EQ(t, "bg.01.png");
    EXPECT_EQ(FIL_ChangeExt(t, ".rc", "x"), 0);

    // Both kinds of slash separate folders. A name without any gives null and not the name itself.
    EXPECT_STREQ(FIL_GetFileName("a\\b/c.txt"), "c.txt");
    EXPECT_EQ(FIL_GetFileName("c.txt"), nullptr);
    EXPECT_EQ(FIL_CutFileName(t, "C:\\game\\grp\\bg.bmp"), 1);
    EXPECT_EQ(t, "C:\\game\\grp");
    EXPECT_EQ(FIL_CutFileName(t, "plain"), 0);

    FilPath p;
    // The path is built as by printf and then split. The folder keeps its last slash and the
    // extension keeps its dot, unlike the result of FIL_GetExt.
    FIL_SplitPath(&p, "C:%s/%s.%s", "\\data\\grp", "bg01", "bmp");
    EXPECT_EQ(p.drive, "C:");
    EXPECT_EQ(p.dir, "\\data\\grp/");
    EXPECT_EQ(p.name, "bg01");
    EXPECT_EQ(p.ext, ".bmp");
    EXPECT_EQ(p.driveDir, "C:\\data\\grp/");
    EXPECT_EQ(p.nameExt, "bg01.bmp");
    // The same object is used again, so drive and folder from the first call must be emptied.
    FIL_SplitPath(&p, "%s", "name");
    EXPECT_EQ(p.drive, "");
    EXPECT_EQ(p.dir, "");
    EXPECT_EQ(p.nameExt, "name");
}

TEST_F(FilTest, DeleteFolderNeverFollowsLinks) {
    tk::TempDir outside;
    ASSERT_TRUE(outside.WriteFile("keep/precious.txt", std::string("keep")));
    ASSERT_TRUE(dir_.WriteFile("game/tree/a.txt", std::string("a")));
    ASSERT_TRUE(dir_.WriteFile("game/tree/sub/b.txt", std::string("b")));
    // One link leads to a folder and one to a file outside the tree. Deleting must remove the
    // links themselves and leave their targets alone.
    ASSERT_EQ(symlink(outside.Join("keep").c_str(), dir_.Join("game/tree/sub/link").c_str()), 0);
    ASSERT_EQ(symlink(outside.Join("keep/precious.txt").c_str(), dir_.Join("game/tree/filelink").c_str()), 0);

    EXPECT_EQ(FIL_DeleteFolder("Tree"), 1);
    struct stat st;
    // lstat does not follow links, so its failure shows that nothing at all is left under that
    // name.
    EXPECT_NE(lstat(dir_.Join("game/tree").c_str(), &st), 0);
    EXPECT_EQ(outside.ReadFile("keep/precious.txt"), "keep");
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    EXPECT_EQ(FIL_DeleteFolder("tree"), 0); // gone
}

TEST_F(FilTest, CopyFolderCopiesTreeAndReportsPaths) {
    ASSERT_TRUE(dir_.WriteFile("game/src/a.txt", std::string("a")));
    ASSERT_TRUE(dir_.WriteFile("game/src/sub/b.txt", std::string("bb")));
    plat::ScopedDebugCapture capture;
    EXPECT_EQ(FIL_CopyFolder("src", "dst/inner", 0), 1);
    EXPECT_EQ(dir_.ReadFile("game/dst/inner/a.txt"), "a");
    EXPECT_EQ(dir_.ReadFile("game/dst/inner/sub/b.txt"), "bb");
    EXPECT_NE(capture.Text().find("sub/b.txt\n"), std::string::npos);

    // The source now differs from the copy, so an overwritten target would show in its contents.
    ASSERT_TRUE(dir_.WriteFile("game/src/a.txt", std::string("changed")));
    FilCopyJob job;
    ASSERT_EQ(FIL_CopyJobInit("src", "dst/inner", 1, &job), 1);
    int steps = 0;
    while (FIL_CopyJobStep(&job)) steps++;
    // One step for each of the two files; the folder sub takes none of its own.
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(job.failed, 2); // both exist already
    EXPECT_EQ(dir_.ReadFile("game/dst/inner/a.txt"), "a");
    EXPECT_EQ(FIL_CopyJobInit("nosuch", "dst", 0, &job), 0);
}

TEST_F(FilTest, FindWalksPatternsDepthFirst) {
    ASSERT_TRUE(dir_.WriteFile("game/d/A.SDT", std::string("1")));
    ASSERT_TRUE(dir_.WriteFile("game/d/b.txt", std::string("1")));
    ASSERT_TRUE(dir_.WriteFile("game/d/sub/c.sdt", std::string("1")));
    ASSERT_TRUE(dir_.WriteFile("game/d/noext", std::string("1")));
    auto collect = [](const char* pattern, int subdirs) {
        FilFind f;
        std::vector<std::string> out;
        FIL_FindInit(pattern, subdirs, &f);
        while (FIL_FindNext(&f)) out.push_back(f.data.folder + f.data.name);
        return out;
    };
    // The result carries the folder name as it is on disk and a forward slash, not the spelling of
    // the pattern.
    EXPECT_EQ(collect("D\\*.sdt", 0), (std::vector<std::string>{"d/A.SDT"}));
    EXPECT_EQ(collect("d/*.sdt", 1), (std::vector<std::string>{"d/A.SDT", "d/sub/c.sdt"}));
    // The pattern *.* also matches a name without a dot, and folders are reported along with
    // files.
    EXPECT_EQ(collect("d/*.*", 0), (std::vector<std::string>{"d/A.SDT", "d/b.txt", "d/noext", "d/sub"}));
    EXPECT_EQ(collect("d/?.TXT", 0), (std::vector<std::string>{"d/b.txt"}));

    const struct {
        const char* pattern;
        const char* name;
        int match;
    } cases[] = {{"*", "x", 1},        {"*.*", "noext", 1}, {"a*c", "ABBC", 1}, {"a?c", "ac", 0},
                 {"*.sdt", "x.sd", 0}, {"**a", "a", 1},     {"", "", 1},        {"x*", "", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FIL_MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FilTest, DialogsGoThroughHost) {
    // The path names a file, and only its folder part is kept for the dialogs.
    FIL_SetDialogDir("/data/scripts/a.sdt", 1);
    FIL_SetDialogExt("sdt");
    EXPECT_STREQ(FIL_GetDialogDir(), "/data/scripts");
    // Answers are used in order: the first dialog gets a path, and the second gets none and so
    // returns null.
    plat::host::QueueFileDialogAnswers({std::string("/data/scripts/b.sdt"), std::nullopt});
    const char* chosen = FIL_ChooseOpenFile(0, "Scripts|*.sdt;*.txt|All|*.*");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "/data/scripts/b.sdt");
    EXPECT_EQ(FIL_ChooseSaveFile(0, "All|*.*"), nullptr);
    const auto records = plat::host::TakeFileDialogRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].request.folder, "/data/scripts");
    // The pairs of label and patterns split by bars become entries joined by two semicolons, with
    // spaces between the patterns.
    EXPECT_EQ(records[0].request.filter, "Scripts (*.sdt *.txt);;All (*.*)");
    EXPECT_EQ(records[1].request.default_ext, "sdt");
    plat::host::ClearFileDialogScript();
}

} // namespace
