// "system.sav" and the unlocks read from the engine's system save.
#include "minigame/game/settings.h"

#include <filesystem>
#include <memory>

#include "minigame/framework/file.h"
#include "minigame/game/tests/game_fixture.h"
#include "testkit/minigame/quillrun_files.h"
#include "testkit/platform/syssave_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

// symlink_status looks at the entry itself and does not follow it, so a link to a regular file
// gives false here. The error_code overload also turns a missing path into false instead of an
// exception.
bool IsPlainFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

// The application's side: a device that is windowed or not, its lock, the posts and the volumes.
class FakeHost : public CSettingsHost {
  public:
    CDeviceLock& GetDeviceLock() override { return lock; }
    // Notes whether the caller held the lock at the moment it asked: exactly one user counts as
    // held. Each call overwrites insideLock, so a test sees the answer to the last question.
    bool IsDeviceWindowed() override {
        insideLock = lock.users == 1;
        return windowed;
    }
    void PostToMainWindow(uint32_t message) override { posts.push_back(message); }
    int32_t GetMusicVolume() override { return music; }
    void SetMusicVolume(int32_t v) override { music = v; }
    int32_t GetSeVolume() override { return se; }
    void SetSeVolume(int32_t v) override { se = v; }
    int32_t GetVoiceVolume() override { return voice; }
    void SetVoiceVolume(int32_t v) override { voice = v; }

    // Held by pointer: the lock's destructor may throw, which a test fixture's may not.
    std::unique_ptr<CDeviceLock> lockHolder = std::make_unique<CDeviceLock>();
    // Must stay declared after lockHolder: members are initialised in declaration order, and this
    // reference is bound to the object the holder has just made.
    CDeviceLock& lock = *lockHolder;
    bool windowed = false;
    bool insideLock = false;
    std::vector<uint32_t> posts;
    int32_t music = 0, se = 0, voice = 0;
};

class SettingsTest : public GameStateTest {
  protected:
    tk::TempDir dir{"orr-settings"};
    FakeHost host;
    std::string Write(const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(dir.WriteFile("system.sav", bytes));
        return dir.Join("system.sav");
    }
};

} // namespace

// The file's first word is compared with the device: 1 stands for windowed and the other words
// tried here for full screen. A message is posted when the two disagree, so word 2 on a windowed
// device posts just as 0 does, while 0 on a full-screen device stays silent.
TEST_F(SettingsTest, DisplayModeWordAgainstTheDevice) {
    struct Case {
        int32_t word;
        bool windowed;
        bool posts;
    };
    const Case cases[] = {{1, true, false}, {1, false, true},  {0, true, true},
                          {2, true, true},  {0, false, false}, {INT32_MIN, true, true}};
    for (const Case& c : cases) {
        host.posts.clear();
        host.windowed = c.windowed;
        LoadSettings(host, State(), Write(tk::SystemSav(c.word, 1, 1, 0, 0, 0, 0)));
        EXPECT_EQ(host.posts, c.posts ? std::vector<uint32_t>{0x8001} : std::vector<uint32_t>{})
            << c.word << " " << c.windowed;
        EXPECT_TRUE(host.insideLock);
        EXPECT_EQ(host.lock.users, 0);
    }
}

TEST_F(SettingsTest, LevelOptionAndVolumes) {
    // Level 5 falls back to 1 and option word 7 counts as set. Volumes are held to -10000..0: 500
    // becomes 0, -20000 becomes -10000, and -300 lies inside and passes unchanged.
    LoadSettings(host, State(), Write(tk::SystemSav(0, 5, 7, 99, 500, -20000, -300)));
    EXPECT_EQ(State().level, 1);
    EXPECT_TRUE(State().optionFlag);
    EXPECT_EQ(host.music, 0);
    EXPECT_EQ(host.se, -10000);
    EXPECT_EQ(host.voice, -300);
    LoadSettings(host, State(), Write(tk::SystemSav(0, 2, 0, 0, INT32_MIN, INT32_MAX, 0)));
    EXPECT_EQ(State().level, 2);
    EXPECT_FALSE(State().optionFlag);
    EXPECT_EQ(host.music, -10000);
    EXPECT_EQ(host.se, 0);
    // The level is 2 from the load before, so reading 1 afterwards shows that a level out of range
    // is replaced by 1 and does not leave the old value standing.
    LoadSettings(host, State(), Write(tk::SystemSav(0, INT32_MAX, 0, 0, 0, 0, 0)));
    EXPECT_EQ(State().level, 1);
}

