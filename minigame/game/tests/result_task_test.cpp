// The result screen: the headline and the end of the player, the clear tally, the waits, the replay it
// saves, the letter ring and the name entry, and what it draws.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "minigame/actors/player.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/angle.h"
#include "minigame/game/result_task.h"
#include "minigame/game/sprite_list.h"
#include "minigame/game/tests/frame_driver.h"
#include "minigame/game/title.h"
#include "platform/system/files.h"
#include "testkit/platform/ogg_writer.h"

namespace {

namespace d3d = plat::d3d;

constexpr int kTop = 99999999; // enters every list

// The fixture drives a CResultTask that lives on the test's stack, calling Move itself instead of
// leaving that to the task list. Mode 0, level 1 and character 0 are fixed here because they
// choose the ranking lists that decide what follows the waits.
class ResultTest : public qract::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        State().gameMode = 0;
        State().level = 1;
        State().character = 0;
    }
    // One frame: this frame's input, fresh draw layers, the task's Move.
    void Frame(CResultTask& r, int dx = 0, int dy = 0, bool k0 = false) {
        // The input has to be set before Move reads it. The layers are emptied first so that
        // InLayer6 afterwards speaks of this frame alone and not of an earlier one.
        Input(dx, dy, k0);
        Tasks().ClearLayers();
        r.Move(Context());
    }
    // Loading and the headline: the task then waits (or tallies, for kind 2).
    void ToHeadlineEnd(CResultTask& r) {
        // The first frame takes the task from state 0 to 1, the second builds the headline and
        // goes on to state 2 or 3. Both frames are at rest, so no press is carried into the waits.
        Frame(r);
        Frame(r);
    }
    // The task shows that it wants to be drawn by entering itself in layer 6 during Move, so a
    // missing entry means that the last frame draws nothing.
    bool InLayer6(const CTask* t) {
        const auto& l = Tasks().layers[6];
        return std::find(l.begin(), l.end(), t) != l.end();
    }
    static bool IsFile(const std::string& name) { return plat::FileExists(CanonicalizePath(name)); }
    // A failed load gives an empty vector, the same as an empty file; IsFile is there to tell the
    // two apart.
    static std::vector<uint8_t> ReadFile(const std::string& name) {
        CFile f;
        std::vector<uint8_t> bytes;
        if (f.Load(name, &bytes) != 0) bytes.clear();
        return bytes;
    }
};

// ---- the headline ----

struct HeadlineCase {
    const char* what;
    int kind;
    // Its first character alone is compared, through the metrics of that glyph.
    const char* first; // the headline's first word
    // Left edge of the headline before the glyph's own offset is added.
    float x;
    int nextState;
};
// GoogleTest finds PrintTo by argument type, so a failing case is reported by its name instead of
// by its raw bytes. The other case types below do the same.
void PrintTo(const HeadlineCase& c, std::ostream* os) {
    *os << c.what;
}
class ResultHeadline : public ResultTest, public ::testing::WithParamInterface<HeadlineCase> {};

TEST_P(ResultHeadline, TheHeadlineOfTheKindAndTheScoreFreezeThePlay) {
    const HeadlineCase& c = GetParam();
    State().score = 1234;
    State().playerLives = 2;
    // Cleared, so that the value 8 expected later can come from the headline and from nothing
    // else.
    State().playerFlags = 0;
    CResultTask r(c.kind, 180, 360);
    Frame(r);
    EXPECT_EQ(r.state, 1);
    EXPECT_FALSE(InLayer6(&r)) << "loading draws nothing";
    Frame(r);

    // Kind 2 goes to the tally in state 2; the other kinds go straight to the wait in state 3.
    EXPECT_EQ(r.state, c.nextState);
    EXPECT_TRUE(InLayer6(&r));
    EXPECT_EQ(State().playerFlags, 8);
    EXPECT_EQ(State().playerLives, -1);
    // This countdown is the pause before the first tally step, which is why the tally cases expect
    // that step in frame 121.
    EXPECT_EQ(r.countdown, 120);
    ASSERT_FALSE(r.text.quads.empty());
    // The headline is put into the list before the score, so the first quad is its first letter.
    // At double size the metric's offset counts twice, hence the factor 2.
    const CSpriteQuad& q = r.text.quads[0];
    const CAsciiMetric& m = AsciiMetrics()[c.first[0] - kAsciiFirst];
    EXPECT_FLOAT_EQ(q.yTop, 192.0f + 2 * m.yOffset);
    EXPECT_EQ(q.colourTopLeft, 0xFFFF0000u);
    EXPECT_EQ(q.colourBottomLeft, 0xFFFFFFFFu);
    EXPECT_EQ(q.modulate, 1);
    // The score's last digit ends at 532 (double size), top white, bottom red.
    const auto last = std::find_if(r.text.quads.begin(), r.text.quads.end(),
                                   [](const CSpriteQuad& s) { return s.colourBottomLeft == 0xFFFF6464u; });
    // The score is picked out by its bottom colour, which the headline does not use. The first
    // such quad is taken for the last digit, 4.
    ASSERT_NE(last, r.text.quads.end());
    EXPECT_FLOAT_EQ(last->yTop, 256.0f + 2 * AsciiMetrics()['4' - kAsciiFirst].yOffset);
    // 1234 gives exactly four quads, so no leading zeros are drawn.
    EXPECT_EQ(std::count_if(r.text.quads.begin(), r.text.quads.end(),
                            [](const CSpriteQuad& s) { return s.colourBottomLeft == 0xFFFF6464u; }),
              4);
    if (c.kind != 2) {
        EXPECT_FLOAT_EQ(q.xLeft, c.x + 2 * m.xOffset);
    } else {
        EXPECT_FLOAT_EQ(q.xLeft, c.x) << "tight: no offset";
    }
}

