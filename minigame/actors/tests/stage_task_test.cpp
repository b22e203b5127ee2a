// The stage task: the formation file, the waves it sends through the spawn table, their announcements, the
// bosses the stage progress calls for, and files that break the layout.
#include <climits>
#include <set>
#include <sstream>

#include "minigame/actors/boss.h"
#include "minigame/actors/enemy.h"
#include "minigame/actors/spawn.h"
#include "minigame/actors/stage_task.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/minigame/quillrun_formation.h"

namespace {
using tk::QrFormationWriter;

// These continue past the table's types 0 to 10, so one int can name either a regular type or a
// boss, and Record can tell the two apart by comparing with kTypes.
constexpr int kMidBossA = 11, kMidBossB = 12, kBossA = 13, kBossA2 = 14;

// What the recording table was asked to create, and what had been announced by then.
struct Creation {
    int kind; // formation type, or one of the boss kinds above
    std::vector<int32_t> values;
    // Taken at the moment of creation, so a test can tell whether an announcement was already
    // queued when the first enemy of a wave was made.
    size_t voicesQueued;
    int cueRow;
};
// The create functions in a SpawnTable are plain function pointers and carry no state, so Record
// reaches the running test's log through this pointer. It is set only between SetUp and TearDown,
// and Record dereferences it unchecked.
std::vector<Creation>* g_log = nullptr;

// A task the test ends when it likes.
class Probe : public CTask {
  public:
    void Move(CGameContext*) override {}
    void Draw(CD3DDevice*) override {}
};

// One instance per kind, since the function is told only the values and not which table slot
// called it. For a regular type the game's own table says how many values to copy; a boss has no
// entry there, and its three values are read instead.
template <int K> CTask* Record(const int32_t* v) {
    const int n = K < SpawnTable::kTypes ? DefaultSpawnTable.types[K].valueCount : 3;
    g_log->push_back(
        {K, std::vector<int32_t>(v, v + n), GetVoicePlayer()->Queue().size(), GetDialogueCue(nullptr)});
    // The probe does nothing when moved, so a wave lasts exactly until a test sets its finished
    // flag.
    return new Probe;
}

// Starts from a copy of the game's table, so value counts, value meanings and voices stay the real
// ones and only the creation is replaced. The tests of skipping, range fixing and announcing
// therefore exercise the game's own rules.
SpawnTable RecordingTable() {
    SpawnTable t = DefaultSpawnTable;
    const SpawnCreate creates[SpawnTable::kTypes] = {Record<0>, Record<1>, Record<2>, Record<3>,
                                                     Record<4>, Record<5>, Record<6>, Record<7>,
                                                     Record<8>, Record<9>, Record<10>};
    for (int k = 0; k < SpawnTable::kTypes; ++k) t.types[k].create = creates[k];
    t.midBossA = Record<kMidBossA>;
    t.midBossB = Record<kMidBossB>;
    t.bossA = Record<kBossA>;
    t.bossA2 = Record<kBossA2>;
    return t;
}

// The groups in a short form: "[type:values type:values][]".
std::string Describe(const std::vector<FormationGroup>& groups) {
    std::ostringstream out;
    for (const FormationGroup& g : groups) {
        out << '[';
        for (size_t i = 0; i < g.entries.size(); ++i) {
            // An entry without values still prints its type and colon, so the words 2, 0, -7, 1,
            // INT_MIN read as "[0: 1:]", which differs from a group with no entries, "[]".
            out << (i ? " " : "") << g.entries[i].type << ':';
            for (size_t k = 0; k < g.entries[i].values.size(); ++k)
                out << (k ? "," : "") << g.entries[i].values[k];
        }
        out << ']';
    }
    return out.str();
}

std::vector<int32_t> Voices(const CVoicePlayer& voice) {
    std::vector<int32_t> out;
    for (const VoiceRequest& r : voice.Queue()) out.push_back(r.index);
    return out;
}

class StageTask : public qract::ActorTest {
  protected:
    void SetUp() override {
        qract::ActorTest::SetUp();
        g_log = &log;
        // Announcements need lives left: with 0 lives a wave led by type 9 adds no voice after the
        // opening one.
        State().playerLives = 2;
        table = RecordingTable();
        stage.spawnTable = &table;
    }
    void TearDown() override {
        // The log is a member of the fixture and dies with it, so the global pointer must not
        // outlive the test.
        g_log = nullptr;
        // The textures go back to the cache before the fixture empties it.
        for (CSharedHandle<CTexture>& t : stage.textures) t.Release();
        stage.enemies.clear();
        qract::ActorTest::TearDown();
    }