TEST_F(SettingsTest, WrongSizeChangesNothingAndMissingAsksForFullScreen) {
    host.windowed = true;
    std::vector<uint8_t> longer = tk::SystemSav(0, 2, 0, 0, -5, -5, -5);
    longer.push_back(0);
    for (const auto& bytes : {longer, std::vector<uint8_t>{}, std::vector<uint8_t>(27, 0)}) {
        LoadSettings(host, State(), Write(bytes));
        EXPECT_TRUE(host.posts.empty()) << bytes.size();
        EXPECT_EQ(State().level, 1);
        EXPECT_TRUE(State().optionFlag);
        EXPECT_EQ(host.music, 0);
    }
    // A missing file is handled apart from one of the wrong size: it counts as a wish for full
    // screen, so a windowed device gets the message and a full-screen one does not.
    LoadSettings(host, State(), dir.Join("missing.sav"));
    EXPECT_EQ(host.posts, std::vector<uint32_t>{0x8001});
    host.posts.clear();
    host.windowed = false;
    LoadSettings(host, State(), dir.Join("missing.sav"));
    EXPECT_TRUE(host.posts.empty());
}

// A "system.sav" that is a link to a file outside the folder is read through, and the save puts a file of
// the folder's own in its place: the file the link named stays as it was.
TEST_F(SettingsTest, ALinkInTheFilesPlaceIsReplacedNotWrittenThrough) {
    tk::TempDir outside("orr-outside");
    ASSERT_TRUE(outside.WriteFile("kept.sav", tk::SystemSav(1, 2, 1, 0, 0, 0, 0)));
    std::filesystem::create_symlink(outside.Join("kept.sav"), dir.Join("system.sav"));
    host.windowed = true;
    LoadSettings(host, State(), dir.Join("system.sav"));
    EXPECT_EQ(State().level, 2);
    // Makes the saved content differ from the linked file's level 2; with equal content a write
    // through the link would go unnoticed.
    SetGameLevel(0);
    ASSERT_EQ(SaveSettings(host, State(), dir.Join("system.sav")), 0);
    const std::vector<uint8_t> kept = tk::SystemSav(1, 2, 1, 0, 0, 0, 0);
    EXPECT_EQ(outside.ReadFile("kept.sav"), std::string(kept.begin(), kept.end()));
    EXPECT_TRUE(IsPlainFile(dir.Join("system.sav")));
    EXPECT_EQ(dir.ReadFile("system.sav").size(), 28u);
}

TEST_F(SettingsTest, SaveThenLoadGivesTheSameState) {
    host.windowed = true;
    SetGameLevel(0);
    SetOptionFlag(false);
    host.music = -1200;
    host.se = -30;
    host.voice = -10000;
    const std::string path = dir.Join("system.sav");
    ASSERT_EQ(SaveSettings(host, State(), path), 0);
    EXPECT_EQ(
        dir.ReadFile("system.sav"),
        std::string(reinterpret_cast<const char*>(tk::SystemSav(1, 0, 0, 0, -1200, -30, -10000).data()), 28));
    FakeHost other;
    other.windowed = true;
    // State() yields a fresh instance after this, so the values checked below come from the file
    // and not from the setters above.
    CGameState::DestroyInstance();
    LoadSettings(other, State(), path);
    EXPECT_EQ(State().level, 0);
    EXPECT_FALSE(State().optionFlag);
    EXPECT_EQ(other.music, -1200);
    EXPECT_EQ(other.se, -30);
    EXPECT_EQ(other.voice, -10000);
    EXPECT_TRUE(other.posts.empty());
    // While a demonstration plays, the player's settings are the ones saved, not the demonstration's.
    State().level = 2;
    State().optionFlag = false;
    State().playback = true;
    // The replay values differ from the player's own in both fields. The getters answer with them
    // during playback, so a save that went through the getters would store level 1 in place of 2.
    State().replayLevel = 1;
    State().replayOptionFlag = true;
    EXPECT_EQ(GetGameLevel(), 1) << "the playback runs at the demonstration's level";
    EXPECT_TRUE(GetOptionFlag());
    ASSERT_EQ(SaveSettings(other, State(), path), 0);
    CGameState::DestroyInstance();
    LoadSettings(other, State(), path);
    EXPECT_EQ(State().level, 2);
    EXPECT_FALSE(State().optionFlag);
    EXPECT_EQ(SaveSettings(other, State(), dir.Join("no/such/folder/system.sav")), -1);
}

