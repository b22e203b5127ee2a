// The folders ./dev demo and ./dev quillrun play in (demo/run_folders.sh, run here as ./dev runs it): the
// mini-game's folder is a folder of its own one level below the engine's copy of the demo game, so the flags
// of the "Sys.sav" the engine writes there are the ones the mini-game reads as "../sys.sav".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "minigame/game/play/game_state.h"
#include "minigame/game/settings.h"
#include "testkit/platform/syssave_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Runs the shell words with the folder functions defined; true when they ended with 0.
bool Shell(const std::string& words) {
    const std::string command = "bash -c '. \"" ORR_SOURCE_DIR "/demo/run_folders.sh\" && " + words + "'";
    return std::system(command.c_str()) == 0;
}

// The characters the mini-game playing in "<run>/quillrun" finds unlocked (without a save, the first).
std::vector<bool> Unlocked(const tk::TempDir& dir) {
    CGameState state;
    LoadEngineUnlocks(state, dir.Join("run/quillrun/../sys.sav"));
    return std::vector<bool>(std::begin(state.unlocked), std::end(state.unlocked));
}

// A small demo game: a file, a folder, and the mini-game's folder with a file and a folder of its own.
void WriteData(const tk::TempDir& dir) {
    ASSERT_TRUE(dir.WriteFile("data/Velquor.mpg", "movie"));
    ASSERT_TRUE(dir.WriteFile("data/sdt/EV_0301MORNING.sdt", "script"));
    ASSERT_TRUE(dir.WriteFile("data/quillrun/data.bin", "stage"));
    ASSERT_TRUE(dir.WriteFile("data/quillrun/tex/ti00.cz2", "title"));
    ASSERT_TRUE(dir.WriteFile("data/quillrun/.written", ""));
    ASSERT_TRUE(Shell("touch -d 2001-01-01 \"" + dir.Join("data/quillrun/.written") + "\""));
}

TEST(DemoRunFolders, TheMiniGameReadsTheSaveTheEngineWritesInTheRun) {
    tk::TempDir dir("orr-run-folders");
    WriteData(dir);
    const std::string data = dir.Join("data"), run = dir.Join("run");
    const std::string fresh = "demo_fresh_run \"" + data + "\" \"" + run + "\"";
    const std::string game = "demo_game_folder \"" + data + "\" \"" + run + "\"";
    ASSERT_TRUE(Shell(fresh));
    // The engine's copy: files copied, folders linked; the mini-game's folder a folder of its own below it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run + "/Velquor.mpg")));
    EXPECT_TRUE(fs::is_symlink(run + "/sdt"));
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(run + "/quillrun")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run + "/quillrun/data.bin")));
    EXPECT_TRUE(fs::is_symlink(run + "/quillrun/tex"));
    EXPECT_TRUE(fs::equivalent(run + "/quillrun/..", run));
    // Without a save only the first character plays; a save whose flag 84 is set unlocks the third too.
    std::vector<bool> first(10, false), third(10, false);
    first[0] = third[0] = third[2] = true;
    EXPECT_EQ(Unlocked(dir), first);
    tk::SysSaveBuilder save;
    save.GameFlag(84, 1);
    ASSERT_TRUE(dir.WriteFile("run/Sys.sav", save.Bytes()));
    EXPECT_EQ(Unlocked(dir), third);

    // The mini-game's own files stay for its next run, and so does the engine's save.
    ASSERT_TRUE(dir.WriteFile("run/quillrun/ranking.dat", "mine"));
    ASSERT_TRUE(Shell(game));
    EXPECT_EQ(dir.ReadFile("run/quillrun/ranking.dat"), "mine");
    EXPECT_EQ(Unlocked(dir), third);
    // Rewritten data replace the mini-game's folder, not the engine's save.
    ASSERT_TRUE(Shell("touch -d 2002-01-01 \"" + run + "/quillrun/.written\" && touch \"" + data +
                      "/quillrun/.written\""));
    ASSERT_TRUE(Shell(game));
    EXPECT_FALSE(fs::exists(run + "/quillrun/ranking.dat"));
    EXPECT_TRUE(fs::is_regular_file(run + "/quillrun/data.bin"));
    EXPECT_EQ(Unlocked(dir), third);
    // The link an older layout left in its place becomes a folder of its own.
    fs::remove_all(run + "/quillrun");
    fs::create_directory_symlink(data + "/quillrun", run + "/quillrun");
    ASSERT_TRUE(Shell(game));
    ASSERT_FALSE(fs::is_symlink(run + "/quillrun"));
    EXPECT_TRUE(fs::equivalent(run + "/quillrun/..", run));
    EXPECT_EQ(Unlocked(dir), third);

    // A new demo run starts without the earlier save.
    ASSERT_TRUE(Shell(fresh));
    EXPECT_FALSE(fs::exists(run + "/Sys.sav"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(run + "/quillrun")));
}

// The runtime folder of a program on the user's display: the user's own, else the programs' own private
// folder, else the caller's.
TEST(DemoRunFolders, ARuntimeFolderIsAlwaysGiven) {
    tk::TempDir dir("orr-run-folders");
    const std::string out = dir.Join("out");
    auto told = [&](const std::string& env, const std::string& fallback) {
        EXPECT_TRUE(Shell(env + " demo_runtime_dir \"" + fallback + "\" >\"" + out + "\""));
        std::string s = dir.ReadFile("out");
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    };
    EXPECT_EQ(told("XDG_RUNTIME_DIR=/run/user/mine", "/unused"), "/run/user/mine");
    const std::string own = dir.Join("orrisen-" + std::to_string(getuid()));
    EXPECT_EQ(told("XDG_RUNTIME_DIR= TMPDIR=\"" + dir.Path() + "\"", "/unused"), own);
    struct stat st {};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One open to others is not taken.
    ASSERT_EQ(chmod(own.c_str(), 0755), 0);
    EXPECT_EQ(told("XDG_RUNTIME_DIR= TMPDIR=\"" + dir.Path() + "\"", "/fallback"), "/fallback");
}

} // namespace
