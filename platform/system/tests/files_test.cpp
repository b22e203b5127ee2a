/*
 * Exercises the file helpers on real files: whole, positioned and appended writes, reads,
 * listings, links, copies and times. Each test that needs files makes its own TempGameDir, whose
 * "game" folder is the current directory while the object lives. A file set up as "game/x" through
 * the directory object is therefore plain "x" to the helpers. Many tests end by listing the
 * folder, because a write that leaves a temporary file behind, or puts its result under another
 * name, shows up there.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/system/debug.h"
#include "platform/system/files.h"
#include "testkit/platform/tempdir.h"

namespace {

std::string Str(const std::optional<std::vector<uint8_t>>& v) {
    return v ? std::string(v->begin(), v->end()) : std::string("<none>");
}

// Names in the folder besides the given ones (left-over temporary files would show here).
std::vector<std::string> Names(const std::string& folder) {
    // A folder that cannot be listed gives an empty result too, so comparing with an empty list
    // does not prove that the folder exists. Callers compare whole vectors, so they also depend on
    // the order in which ListDirectory returns the names.
    std::vector<std::string> out;
    auto list = plat::ListDirectory(folder);
    if (list)
        for (const auto& e : *list) out.push_back(e.name);
    return out;
}

TEST(Files, WholeWritesReplaceAndLeaveNoTemporaryFile) {
    tk::TempGameDir dir;
    ASSERT_TRUE(plat::WriteWholeFile("f.bin", "long contents", 13));
    // The other spelling must find the existing file: the listing below holds one "f.bin", not
    // two. Five bytes over thirteen also show that no tail of the old contents stays.
    ASSERT_TRUE(plat::WriteWholeFile("F.BIN", "short", 5));
    EXPECT_EQ(Str(plat::ReadWholeFile("f.bin")), "short");
    EXPECT_EQ(plat::FileSize("f.bin").value_or(0), 5u);
    ASSERT_TRUE(plat::WriteWholeFile("empty", "", 0));
    EXPECT_EQ(Str(plat::ReadWholeFile("empty")), "");
    EXPECT_EQ(Names("."), (std::vector<std::string>{"empty", "f.bin"}));
    // No folder is created on the way.
    EXPECT_FALSE(plat::WriteWholeFile("nodir/f.bin", "x", 1));
}

TEST(Files, WriteAtPatchesZeroFillsAndNeverTruncates) {
    tk::TempGameDir dir;
    std::vector<uint8_t> old(100);
    // The old bytes are 1 to 100, none of them zero, so old data cannot be mistaken for the zero
    // fill that starts at offset 100.
    for (int i = 0; i < 100; ++i) old[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(plat::WriteWholeFile("data.bin", old.data(), old.size()));
    const char patch[17] = "0123456789abcdef";
    // Only the 16 digits are written, not the terminator of the array, so the file ends at 25000 +
    // 16 = 25016.
    ASSERT_TRUE(plat::WriteFileAt("data.bin", 25000, patch, 16));
    auto got = plat::ReadWholeFile("data.bin");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 25016u);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), got->begin()));
    for (size_t i = 100; i < 25000; ++i) ASSERT_EQ((*got)[i], 0) << i;
    EXPECT_EQ(std::string(got->begin() + 25000, got->end()), "0123456789abcdef");

    // Inside the file: only the region changes, the size stays.
    ASSERT_TRUE(plat::WriteFileAt("data.bin", 2, "XY", 2));
    got = plat::ReadWholeFile("data.bin");
    ASSERT_EQ(got->size(), 25016u);
    // Offsets 1 and 4 are the neighbours of the two patched bytes and still hold their old values,
    // offset + 1.
    EXPECT_EQ((*got)[1], 2);
    EXPECT_EQ((*got)[2], 'X');
    EXPECT_EQ((*got)[3], 'Y');
    EXPECT_EQ((*got)[4], 5);

    // A missing file is created.
    ASSERT_TRUE(plat::WriteFileAt("new.bin", 3, "z", 1));
    // The length is given because the expected text starts with zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(Str(plat::ReadWholeFile("new.bin")), std::string("\0\0\0z", 4));
    ASSERT_TRUE(plat::AppendToFile("new.bin", "!", 1));
    EXPECT_EQ(Str(plat::ReadWholeFile("new.bin")), std::string("\0\0\0z!", 5));
}

TEST(Files, FailedWritesLeaveTheOldFileAlone) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/ro.bin", "original"));
    // The mode of the file itself has to stop the writes. Replacing a file by renaming another
    // over it asks only for write permission on the folder, which is granted here. Unlike the next
    // test this one is not skipped for the super-user, so the refusal is expected there as well.
    chmod(dir.Join("game/ro.bin").c_str(), 0444);
    EXPECT_FALSE(plat::WriteFileAt("ro.bin", 2, "zz", 2));
    EXPECT_FALSE(plat::WriteWholeFile("ro.bin", "zz", 2));
    EXPECT_FALSE(plat::AppendToFile("ro.bin", "zz", 2));
    EXPECT_EQ(dir.ReadFile("game/ro.bin"), "original");

    // A folder in the way of a file.
    ASSERT_TRUE(dir.MakeDir("game/adir"));
    EXPECT_FALSE(plat::WriteWholeFile("adir", "x", 1));
    EXPECT_FALSE(plat::FileExists("adir"));
    EXPECT_FALSE(plat::ReadWholeFile("adir"));
    EXPECT_EQ(Names("."), (std::vector<std::string>{"adir", "ro.bin"}));
}

TEST(Files, FailedWriteIntoALockedFolderLeavesItAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the super-user";
    tk::TempGameDir dir;
    // A folder we may not write into: nothing changes, no temporary file appears.
    ASSERT_TRUE(dir.WriteFile("game/locked/f.bin", "keep"));
    // Without the write bit no entry can be added to the folder, so a replacement cannot even
    // begin; the files in it stay readable.
    chmod(dir.Join("game/locked").c_str(), 0555);
    EXPECT_FALSE(plat::WriteFileAt("locked/f.bin", 0, "zz", 2));
    EXPECT_FALSE(plat::WriteWholeFile("locked/f.bin", "zz", 2));
    // Entries cannot be deleted from a folder without its write bit, so the mode goes back before
    // the directory object ends, and before the checks so that a failed one cannot skip it.
    chmod(dir.Join("game/locked").c_str(), 0755);
    EXPECT_EQ(dir.ReadFile("game/locked/f.bin"), "keep");
    EXPECT_EQ(Names("locked"), std::vector<std::string>{"f.bin"});
}

TEST(Files, WritesKeepTheModeOfTheOldFile) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/m.bin", "1"));
    // A replacement is a new file with a mode of its own, so the old mode has to be carried over.
    // 0640 is neither of the common defaults 0644 and 0600, which makes a match by chance
    // unlikely.
    chmod(dir.Join("game/m.bin").c_str(), 0640);
    ASSERT_TRUE(plat::WriteWholeFile("m.bin", "2", 1));
    struct stat st;
    ASSERT_EQ(stat(dir.Join("game/m.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Files, ReadsAtPositionsAndHandlesSpecialFiles) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/abc.txt", "abcdefgh"));
    char buf[8] = {};
    // Eight bytes are asked for, but from offset 6 only two are left, and the result is the number
    // read. Past the end that is 0, while -1 is kept for a file that cannot be read.
    EXPECT_EQ(plat::ReadFileAt("ABC.TXT", 6, buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "gh");
    EXPECT_EQ(plat::ReadFileAt("abc.txt", 100, buf, 8), 0);
    EXPECT_EQ(plat::ReadFileAt("missing.txt", 0, buf, 8), -1);

    // A FIFO named by data neither hangs the reader nor counts as a file.
    ASSERT_EQ(mkfifo(dir.Join("game/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(plat::FileExists("pipe"));
    EXPECT_FALSE(plat::ReadWholeFile("pipe"));
    plat::ReadOnlyFile f;
    EXPECT_FALSE(f.Open("pipe"));
}

TEST(Files, OpenHandleReadsWithoutASharedPosition) {
    tk::TempGameDir dir;
    std::string content;
    // The low byte of i * 7 runs through all 256 values before it repeats, so a 64-byte block read
    // from a wrong offset differs unless the offset is wrong by a multiple of 256.
    for (int i = 0; i < 4096; ++i) content.push_back(static_cast<char>(i * 7));
    ASSERT_TRUE(dir.WriteFile("game/big.bin", content));
    plat::ReadOnlyFile f;
    ASSERT_TRUE(f.Open("BIG.bin", plat::PathMode::kConfined));
    EXPECT_EQ(f.Size(), 4096u);
    // The path is the name as spelled on disk, not as the caller asked for it.
    EXPECT_EQ(f.Path(), "big.bin");
    std::vector<std::thread> readers;
    std::vector<int> bad(4, 0);
    // Four threads share one handle. If a read moved a common file position, one thread's move
    // would send another to the wrong bytes. Each thread counts its errors in its own element of
    // the vector, so no lock is needed, and the sums are read only after the joins.
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                // Offsets stay below 4000, so the furthest read ends at 3999 + 64 = 4063, inside
                // the 4096 bytes, and a full 64 bytes can be demanded each time.
                uint64_t off = static_cast<uint64_t>((k * 131 + t * 17) % 4000);
                char b[64];
                if (f.ReadAt(off, b, sizeof b) != 64 || std::string(b, 64) != content.substr(off, 64))
                    ++bad[t];
            }
        });
    }
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
    EXPECT_EQ(f.ReadAt(4096, &bad, 1), 0);
    // This offset does not fit the signed type that system reads take and would turn into -1
    // there; it has to count as past the end, giving 0 and not an error.
    EXPECT_EQ(f.ReadAt(UINT64_MAX, &bad, 1), 0);

    // Moving hands the open file over and leaves the source closed, which is why the source is
    // looked at again below.
    plat::ReadOnlyFile moved = std::move(f);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    EXPECT_EQ(moved.ReadAt(0, &bad, 1), -1);
}

TEST(Files, AttributesTellPlainFilesFromTheRest) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/plain.wav", "w"));
    ASSERT_TRUE(dir.WriteFile("game/.hidden.wav", "w"));
    ASSERT_TRUE(dir.WriteFile("game/ro.wav", "w"));
    chmod(dir.Join("game/ro.wav").c_str(), 0444);
    ASSERT_TRUE(dir.MakeDir("game/folder.wav"));
    // The link's text is relative, and the system resolves it from the folder that holds the link,
    // not from the current directory.
    ASSERT_EQ(symlink("plain.wav", dir.Join("game/link.wav").c_str()), 0);

    // Every name after the first departs from a plain file in one way: a leading dot, a missing
    // write bit, being a folder, being a link.
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {{"PLAIN.WAV", true},
                 {".hidden.wav", false},
                 {"ro.wav", false},
                 {"folder.wav", false},
                 {"link.wav", false}};
    for (const Case& c : cases) {
        auto a = plat::GetFileAttributes(c.name, plat::PathMode::kConfined);
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(plat::IsPlainArchiveFile(*a), c.plain) << c.name;
    }
    // The attributes describe the link itself, although what it names is a regular file.
    auto link = plat::GetFileAttributes("link.wav");
    EXPECT_TRUE(link->symlink);
    EXPECT_FALSE(link->regular);
    EXPECT_FALSE(plat::GetFileAttributes("none.wav"));
}

TEST(Files, ListingAndDeletingNeverFollowLinks) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("outside/keep.txt", "keep"));
    ASSERT_TRUE(dir.WriteFile("game/tree/a.txt", "a"));
    // The link leads to a folder outside the tree, so a listing that followed it would report a
    // directory, and a delete that followed it would endanger keep.txt.
    ASSERT_EQ(symlink(dir.Join("outside").c_str(), dir.Join("game/tree/out").c_str()), 0);

    auto list = plat::ListDirectory("TREE");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "a.txt");
    EXPECT_TRUE((*list)[0].attributes.regular);
    EXPECT_EQ((*list)[1].name, "out");
    EXPECT_TRUE((*list)[1].attributes.symlink);
    EXPECT_FALSE((*list)[1].attributes.directory);

    EXPECT_TRUE(plat::DeleteFile("tree/out"));
    EXPECT_TRUE(plat::DeleteFile("tree/A.TXT"));
    EXPECT_FALSE(plat::DeleteFile("tree")); // a folder is not a file
    // Both entries are gone by now, so the folder is empty when it is removed.
    EXPECT_TRUE(plat::RemoveDirectory("tree"));
    EXPECT_EQ(dir.ReadFile("outside/keep.txt"), "keep");
    EXPECT_FALSE(plat::ListDirectory("tree"));
}

// Every write of the programs' own files replaces a link in the file's place and leaves what it names
// alone; reads (the old contents a region write keeps) still go through it. A link to a folder is refused.
TEST(Files, WritesReplaceALinkAndNeverWhatItNames) {
    // The lambdas capture nothing, so they convert to plain function pointers; they name files
    // relative to the current directory and so act on whichever TempGameDir is alive when they are
    // called.
    struct Write {
        const char* what;
        bool (*write)();
        const char* result; // the file's contents after the write, from "outside" = "0123"
    };
    const Write writes[] = {
        {"whole", [] { return plat::WriteWholeFile("f.bin", "new", 3); }, "new"},
        {"at", [] { return plat::WriteFileAt("f.bin", 1, "xy", 2); }, "0xy3"},
        {"regions",
         [] {
             // One region at offset 4, the end of the four bytes "0123", makes the file one byte
             // longer: "0123!".
             return plat::WriteFileRegions("f.bin", {{4, {'!'}}});
         },
         "0123!"},
        {"append", [] { return plat::AppendToFile("f.bin", "45", 2); }, "012345"},
        {"copy", [] { return plat::CopyFile("src.bin", "f.bin", false); }, "src"},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        // Each kind of write gets a fresh folder, because the steps below leave a link and a
        // folder behind.
        tk::TempGameDir dir;
        ASSERT_TRUE(dir.WriteFile("outside", "0123"));
        ASSERT_TRUE(dir.WriteFile("game/src.bin", "src"));
        ASSERT_EQ(symlink(dir.Join("outside").c_str(), dir.Join("game/f.bin").c_str()), 0);
        ASSERT_TRUE(w.write());
        EXPECT_EQ(dir.ReadFile("outside"), "0123");
        auto a = plat::GetFileAttributes("f.bin");
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->regular) << "still a link";
        EXPECT_EQ(Str(plat::ReadWholeFile("f.bin")), w.result);
        EXPECT_EQ(Names("."), (std::vector<std::string>{"f.bin", "src.bin"}));

        // A link that names nothing gives way to the new file as well (a region write starts from nothing).
        ASSERT_TRUE(plat::DeleteFile("f.bin"));
        // A write that followed this link would create "nowhere", so its absence is checked after
        // the write.
        ASSERT_EQ(symlink(dir.Join("nowhere").c_str(), dir.Join("game/f.bin").c_str()), 0);
        ASSERT_TRUE(w.write());
        EXPECT_TRUE(plat::GetFileAttributes("f.bin")->regular);
        EXPECT_FALSE(plat::FileExists(dir.Join("nowhere")));

        // A link to a folder stays, and so does the folder.
        ASSERT_TRUE(plat::DeleteFile("f.bin"));
        ASSERT_TRUE(dir.MakeDir("afolder"));
        // A rename would replace a link to a folder like any other link, so the refusal depends on
        // looking at what the link names first.
        ASSERT_EQ(symlink(dir.Join("afolder").c_str(), dir.Join("game/f.bin").c_str()), 0);
        EXPECT_FALSE(w.write());
        EXPECT_TRUE(plat::GetFileAttributes("f.bin")->symlink);
        EXPECT_EQ(Names(dir.Join("afolder")), std::vector<std::string>{});
    }
}

// A file the person chose is written through a link to it; a copy never goes into a folder that is a link.
TEST(Files, AWriteThroughALinkAndCopiesIntoALinkedFolder) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("outside/doc.txt", "old"));
    ASSERT_EQ(symlink(dir.Join("outside/doc.txt").c_str(), dir.Join("game/doc.txt").c_str()), 0);
    // With kWriteThrough the outcome is the reverse of the test above: the named file changes and
    // the link stays.
    ASSERT_TRUE(
        plat::WriteWholeFile("doc.txt", "new", 3, plat::PathMode::kTrusted, plat::LinkRule::kWriteThrough));
    EXPECT_EQ(dir.ReadFile("outside/doc.txt"), "new");
    EXPECT_TRUE(plat::GetFileAttributes("doc.txt")->symlink);

    ASSERT_TRUE(dir.WriteFile("game/grp/a.bmp", "picture"));
    ASSERT_EQ(symlink(dir.Join("outside").c_str(), dir.Join("game/grp/buf").c_str()), 0);
    // The target folder holds no a.bmp, so the refusal cannot come from the ban on overwriting
    // that the "true" asks for; it comes from the link on the way.
    EXPECT_FALSE(plat::CopyFile("grp/a.bmp", "grp/buf/a.bmp", true, plat::PathMode::kConfined));
    EXPECT_EQ(Names(dir.Join("outside")), std::vector<std::string>{"doc.txt"});
}

TEST(Files, CopyAndTimes) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/src.bin", "source"));
    ASSERT_TRUE(dir.WriteFile("game/dst.bin", "target"));
    // With "true" an existing target is refused, and it is found even though its name is spelled
    // in another case.
    EXPECT_FALSE(plat::CopyFile("src.bin", "DST.bin", true));
    EXPECT_EQ(dir.ReadFile("game/dst.bin"), "target");
    EXPECT_TRUE(plat::CopyFile("SRC.bin", "dst.bin", false));
    EXPECT_EQ(dir.ReadFile("game/dst.bin"), "source");
    EXPECT_FALSE(plat::CopyFile("missing", "x", false));
    EXPECT_FALSE(plat::CopyFile("src.bin", "buf/src.bin", true)); // no folder "buf": nothing is made
    // The error code is read straight after the failed copy, before another call can replace it.
    EXPECT_EQ(plat::LastErrorCode(), ENOENT);
    EXPECT_FALSE(plat::DirectoryExists("buf"));

    // 2024-02-28 16:30:00 UTC, with a fraction of a second.
    timespec times[2] = {{1709137800, 0}, {1709137800, 250000000}};
    // This call goes to the system directly and needs the exact spelling, unlike the helpers
    // below.
    ASSERT_EQ(utimensat(AT_FDCWD, "src.bin", times, 0), 0);
    EXPECT_EQ(plat::LastWriteTimeUtc("Src.Bin").value_or(0), 1709137800);
    EXPECT_EQ(plat::LastWriteTimeNs("src.bin").value_or(0), 1709137800250000000LL);
    EXPECT_FALSE(plat::LastWriteTimeUtc("missing"));
}

TEST(Files, ProcessQueries) {
    std::string self = plat::OwnProgramFile();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self[0], '/');
    EXPECT_TRUE(plat::FileExists(self));
    EXPECT_TRUE(plat::LastWriteTimeUtc(self).has_value());

    std::string before = plat::CurrentDirectory();
    {
        // The directory object changes the current directory when made and puts the earlier one
        // back at the end of the block.
        tk::TempGameDir dir;
        EXPECT_EQ(plat::CurrentDirectory(), dir.GameDir());
    }
    EXPECT_EQ(plat::CurrentDirectory(), before);
}

} // namespace
