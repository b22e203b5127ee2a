// The demo writer's unlock of all ten characters in the engine's system save, read back as the mini-game
// reads it from its folder below.
#include "demo/quillrun/quillrun_demo_unlock.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "minigame/game/play/game_state.h"
#include "minigame/game/settings.h"
#include "testkit/platform/syssave_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

// ReadFile gives a string and the save builder a byte vector; this brings both to one type for
// comparing.
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The characters the mini-game in "<folder>/quillrun" finds unlocked.
std::vector<bool> UnlockedSeenFromBelow(const tk::TempDir& dir) {
    CGameState state;
    // The path goes through the mini-game's folder, so each test makes that folder first. Lower
    // case is asked for even where the file is "Sys.sav".
    EXPECT_EQ(LoadEngineUnlocks(state, dir.Join("quillrun/../sys.sav")), 0);
    return std::vector<bool>(std::begin(state.unlocked), std::end(state.unlocked));
}

TEST(DemoUnlock, AMissingSaveIsWrittenFreshWithTheNineFlagsOnly) {
    tk::TempDir dir("orr-qr-unlock");
    ASSERT_TRUE(dir.MakeDir("quillrun"));
    ASSERT_TRUE(tk::UnlockAllCharacters(dir.Path()));
    const std::vector<uint8_t> file = Bytes(dir.ReadFile("Sys.sav"));
    ASSERT_EQ(file.size(), tk::SysSaveBuilder::kSize);
    tk::SysSaveBuilder expected;
    for (int flag : {83, 84, 85, 86, 88, 89, 90, 93}) expected.GameFlag(flag, 1);
    // Comparing whole files also catches a stray change outside the listed flags.
    EXPECT_EQ(file, expected.Bytes());
    EXPECT_EQ(UnlockedSeenFromBelow(dir), std::vector<bool>(10, true));
}

TEST(DemoUnlock, AnExistingSaveKeepsItsNameAndEveryOtherByte) {
    tk::TempDir dir("orr-qr-unlock");
    ASSERT_TRUE(dir.MakeDir("quillrun"));
    tk::SysSaveBuilder old;
    // The old values cover the cases: 84 holds 7 and must become 1, 93 holds 0 and must become 1,
    // and 87 is not in the list and must keep its 1.
    old.ViewFlag(0, 7).Replay(3).ReadMessage(2, 5).GameFlag(84, 7).GameFlag(87, 1).GameFlag(93, 0);
    ASSERT_TRUE(dir.WriteFile("sys.sav", old.Bytes()));
    ASSERT_TRUE(tk::UnlockAllCharacters(dir.Path()));
    // Where the file system ignores case both names find the same file, which is allowed. Only two
    // different files fail.
    EXPECT_FALSE(std::filesystem::exists(dir.Join("Sys.sav")) &&
                 !std::filesystem::equivalent(dir.Join("Sys.sav"), dir.Join("sys.sav")))
        << "no second save beside the engine's";
    const std::vector<uint8_t> file = Bytes(dir.ReadFile("sys.sav"));
    tk::SysSaveBuilder expected = old;
    for (int flag : {83, 84, 85, 86, 88, 89, 90, 93}) expected.GameFlag(flag, 1);
    EXPECT_EQ(file, expected.Bytes());
    EXPECT_EQ(UnlockedSeenFromBelow(dir), std::vector<bool>(10, true));
}

TEST(DemoUnlock, AFolderThatIsNotThereIsAFailure) {
    tk::TempDir dir("orr-qr-unlock");
    // The writer must report the failure and must not make the folder itself, which the next line
    // checks.
    EXPECT_FALSE(tk::UnlockAllCharacters(dir.Join("missing")));
    EXPECT_FALSE(std::filesystem::exists(dir.Join("missing")));
}

} // namespace