// Kind 7 stands for a value outside the known ones: it must fall back to the game over text and
// its wait.
INSTANTIATE_TEST_SUITE_P(Table, ResultHeadline,
                         ::testing::Values(HeadlineCase{"game over", 0, "GAME OVER", 112, 3},
                                           HeadlineCase{"time up", 1, "TIME UP", 192, 3},
                                           HeadlineCase{"all stages clear", 2, "All", 144, 2},
                                           HeadlineCase{"unknown kind", 7, "GAME OVER", 112, 3}));

// Where the player task is looked for: the first of group 0, then group 1 from its second task on.
struct SearchCase {
    const char* what;
    // Both indices count from 0 within a group of three tasks.
    int group0Player; // index of the player in group 0, -1 none
    int group1Player; // index in group 1, -1 none
    bool ended;
};
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.what;
}
class ResultSearch : public ResultTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ResultSearch, TheHeadlineEndsThePlayerFoundInTheSearchOrder) {
    const SearchCase& c = GetParam();
    CSharedHandle<CTask> player;
    CreatePlayerCharacter(player, 0, false);
    CPlayerCharacter* pc = AsPlayerCharacter(player.Get());
    ASSERT_NE(pc, nullptr);
    // Fills a group with three tasks and puts the player at the given index. With -1 no index
    // matches and the group holds nothing but FakeTargets, so the searched places are occupied in
    // every case.
    auto fill = [&](int group, int at) {
        for (int i = 0; i < 3; ++i) {
            if (i == at)
                Tasks().AddToGroup(player, group);
            else
                Tasks().AddToGroup(CSharedHandle<CTask>(new qract::FakeTarget), group);
        }
    };
    fill(0, c.group0Player);
    fill(1, c.group1Player);

    CResultTask r(0, 180, 360);
    ToHeadlineEnd(r);
    // An ended player is marked finished, gets state -999 and loses its lives. One that the search
    // misses must keep the state 0 and the 3 lives it was created with.
    EXPECT_EQ(pc->finished, c.ended);
    EXPECT_EQ(pc->state, c.ended ? -999 : 0);
    EXPECT_EQ(pc->lives, c.ended ? -1 : 3);
}

INSTANTIATE_TEST_SUITE_P(Table, ResultSearch,
                         ::testing::Values(SearchCase{"first of group 0", 0, -1, true},
                                           SearchCase{"second of group 0 is not looked at", 1, -1, false},
                                           SearchCase{"first of group 1 is skipped", -1, 0, false},
                                           SearchCase{"second of group 1", -1, 1, true},
                                           SearchCase{"third of group 1", -1, 2, true}));

// The search goes by the task's kind and stops at the first match, even when the match is no
// player character. The real player stands at index 1 of group 1, where the search would have
// found it, and must stay untouched.
TEST_F(ResultTest, AKindOneTaskThatIsNoCharacterIsStillEndedAndTheSearchStops) {
    // The raw pointer is kept for the checks below; the handle in the group owns the task and
    // keeps it alive until then.
    auto* other = new qract::FakeTarget;
    other->kind = 1;
    Tasks().AddToGroup(CSharedHandle<CTask>(other), 0);
    CSharedHandle<CTask> player;
    CreatePlayerCharacter(player, 0, false);
    // A filler for index 0 of group 1, which the search skips, so that the player lands on index
    // 1.
    Tasks().AddToGroup(CSharedHandle<CTask>(new qract::FakeTarget), 1);
    Tasks().AddToGroup(player, 1);
    CResultTask r(1, 180, 360);
    ToHeadlineEnd(r);
    EXPECT_TRUE(other->finished);
    EXPECT_EQ(other->state, -999);
    EXPECT_FALSE(player.Get()->finished);
}

// ---- the replay ----

struct ReplayCase {
    const char* what;
    // The buffer as it stands when the headline comes. Its first four bytes are the header, as the
    // header-only case shows.
    std::vector<uint8_t> recorded;
    bool recording;
    bool blocked; // a folder stands where the file goes
    bool written;
};
void PrintTo(const ReplayCase& c, std::ostream* os) {
    *os << c.what;
}
class ResultReplay : public ResultTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ResultReplay, TheHeadlineSavesTheRecordingWithItsEndAndStopsRecording) {
    const ReplayCase& c = GetParam();
    State().replayBytes = c.recorded;
    State().recording = c.recording;
    if (c.blocked) {
        // Writing a file below replay.dat turns that name into a folder, so the later write of a
        // file with the same name must fail.
        ASSERT_TRUE(Write("replay.dat/keep", {1}));
    }
    CResultTask r(1, 180, 360);
    ToHeadlineEnd(r);