    // Moves the stage alone. The task groups are neither moved nor swept, so probes stay in group
    // 1 even after the stage has dropped its own handles to them.
    void Frame() { stage.Move(Context()); }
    // Writes the formation and moves the stage task until it is about to send group 0.
    void Begin(const std::vector<uint8_t>& file) {
        // The file must exist before the first Move, which is the one that loads it.
        Write("data/corps.bin", file);
        // One loading frame and 90 frames of countdown make 91; the next Frame sends group 0.
        // Tests that run a stage of their own count 92 moves to include that sending frame.
        for (int i = 0; i < 91; ++i) Frame();
        ASSERT_EQ(stage.state, 2);
    }
    void EndAll() {
        // Only marks the enemies. The stage drops the finished handles in its next Move, so a test
        // has to call Frame before it looks at the list.
        for (const CSharedHandle<CTask>& e : stage.enemies) e.Get()->finished = true;
    }
    std::vector<int> Kinds() const {
        std::vector<int> out;
        for (const Creation& c : log) out.push_back(c.kind);
        return out;
    }

    std::vector<Creation> log;
    // Declared before the stage, which keeps a pointer to it, so the table is destroyed after the
    // stage.
    SpawnTable table{};
    CStageTask stage;
};

TEST(FormationFile, GroupsAndEntriesAsTheWordsGiveThem) {
    // The words are 32-bit: n, then for each of n entries a type, a count m and m values. The
    // sample 2, 0, 3, 100, 0, 1, 9, 2, 400, 30 is two entries, type 0 with three values and type 9
    // with two. A negative n or m counts as none. A group that runs past the end is dropped whole,
    // including entries already read, while the groups before it stay; bytes short of a word are
    // ignored.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* groups;
    } cases[] = {
        {"two zero words", QrFormationWriter().Words({0, 0}).Build(), "[][]"},
        {"one zero word", QrFormationWriter().Words({0}).Build(), "[]"},
        {"no bytes", {}, ""},
        {"a trailing partial word", QrFormationWriter().Words({0}).Bytes({1, 0, 0}).Build(), "[]"},
        {"the sample group", QrFormationWriter().Words({2, 0, 3, 100, 0, 1, 9, 2, 400, 30}).Build(),
         "[0:100,0,1 9:400,30]"},
        {"negative n", QrFormationWriter().Words({-5, INT_MIN, 1, 4, 1, 7}).Build(), "[][][4:7]"},
        {"negative m", QrFormationWriter().Words({2, 0, -7, 1, INT_MIN}).Build(), "[0: 1:]"},
        {"n past the end", QrFormationWriter().Group({{2, {5, 6}}}).Words({3, 0, 0, 1, 0}).Build(),
         "[2:5,6]"},
        {"m past the end", QrFormationWriter().Words({0, 1, 0, 3, 1, 2}).Build(), "[]"},
        {"type without m", QrFormationWriter().Words({1, 0}).Build(), ""},
        {"huge n", QrFormationWriter().Words({INT_MAX, 0, 0}).Build(), ""},
        {"huge m", QrFormationWriter().Words({1, 0, INT_MAX, 1}).Build(), ""},
    };
    for (const auto& c : cases) {
        std::vector<FormationGroup> groups;
        ParseFormation(c.bytes.data(), c.bytes.size(), groups);
        EXPECT_EQ(Describe(groups), c.groups) << c.what;
    }
}