namespace {

// "Sys.sav" in a game folder, the mini-game's own folder below it made current.
class UnlockTest : public GameStateTest {
  protected:
    void SetUp() override {
        // The folder is made and entered before RefreshCurrentDirectory, because the tests name
        // the file relative to the mini-game's folder as "../sys.sav".
        GameStateTest::SetUp();
        holder = std::make_unique<tk::TempGameDir>("orr-unlocks");
        ASSERT_TRUE(game().MakeDir("game/minigame"));
        std::filesystem::current_path(game().Join("game/minigame"));
        RefreshCurrentDirectory();
    }
    void TearDown() override {
        holder.reset(); // back to the folder the test started in
        RefreshCurrentDirectory();
        GameStateTest::TearDown();
    }
    tk::TempGameDir& game() { return *holder; }
    std::vector<bool> Unlocked() {
        return std::vector<bool>(std::begin(State().unlocked), std::end(State().unlocked));
    }
    std::unique_ptr<tk::TempGameDir> holder;
};

// Expected unlocks for ten characters: character 0 is open in each list, so Only({4, 5}) is true
// at 0, 4 and 5. Entries must lie in 0..9, as the index is unchecked.
std::vector<bool> Only(std::initializer_list<int> characters) {
    std::vector<bool> out(10, false);
    out[0] = true;
    for (int c : characters) out[size_t(c)] = true;
    return out;
}

} // namespace

TEST_F(UnlockTest, FlagsUnlockByTheTable) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> flags;
        std::vector<bool> unlocked;
    };
    const Case cases[] = {
        {"flag 86 unlocks 4 and 5", {{86, 1}}, Only({4, 5})},
        {"flag 87 unlocks nobody", {{87, 1}}, Only({})},
        {"a flag of 2 unlocks nobody", {{83, 2}}, Only({})},
        {"every flag",
         {{83, 1}, {84, 1}, {85, 1}, {86, 1}, {88, 1}, {89, 1}, {90, 1}, {93, 1}},
         Only({1, 2, 3, 4, 5, 6, 7, 8, 9})},
    };
    // One state serves all the cases, so each load has to clear what the one before unlocked: the
    // flag 87 case runs right after 4 and 5 were opened and expects neither. A flag's value must
    // be 1, as the 2 for flag 83 shows. Eight flags are enough for nine characters because 86
    // opens two.
    for (const Case& c : cases) {
        tk::SysSaveBuilder b;
        for (auto [flag, value] : c.flags) b.GameFlag(flag, value);
        ASSERT_TRUE(game().WriteFile("game/Sys.sav", b.Bytes()));
        EXPECT_EQ(LoadEngineUnlocks(State(), "../sys.sav"), 0) << c.what;
        EXPECT_EQ(Unlocked(), c.unlocked) << c.what;
    }
}

TEST_F(UnlockTest, AShortFileUnlocksOnlyWhatItHolds) {
    tk::SysSaveBuilder b;
    b.GameFlag(83, 1).GameFlag(84, 1);
    // At 25352 bytes the word of flag 83 is whole and that of flag 84 is cut away; one byte less,
    // tried below, loses flag 83 too.
    ASSERT_TRUE(game().WriteFile("game/Sys.sav", b.Truncated(25352)));
    EXPECT_EQ(LoadEngineUnlocks(State(), "../sys.sav"), 0);
    EXPECT_EQ(Unlocked(), Only({1}));
    // Words cut in the middle are not read.
    for (size_t n : {size_t(25015), size_t(25017), size_t(25351), size_t(0)}) {
        ASSERT_TRUE(game().WriteFile("game/Sys.sav", b.Truncated(n)));
        EXPECT_EQ(LoadEngineUnlocks(State(), "../sys.sav"), 0) << n;
        EXPECT_EQ(Unlocked(), Only({})) << n;
    }
    std::filesystem::remove(game().Join("game/Sys.sav"));
    // A stale unlock, to show that a failed load also resets the list to character 0 alone and
    // does not merely return -1.
    State().unlocked[3] = true;
    EXPECT_EQ(LoadEngineUnlocks(State(), "../sys.sav"), -1);
    EXPECT_EQ(Unlocked(), Only({}));
}