    // Recording ends in every case, whether or not there was something to save and whether or not
    // the write worked.
    EXPECT_FALSE(State().recording);
    EXPECT_EQ(r.state, 3) << "a failed write is not shown";
    std::vector<uint8_t> expected = c.recorded;
    // The end is 60 bytes of 0xFF, added only to a running recording that holds something. The
    // recorded game of 8 bytes thus becomes 68, while the empty buffer stays empty and makes no
    // file.
    if (c.recording && !expected.empty()) expected.insert(expected.end(), 60, 0xFF);
    EXPECT_EQ(State().replayBytes, expected) << "the end is appended to the game's buffer itself";
    if (c.written) {
        EXPECT_EQ(ReadFile("replay.dat"), expected);
    } else if (!c.blocked) {
        // The blocked case is left out of both file checks, because the name belongs to a folder
        // there.
        EXPECT_FALSE(IsFile("replay.dat"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultReplay,
    ::testing::Values(ReplayCase{"a recorded game", {3, 1, 0, 0, 0x10, 0x01, 0x00, 0x3F}, true, false, true},
                      ReplayCase{"only the header", {0, 1, 0, 1}, true, false, true},
                      ReplayCase{"an empty buffer", {}, true, false, false},
                      ReplayCase{"not recording", {0, 1, 0, 0, 5}, false, false, false},
                      ReplayCase{"the file cannot be written", {0, 1, 0, 0, 5}, true, true, false}));

// Called directly, without a headline: an empty buffer answers -1, and two bytes plus the end of
// 60 make the 62 on disk.
TEST_F(ResultTest, SaveReplayAnswersTheWrite) {
    CResultTask r(0, 180, 360);
    EXPECT_EQ(r.SaveReplay("replay.dat"), -1) << "empty";
    State().replayBytes = {1, 2};
    EXPECT_EQ(r.SaveReplay("replay.dat"), 0);
    EXPECT_EQ(ReadFile("replay.dat").size(), 62u);
}

// ---- the clear tally ----

struct TallyCase {
    const char* what;
    int lives;
    // Whole seconds count: 5500 gives 5 and 500 gives 0.
    int timeLeftMs;
    // -1 and -2 are markers, not scores; the test replaces them with values just around the best
    // score of the ranking.
    int score;
    std::vector<int> stepFrames; // tally frames in which the score grows
    int added;
    bool voice;
};
void PrintTo(const TallyCase& c, std::ostream* os) {
    *os << c.what;
}
class ResultTally : public ResultTest, public ::testing::WithParamInterface<TallyCase> {};

// A life step adds 3000 and a second step 1000, so 3 lives and 5 seconds give 9000 + 5000 = 14000.
// Lives go first, in frames 121, 172 and 223, 51 apart. The first second follows after another 51
// frames, in 274, and the rest come every 3 frames up to 286.
TEST_P(ResultTally, LivesAndSecondsAreCountedIntoTheScore) {
    const TallyCase& c = GetParam();
    const int top = GetRanking().GetScore(0, 1, 1);
    // The first marker starts 500 below the top, so one step of 1000 ends 500 above it. The second
    // starts 1 above the top, so the step passes nothing. Reading the top at run time keeps the
    // cases valid for whatever the list holds.
    const int score = c.score == -1 ? top - 500 : c.score == -2 ? top + 1 : c.score;
    State().playerLives = c.lives;
    State().timeLeftMs = c.timeLeftMs;
    State().score = score;
    CResultTask r(2, 180, 360);
    ToHeadlineEnd(r);
    ASSERT_EQ(r.state, 2);
    EXPECT_EQ(r.livesToCount, c.lives);
    EXPECT_EQ(r.secondsToCount, c.timeLeftMs / 1000);

    std::vector<int> steps;
    int frame = 0;
    // Frames are counted from the one after the headline. The limit of 2000 only keeps a tally
    // that never ends from hanging the test.
    for (int last = score; r.state == 2 && frame < 2000;) {
        Frame(r);
        ++frame;
        EXPECT_TRUE(InLayer6(&r));
        if (State().score != last) steps.push_back(frame);
        last = State().score;
    }
    // With no life and 0 seconds one step of 1000 is still expected, in frame 121, before the task
    // goes on to the wait.
    EXPECT_EQ(steps, c.stepFrames);
    EXPECT_EQ(r.state, 3);
    EXPECT_EQ(State().score, score + c.added);
    const auto& q = voice.Queue();
    // Voice 21 is asked for once, when the tally lifts the score past the top, and not when the
    // score was above it from the start.
    EXPECT_EQ(std::count_if(q.begin(), q.end(),
                            [](const VoiceRequest& v) { return v.index == 21 && v.priority == 9; }),
              c.voice ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultTally,
    ::testing::Values(
        TallyCase{"3 lives, 5 s", 3, 5500, 0, {121, 172, 223, 274, 277, 280, 283, 286}, 14000, false},
        TallyCase{"no life, 0 s", 0, 500, 0, {121}, 1000, false},
        TallyCase{"1 life, 2 s", 1, 2000, 0, {121, 172, 175}, 5000, false},
        TallyCase{"the last step takes the top", 0, 900, -1, {121}, 1000, true},
        TallyCase{"the top already held", 0, 900, -2, {121}, 1000, false}));

// Lives and seconds are chosen beyond one digit: 12 lives exceed the ten icons that are shown, and
// 75 seconds need the minutes of the clock.
TEST_F(ResultTest, TheTallyPlaysItsEffectsAndShowsWhatIsLeft) {
    State().playerLives = 12;
    State().timeLeftMs = 75000;
    CResultTask r(2, 180, 360);
    ToHeadlineEnd(r);
    // 1:15 from x = 16 and 48, and ten life icons leftwards from 760 at 560.
    auto icons = std::count_if(r.text.quads.begin(), r.text.quads.end(), [](const CSpriteQuad& q) {
        // Glyph 123 is the life icon. Its row is recognised by the place 560 plus the glyph's own
        // offset.
        return q.yTop == 560.0f + AsciiMetrics()[123 - kAsciiFirst].yOffset;
    });
    EXPECT_EQ(icons, 10);
    auto tally = std::count_if(r.text.quads.begin(), r.text.quads.end(),
                               [](const CSpriteQuad& q) { return q.colourTopLeft == 0xFFFF6400u; });
    EXPECT_EQ(tally, 4) << "1, :, 1, 5";

    // The first step falls into the 121st frame, so the effect queue then ends with the sound of a
    // counted life.
    for (int f = 0; f < 121; ++f) Frame(r);
    ASSERT_FALSE(se.Queue().empty());
    EXPECT_EQ(se.Queue().back().index, 14);
    EXPECT_EQ(se.Queue().back().mode, 2);
    EXPECT_EQ(r.livesToCount, 11);
    // Dropping the other eleven lives makes the next step, 51 frames on, the first one for the
    // seconds, without running through all the life steps.
    r.livesToCount = 0;
    for (int f = 0; f < 51; ++f) Frame(r);
    EXPECT_EQ(se.Queue().back().index, 15);
    EXPECT_EQ(se.Queue().back().mode, 1);
    EXPECT_EQ(r.secondsToCount, 74);
}

// ---- waiting ----

struct WaitCase {
    const char* what;
    int pressFrame; // 0: no press
    int goesOn;     // waiting frame in which the title is asked for
};
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.what;
}
class ResultWait : public ResultTest, public ::testing::WithParamInterface<WaitCase> {};

// The wait has two limits, 180 and 360 frames. A press in frame 180 is still ignored, one in 181
// leaves in that same frame, and without an accepted press the task leaves in frame 360. A press
// that comes too early is lost, not kept for later.
TEST_P(ResultWait, APressIsTakenOnlyAfterTheMinimumWait) {
    const WaitCase& c = GetParam();
    CResultTask r(1, 180, 360);
    ToHeadlineEnd(r);
    ASSERT_EQ(r.state, 3);
    int frame = 0;
    while (r.state == 3 && frame < 400) {
        ++frame;
        // Button 0 is down in a single frame only; a pressFrame of 0 never matches, since the
        // count starts at 1.
        Frame(r, 0, 0, frame == c.pressFrame);
        EXPECT_TRUE(InLayer6(&r));
    }
    EXPECT_EQ(frame, c.goesOn);
    EXPECT_EQ(r.state, -999);
    // Scene request 2 asks for the title; the task ends itself in the same frame.
    EXPECT_EQ(State().sceneRequest, 2);
    Frame(r);
    EXPECT_FALSE(InLayer6(&r)) << "an ended task draws no more";
}

INSTANTIATE_TEST_SUITE_P(Table, ResultWait,
                         ::testing::Values(WaitCase{"no press", 0, 360}, WaitCase{"press at 1", 1, 360},
                                           WaitCase{"press at 180", 180, 360},
                                           WaitCase{"press at 181", 181, 181},
                                           WaitCase{"press at 359", 359, 359}));

struct GoOnCase {
    const char* what;
    bool playback;
    bool characterRanks;
    bool overallRanks;
    int state;
};
void PrintTo(const GoOnCase& c, std::ostream* os) {
    *os << c.what;
}
class ResultGoOn : public ResultTest, public ::testing::WithParamInterface<GoOnCase> {};

// The score 5000 is set against lists filled with either 100 or 900000, so each list is plainly
// entered or plainly missed. The overall list alone does not lead to the name entry.
TEST_P(ResultGoOn, ANameIsEnteredOnlyForTheCharactersListAndNeverInPlayback) {
    const GoOnCase& c = GetParam();
    State().character = 4;
    State().playback = c.playback;
    // The replay's mode and level are set to those of the fixture, so a playback would meet the
    // same prepared lists and the playback flag alone makes the difference.
    State().replayMode = 0;
    State().replayLevel = 1;
    CRanking& rk = GetRanking();
    // The character's list and the overall list set apart, so that each decides alone.
    auto& own = rk.characterLists[CRanking::ListNumber(0, 1, 4)];
    // Overall lists are numbered mode times 3 plus level; mode 0 and level 1 give list 1.
    auto& overall = rk.overallLists[0 * 3 + 1];
    for (auto& e : own) e.score = c.characterRanks ? 100 : 900000;
    for (auto& e : overall) e.score = c.overallRanks ? 100 : 900000;
    State().score = 5000;
    CResultTask r(0, 180, 360);
    ToHeadlineEnd(r);
    // Shortens the wait to its last frame, so that the next Move already decides where to go.
    r.maximumWait = 1;
    Frame(r);
    EXPECT_EQ(r.state, c.state);
    // While a name is being entered no scene may be asked for, or the title would replace the
    // screen.
    EXPECT_EQ(State().sceneRequest, c.state == 4 ? 0 : 2);
    if (c.state == 4) {
        // The field is used again as the time limit of the name entry, so it has to be set anew on
        // the way in.
        EXPECT_EQ(r.maximumWait, 10800);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResultGoOn,
                         ::testing::Values(GoOnCase{"enters both lists", false, true, true, 4},
                                           GoOnCase{"enters only the overall list", false, false, true, -999},
                                           GoOnCase{"enters only the character's list", false, true, false,
                                                    4},
                                           GoOnCase{"enters none", false, false, false, -999},
                                           GoOnCase{"a ranking score in playback", true, true, true, -999}));

// ---- the name entry ----

// Scripted frames of the name entry: L and R move the cursor, P presses button 0, d holds down for a frame
// and then presses with down still held; each is followed by a frame at rest.
struct EntryCase {
    const char* what;
    // Played from left to right, starting at cursor 0 on the letter A.
    const char* script;
    const char* name;
    // Index of the next letter to be chosen, 0 to 8.
    int position;
    int cursor;
    int state;
};
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.what;
}
class ResultEntry : public ResultTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ResultEntry, TheRingEntersTheName) {
    const EntryCase& c = GetParam();
    State().score = kTop;
    CResultTask r(0, 180, 360);
    // Starts in the name entry without headline or wait. The limit normally set on the way in must
    // then be given by hand, or the entry would run out at once.
    r.state = 4;
    r.maximumWait = 10800;
    Frame(r);
    for (const char* s = c.script; *s; ++s) {
        switch (*s) {
        case 'L':
            Frame(r, -1, 0);
            break;
        case 'R':
            Frame(r, 1, 0);
            break;
        case 'P':
            Frame(r, 0, 0, true);
            break;
        case 'd':
            // Down is held for a frame before the press joins it, so the press finds the direction
            // already there.
            Frame(r, 0, 1);
            Frame(r, 0, 1, true);
            break;
        default:
            break;
        }
        // The frame at rest lets go of everything, so that the same key twice in a script counts
        // as two separate presses.
        Frame(r);
    }
    // The name is exactly eight bytes and has no end mark, so the length is given explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.name), 8), c.name);
    EXPECT_EQ(r.namePosition, c.position);
    EXPECT_EQ(r.cursor, c.cursor);
    EXPECT_EQ(r.state, c.state);
    EXPECT_TRUE(InLayer6(&r));
    EXPECT_EQ(State().sceneRequest, 0);
}

// In PRPLLLP the cursor goes 0, 1, 0, 43, 42: A and B are chosen, then the back glyph at 42
// removes the B and leaves position 1. Nine steps left from 0 reach 44 - 9 = 35, the digit 9,
// which has no lower case. The eighth letter needs no end glyph: it moves the cursor to 43 and
// enters the name itself.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultEntry,
    ::testing::Values(EntryCase{"the first glyph", "P", "A_______", 1, 0, 4},
                      EntryCase{"one to the right", "RP", "B_______", 1, 1, 4},
                      EntryCase{"left wraps to the end glyph", "L", "________", 0, 43, 4},
                      EntryCase{"and right wraps back", "LR", "________", 0, 0, 4},
                      EntryCase{"back one", "PRPLLLP", "A_______", 1, 42, 4},
                      EntryCase{"back at position 0 keeps 0", "PLLPP", "________", 0, 42, 4},
                      EntryCase{"the end glyph enters the name", "PLP", "A       ", 1, 43, 5},
                      EntryCase{"the eighth letter enters the name", "PPPPPPPP", "AAAAAAAA", 8, 43, 5},
                      EntryCase{"down gives lower case", "d", "a_______", 1, 0, 4},
                      EntryCase{"down leaves digits", "LLLLLLLLLd", "9_______", 1, 35, 4}));

// The glyphs of "PRESS SPACE" under the ring: yellow at the top, centred, below the ring's front glyph.
int LeavePromptGlyphs(const CResultTask& r) {
    // The text has eleven characters, but the space makes no quad, so a complete prompt counts 10.
    int n = 0;
    for (const CSpriteQuad& q : r.text.quads)
        if (q.colourTopLeft == 0xFFFFFF00u && q.colourBottomLeft == 0xFFFFFFFFu && q.yTop > 440) ++n;
    return n;
}

TEST_F(ResultTest, TheEnteredNameGoesIntoTheRankingAndThenTheTitle) {
    State().score = kTop;
    State().gameMode = 1;
    State().level = 2;
    State().character = 3;
    CResultTask r(0, 180, 360);
    r.state = 4;
    r.maximumWait = 10800;
    Frame(r);
    // Seven letters with a rest after each; the eighth press stands alone, so that the entering
    // frame can be looked at before state 5 has run once.
    for (int i = 0; i < 7; ++i) {
        Frame(r, 0, 0, true);
        Frame(r);
    }
    Frame(r, 0, 0, true);
    ASSERT_EQ(r.state, 5);
    EXPECT_EQ(LeavePromptGlyphs(r), 0) << "the entering frame still shows the ring alone";
    Frame(r);
    // Entering by hand sets the countdown to 1800, and the first frame of state 5 has already
    // taken one off.
    EXPECT_EQ(r.countdown, 1800 - 1);
    EXPECT_EQ(LeavePromptGlyphs(r), 10);
    // The score kTop puts the entry in first place of the list for mode 1, level 2 and character
    // 3.
    const CRankingEntry want{kTop, "AAAAAAAA", 3};
    EXPECT_EQ(GetRanking().characterLists[CRanking::ListNumber(1, 2, 3)][0], want);
    // Unlike the wait after the headline, this one has no minimum: a press in its second frame
    // already leaves.
    Frame(r, 0, 0, true);
    EXPECT_EQ(r.state, -999);
    EXPECT_EQ(State().sceneRequest, 2);
}

TEST_F(ResultTest, TheEntryEndsByItselfWithWhatWasChosen) {
    State().score = kTop;
    CResultTask r(0, 180, 360);
    r.state = 4;
    // The limit falls by one a frame: 2, then 1 with the letter A chosen, then 0 and finally -1.
    // Only the value below 0 ends the entry.
    r.maximumWait = 3;
    Frame(r);
    Frame(r, 0, 0, true);
    EXPECT_EQ(r.state, 4);
    Frame(r);
    EXPECT_EQ(r.state, 4) << "at 0";
    Frame(r);
    ASSERT_EQ(r.state, 5) << "below 0";
    // An entry that ran out leaves the countdown at 0, so the screen stays for no more than one
    // further frame, whereas a name entered by hand gets 1800.
    EXPECT_EQ(r.countdown, 0);
    EXPECT_EQ(GetRanking().characterLists[CRanking::ListNumber(0, 1, 0)][0].name, "A       ");
    Frame(r);
    EXPECT_EQ(r.countdown, -1);
    EXPECT_EQ(r.state, -999);
    EXPECT_EQ(State().sceneRequest, 2);
}

TEST_F(ResultTest, AfterTheEntryTheTitleFollowsItsCountdown) {
    CResultTask r(0, 180, 360);
    r.state = 5;
    // Frame 1800 brings the countdown to 0, which still waits; the frame after it goes below 0 and
    // ends the task.
    r.countdown = 1800;
    for (int f = 1; f <= 1800; ++f) {
        Frame(r);
        ASSERT_EQ(r.state, 5) << f;
        ASSERT_TRUE(InLayer6(&r));
        ASSERT_EQ(LeavePromptGlyphs(r), 10) << "the waiting screen says which key leaves it";
    }
    Frame(r);
    EXPECT_EQ(r.state, -999);
    EXPECT_EQ(State().sceneRequest, 2);
}

TEST_F(ResultTest, CommitNameEntersSpacesForUnderscoresWithTheGamesSettings) {
    State().score = 765432;
    State().gameMode = 1;
    State().level = 0;
    State().character = 9;
    CResultTask r(0, 180, 360);
    // Exactly eight bytes without an end mark. The underscores in the middle and near the end must
    // both become spaces, while the question mark and the brace pass unchanged.
    std::memcpy(r.name, "AB_C?__}", 8);
    r.CommitName();
    const CRankingEntry want{765432, "AB C?  }", 9};
    const auto& list = GetRanking().characterLists[CRanking::ListNumber(1, 0, 9)];
    // The score need not be the best one, so the entry is looked for anywhere in the list.
    EXPECT_NE(std::find(list.begin(), list.end(), want), list.end());
    // The replacement is made in the task's own name, so the screen shows the same text as the
    // ranking.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.name), 8), "AB C?  }");
}

// ---- the ring ----

struct TurnCase {
    const char* what;
    int start;
    int cursor;
    std::vector<int> angles; // after each frame
};
void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.what;
}
class ResultRing : public ResultTest, public ::testing::WithParamInterface<TurnCase> {};

