// Record and replay over the real actors and the real game loop. A scripted two-minute game of character 0 is
// recorded, the character select visited, and the recorded bytes played back as the demonstration; without
// the generator's reseed at the start of the game and of the demonstration, the two runs part. Then every
// character in turn: a minute of her own script with items raising her power and a pause that opens the
// option screen, played back after a character-select visit and another character's demonstration with late
// and doubly drawn frames; the hashes of what play reads must match after every moving frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "minigame/actors/effects.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/game_app.h"
#include "minigame/game/message_window.h"
#include "minigame/game/pause_menu.h"
#include "minigame/game/replay.h"
#include "minigame/game/tests/frame_driver.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_formation.h"

namespace {

using qrtest::FrameDriver;
using qrtest::FrameHash;
namespace in = plat::input;

constexpr int kPauseKey = in::vk::A + 15; // P

// The draws a generator made since it was seeded with 5489 (-1 past 100,000).
int DrawsSinceFirstSeed(const CMersenneTwister& g) {
    CMersenneTwister fresh;
    fresh.Seed(5489);
    for (int n = 0; n <= 100000; ++n) {
        if (fresh.index == g.index && std::memcmp(fresh.state, g.state, sizeof g.state) == 0) return n;
        fresh.Next();
    }
    return -1;
}

void ReleaseKeys() {
    qrtest::ReleaseReplayKeys();
    in::FeedKey(kPauseKey, false);
}

// Steps until the switch into the scene has happened; with reseed false, puts back the stream that the
// generator would have continued without the switch's reseed.
void StepIntoScene(FrameDriver& d, int kind, bool reseed = true) {
    for (int i = 0; i < 10; ++i) {
        const bool switching = d.State().sceneRequest == kind;
        const CMersenneTwister before = d.State().random;
        d.Step();
        if (!switching) continue;
        if (!reseed) {
            const int setupDraws = DrawsSinceFirstSeed(d.State().random);
            EXPECT_GE(setupDraws, 0);
            CMersenneTwister& g = d.State().random;
            g = before;
            for (int n = 0; n < setupDraws; ++n) g.Next();
        }
        return;
    }
    ADD_FAILURE() << "no switch into scene " << kind;
}

// ---- character 0's two-minute game ----

constexpr int kGameFrames = 2 * 60 * 60;

// The input of frame f of the scripted game: after a second at rest, low on the screen and sweeping from
// side to side every 75 frames, climbing for a quarter of a second every five seconds; the shot held in
// bursts, tapped two frames in five from the 10th to the 15th second of every 20, and a speed change every
// 40 seconds. (Dwessa keeps a life to the end: every hit at power 0 costs one, and no item comes yet.)
void FeedScriptedInput(int f) {
    const bool rest = f < 60;
    const int dx = rest ? 0 : (f / 75) % 2 ? 1 : -1;
    const int dy = rest ? 0 : f % 300 < 15 ? -1 : 1;
    const bool tapping = f % 1200 >= 600 && f % 1200 < 900;
    const bool key0 = !rest && (tapping ? f % 5 < 2 : f % 240 < 200);
    const bool key1 = f % 2400 == 1000;
    in::FeedKey(in::vk::Left, dx < 0);
    in::FeedKey(in::vk::Right, dx > 0);
    in::FeedKey(in::vk::Up, dy < 0);
    in::FeedKey(in::vk::Down, dy > 0);
    in::FeedKey(in::vk::Space, key0);
    in::FeedKey(in::vk::Return, key1);
}

struct Runs {
    std::vector<FrameHash> recorded, played;
    int scoreAtEnd = 0;
    size_t mostTasks = 0;
};

Runs RecordAndPlayBackTwoMinutes(bool reseed) {
    Runs out;
    FrameDriver d;
    // The demo folder's waves; the other files do not change play (the textures only draw, and sounds and
    // the balloon follow the sound device).
    EXPECT_TRUE(d.Write("data/corps.bin", tk::QrDemoFormation()));
    d.Start();
    d.Steps(3);
    for (int i = 0; i < 17; ++i) Random(); // drawn before the game, as a preview would
    // The title's menu has tests of its own: the game is asked for directly.
    RequestScene(kSceneGame);
    StepIntoScene(d, kSceneGame, reseed);
    d.CountFromHere();
    d.hashFrames = true;
    EXPECT_TRUE(d.State().recording);
    for (int f = 0; f < kGameFrames && d.State().recording; ++f) {
        FeedScriptedInput(f);
        d.Step();
        size_t n = 0;
        for (const auto& g : d.Tasks().groups) n += g.size();
        out.mostTasks = std::max(out.mostTasks, n);
    }
    ReleaseKeys();
    out.recorded = d.hashes;
    out.scoreAtEnd = d.State().score;
    std::vector<uint8_t> file = d.State().replayBytes;
    file.push_back(kReplayEnd);
    EXPECT_EQ(file.size(), size_t(4 + kGameFrames + 1));

    // The character select, whose previews draw from the generator, then the demonstration of the recording
    // in place of Dwessa's.
    d.hashFrames = false;
    RequestScene(kSceneSelect);
    d.Step();
    for (int i = 0; i < 29; ++i) Random();
    d.Step();
    EXPECT_TRUE(d.Write(DemoFiles[0], file));
    d.app->nextDemoCharacter = 0;
    RequestScene(kSceneDemo);
    StepIntoScene(d, kSceneDemo, reseed);
    d.CountFromHere();
    d.hashFrames = true;
    EXPECT_TRUE(d.State().playback);
    for (int f = 0; f < kGameFrames + 10 && d.State().playback; ++f) d.Step();
    EXPECT_FALSE(d.State().playback) << "the demonstration returns to the title at its end";
    out.played = d.hashes;
    return out;
}

TEST(RecordAndReplay, DwessasTwoMinuteGamePlaysBackFrameForFrameAfterACharacterSelectVisit) {
    const Runs r = RecordAndPlayBackTwoMinutes(true);
    ASSERT_EQ(r.recorded.size(), size_t(kGameFrames));
    ASSERT_EQ(r.played.size(), r.recorded.size());
    for (size_t i = 0; i < r.recorded.size(); ++i) {
        ASSERT_EQ(r.played[i].state, r.recorded[i].state) << "game state, frame " << i;
        ASSERT_EQ(r.played[i].generator, r.recorded[i].generator) << "generator, frame " << i;
        ASSERT_EQ(r.played[i].tasks, r.recorded[i].tasks) << "tasks, frame " << i;
    }
    EXPECT_GT(r.scoreAtEnd, 0) << "enemies were shot down";
    EXPECT_GT(r.mostTasks, 40u) << "waves, bullets, shots and smoke were on the field";
}

TEST(RecordAndReplay, WithoutTheReseedAtTheStartOfPlayTheRunsPart) {
    const Runs r = RecordAndPlayBackTwoMinutes(false);
    ASSERT_EQ(r.recorded.size(), size_t(kGameFrames));
    size_t firstDiffering = r.recorded.size();
    for (size_t i = 0; i < r.recorded.size() && i < r.played.size(); ++i)
        if (!(r.played[i] == r.recorded[i])) {
            firstDiffering = i;
            break;
        }
    EXPECT_LT(firstDiffering, r.recorded.size());
    // Not only the generator: play itself takes another course.
    size_t tasksPart = r.recorded.size();
    for (size_t i = 0; i < r.recorded.size() && i < r.played.size(); ++i)
        if (r.played[i].tasks != r.recorded[i].tasks) {
            tasksPart = i;
            break;
        }
    EXPECT_LT(tasksPart, r.recorded.size());
}

// ---- every character: her script, items, a pause with the option screen, late and redrawn frames ----

constexpr int kSuiteFrames = 3600;
constexpr int kPauseAt = 1500;     // the moving frame in which the pause key goes down
constexpr int kFireUpBefore = 30;  // frames before it with the fire key up
constexpr int kFireHeldAfter = 60; // frames after the resume with the fire key held
// Item events: to power 1, 2 and 3 early, and back up after the hits that take the power away.
constexpr int kItemFrames[] = {240, 420, 600, 1200, 1230, 1260, 2000, 2030, 2060, 2800, 2830, 2860};

// Counts, from group 2, the objects of the character's weapon: whatever is there but the shared shot,
// flash and smoke and the message window. It moves before the objects made in the same frame and so sees
// also those that live one frame.
class WeaponProbe : public CTask {
  public:
    void Move(CGameContext*) override {
        for (auto& h : CTaskManager::Instance()->groups[2]) {
            CTask* t = h.Get();
            if (!t || t == this || t->state != 0) continue; // each object once, in the frame it was made
            if (dynamic_cast<CPlayerShot*>(t) || dynamic_cast<CMuzzleFlash*>(t) ||
                dynamic_cast<CSmokePuff*>(t) || dynamic_cast<CMessageWindow*>(t))
                continue;
            ++made;
        }
    }
    void Draw(CD3DDevice*) override {}
    int made = 0;
};

struct SuiteRuns {
    std::vector<FrameHash> recorded, played;
    int highestPower = 0;
    int weaponObjects = 0;
    int score = 0;
    int scoreBeforeBonuses = 0; // before the first item that could come at power 3
    bool paused = false, optionScreen = false;
    int playedCharacter = -1, otherDemoCharacter = -1;
};

struct SuiteOptions {
    bool ownFrameStep = false;
    bool restoreKeysAfterOverlay = true;
};

class CharacterRun {
  public:
    CharacterRun(int character, SuiteOptions options) : c_(character) {
        d_.ownFrameStep = options.ownFrameStep;
        d_.restoreKeysAfterOverlay = options.restoreKeysAfterOverlay;
    }