// The demo folder's waves: every entry one of the eleven regular types, with the values its type takes and
// each value already in range; no crosser stands still.
TEST(FormationFile, TheDemoWavesHoldOnlyEntriesTheRegularEnemiesTake) {
    const std::vector<uint8_t> file = tk::QrDemoFormation();
    std::vector<FormationGroup> groups;
    ParseFormation(file.data(), file.size(), groups);
    ASSERT_GE(groups.size(), 5u);
    std::set<int> types, announced;
    for (const FormationGroup& g : groups) {
        ASSERT_FALSE(g.entries.empty());
        const int lead = g.entries[0].type;
        // The range test guards the table lookup, because the assertions on each entry's type come
        // only in the loop below. A voice of 0 or more marks a type that announces its wave.
        if (lead >= 0 && lead <= 10 && DefaultSpawnTable.types[lead].voice >= 0) announced.insert(lead);
        for (const FormationEntry& e : g.entries) {
            ASSERT_GE(e.type, 0);
            ASSERT_LE(e.type, 10);
            types.insert(e.type);
            const SpawnType& t = DefaultSpawnTable.types[e.type];
            ASSERT_EQ(e.values.size(), size_t(t.valueCount));
            if (e.type == 7) {
                EXPECT_NE(e.values[2], 0) << "a crosser of speed 0 never leaves";
            }
            // A value already in range comes back unchanged from FixSpawnValue, so equality shows
            // that the stage will pass the demo's numbers on exactly as written.
            for (size_t k = 0; k < e.values.size(); ++k)
                EXPECT_EQ(FixSpawnValue(t.meaning[k], e.values[k]), e.values[k]);
        }
    }
    EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(announced, (std::set<int>{2, 5, 8, 9})) << "each announcing type leads a group";
}

TEST_F(StageTask, TheFirstFrameLoadsTheTexturesAndTheFormationAndAMissingFileLeavesItEmpty) {
    Write("tex/EnemyB.cz2", tk::Cz20Writer().Add(2, 2, 4, std::vector<uint8_t>(16, 0xFF)).Build());
    Write("tex/BossA2.cz2", tk::Cz20Writer().Add(2, 2, 4, std::vector<uint8_t>(16, 0x80)).Build());
    Frame();
    EXPECT_EQ(stage.state, 1);
    EXPECT_TRUE(stage.formation.empty());
    // Each slot loads independently: the two files written fill slots 1 and 3, and a missing file
    // leaves its slot empty without stopping the others.
    EXPECT_EQ(stage.textures[0].Get(), nullptr);
    EXPECT_NE(stage.textures[1].Get(), nullptr);
    EXPECT_EQ(stage.textures[2].Get(), nullptr);
    EXPECT_NE(stage.textures[3].Get(), nullptr);
    Write("data/corps.bin", QrFormationWriter().Words({0, 0}).Build());
    // The name is given without its extension, although the file was written as data/corps.bin.
    // Two loads of a two-group file give four groups, as the first frame found no file and added
    // none.
    stage.LoadFormation("data/corps");
    stage.LoadFormation("data/corps");
    EXPECT_EQ(stage.formation.size(), 4u) << "each load appends";
    stage.LoadFormation("data/none");
    EXPECT_EQ(stage.formation.size(), 4u);
}

TEST_F(StageTask, FilesOfEightFourAndNoBytesGiveTwoOneAndNoGroups) {
    const std::pair<std::vector<int32_t>, size_t> cases[] = {{{0, 0}, 2}, {{0}, 1}, {{}, 0}};
    for (const auto& [words, groups] : cases) {
        CStageTask fresh;
        Write("data/corps.bin", QrFormationWriter().Words(words).Build());
        // One Move is enough, since it only loads; the stage never gets as far as needing a spawn
        // table.
        fresh.Move(Context());
        EXPECT_EQ(fresh.formation.size(), groups) << words.size() * 4 << " bytes";
        EXPECT_EQ(fresh.groupIndex, 0);
    }
}

TEST_F(StageTask, TheOpeningVoiceAndCueComeOnTheNinetiethFrameOfTheCountdown) {
    Frame(); // loading
    for (int i = 1; i < 90; ++i) {
        Frame();
        ASSERT_TRUE(voice.Queue().empty()) << "frame " << i << " of the countdown";
    }
    // After the loading frame and 89 silent frames one step is left. The next frame queues the
    // voice, sets the cue and parks the countdown at -999 so that it does not fire again.
    EXPECT_EQ(stage.countdown, 1);
    Frame();
    ASSERT_EQ(voice.Queue().size(), 1u);
    EXPECT_EQ(voice.Queue()[0].index, 10);
    EXPECT_EQ(voice.Queue()[0].priority, 0);
    int line = 0;
    EXPECT_EQ(GetDialogueCue(&line), 5);
    EXPECT_EQ(line, 10);
    EXPECT_EQ(stage.countdown, -999);
    EXPECT_EQ(stage.state, 2);
}