// Neighbouring glyphs are 1489 apart on a circle of 65536, and the ring aims at minus 1489 times
// the cursor. For cursor 1 that is 64047: from 0 five steps of 256 go down to 64256, and the last
// 209 are taken in one step, so the ring never swings past its target.
TEST_P(ResultRing, TheRingTurnsTheShorterWayAtMost256AFrame) {
    const TurnCase& c = GetParam();
    CResultTask r(0, 180, 360);
    r.ringAngle = c.start;
    r.cursor = c.cursor;
    std::vector<int> seen;
    for (size_t i = 0; i < c.angles.size(); ++i) {
        r.UpdateLetterRing();
        seen.push_back(r.ringAngle);
    }
    EXPECT_EQ(seen, c.angles);
}

// For cursor 43 the target is 65536 - 64027 = 1509, so the ring goes up from 0 instead of almost
// all the way round. The start beyond 16 bits is taken as 32868; from there up to 65536 is 32668,
// less than half a turn, which gives 33124.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultRing,
    ::testing::Values(
        TurnCase{"one position: 6 frames", 0, 1, {65280, 65024, 64768, 64512, 64256, 64047, 64047}},
        TurnCase{"one position back", 64047, 0, {64303, 64559, 64815, 65071, 65327, 0}},
        TurnCase{"an exact half turn goes up", 32768, 0, {33024, 33280}},
        TurnCase{"near the target it stops on it", 100, 0, {0, 0}},
        TurnCase{"across the wrap the short way", 65500, 1, {65244, 64988}},
        TurnCase{"the last glyph", 0, 43, {256, 512}},
        TurnCase{"an angle beyond 16 bits is taken within them", 65536 + 32768 + 100, 0, {33124}}));

