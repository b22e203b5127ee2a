// Record and replay over the real actors: a scripted two-minute game of character 0 recorded on the game
// loop, a visit to the character select, then the recorded bytes played back as the demonstration. After
// every frame's moves a hash of what play reads and of every task (the message window aside, which follows
// the sound device's timing) must match between the two runs; without the generator's reseed at the start
// of the game and of the demonstration, the two runs part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "minigame/game/accessors.h"
#include "minigame/game/game_app.h"
#include "minigame/game/message_window.h"
#include "minigame/game/replay.h"
#include "minigame/game/tests/frame_driver.h"
#include "testkit/quillrun_formation.h"

namespace {

using qrtest::FrameDriver;
namespace in = plat::input;

constexpr int kGameFrames = 2 * 60 * 60;

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T> void Add(const T& v) { Bytes(&v, sizeof v); }
};

// The game-state fields that play reads.
uint64_t StateHash(const CGameState& s) {
    Hash h;
    h.Add(s.score);
    h.Add(s.timeLeftMs);
    h.Add(s.playerLives);
    h.Add(s.playerPower);
    h.Add(s.playerFlags);
    h.Add(s.playerSpeedStep);
    h.Add(s.stageProgress);
    h.Add(s.bossVariant);
    h.Add(s.collisionEnabled);
    h.Add(s.positionHistory.size());
    for (const CHistoryPoint& p : s.positionHistory) {
        h.Add(p.x);
        h.Add(p.y);
    }
    h.Add(s.eventQueue.size());
    for (int32_t e : s.eventQueue) h.Add(e);
    return h.h;
}

uint64_t GeneratorHash(const CMersenneTwister& g) {
    Hash h;
    h.Bytes(g.state, sizeof g.state);
    h.Add(g.index);
    return h.h;
}

// Kind, state, finished flag and the bit patterns of x and y of every task in group order, but for the
// message window and the skipped task.
uint64_t TasksHash(CTaskManager& tasks, const CTask* skip) {
    Hash h;
    for (int g = 0; g < CTaskManager::kGroups; ++g)
        for (auto& handle : tasks.groups[g]) {
            CTask* t = handle.Get();
            if (!t || t == skip || dynamic_cast<CMessageWindow*>(t)) continue;
            h.Add(g);
            h.Add(t->GetKind());
            h.Add(t->state);
            h.Add(t->finished);
            uint32_t bits[2];
            std::memcpy(&bits[0], &t->x, 4);
            std::memcpy(&bits[1], &t->y, 4);
            h.Add(bits);
        }
    return h.h;
}

struct FrameHash {
    uint64_t state, generator, tasks;
    bool operator==(const FrameHash&) const = default;
};

// Takes the hashes once a frame's moves are all made: in the draw of the last layer, which follows every
// task's Move (tasks that group 2 gains during the frame move after this one) and comes before the finished
// tasks are removed. The frame driver's frames are never late, so every moving frame draws.
class HashProbe : public CTask {
  public:
    explicit HashProbe(std::vector<FrameHash>& out) : out_(out) {}
    void Move(CGameContext*) override {
        moved_ = true;
        AddTaskToLayer(this, CTaskManager::kLayers - 1);
    }
    void Draw(CD3DDevice*) override {
        if (!moved_) return;
        moved_ = false;
        CGameState& s = *CGameState::Instance();
        out_.push_back({StateHash(s), GeneratorHash(s.random), TasksHash(*CTaskManager::Instance(), this)});
    }

  private:
    std::vector<FrameHash>& out_;
    bool moved_ = false;
};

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

void ReleaseKeys() {
    for (int k : {in::vk::Left, in::vk::Right, in::vk::Up, in::vk::Down, in::vk::Space, in::vk::Return})
        in::FeedKey(k, false);
}

struct Runs {
    std::vector<FrameHash> recorded, played;
    int scoreAtEnd = 0;
    size_t mostTasks = 0;
};

class RecordAndReplay {
  public:
    // reseed false puts back, after each switch into the game or the demonstration, the stream that the
    // generator would have continued without the switch's reseed.
    explicit RecordAndReplay(bool reseed) : reseed_(reseed) {}

    Runs Run() {
        Runs out;
        // The demo folder's waves; the other files do not change play (the textures only draw, and sounds
        // and the balloon follow the sound device).
        EXPECT_TRUE(d_.Write("data/corps.bin", tk::QrDemoFormation()));
        d_.Start();
        d_.Steps(3);
        for (int i = 0; i < 17; ++i) Random(); // drawn before the game, as a preview would
        // The title's menu has tests of its own: the game is asked for directly.
        RequestScene(kSceneGame);
        StepToScene(kSceneGame, out.recorded);
        EXPECT_TRUE(d_.State().recording);
        for (int f = 0; f < kGameFrames && d_.State().recording; ++f) {
            FeedScriptedInput(f);
            d_.Step();
            size_t n = 0;
            for (const auto& g : d_.Tasks().groups) n += g.size();
            out.mostTasks = std::max(out.mostTasks, n);
        }
        ReleaseKeys();
        out.scoreAtEnd = d_.State().score;
        std::vector<uint8_t> file = d_.State().replayBytes;
        file.push_back(kReplayEnd);
        EXPECT_EQ(file.size(), size_t(4 + kGameFrames + 1));

        // The character select, whose previews draw from the generator, then the demonstration of the
        // recording in place of Dwessa's.
        RequestScene(kSceneSelect);
        d_.Step();
        for (int i = 0; i < 29; ++i) Random();
        d_.Step();
        EXPECT_TRUE(d_.Write(DemoFiles[0], file));
        d_.app->nextDemoCharacter = 0;
        RequestScene(kSceneDemo);
        StepToScene(kSceneDemo, out.played);
        EXPECT_TRUE(d_.State().playback);
        for (int f = 0; f < kGameFrames + 10 && d_.State().playback; ++f) d_.Step();
        EXPECT_FALSE(d_.State().playback) << "the demonstration returns to the title at its end";
        return out;
    }

  private:
    // Steps until the scene switch into the kind happened (undoing its reseed when asked), then puts the
    // probe behind the scene's tasks.
    void StepToScene(int kind, std::vector<FrameHash>& out) {
        for (int i = 0; i < 10; ++i) {
            const bool switching = d_.State().sceneRequest == kind;
            const CMersenneTwister before = d_.State().random;
            d_.Step();
            if (!switching) continue;
            if (!reseed_) {
                const int setupDraws = DrawsSinceFirstSeed(d_.State().random);
                EXPECT_GE(setupDraws, 0);
                CMersenneTwister& g = d_.State().random;
                g = before;
                for (int n = 0; n < setupDraws; ++n) g.Next();
            }
            AddTask(CSharedHandle<CTask>(new HashProbe(out)), 2);
            return;
        }
        ADD_FAILURE() << "no switch into scene " << kind;
    }

    bool reseed_;
    FrameDriver d_;
};

TEST(RecordAndReplay, DwessasTwoMinuteGamePlaysBackFrameForFrameAfterACharacterSelectVisit) {
    const Runs r = RecordAndReplay(true).Run();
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
    const Runs r = RecordAndReplay(false).Run();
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

} // namespace