    SuiteRuns Run() {
        SuiteRuns out;
        EXPECT_TRUE(d_.Write("data/corps.bin", tk::QrDemoFormation()));
        d_.Start();
        std::fill(d_.State().unlocked, d_.State().unlocked + 10, true);
        d_.Steps(3);
        for (int i = 0; i < 17; ++i) Random();
        d_.State().character = c_; // as the character select leaves it
        RequestScene(kSceneGame);
        StepIntoScene(d_, kSceneGame);
        WeaponProbe* probe = AddProbe();
        for (int f : kItemFrames) d_.PushEventAt(f, 1);
        d_.CountFromHere();
        d_.hashFrames = true;
        EXPECT_TRUE(d_.State().recording);

        const std::vector<uint8_t> script = tk::QrDemoReplay(c_);
        const std::vector<uint8_t> moves(script.begin() + 4, script.end() - 1);
        for (int guard = 0; d_.movedFrames < kSuiteFrames && d_.State().recording && guard < 2 * kSuiteFrames;
             ++guard) {
            const int f = d_.movedFrames;
            uint8_t b = moves[size_t(f) % moves.size()];
            if (f >= kPauseAt - kFireUpBefore && f <= kPauseAt) b &= uint8_t(~16);
            if (f > kPauseAt && f <= kPauseAt + kFireHeldAfter) b |= 16;
            qrtest::FeedReplayByte(b);
            in::FeedKey(kPauseKey, f == kPauseAt);
            d_.Step();
            out.highestPower = std::max(out.highestPower, d_.State().playerPower);
            if (f < kItemFrames[3]) out.scoreBeforeBonuses = d_.State().score;
            if (f == kPauseAt) PauseAndResume(out);
        }
        ReleaseKeys();
        out.recorded = d_.hashes;
        out.score = d_.State().score;
        out.weaponObjects = probe->made;
        std::vector<uint8_t> file = d_.State().replayBytes;
        file.push_back(kReplayEnd);

        // The character select with its previews, then another character's demonstration, cut short.
        d_.hashFrames = false;
        RequestScene(kSceneSelect);
        d_.Step();
        for (int i = 0; i < 29; ++i) Random();
        d_.Steps(30);
        const int other = (c_ + 1) % 10;
        EXPECT_TRUE(d_.Write(DemoFiles[other], tk::QrDemoReplay(other)));
        d_.app->nextDemoCharacter = other;
        RequestScene(kSceneDemo);
        StepIntoScene(d_, kSceneDemo);
        out.otherDemoCharacter = d_.State().character;
        d_.Steps(240);
        RequestScene(kSceneTitle);
        d_.Steps(2);

        // The recording, with every 5th frame late and every 7th drawn twice.
        EXPECT_TRUE(d_.Write(DemoFiles[c_], file));
        d_.app->nextDemoCharacter = c_;
        RequestScene(kSceneDemo);
        StepIntoScene(d_, kSceneDemo);
        out.playedCharacter = d_.State().character;
        AddProbe();
        d_.CountFromHere();
        d_.hashFrames = true;
        for (int i = 0; i < 2 * kSuiteFrames && d_.State().playback; ++i) {
            d_.Step(i % 5 == 4);
            if (i % 7 == 6) d_.Redraw();
        }
        EXPECT_FALSE(d_.State().playback);
        out.played = d_.hashes;
        return out;
    }

