// A recorded game played back as the demonstration, frame for frame: the same input, score, clock, random
// stream and tasks in every frame that moves, also with late frames in the playback.
#include <gtest/gtest.h>

#include <cstring>

#include "minigame/game/play/accessors.h"
#include "minigame/game/replay.h"
#include "minigame/game/tests/frame_driver.h"

namespace {

using qrtest::FrameDriver;
namespace in = plat::input;

// Group 1's test task: steers by the input, draws a number every frame, meets its own hit rectangle and
// scores on key 0.
class Probe : public CTask {
  public:
    Probe() { kind = 77; }
    // One number is drawn per call and added into x, so a single extra or missing draw shifts the
    // position in the frames that follow instead of passing unnoticed. When the rectangle is
    // found, state runs through 5 to 8 with the move count, which ties the hit lookup to the frame
    // number.
    void Move(CGameContext*) override {
        ++moves;
        x += float(GetInputX() * 3 + Random() % 3);
        y += float(GetInputY() * 2);
        const RECT r{int32_t(x), int32_t(y), int32_t(x) + 8, int32_t(y) + 8};
        CGameState::Instance()->hitIndex.AddRect(r, this, 5);
        CTask* owner = nullptr;
        int32_t id = 0;
        if (FindHitRect(r, &owner, &id) && owner == this) state = id + moves % 4;
        if (IsKeyPressed(0)) AddScore(100);
    }
    void Draw(CD3DDevice*) override {}
    int moves = 0;
};

struct TaskSnap {
    int kind, state;
    float x, y;
    // The floats are compared exactly, with no tolerance, since playback has to repeat the same
    // arithmetic.
    bool operator==(const TaskSnap&) const = default;
};
struct Snap {
    int inputX, inputY;
    bool keys[4];
    int score, timeLeft, lives, progress;
    uint32_t nextRandom;
    std::vector<TaskSnap> tasks;
    // The order and number of tasks count too. All four keys are compared, so the two that Take
    // doesn't fill must stay zeroed.
    bool operator==(const Snap& o) const {
        return inputX == o.inputX && inputY == o.inputY && std::memcmp(keys, o.keys, sizeof keys) == 0 &&
               score == o.score && timeLeft == o.timeLeft && lives == o.lives && progress == o.progress &&
               nextRandom == o.nextRandom && tasks == o.tasks;
    }
};

std::string Describe(const Snap& n) {
    std::string s = "\n in " + std::to_string(n.inputX) + "," + std::to_string(n.inputY) + " keys ";
    for (bool k : n.keys) s += k ? '1' : '0';
    s += " score " + std::to_string(n.score) + " time " + std::to_string(n.timeLeft) + " lives " +
         std::to_string(n.lives) + " progress " + std::to_string(n.progress) + " next " +
         std::to_string(n.nextRandom) + " tasks";
    for (const TaskSnap& t : n.tasks)
        s += " [" + std::to_string(t.kind) + " " + std::to_string(t.state) + " " + std::to_string(t.x) + " " +
             std::to_string(t.y) + "]";
    return s;
}

Snap Take(FrameDriver& d) {
    CGameState& s = d.State();
    Snap n{};
    n.inputX = s.inputX;
    n.inputY = s.inputY;
    // Keys 2 and 3 (pause, spare) are not part of the replay format.
    for (int k = 0; k < 2; ++k) n.keys[k] = IsKeyHeld(k);
    n.score = s.score;
    n.timeLeft = s.timeLeftMs;
    n.lives = s.playerLives;
    n.progress = s.stageProgress;
    // Drawing from a copy shows the next number without advancing the game's own stream, which
    // would change the run being measured.
    CMersenneTwister copy = s.random;
    n.nextRandom = copy.Next();
    for (int g = 0; g < 3; ++g)
        for (auto& h : d.Tasks().groups[g]) {
            CTask* t = h.Get();
            n.tasks.push_back({t->GetKind(), t->state, t->x, t->y});
        }
    return n;
}

// Steps once and, when the probe moved, records a snapshot.
void StepAndSnap(FrameDriver& d, Probe* probe, std::vector<Snap>& out, bool late = false) {
    // The probe's move count tells whether the game advanced. Steps in which it stands still, as
    // during the pause, leave no snapshot, so recording and playback line up by moving frames
    // rather than by steps.
    const int before = probe->moves;
    d.Step(late);
    if (probe->moves != before) out.push_back(Take(d));
}

// The probe, held by the test too, so that it outlives the scene that drops it.
struct Held {
    CSharedHandle<CTask> handle;
    // The same object as the handle, kept by its own type so that moves can be read. It is valid
    // as long as the handle is held.
    Probe* probe;
};
Held AddProbe() {
    auto* p = new Probe;
    CSharedHandle<CTask> h(p);
    AddTask(h, 1);
    return {h, p};
}

// The replay is written before the driver starts, and the probe joins right after the step that
// begins playback, just as it joins after the game's first step when recording. Joining at another
// point would offset the snapshots.
std::vector<Snap> Playback(const std::vector<uint8_t>& file, bool lateEveryThird) {
    FrameDriver d;
    d.Write("replay.dat", file);
    in::FeedLockToggles(true, true, true);
    d.Start();
    d.Step();
    RequestScene(5);
    d.Step();
    EXPECT_TRUE(d.State().playback);
    const Held held = AddProbe();
    Probe* probe = held.probe;
    std::vector<Snap> snaps;
    // The limit of 2000 ends the loop if playback never finishes. Late steps fall on f = 2, 5, 8
    // and so on.
    for (int f = 0; f < 2000 && d.State().playback; ++f)
        StepAndSnap(d, probe, snaps, lateEveryThird && f % 3 == 2);
    EXPECT_FALSE(d.State().playback) << "the demonstration returns to the title";
    EXPECT_EQ(d.Tasks().groups[1].size(), 1u);
    return snaps;
}

TEST(ReplayExact, ARecordedGamePlaysBackFrameForFrame) {
    std::vector<Snap> recorded;
    std::vector<uint8_t> file;
    {
        FrameDriver d;
        d.Start();
        d.Step();
        // Playback makes no such draws, so the streams agree only if the replay brings the
        // generator to the recorded game's starting state.
        for (int i = 0; i < 17; ++i) Random(); // drawn during the title
        d.AskForGame();
        d.Step();
        ASSERT_TRUE(d.State().recording);
        const Held held = AddProbe();
        Probe* probe = held.probe;
        // Low enough that closedAt + 1 matches no frame until the pause has really closed.
        int closedAt = -10;
        bool paused = false;
        for (int f = 0; f < 600; ++f) {
            // The differing periods keep shifting the keys against one another, giving many
            // combinations of direction and button.
            in::FeedKey(in::vk::Left, f % 90 < 30);
            in::FeedKey(in::vk::Right, f % 90 >= 60);
            in::FeedKey(in::vk::Up, f % 50 < 10);
            in::FeedKey(in::vk::Down, f % 70 > 60);
            in::FeedKey(in::vk::Space, f % 37 == 0 || f % 37 == 1);
            in::FeedKey(in::vk::Return, f % 41 == 5);
            in::FeedKey(in::vk::A + 15, f == 300); // P: the pause
            if (d.app->OverlayRunning()) {
                // With the cursor left on "Return Game", Space closes the pause and stays held into the
                // next frame.
                paused = true;
                // The schedule above would hold Up through frames 301 to 309 and could move the
                // cursor, so its values are overridden here.
                in::FeedKey(in::vk::Up, false);
                in::FeedKey(in::vk::Down, false);
                in::FeedKey(in::vk::Space, f >= 310);
                if (f >= 310) closedAt = f;
            } else if (f == closedAt + 1) {
                // The schedule alone would release Space here, as 311 % 37 is 15.
                in::FeedKey(in::vk::Space, true);
            }
            StepAndSnap(d, probe, recorded);
        }
        // Key state belongs to the process, not to the driver, so nothing may stay held when
        // playback starts.
        for (int k : {in::vk::Left, in::vk::Right, in::vk::Up, in::vk::Down, in::vk::Space, in::vk::Return})
            in::FeedKey(k, false);
        EXPECT_TRUE(paused);
        EXPECT_EQ(closedAt, 310);
        EXPECT_FALSE(d.app->OverlayRunning());
        EXPECT_GT(d.State().score, 0);
        // Copied out before the driver goes at the end of this block.
        file = d.State().replayBytes;
        file.insert(file.end(), 60, 0xFF);
    }
    ASSERT_GT(recorded.size(), 500u);
    // Four leading bytes, then one byte per moving frame, so paused frames take no space in the
    // replay.
    ASSERT_EQ(file.size(), 4 + recorded.size() + 60);
    const std::vector<Snap> played = Playback(file, false);
    ASSERT_GE(played.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_TRUE(played[i] == recorded[i])
            << "frame " << i << Describe(played[i]) << Describe(recorded[i]);
    // The same file with late frames must give the same snapshots, so lateness may neither skip an
    // input byte nor add a draw.
    const std::vector<Snap> late = Playback(file, true);
    ASSERT_GE(late.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_TRUE(late[i] == recorded[i])
            << "late, frame " << i << Describe(late[i]) << Describe(recorded[i]);
}

} // namespace