TEST_F(ResultTest, TheRingPlacesEveryGlyphBackToFrontWithTheChosenOneInFront) {
    CResultTask r(0, 180, 360);
    r.cursor = 0;
    r.UpdateLetterRing();
    EXPECT_EQ(r.currentGlyph, 'A');
    // Sorted by depth; the chosen glyph last, in front at angle 0.
    for (int k = 1; k < kRingGlyphs; ++k) EXPECT_LE(r.ring[k - 1].y, r.ring[k].y);
    // Drawing follows this order, so the glyph in the last slot lies over all the others.
    EXPECT_EQ(r.ring[43].glyph, 'A');
    EXPECT_FLOAT_EQ(r.ring[43].y, 100.0f);
    EXPECT_FLOAT_EQ(r.ring[43].x, 0.0f);

    // "B" stands 1489 on: (1489 - 16384) / 128 truncates to -116, wrapped to 396 (flooring gives 395).
    const double* cosine = CAtanTable::Instance().cosine;
    // The slots are sorted by depth, so a glyph has to be found by its character and not by its
    // place on the ring.
    const auto b = std::find_if(r.ring, r.ring + kRingGlyphs, [](const auto& g) { return g.glyph == 'B'; });
    EXPECT_EQ(b->x, static_cast<float>(100.0 * cosine[396]));
    // The depth uses the angle itself: 1489 / 128 truncates to 11. The table has 512 entries for a
    // full turn, and x reads it a quarter turn, or 128 entries, back.
    EXPECT_EQ(b->y, static_cast<float>(100.0 * cosine[11]));

    // Two quads a glyph, shadow then glyph; the last is the chosen one, lit, at (368, 400).
    ASSERT_EQ(r.text.quads.size(), 88u);
    // The ring makes its shadows as quads of their own, black and 2 to the right, so the shadow
    // flag must be off on both; otherwise each would get a second shadow.
    const CSpriteQuad& shadow = r.text.quads[86];
    const CSpriteQuad& front = r.text.quads[87];
    const CAsciiMetric& m = AsciiMetrics()['A' - kAsciiFirst];
    EXPECT_FLOAT_EQ(front.xLeft, 368.0f + m.xOffset);
    EXPECT_FLOAT_EQ(front.yTop, 400.0f + m.yOffset);
    EXPECT_EQ(front.colourTopLeft, 0xFFFF4040u);
    EXPECT_EQ(front.modulate, 1);
    EXPECT_FALSE(front.shadow);
    EXPECT_FLOAT_EQ(shadow.xLeft, 370.0f + m.xOffset);
    EXPECT_EQ(shadow.colourTopLeft, 0xFF000000u);
    EXPECT_FALSE(shadow.shadow);
    // Further back a glyph fades: white with its depth's alpha, added.
    const CSpriteQuad& back = r.text.quads[1];
    // Quad 1 is the glyph of the furthest slot and quad 0 its shadow. Modulate 0 selects adding,
    // where the front glyph has 1.
    EXPECT_EQ(back.modulate, 0);
    EXPECT_EQ(back.colourTopLeft & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_LT(back.colourTopLeft >> 24, 10u);
}

TEST_F(ResultTest, TheSpaceBackAndEndShowTheirOwnPictures) {
    EXPECT_EQ(RingGlyphs[41], ' ');
    EXPECT_EQ(RingGlyphs[42], kGlyphBack);
    EXPECT_EQ(RingGlyphs[43], kGlyphEnd);
    // The space, back and end glyphs are replaced by pictures 128, 127 and 129; other characters
    // are their own picture.
    EXPECT_EQ(RingGlyphPicture(' '), 128);
    EXPECT_EQ(RingGlyphPicture(kGlyphBack), 127);
    EXPECT_EQ(RingGlyphPicture(kGlyphEnd), 129);
    EXPECT_EQ(RingGlyphPicture('}'), '}');

    CResultTask r(0, 180, 360);
    r.cursor = 43;
    // This is already the target angle for cursor 43, so the update does not turn the ring and the
    // end glyph stands in front at once.
    r.ringAngle = (65536 - 1489 * 43) & 0xFFFF;
    r.UpdateLetterRing();
    EXPECT_EQ(r.currentGlyph, kGlyphEnd);
    const CAsciiRect& end = AsciiRects()[129 - kAsciiFirst];
    const CSpriteQuad& front = r.text.quads.back();
    EXPECT_FLOAT_EQ(front.uLeft, end.left / 256.0f);
    EXPECT_EQ(front.colourTopLeft, 0xFFFF4040u);
}

// ---- drawing ----

TEST_F(ResultTest, TheNamePlateAndTheNameAreBuiltEveryFrame) {
    CResultTask r(0, 180, 360);
    std::memcpy(r.name, "AB______", 8);
    r.namePosition = 2;
    // Called without Move, so the lists hold nothing but what this one call builds.
    r.DrawNameEntry();
    ASSERT_EQ(r.quads.size(), 1u);
    const MenuQuad& q = r.quads[0];
    // The plate is 357 by 44 pixels, and the texture part from 1 to 358 and 1 to 45 has the same
    // size, so one texel falls on one pixel. The order is top left, top right, bottom left, bottom
    // right.
    const float corners[4][2] = {{222, 78}, {579, 78}, {222, 122}, {579, 122}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.corners[i][0], corners[i][0]);
        EXPECT_EQ(q.corners[i][1], corners[i][1]);
    }
    EXPECT_EQ(q.uLeft, 1 / 512.0f);
    EXPECT_EQ(q.vTop, 1 / 512.0f);
    EXPECT_EQ(q.uRight, 358 / 512.0f);
    EXPECT_EQ(q.vBottom, 45 / 512.0f);
    EXPECT_EQ(q.colour, 0xFFFFFFFFu);
    EXPECT_TRUE(q.textured);

    ASSERT_EQ(r.text.quads.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const CSpriteQuad& g = r.text.quads[size_t(i)];
        const CAsciiMetric& m = AsciiMetrics()[r.name[i] - kAsciiFirst];
        EXPECT_FLOAT_EQ(g.xLeft, 250.0f + 33 * i + m.xOffset) << i;
        EXPECT_FLOAT_EQ(g.yTop, 300.0f + m.yOffset) << i;
        // The glyph at namePosition, the next one to be filled, is red: here the underscore with
        // index 2, at 250 + 66 = 316.
        EXPECT_EQ(g.colourTopLeft, i == 2 ? 0xFFFF3030u : 0xFFFFFFFFu) << i;
        // The name uses the shadow flag, not extra quads as the ring does, which is why eight
        // letters make eight quads.
        EXPECT_TRUE(g.shadow);
    }
    r.DrawNameEntry();
    EXPECT_EQ(r.quads.size(), 1u) << "rebuilt, not added to";
}

