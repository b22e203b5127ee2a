#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/files.h"
#include "testkit/platform/tempdir.h"

namespace {

using plat::PathMode;

TEST(Resolver, FindsEntriesIgnoringCase) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/grp/bg01.bmp", "bg"));
    ASSERT_TRUE(dir.WriteFile("game/a.txt", "lower"));
    ASSERT_TRUE(dir.WriteFile("game/A.TXT", "upper"));
    ASSERT_TRUE(dir.WriteFile("game/B.txt", "B"));
    ASSERT_TRUE(dir.WriteFile("game/b.TXT", "b"));

    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"GRP\\Bg01.BMP", "grp/bg01.bmp"},
        {"grp/bg01.bmp", "grp/bg01.bmp"},
        {"grp\\\\BG01.bmp", "grp/bg01.bmp"}, // doubled separators
        {"./Grp/./bg01.BMP", "grp/bg01.bmp"},
        {"a.txt", "a.txt"}, // exact match wins over the other spelling
        {"A.TXT", "A.TXT"},
        {"b.txt", "B.txt"}, // no exact match: the first bytewise of the equal names
        {"B.TXT", "B.txt"},
        {"grp\\missing.bmp", "grp/missing.bmp"},
        {"New\\Sub\\f.dat", "New/Sub/f.dat"}, // missing parts keep the case written
    };
    for (const Case& c : cases) {
        auto r = plat::ResolvePath(c.name, PathMode::kConfined);
        ASSERT_TRUE(r.has_value()) << c.name;
        EXPECT_EQ(*r, c.expected) << c.name;
    }
    auto lower = plat::ReadWholeFile("b.txt");
    ASSERT_TRUE(lower);
    EXPECT_EQ(std::string(lower->begin(), lower->end()), "B");
}

TEST(Resolver, CreatesInsideAnExistingFolderOfOtherCase) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.MakeDir("game/save"));
    ASSERT_TRUE(plat::WriteWholeFile("SAVE\\x.dat", "xy", 2));
    EXPECT_EQ(dir.ReadFile("game/save/x.dat"), "xy");
    ASSERT_TRUE(plat::CreateDirectory("Buf"));
    ASSERT_TRUE(plat::CreateDirectory("BUF")); // the same folder, already there
    auto list = plat::ListDirectory(".");
    ASSERT_TRUE(list);
    std::string names;
    for (const auto& e : *list) names += e.name + ",";
    EXPECT_EQ(names, "Buf,save,");
}

TEST(Resolver, ConfinedModeRefusesNamesLeavingTheFolder) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("secret.txt", "outside"));
    ASSERT_TRUE(dir.WriteFile("game/ok.txt", "inside"));
    const std::string refused[] = {
        "",
        "/etc/passwd",
        "\\secret.txt",
        "C:\\secret.txt",
        "c:secret.txt",
        "..\\secret.txt",
        "grp/../../secret.txt",
        "a/..",
        std::string("ok.txt\0.bmp", 11),
        "\\\\",
    };
    for (const std::string& name : refused) {
        EXPECT_FALSE(plat::IsConfinedName(name)) << name;
        EXPECT_FALSE(plat::ResolvePath(name, PathMode::kConfined).has_value()) << name;
        EXPECT_FALSE(plat::FileExists(name, PathMode::kConfined)) << name;
        EXPECT_FALSE(plat::ReadWholeFile(name, PathMode::kConfined).has_value()) << name;
        EXPECT_FALSE(plat::WriteWholeFile(name, "x", 1, PathMode::kConfined)) << name;
    }
    EXPECT_EQ(dir.ReadFile("secret.txt"), "outside");
    // Dots inside names stay usable; only a whole ".." component is refused.
    EXPECT_TRUE(plat::IsConfinedName("..ok"));
    EXPECT_TRUE(plat::IsConfinedName("dir\\file..bmp"));
    EXPECT_FALSE(plat::IsConfinedName("a..b/../x"));
    EXPECT_TRUE(plat::FileExists("OK.TXT", PathMode::kConfined));
}

TEST(Resolver, TrustedNamesMayLeaveTheFolder) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("Sys.sav", "sav"));
    auto r = plat::ResolvePath("../sys.SAV");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "../Sys.sav");
    EXPECT_TRUE(plat::FileExists(dir.Join("SYS.SAV")));
    // A base folder other than the current one.
    auto b = plat::ResolvePath(dir.Path(), "GAME", PathMode::kConfined);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, dir.Join("game"));
}