TEST_F(StageTask, TheSampleGroupCreatesBothEntriesWithTheirValues) {
    Begin(QrFormationWriter().Words({2, 0, 3, 100, 0, 1, 9, 2, 400, 30}).Build());
    Frame();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, 0);
    EXPECT_EQ(log[0].values, (std::vector<int32_t>{100, 0, 1}));
    EXPECT_EQ(log[1].kind, 9);
    EXPECT_EQ(log[1].values, (std::vector<int32_t>{400, 30}));
    EXPECT_EQ(Voices(voice), std::vector<int32_t>{10}) << "type 9 second announces nothing";
    // State 2 sends a group and state 3 waits for it to be gone.
    EXPECT_EQ(stage.state, 3);
    ASSERT_EQ(stage.enemies.size(), 2u);
    ASSERT_EQ(Tasks().groups[1].size(), 2u);
    // The stage's list and task group 1 hold the same objects in the same order: the group runs
    // them, and the list lets the stage see when the wave is over.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Tasks().groups[1][i].Get(), stage.enemies[i].Get());
}

TEST_F(StageTask, OnlyTheFirstEntryAnnouncesAndOnlyWhileLivesAreLeft) {
    const struct {
        const char* what;
        std::vector<int32_t> words;
        int lives;
        std::vector<int32_t> voices;
        int row, line;
    } cases[] = {
        {"type 9 first", {2, 9, 2, 400, 30, 0, 3, 100, 0, 1}, 2, {10, 15}, 10, 15},
        {"type 9 first, no lives", {2, 9, 2, 400, 30, 0, 3, 100, 0, 1}, 0, {10}, 5, 10},
        {"type 2 first", {1, 2, 2, 1, 2}, 1, {10, 14}, 9, 14},
        {"type 5 first", {1, 5, 3, 1, 2, 3}, 1, {10, 12}, 7, 12},
        {"type 8 first", {1, 8, 3, 1, 2, 3}, 1, {10, 11}, 6, 11},
        {"type 2 after a skipped entry", {2, 0, 1, 5, 2, 2, 1, 2}, 1, {10}, 5, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // The voice queue is shared by all cases and never emptied here, so each case looks only
        // at what was added after this point.
        const size_t before = voice.Queue().size();
        CStageTask fresh;
        fresh.spawnTable = &table;
        State().playerLives = c.lives;
        Write("data/corps.bin", QrFormationWriter().Words(c.words).Build());
        for (int i = 0; i < 92; ++i) fresh.Move(Context());
        ASSERT_FALSE(log.empty());
        const std::vector<int32_t> all = Voices(voice);
        EXPECT_EQ(std::vector<int32_t>(all.begin() + std::ptrdiff_t(before), all.end()), c.voices);
        int line = 0;
        EXPECT_EQ(GetDialogueCue(&line), c.row);
        EXPECT_EQ(line, c.line);
        // The announcement comes before the first creation.
        EXPECT_EQ(log[0].voicesQueued - before, c.voices.size());
        EXPECT_EQ(log[0].cueRow, c.row);
    }
}

TEST_F(StageTask, EachGroupFollowsOnTheFrameAfterTheLastWaveIsGoneAndTheWavesWrap) {
    Begin(QrFormationWriter().Group({{0, {1, 2, 0}}}).Group({{1, {3, 4, 1}}, {3, {5, 6, 7}}}).Build());
    Frame();
    EXPECT_EQ(Kinds(), std::vector<int>{0});
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(stage.state, 3) << "the wave is still on screen";
    EXPECT_EQ(stage.groupIndex, 0);
    EXPECT_EQ(Kinds(), std::vector<int>{0});
    EndAll();
    // The frame that finds the list empty only advances the index and returns to state 2; the new
    // wave is created one frame later.
    Frame();
    EXPECT_EQ(stage.state, 2);
    EXPECT_EQ(stage.groupIndex, 1);
    EXPECT_TRUE(stage.enemies.empty());
    Frame();
    EXPECT_EQ(Kinds(), (std::vector<int>{0, 1, 3}));
    stage.enemies[0].Get()->finished = true;
    Frame();
    EXPECT_EQ(stage.enemies.size(), 1u) << "finished handles go, the others stay";
    EXPECT_EQ(stage.state, 3);
    EndAll();
    Frame();
    // From index 1 of two groups the next is 0 again, so the first wave is sent a second time.
    EXPECT_EQ(stage.groupIndex, 0);
    Frame();
    EXPECT_EQ(Kinds(), (std::vector<int>{0, 1, 3, 0}));
}

TEST_F(StageTask, TheMidBossAndTheBossComeAtTheFirstEmptyList) {
    const struct {
        int progress;
        int variant;
        int kind;
        std::vector<int32_t> values;
        int after;
    } cases[] = {
        {1, 0, kMidBossA, {100, 100, 0}, 2},
        {1, 1, kMidBossB, {200, -200, 0}, 2},
        {4, 0, kBossA, {400, 140, 0}, 5},
        {4, 1, kBossA2, {400, 140, 0}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        log.clear();
        CStageTask fresh;
        fresh.spawnTable = &table;
        Write("data/corps.bin", QrFormationWriter().Group({{0, {1, 2, 0}}}).Build());
        for (int i = 0; i < 92; ++i) fresh.Move(Context());
        ASSERT_EQ(log.size(), 1u);
        State().bossVariant = c.variant;
        SetStageProgress(c.progress);
        // Progress asking for a boss waits while any enemy of the wave is left, and keeps its
        // value until then.
        for (int i = 0; i < 10; ++i) fresh.Move(Context());
        EXPECT_EQ(log.size(), 1u) << "the wave on screen comes first";
        EXPECT_EQ(GetStageProgress(), c.progress);
        fresh.enemies[0].Get()->finished = true;
        // The boss is created in the same frame that drops the last enemy, in place of moving on
        // to the next group. Progress goes up by one at once, 1 to 2 or 4 to 5, which keeps a
        // second boss from being made.
        fresh.Move(Context());
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].kind, c.kind);
        EXPECT_EQ(log[1].values, c.values);
        EXPECT_EQ(GetStageProgress(), c.after);
        EXPECT_EQ(fresh.state, 3);
        ASSERT_EQ(fresh.enemies.size(), 1u);
        // While it is fought, and after it has gone with the progress unchanged, nothing else comes.
        for (int i = 0; i < 5; ++i) fresh.Move(Context());
        fresh.enemies[0].Get()->finished = true;
        for (int i = 0; i < 5; ++i) fresh.Move(Context());
        EXPECT_EQ(log.size(), 2u);
        EXPECT_TRUE(fresh.enemies.empty());
        EXPECT_EQ(fresh.state, 3);
    }
}