TEST_F(ResultTest, DrawPutsTheVeilOverTheWholeScreenFirst) {
    CResultTask r(0, 180, 360);
    r.Draw(Context()->GetDevice());
    // No text has been built yet, so the last draw call is the veil itself.
    const d3d::RecordingDevice::Call* veil = LastDraw();
    ASSERT_NE(veil, nullptr);
    EXPECT_EQ(veil->texture, nullptr);
    EXPECT_EQ(veil->drawState.render[d3d::kRsAlphaBlendEnable], 1u);
    EXPECT_EQ(veil->drawState.render[d3d::kRsSrcBlend], d3d::kBlendSrcAlpha);
    EXPECT_EQ(veil->drawState.render[d3d::kRsDestBlend], d3d::kBlendInvSrcAlpha);
    EXPECT_EQ(veil->primitive, d3d::kPrimTriangleStrip);
    const auto v = VerticesOf(*veil);
    ASSERT_EQ(v.size(), 4u);
    // The shift by half a pixel puts the corners on pixel edges under Direct3D 9 rules, so that
    // the 800 by 600 screen is covered exactly.
    const float at[4][2] = {{-0.5f, -0.5f}, {799.5f, -0.5f}, {-0.5f, 599.5f}, {799.5f, 599.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[size_t(i)].x, at[i][0]);
        EXPECT_EQ(v[size_t(i)].y, at[i][1]);
        // Black with alpha 0x40, about a quarter, which darkens the play but leaves it visible.
        EXPECT_EQ(v[size_t(i)].diffuse, 0x40000000u);
    }
}