  private:
    WeaponProbe* AddProbe() {
        auto* probe = new WeaponProbe;
        AddTask(CSharedHandle<CTask>(probe), 2);
        return probe;
    }
    CPauseMenu* Menu() { return dynamic_cast<CPauseMenu*>(d_.app->overlay.Get()); }
    // Steps overlay frames until the menu is in the state (at most 30).
    bool StepUntil(int32_t state) {
        for (int i = 0; i < 30; ++i) {
            if (Menu() && Menu()->state == state) return true;
            d_.Step();
        }
        return false;
    }
    void Tap(int key) {
        in::FeedKey(key, true);
        d_.Step();
        in::FeedKey(key, false);
        d_.Step();
    }
    // The pause menu, the option screen opened from it and closed, then "Return" "Game" chosen with the fire
    // key, which stays held into play.
    void PauseAndResume(SuiteRuns& out) {
        ReleaseKeys();
        d_.Step(); // the switch into the overlay
        out.paused = d_.OverlayRunning();
        if (!out.paused) return;
        if (!StepUntil(CPauseMenu::kPauseMenu)) return;
        Tap(in::vk::Up);
        Tap(in::vk::Space);
        out.optionScreen = StepUntil(CPauseMenu::kOptionScreen);
        Tap(in::vk::Up);
        Tap(in::vk::Space);
        if (!StepUntil(CPauseMenu::kPauseMenu)) return;
        in::FeedKey(in::vk::Space, true);
        for (int i = 0; i < 10 && d_.OverlayRunning(); ++i) d_.Step();
        EXPECT_FALSE(d_.OverlayRunning());
    }