TEST_F(StageTask, ProgressTwoFiveOrAnyOtherValueWithAnEmptyListSpawnsNothing) {
    Begin(QrFormationWriter().Group({{0, {1, 2, 0}}}).Build());
    Frame();
    EndAll();
    // With an empty list each of these values holds the stage in state 3: no boss is created and
    // the waves do not resume.
    for (int progress : {2, 5, 7, -1}) {
        SetStageProgress(progress);
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(log.size(), 1u) << progress;
        EXPECT_EQ(stage.state, 3);
        EXPECT_EQ(GetStageProgress(), progress);
    }
}

TEST_F(StageTask, EntriesOfUnknownTypesOrTheWrongNumberOfValuesAreSkipped) {
    // Of six entries one survives. Types -1 and 11 are outside the table, the first type 0 entry
    // has two values instead of three, type 2 has three instead of two, and type 9 has none.
    // Skipping one does not stop those after it.
    Begin(QrFormationWriter()
              .Group({{-1, {1, 2, 3}}, {0, {1, 2}}, {11, {1, 2, 3}}, {2, {5, 6, 7}}, {0, {7, 8, 2}}, {9, {}}})
              .Build());
    Frame();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, 0);
    EXPECT_EQ(log[0].values, (std::vector<int32_t>{7, 8, 2}));
    EXPECT_EQ(stage.state, 3);
}

