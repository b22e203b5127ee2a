#include <gtest/gtest.h>

#include <string>

#include "platform/system/files.h"
#include "testkit/tempdir.h"

namespace {

using plat::PathMode;

TEST(Resolver, FindsEntriesIgnoringCase) {
    testkit::TempGameDir dir;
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
    testkit::TempGameDir dir;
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
    testkit::TempGameDir dir;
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
    testkit::TempGameDir dir;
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

} // namespace