TEST_F(ResultTest, TheTextIsDrawnOverTheVeilOnceItsTextureIsThere) {
    CResultTask r(1, 180, 360);
    ToHeadlineEnd(r);
    // The texture is made by hand under the name that the text asks for, since no picture file is
    // loaded here.
    ASSERT_EQ(CTextureCache::Instance()->CreateTexture(recorder, r.text.texture, {256, 256}, 1), 0);
    // Clears the calls made so far, so that only those of this Draw are counted.
    recorder->ClearLog();
    r.Draw(Context()->GetDevice());
    int draws = 0;
    const d3d::Texture* first = nullptr;
    const d3d::Texture* last = nullptr;
    for (const auto& call : recorder->Calls()) {
        if (call.kind != d3d::RecordingDevice::kDraw) continue;
        if (draws++ == 0) first = call.texture;
        last = call.texture;
    }
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(last, r.text.texture.Get()->texture);
    // The veil, then a shadow and a glyph for every character of "TIME UP" and "0".
    EXPECT_EQ(draws, 1 + 2 * 7);
}

// ---- in the running game ----

TEST(ResultInGame, TimeUpEndsThePlayerSavesTheReplayAndReturnsToTheTitle) {
    qrtest::FrameDriver d;
    // Only the result's music is there to be played.
    ASSERT_TRUE(d.Write("bgm/05.ogg", tk::OggTone(0.5, 22050, 1, 440.0)));
    d.Start();
    d.Step();
    d.app->ChangeScene(4);
    d.Steps(30);
    ASSERT_FALSE(d.Tasks().groups[0].empty());
    // This copy of the handle keeps the player alive after its group lets it go, so its final
    // state can still be read below.
    CSharedHandle<CTask> player = d.Tasks().groups[0][0];
    ASSERT_NE(AsPlayerCharacter(player.Get()), nullptr);
    EXPECT_EQ(GetBgmPlayer()->Current().Get(), nullptr);
    // Time running out is brought about through the game state alone; the next step has to create
    // the result task and start its music.
    d.State().timeLeftMs = 0;
    d.Step();
    EXPECT_NE(GetBgmPlayer()->Current().Get(), nullptr) << "music entry 4";
    CResultTask* result = nullptr;
    for (auto& h : d.Tasks().groups[0])
        if (auto* r = dynamic_cast<CResultTask*>(h.Get())) result = r;
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->resultKind, 1);
    d.Step(); // the headline

    EXPECT_EQ(player.Get()->state, -999);
    EXPECT_EQ(AsPlayerCharacter(player.Get())->lives, -1);
    EXPECT_FALSE(d.State().recording);
    // A copy, so that the later comparison shows whether frames after the end still add to the
    // buffer.
    const std::vector<uint8_t> recorded = d.State().replayBytes;
    // More than the header of 4 and the end of 60 bytes, so the 30 played frames must have
    // recorded something in between.
    ASSERT_GT(recorded.size(), 4u + 60u);
    EXPECT_EQ(std::vector<uint8_t>(recorded.end() - 60, recorded.end()), std::vector<uint8_t>(60, 0xFF));
    CFile file;
    std::vector<uint8_t> onDisk;
    ASSERT_EQ(file.Load("replay.dat", &onDisk), 0);
    EXPECT_EQ(onDisk, recorded);
    d.Steps(10);
    EXPECT_EQ(d.State().replayBytes, recorded) << "nothing is recorded after the end";

    // Score 0 enters no list: the 360th waiting frame asks for the title, which the next frame brings.
    int frames = 10;
    // The ten steps above were waiting frames too, so the count starts from 10. The request comes
    // in waiting frame 360 and the title stands in group 1 one frame later, which gives 361.
    while (d.Tasks().groups[1].empty() || !dynamic_cast<CTitleTask*>(d.Tasks().groups[1][0].Get())) {
        ASSERT_LT(frames, 400);
        d.Step();
        ++frames;
    }
    EXPECT_EQ(frames, 361);
}

} // namespace