TEST_F(StageTask, ValuesOutsideTheirRangeAreBroughtInBeforeTheyReachTheEnemy) {
    Begin(QrFormationWriter()
              .Group({{0, {INT_MAX, INT_MIN, 3}},
                      {1, {-2000000, -1, -1}},
                      {3, {400, 5, INT_MIN}},
                      {4, {1000000, 0, INT_MIN}},
                      {10, {5, INT_MIN, 2}},
                      {10, {5, -3, 9}},
                      {8, {INT_MAX, INT_MIN, 99}},
                      {2, {800, 2}}})
              .Build());
    Frame();
    ASSERT_EQ(log.size(), 8u);
    // How a value is fixed depends on its meaning in the table, not on its size alone. Here
    // INT_MAX is cut to 1000000, INT_MIN becomes 0 rather than -1000000, and the 3 falls back to
    // 0; type 4 below has its INT_MIN cut to -1000000 instead.
    EXPECT_EQ(log[0].values, (std::vector<int32_t>{1000000, 0, 0}));
    EXPECT_EQ(log[1].values, (std::vector<int32_t>{-1000000, 0, 0}));
    EXPECT_EQ(log[2].values, (std::vector<int32_t>{400, 5, INT_MIN})) << "a seed keeps its value";
    EXPECT_EQ(log[3].values, (std::vector<int32_t>{1000000, 0, -1000000}));
    EXPECT_EQ(log[4].values, (std::vector<int32_t>{5, INT_MIN, 2})) << "a delay that seeds keeps its value";
    EXPECT_EQ(log[5].values, (std::vector<int32_t>{5, -3, 0}));
    EXPECT_EQ(log[6].values, (std::vector<int32_t>{1000000, -1000000, 99}));
    EXPECT_EQ(log[7].values, (std::vector<int32_t>{800, 2}));
}

TEST_F(StageTask, WithoutGroupsItSpawnsNothingButTheBossesStillCome) {
    // A file of no bytes still runs through the countdown to state 2.
    Begin({});
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stage.groupIndex, 0);
    SetStageProgress(1);
    Frame();
    Frame();
    EXPECT_EQ(Kinds(), std::vector<int>{kMidBossA});
    EXPECT_EQ(GetStageProgress(), 2);
}

// With the game's table the stage goes from the waves through the mid-boss and the boss and back; the game's
// own table creating the eleven regular types is tested with the enemies of types 5 to 10.
TEST_F(StageTask, TheStageMovesOnThroughTheMidBossAndTheBoss) {
    // Both groups are empty, so a wave is over as soon as it is sent and only bosses ever fill the
    // stage's list.
    Write("data/corps.bin", QrFormationWriter().Group({}).Group({}).Build());
    CSharedHandle<CTask> handle(new CStageTask);
    AddTask(handle, 1);
    auto* director = static_cast<CStageTask*>(handle.Get());
    // Unlike the fixture's Frame, this runs every task and sweeps out the finished ones, because
    // real bosses have to move, explode and leave by themselves.
    const auto frame = [&] {
        Tasks().MoveAll(Context());
        Tasks().RemoveFinished();
        Tasks().ClearLayers();
    };
    for (int i = 0; i < 95; ++i) frame();
    SetStageProgress(1);
    for (int i = 0; i < 3 && GetStageProgress() == 1; ++i) frame();
    EXPECT_EQ(GetStageProgress(), 2) << "the mid-boss came";
    ASSERT_FALSE(director->enemies.empty());
    // The mid-boss is the last handle appended. The loop below gives it up to 400 frames to report
    // a position before it is damaged.
    CTask* midBoss = director->enemies.back().Get();
    float at[2];
    for (int i = 0; i < 400 && !midBoss->GetPosition(at); ++i) frame();
    midBoss->Damage(0x7FFF, 1 << 30);
    for (int i = 0; i < 200 && GetStageProgress() == 2; ++i) frame();
    EXPECT_EQ(GetStageProgress(), 3) << "and went";
    for (int i = 0; i < 60; ++i) frame(); // its last explosions burn out
    SetStageProgress(4);
    // The boss fights for minutes; the test ends it as its defeat does.
    CBossA* boss = nullptr;
    for (int i = 0; i < 3 && !boss; ++i) {
        frame();
        for (auto& h : Tasks().groups[1])
            if (auto* b = dynamic_cast<CBossA*>(h.Get())) boss = b;
    }
    EXPECT_EQ(GetStageProgress(), 5);
    ASSERT_NE(boss, nullptr);
    boss->finished = true;
    boss->state = -999;
    // In this test the progress has to be set by hand, since the boss is ended from outside and
    // does not run its own defeat. Leaving 5 in place would keep the waves from coming back.
    SetStageProgress(6);
    for (int i = 0; i < 2; ++i) frame();
    std::set<int> groups;
    // An empty wave takes two frames, one to send it and one to find the list empty and advance,
    // so four frames show both group indices.
    for (int i = 0; i < 4; ++i) {
        frame();
        groups.insert(director->groupIndex);
    }
    EXPECT_EQ(groups, (std::set<int>{0, 1})) << "the waves go on";
    // Only the stage task itself is left in group 1: both bosses have been removed.
    EXPECT_EQ(Tasks().groups[1].size(), 1u);
}

} // namespace