// Sets a folder's last-write time to a fixed moment long past (plus `seconds`), so its listing is kept.
void MakeOld(const std::string& path, int seconds = 0) {
    struct timespec times[2];
    times[0].tv_sec = 1700000000 + seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A folder's listing is kept while the folder is unchanged: a lookup after an entry is added, removed or
// renamed sees the folder as it is, with the exact-match and first-bytewise rules as before.
TEST(Resolver, KeptListingsFollowTheFolder) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/grp/Data.bin", "1"));
    ASSERT_TRUE(dir.WriteFile("game/grp/other.bin", "2"));
    const std::string grp = dir.Join("game/grp");
    auto resolve = [](const char* name) {
        return plat::ResolvePath(name, PathMode::kConfined).value_or("?");
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        const char* expected;
    };
    const Step steps[] = {
        {"first listing", [] {}, "grp\\DATA.BIN", "grp/Data.bin"},
        {"kept", [] {}, "grp\\data.bin", "grp/Data.bin"},
        {"a name that sorts first is added", [&] { ASSERT_TRUE(dir.WriteFile("game/grp/DATA.bin", "3")); },
         "grp\\data.BIN", "grp/DATA.bin"},
        {"the exact name still wins", [] {}, "grp\\Data.bin", "grp/Data.bin"},
        {"both are removed",
         [&] {
             ASSERT_EQ(unlink((grp + "/DATA.bin").c_str()), 0);
             ASSERT_EQ(unlink((grp + "/Data.bin").c_str()), 0);
         },
         "grp\\DATA.BIN", "grp/DATA.BIN"},
        {"one is renamed into the name",
         [&] { ASSERT_EQ(rename((grp + "/other.bin").c_str(), (grp + "/data.bin").c_str()), 0); },
         "grp\\DATA.BIN", "grp/data.bin"},
    };
    int age = 0;
    for (const Step& s : steps) {
        s.change();
        MakeOld(grp, age += 10); // each change leaves a different, settled time
        EXPECT_EQ(resolve(s.name), s.expected) << s.what;
    }
    // A folder put in the place of another (another inode) is listed anew even with the same time.
    ASSERT_TRUE(dir.WriteFile("game/grp2/DATA.BIN", "4"));
    MakeOld(grp, 99);
    MakeOld(dir.Join("game/grp2"), 99);
    EXPECT_EQ(resolve("grp\\Data.Bin"), "grp/data.bin");
    ASSERT_EQ(rename(grp.c_str(), dir.Join("game/grp-old").c_str()), 0);
    ASSERT_EQ(rename(dir.Join("game/grp2").c_str(), grp.c_str()), 0);
    EXPECT_EQ(resolve("grp\\Data.Bin"), "grp/DATA.BIN");
}

// Trusted listings are kept however fresh the folder, and this process's own changes drop them: with the
// folder's time held still, only the change count shows that the folder moved. A change from outside is
// seen once the listings are forgotten.
TEST(Resolver, TrustedListingsFollowThisProcessesChanges) {
    tk::TempGameDir dir;
    ASSERT_TRUE(dir.WriteFile("game/grp/Data.bin", "1"));
    const std::string grp = dir.Join("game/grp");
    plat::TrustFolderListingsForTests(true);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool counted; // FileChangeCount moves
        const char* name;
        const char* expected;
    };
    const Step steps[] = {
        {"first listing", [] {}, false, "grp\\DATA.BIN", "grp/Data.bin"},
        {"written here", [] { ASSERT_TRUE(plat::WriteWholeFile("grp/New.bin", "n", 1)); }, true,
         "grp\\NEW.BIN", "grp/New.bin"},
        {"renamed here", [] { ASSERT_TRUE(plat::RenameFile("grp/New.bin", "grp/Moved.bin")); }, true,
         "grp\\NEW.BIN", "grp/NEW.BIN"},
        {"deleted here", [] { ASSERT_TRUE(plat::DeleteFile("grp/Data.bin")); }, true, "grp\\DATA.BIN",
         "grp/DATA.BIN"},
        {"a copy that cannot start changes nothing",
         [] { ASSERT_FALSE(plat::CopyFile("grp/Moved.bin", "grp/buf/Moved.bin", true)); }, false,
         "grp\\MOVED.BIN", "grp/Moved.bin"},
        {"written from outside: the listing is kept",
         [&] { ASSERT_TRUE(dir.WriteFile("game/grp/Out.bin", "o")); }, false, "grp\\OUT.BIN", "grp/OUT.BIN"},
        {"forgotten", [] { plat::ForgetFolderListingsForTests(); }, false, "grp\\OUT.BIN", "grp/Out.bin"},
    };
    for (const Step& s : steps) {
        const uint64_t before = plat::FileChangeCount();
        s.change();
        MakeOld(grp);
        EXPECT_EQ(plat::FileChangeCount() != before, s.counted) << s.what;
        EXPECT_EQ(plat::ResolvePath(s.name, PathMode::kConfined).value_or("?"), s.expected) << s.what;
    }
    plat::TrustFolderListingsForTests(false);
}

} // namespace