    int c_;
    FrameDriver d_;
};

// The first frame whose hashes differ, or the shorter length.
size_t FirstDiffering(const SuiteRuns& r) {
    const size_t n = std::min(r.recorded.size(), r.played.size());
    for (size_t i = 0; i < n; ++i)
        if (!(r.played[i] == r.recorded[i])) return i;
    return n;
}

class EveryCharacter : public ::testing::TestWithParam<int> {};

// Each character plays with her own class, script, voices and demonstration file.
TEST_P(EveryCharacter, HerRecordedGamePlaysBackFrameForFrameWhateverThePausesLateFramesAndRedraws) {
    const int c = GetParam();
    const SuiteRuns r = CharacterRun(c, {}).Run();
    EXPECT_TRUE(r.paused);
    EXPECT_TRUE(r.optionScreen) << "the option screen was opened from the pause";
    EXPECT_EQ(r.otherDemoCharacter, (c + 1) % 10);
    EXPECT_EQ(r.playedCharacter, c);
    ASSERT_EQ(r.recorded.size(), size_t(kSuiteFrames));
    ASSERT_EQ(r.played.size(), r.recorded.size());
    const size_t parted = FirstDiffering(r);
    EXPECT_EQ(parted, r.recorded.size()) << "the runs part at frame " << parted;
    // Not empty: she reached power 3, used her weapon and scored.
    EXPECT_EQ(r.highestPower, 3);
    EXPECT_GT(r.weaponObjects, 0);
    EXPECT_GT(r.scoreBeforeBonuses, 0) << "shot down, not only item bonuses";
    EXPECT_GE(r.score, r.scoreBeforeBonuses);
}

INSTANTIATE_TEST_SUITE_P(AllTen, EveryCharacter, ::testing::Range(0, 10));

// Live play judges the first press after the pause against the last frame that moved, as the playback does;
// judged against the last overlay frame instead, the fire key held from "Return" "Game" is no press in the
// recording but one in the playback, and the runs part.
TEST(RecordAndReplay, WithoutTheKeysReturnAfterThePauseTheRunsPart) {
    const SuiteRuns same = CharacterRun(0, {true, true}).Run();
    ASSERT_EQ(same.recorded.size(), size_t(kSuiteFrames));
    EXPECT_EQ(FirstDiffering(same), same.recorded.size())
        << "the driver's own frame step keeps the runs equal";
    const SuiteRuns r = CharacterRun(0, {true, false}).Run();
    ASSERT_EQ(r.recorded.size(), size_t(kSuiteFrames));
    EXPECT_TRUE(r.paused);
    const size_t parted = FirstDiffering(r);
    EXPECT_LT(parted, r.recorded.size());
    EXPECT_GT(parted, size_t(kPauseAt)) << "equal up to the pause";
}

} // namespace
