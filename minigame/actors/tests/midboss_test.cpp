// The two mid-bosses frame by frame through the task manager: the quarters' drop-in, glide and join, the
// joined body's bounce, contact, rectangles, defeat and dying; the chain's controller, segments and tail,
// its path, trail, quads and bonus.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "minigame/actors/explosion.h"
#include "minigame/actors/midboss_a.h"
#include "minigame/actors/midboss_b.h"
#include "minigame/actors/spawn.h"
#include "minigame/actors/tests/actor_fixture.h"

namespace d3d = plat::d3d;

namespace {

// Fixture for both mid-bosses. A test spawns a task, steps it with Frame() and then reads its
// public fields, the layers, the event and voice queues and the recorded draws. SetUp leaves level
// 0 and two lives, because the level sets the hit points and the lives decide whether a defeat
// queues its voice.
class MidBossTest : public qract::SpawnedTaskTest {
  protected:
    void SetUp() override {
        SpawnedTaskTest::SetUp();
        ASSERT_TRUE(WriteSheets({"tex/EnemyB.cz2"}));
        SetGameLevel(0);
        State().playerLives = 2;
    }

    // A fresh game state, task manager and voice queue for the next case of a table, the sheet in place.
    void Reset() {
        // The handles kept by the case before go first, so that they do not keep its tasks alive
        // past the task manager.
        held.clear();
        CTaskManager::DestroyInstance();
        CGameState::DestroyInstance();
        ReleaseUnusedTextures();
        voice.Clear();
        // The clear emptied the slots, so 32 are loaded again; that covers the indices 16, 17 and
        // 20 that the tests count.
        for (int i = 0; i < 32; ++i) voice.Load("voice/missing" + std::to_string(i) + ".ogg");
        StartState();
        SetGameLevel(0);
        State().playerLives = 2;
        recorder->ClearLog();
        // Written again because a case may have replaced the sheet with two junk bytes to test
        // drawing without a texture.
        ASSERT_TRUE(WriteSheets({"tex/EnemyB.cz2"}));
    }
    // The highest serial of the tasks in group 1: tasks created later carry greater ones.
    uint64_t SerialMark() {
        // An empty group gives 0. Take the mark just before the frame under test, so that
        // ExplosionsAfter returns what that frame created.
        uint64_t m = 0;
        for (auto& h : Tasks().groups[1]) m = std::max(m, h.Get()->Serial());
        return m;
    }
    // The explosions created after the mark, in order of creation.
    std::vector<CExplosionTask*> ExplosionsAfter(uint64_t mark) {
        std::vector<CExplosionTask*> out;
        for (CExplosionTask* e : TasksOf<CExplosionTask>())
            if (e->Serial() > mark) out.push_back(e);
        return out;
    }
    // A finished task leaves group 1, so this tells whether the manager still runs it, even while
    // a handle keeps the object alive.
    bool InGroup(const CTask* t) { return Tasks().Contains(t, 1); }
    // The rectangles a task registered this frame.
    std::vector<RECT> RectsOf(const CTask* t) {
        std::vector<RECT> out;
        // Counting start events alone gives one entry for each rectangle. 0x7FFF is the id the
        // tests also pass to Damage.
        for (const auto& e : State().hitIndex.events)
            if (e.isStart && e.owner == t && e.id == 0x7FFF) out.push_back(e.rect);
        return out;
    }
    int Events(int code) {
        // Counts what has gathered in the queue, so a test clears the queue before the frame it
        // wants to judge.
        return int(std::count(State().eventQueue.begin(), State().eventQueue.end(), code));
    }
    int Voices(int index, int priority) {
        int n = 0;
        for (const VoiceRequest& r : voice.Queue()) n += r.index == index && r.priority == priority;
        return n;
    }

    // Mid-boss A's leader brought to the frame before it joins (its glide's last frame to come), then joined.
    CMidBossA* JoinedBody() {
        // Skips the long entrance: the first frame creates the three other quarters, and state 4
        // with a timer of 1 makes the second frame the last of the glide. The body comes back in
        // state 5 at (400, 300), with its speed chosen from the score at that moment.
        auto* b = Spawn(static_cast<CMidBossA*>(CreateMidBossA(kArgsA)));
        Frame(); // loads its sheet and calls the other quarters in
        // The other quarters are ended, so that their drawing and their voices do not mix with the
        // joined body's.
        for (CMidBossA* q : TasksOf<CMidBossA>())
            if (q != b) q->finished = true;
        b->state = 4;
        b->timer = 1;
        Frame();
        return b;
    }
    // Mid-boss B's controller after it has built its chain and made its first move.
    CMidBossB* Chain() {
        // The first frame brings the controller to state 1, the second builds the five segments
        // and enters state 2, and the third makes the first step along the path.
        auto* c = Spawn(static_cast<CMidBossB*>(CreateMidBossB(kArgsB)));
        Frame();
        Frame();
        Frame();
        return c;
    }
    // Index 0 is the leader, whose defeat ends the chain, 1 to 3 are the other segments that can
    // be broken, and 4 is the tail.
    static CMidBossB* Segment(CMidBossB* c, int k) {
        return static_cast<CMidBossB*>(c->segments[size_t(k)].Get());
    }
    // Runs until the controller ends; the frames taken, or -1.
    int RunToEnd(CMidBossB* c, const std::function<void(int)>& eachFrame = {}) {
        // The callback runs before frame n, counted from 1, so damage dealt in it takes effect in
        // that same frame. The cap of 5000 turns a chain that never ends into a failed check
        // instead of a hang.
        for (int n = 1; n <= 5000; ++n) {
            if (eachFrame) eachFrame(n);
            Frame();
            if (c->state == -999) return n;
        }
        return -1;
    }

    // Three values in the order of the constructor's arguments: x, y and the piece type or role.
    // Zero stands for the leading quarter here and for the controller below.
    static constexpr int32_t kArgsA[3] = {100, 100, 0};
    static constexpr int32_t kArgsB[3] = {200, -200, 0};
};

// ---- Mid-boss A ----

TEST_F(MidBossTest, TheQuartersDropInShrinkingPauseSixtyOneFramesAndGlideFortyOntoTheirTargets) {
    // The quarter starts at y -100 although the argument is 100, three times its size and fully
    // transparent, and only then drops in.
    auto* lead = Spawn(static_cast<CMidBossA*>(CreateMidBossA(kArgsA)));
    EXPECT_EQ(lead->y, -100.0f);
    EXPECT_EQ(lead->scale, 3.0f);
    EXPECT_EQ(lead->alpha, 0);
    Frame();
    std::vector<CMidBossA*> pieces = TasksOf<CMidBossA>();
    ASSERT_EQ(pieces.size(), 4u);
    // The three other quarters leave the manager when the glide ends; without these handles their
    // fields could not be read afterwards.
    for (auto& h : Tasks().groups[1]) held.push_back(h); // the others outlive their end
    // Positions after one frame, so the first 2 pixels of the drop are already in them: -100 + 2 =
    // -98 above and 300 + 2 = 302 below.
    const float starts[4][2] = {{100, -98}, {700, -98}, {100, 302}, {700, 302}};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(pieces[size_t(t)]->pieceType, t);
        EXPECT_EQ(pieces[size_t(t)]->x, starts[t][0]) << t;
        EXPECT_EQ(pieces[size_t(t)]->y, starts[t][1]) << t;
        EXPECT_EQ(pieces[size_t(t)]->alpha, 4) << t;
        EXPECT_TRUE(InLayer(pieces[size_t(t)], 3)) << t;
    }
    // Drop-in: 0.02 of scale and 2 pixels a frame, until the scale is 1.0.
    int dropFrames = 1;
    float lastScale = lead->scale;
    // The step is checked only while the drop goes on, since its last frame sets the scale to
    // exactly 1.0 and may change it by less than 0.02.
    while (lead->state == 2) {
        Frame();
        ++dropFrames;
        if (lead->state == 2) {
            EXPECT_NEAR(lastScale - lead->scale, 0.02f, 1e-4f);
        }
        lastScale = lead->scale;
    }
    // From 3.0 to 1.0 in steps of 0.02 is 100 steps, but float rounding may leave the scale a hair
    // above 1.0 and cost one more frame.
    EXPECT_GE(dropFrames, 100);
    EXPECT_LE(dropFrames, 101);
    EXPECT_EQ(lead->state, 3);
    EXPECT_EQ(lead->scale, 1.0f);
    EXPECT_EQ(lead->alpha, 255);
    // The frame that ends the drop does not move the quarter, hence the minus one: 101 frames give
    // y = -100 + 200 = 100.
    EXPECT_EQ(lead->y, -100.0f + 2.0f * float(dropFrames - 1));
    // The free quad of cell 5 at scale 1: (2 - 60, 2 - 75) and 118 × 147 more.
    EXPECT_EQ(lead->offsets[0], -58.0f);
    EXPECT_EQ(lead->offsets[1], -73.0f);
    // The last corner is the first plus the size: -58 + 118 = 60 across and -73 + 147 = 74 down.
    EXPECT_EQ(lead->offsets[6], 60.0f);
    EXPECT_EQ(lead->offsets[7], 74.0f);
    // The pause: 61 frames, the upper quarters in layer 2 and the lower ones in layer 3; each quarter's end
    // of the pause queues the voice and the cue.
    float pos[2];
    int pauseFrames = 0;
    while (lead->state == 3) {
        Frame();
        ++pauseFrames;
        for (int t = 0; t < 4; ++t) EXPECT_TRUE(InLayer(pieces[size_t(t)], t < 2 ? 2 : 3)) << t;
        // A quarter reports no position before the join; the joined body does, as checked at the
        // end of this test.
        EXPECT_FALSE(lead->GetPosition(pos));
    }
    EXPECT_EQ(pauseFrames, 61);
    // Each of the four quarters queues the voice once when its pause ends.
    EXPECT_EQ(Voices(17, 0), 4);
    // A null pointer asks for the cue alone; the call with a pointer also stores the line, which
    // equals the voice index 17.
    EXPECT_EQ(GetDialogueCue(nullptr), 12);
    int line = 0;
    GetDialogueCue(&line);
    EXPECT_EQ(line, 17);
    // The glide: 40 frames; then the three others end on their targets and the leader joins at (400, 300).
    int glideFrames = 0;
    while (lead->state == 4) {
        Frame();
        ++glideFrames;
    }
    EXPECT_EQ(glideFrames, 40);
    // Row 0 is left out of the loop below, because the leader does not stop at its own target but
    // goes on as the joined body at (400, 300).
    const float targets[4][2] = {{340, 244}, {460, 244}, {340, 375}, {460, 375}};
    for (int t = 1; t < 4; ++t) {
        EXPECT_EQ(pieces[size_t(t)]->x, targets[t][0]) << t;
        EXPECT_EQ(pieces[size_t(t)]->y, targets[t][1]) << t;
        EXPECT_EQ(pieces[size_t(t)]->state, -999) << t;
        EXPECT_FALSE(InGroup(pieces[size_t(t)])) << t;
        EXPECT_FALSE(InLayer(pieces[size_t(t)], 2) || InLayer(pieces[size_t(t)], 3)) << t;
    }
    EXPECT_EQ(lead->state, 5);
    EXPECT_EQ(lead->x, 400.0f);
    EXPECT_EQ(lead->y, 300.0f);
    EXPECT_TRUE(InLayer(lead, 2) && InLayer(lead, 3));
    ASSERT_TRUE(lead->GetPosition(pos));
    EXPECT_EQ(pos[0], 400.0f);
    // The reported point lies 32 pixels above the body's centre: 300 - 32 = 268.
    EXPECT_EQ(pos[1], 268.0f);
}

TEST_F(MidBossTest, TheJoinedBodyHeadsRightOnAnEvenTenthOfTheScoreAndLeftOnAnOddOne) {
    // The score is divided by ten as an integer and its parity decides: 29 gives 2, even, so
    // right; 39 gives 3, odd, so left.
    const struct {
        int score;
        float vx;
    } cases[] = {{0, 1.0f}, {10, -1.0f}, {29, 1.0f}, {39, -1.0f}, {1000, 1.0f}};
    for (const auto& c : cases) {
        Reset();
        // Must be set before the body joins, because the direction is chosen in the joining frame.
        State().score = c.score;
        CMidBossA* b = JoinedBody();
        EXPECT_EQ(b->vx, c.vx) << c.score;
        EXPECT_EQ(b->vy, 1.0f) << c.score;
    }
}

TEST_F(MidBossTest, TheBodyBouncesInsideTheField) {
    // The centre stays within x 120..680 and y 113..487. A step past a limit is cut back to it and
    // that axis turns: 679.5 + 1 = 680.5 becomes 680 with vx -1. The other axis moves on
    // undisturbed, and the last row meets no wall.
    const struct {
        float x, y, vx, vy;
        float ex, ey, evx, evy;
    } cases[] = {
        {680, 300, 1, 1, 680, 301, -1, 1},    {120, 300, -1, 1, 120, 301, 1, 1},
        {400, 487, 1, 1, 401, 487, 1, -1},    {400, 113, 1, -1, 401, 113, 1, 1},
        {679.5f, 300, 1, 1, 680, 301, -1, 1}, {500, 200, -1, -1, 499, 199, -1, -1},
    };
    CMidBossA* b = JoinedBody();
    for (const auto& c : cases) {
        b->x = c.x, b->y = c.y, b->vx = c.vx, b->vy = c.vy;
        Frame();
        EXPECT_EQ(b->x, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(b->y, c.ey) << c.x << "," << c.y;
        EXPECT_EQ(b->vx, c.evx) << c.x << "," << c.y;
        EXPECT_EQ(b->vy, c.evy) << c.x << "," << c.y;
    }
    b->x = 400, b->y = 300;
    // At one pixel a frame a crossing takes about 560 frames in x and 374 in y, so 2000 frames
    // reach each of the four walls more than once.
    for (int n = 0; n < 2000; ++n) {
        Frame();
        ASSERT_GE(b->x, 120.0f);
        ASSERT_LE(b->x, 680.0f);
        ASSERT_GE(b->y, 113.0f);
        ASSERT_LE(b->y, 487.0f);
    }
}

TEST_F(MidBossTest, TheJoinedBodysContactAndRectanglesAndWhatFlagEightLeaves) {
    // The player's 16 × 16 box against the eight rectangles around (400, 300).
    const struct {
        int px, py, flags, hits;
    } cases[] = {
        {400, 240, 0, 1},                   // the top rectangle
        {344, 250, 0, 2},                   // the top rectangle and the upper-left corner piece
        {400, 20, 0, 0},                    // clear of the body
        {400, 196, 0, 0},                   // touching the top rectangle's edge (y 204) only
        {400, 197, 0, 1}, {400, 240, 8, 0}, // cannot be hit
        {344, 250, 8, 0},
    };
    CMidBossA* b = JoinedBody();
    for (const auto& c : cases) {
        // Put back and stopped for each case, since the rectangles follow the body and the numbers
        // hold for (400, 300) only.
        b->x = 400, b->y = 300, b->vx = 0, b->vy = 0;
        PushPlayerHistory(c.px, c.py);
        State().playerFlags = c.flags;
        State().eventQueue.clear();
        Frame();
        EXPECT_EQ(Events(2), c.hits) << c.px << "," << c.py << " flags " << c.flags;
        // Checked for the rows with flag 8 as well: the flag stops the contact events, but the
        // body still registers all eight rectangles.
        const std::vector<RECT> rects = RectsOf(b);
        ASSERT_EQ(rects.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(rects[i].left, 400 + MidBossABody[i].left);
            EXPECT_EQ(rects[i].bottom, 300 + MidBossABody[i].bottom);
        }
    }
}

TEST_F(MidBossTest, OneFrameDrawsTheUpperHalfThenTheLowerHalfAndTheDyingBodyTinted) {
    CMidBossA* b = JoinedBody();
    recorder->ClearLog();
    // Without speed the body stays at y 300, which the vertex checks below rely on.
    b->vx = b->vy = 0;
    Frame();
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto v = VerticesOf(*draws[i]);
        EXPECT_EQ(v[0].u, MidBossFrameRects[i].u0) << i;
        EXPECT_EQ(v[3].v, MidBossFrameRects[i].v1) << i;
        EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu) << i;
    }
    // Upper half from y - 110 to y + 37, lower half from y to y + 140.
    EXPECT_EQ(VerticesOf(*draws[0])[0].y, 189.5f);
    // Vertices lie half a pixel up from the nominal edge: 300 + 37 - 0.5 = 336.5, and likewise 300
    // - 0.5 and 300 + 140 - 0.5 below.
    EXPECT_EQ(VerticesOf(*draws[1])[3].y, 336.5f);
    EXPECT_EQ(VerticesOf(*draws[2])[0].y, 299.5f);
    EXPECT_EQ(VerticesOf(*draws[3])[3].y, 439.5f);
    EXPECT_EQ(b->drawMode, 1);
    // Dying: only layer 2, the four pieces in the breakup's grey, fading with the death timer.
    b->hp = 0;
    // This frame only turns the body to dying, with its timer at 180; the next one counts to 179,
    // the 0xB3 in the expected alpha.
    Frame();
    recorder->ClearLog();
    Frame();
    EXPECT_TRUE(InLayer(b, 2));
    EXPECT_FALSE(InLayer(b, 3));
    draws = Draws();
    // At least four, because an explosion may be drawn as well; it goes to layer 3, after the
    // body's four pieces in layer 2.
    ASSERT_GE(draws.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(VerticesOf(*draws[i])[0].diffuse, 0xB3C8C8C8u) << i; // 179
}

TEST_F(MidBossTest, TheDefeatPaysTheVoiceAndTheCueAndTheCloseRangeBonusOnlyStrictlyInsideTheBox) {
    // The box around (400, 300) spans x 344..456 and y 267..360; the player's box is ±8 around it.
    const struct {
        const char* name;
        int px, py, lives;
        int score;
        bool voice;
    } cases[] = {
        {"inside", 400, 300, 2, 11000, true},
        {"just inside the left", 337, 300, 2, 11000, true},
        {"on the left edge", 336, 300, 2, 3000, true},
        {"on the right edge", 464, 300, 2, 3000, true},
        {"on the top edge", 400, 259, 2, 3000, true},
        {"just inside the bottom", 400, 367, 2, 11000, true},
        {"on the bottom edge", 400, 368, 2, 3000, true},
        {"far away", 100, 550, 2, 3000, true},
        {"no lives left", 400, 300, 0, 11000, false},
    };
    for (const auto& c : cases) {
        // A new state for each row, as score, cue and voice queue would otherwise carry over.
        Reset();
        State().playerLives = c.lives;
        CMidBossA* b = JoinedBody();
        b->vx = b->vy = 0;
        // A value no bonus can have, so a defeat that pays none is seen to leave the field
        // untouched.
        State().bonusValue = -1;
        PushPlayerHistory(c.px, c.py);
        b->hp = 0;
        Frame();
        EXPECT_EQ(GetScore(), c.score) << c.name;
        EXPECT_EQ(State().bonusValue, c.score > 3000 ? 8000 : -1) << c.name;
        EXPECT_EQ(Voices(20, 5), c.voice ? 1 : 0) << c.name;
        EXPECT_EQ(GetDialogueCue(nullptr), c.voice ? 15 : -1) << c.name;
        EXPECT_EQ(b->state, 6) << c.name;
        // The frame of the defeat sets the timer but does not yet count it down.
        EXPECT_EQ(b->deathTimer, 180) << c.name;
        // Judged once: later frames pay nothing more.
        Frame();
        EXPECT_EQ(GetScore(), c.score) << c.name;
    }
}

TEST_F(MidBossTest, TheBodyDiesInOneHundredAndEightyFramesWithItsExplosionsDrawnInOrder) {
    CMidBossA* b = JoinedBody();
    b->vx = b->vy = 0;
    b->hp = 0;
    Frame();
    ASSERT_EQ(b->state, 6);
    int frames = 0, explosions = 0;
    while (b->state == 6) {
        // A copy of the generator from before the frame replays the numbers the body will draw, so
        // the test can foretell whether, and where, an explosion appears.
        const CMersenneTwister start = State().random;
        CMersenneTwister probe = start;
        // Dropping the lowest bit keeps the number within a positive int, so the remainders below
        // are not negative.
        const auto next = [&] { return int(probe.Next() >> 1); };
        const float y0 = b->y;
        const uint64_t mark = SerialMark();
        Frame();
        ++frames;
        // The frame that ends the body draws no random number, so it is checked apart from the
        // others.
        if (b->state != 6) {
            EXPECT_EQ(DrawsSince(start), 0);
            break;
        }
        // The dying body sinks one pixel a frame, and the explosion is placed around the position
        // after that move.
        EXPECT_EQ(b->y, y0 + 1.0f);
        EXPECT_EQ(b->drawMode, 3);
        const int ix = int(b->x), iy = int(b->y);
        const auto made = ExplosionsAfter(mark);
        // One number in eight brings an explosion; otherwise this single draw is all the frame
        // uses.
        if (next() % 8 != 0) {
            EXPECT_TRUE(made.empty()) << frames;
            EXPECT_EQ(DrawsSince(start), 1) << frames;
            continue;
        }
        // Y takes the first number and x the second; the other way round the expected point would
        // be wrong. Offsets run from -128 to 127.
        const int ey = iy + next() % 256 - 128;
        const int ex = ix + next() % 256 - 128;
        ASSERT_EQ(made.size(), 1u) << frames;
        EXPECT_EQ(made[0]->x, float(ex));
        EXPECT_EQ(made[0]->y, float(ey));
        EXPECT_EQ(made[0]->drawLayer, 3);
        EXPECT_EQ(made[0]->flags, 0);
        // The explosion's own pick of its sequence follows in its first Move.
        EXPECT_EQ(DrawsSince(start), 4) << frames;
        ++explosions;
    }
    EXPECT_EQ(frames, 180);
    // About 179 / 8 = 22 are to be expected, so the limit leaves plenty of room for chance.
    EXPECT_GT(explosions, 5);
    EXPECT_EQ(b->state, -999);
    EXPECT_TRUE(b->finished);
    EXPECT_EQ(GetStageProgress(), 3);
    EXPECT_FALSE(InLayer(b, 2) || InLayer(b, 3));
}

TEST_F(MidBossTest, TheBodysEdgeCases) {
    const struct {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        {"hit points by level",
         [&] {
             const int expected[3] = {4000, 8000, 12000};
             for (int level = 0; level < 3; ++level) {
                 SetGameLevel(level);
                 // The constructor reads the level itself, so a bare object is enough and no frame
                 // has to run.
                 EXPECT_EQ(CMidBossA(100, 100, 0).hp, expected[level]) << level;
             }
         }},
        {"a destroyed body hit again stays dying, registers nothing and is not alive",
         [&] {
             CMidBossA* b = JoinedBody();
             b->hp = 0;
             Frame();
             for (int n = 0; n < 3; ++n) {
                 // Damage returns true for a body without hit points, also on repeated hits, and
                 // must not start the death again.
                 EXPECT_TRUE(b->Damage(0x7FFF, 50));
                 Frame();
                 EXPECT_EQ(b->state, 6);
                 EXPECT_TRUE(RectsOf(b).empty());
                 EXPECT_FALSE(b->IsAlive(0));
             }
         }},
        {"a hit that leaves hit points flashes for two poses",
         [&] {
             CMidBossA* b = JoinedBody();
             // False means the body survived: 4000 - 10 leaves 3990. The flash starts at 2 and
             // loses one in each frame.
             EXPECT_FALSE(b->Damage(0x7FFF, 10));
             EXPECT_EQ(b->flash, 2);
             Frame();
             EXPECT_EQ(b->flash, 1);
             Frame();
             EXPECT_EQ(b->flash, 0);
             EXPECT_EQ(b->hp, 3990);
         }},
        {"without a texture the body still moves, touches and registers",
         [&] {
             // Has to happen before the body loads its sheet in its first frame.
             ASSERT_TRUE(Write("tex/EnemyB.cz2", {'n', 'o'}));
             CMidBossA* b = JoinedBody();
             EXPECT_EQ(b->texture.Get(), nullptr);
             PushPlayerHistory(400, 240);
             b->vx = b->vy = 0;
             State().eventQueue.clear();
             Frame();
             EXPECT_EQ(RectsOf(b).size(), 8u);
             EXPECT_EQ(Events(2), 1);
             EXPECT_TRUE(Draws().empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.check();
    }
}

// ---- Mid-boss B ----

TEST_F(MidBossTest, TheControllerAndEachSegmentDrawOneRandomNumberAndTheTailNone) {
    // Roles 0 and 1 draw a number for their cell, shown here as -1 and taken from the probe below.
    // Roles 2 and 7 come out alike, already broken, with cell 3 and -1 hit points.
    const struct {
        int role, draws, hp[3], cell;
        bool broken;
    } cases[] = {
        {0, 1, {2000, 4000, 6000}, -1, false},
        {1, 1, {4000, 8000, 12000}, -1, false},
        {2, 0, {-1, -1, -1}, 3, true},
        {7, 0, {-1, -1, -1}, 3, true},
    };
    for (const auto& c : cases)
        for (int level = 0; level < 3; ++level) {
            SetGameLevel(level);
            const CMersenneTwister before = State().random;
            CMersenneTwister probe = before;
            CMidBossB b(200, -200, c.role);
            EXPECT_EQ(DrawsSince(before), c.draws) << c.role;
            EXPECT_EQ(b.hp, c.hp[level]) << c.role << " level " << level;
            // The same number halved, modulo 3, gives one of the intact cells 0 to 2; cell 3 is
            // kept for broken segments.
            EXPECT_EQ(b.cell, c.cell >= 0 ? c.cell : int(probe.Next() / 2 % 3)) << c.role;
            EXPECT_EQ(b.broken, c.broken);
            EXPECT_EQ(b.isController, c.role == 0 ? 1 : 0);
        }
    // The chain: one draw for each of the four segments.
    auto* c = Spawn(static_cast<CMidBossB*>(CreateMidBossB(kArgsB)));
    Frame();
    // Taken after the first frame, so the difference covers just the frame that builds the chain:
    // four segments draw once each and the tail not at all.
    const CMersenneTwister before = State().random;
    Frame();
    EXPECT_EQ(DrawsSince(before), 4);
    ASSERT_EQ(c->segments.size(), 5u);
    EXPECT_EQ(Segment(c, 4)->cell, 3);
    EXPECT_EQ(Segment(c, 4)->hp, -1);
}

TEST_F(MidBossTest, TheChainStartsWithItsVoiceAndCueAndFollowsTheSquashedTrail) {
    // Spawned by hand instead of through Chain(), because the state after each single frame
    // matters here.
    auto* c = Spawn(static_cast<CMidBossB*>(CreateMidBossB(kArgsB)));
    Frame();
    EXPECT_EQ(c->state, 1);
    EXPECT_EQ(c->pathX, 200.0f);
    EXPECT_EQ(c->pathY, -200.0f);
    EXPECT_EQ(Voices(16, 0), 0);
    Frame();
    EXPECT_EQ(c->state, 2);
    EXPECT_EQ(Voices(16, 0), 1);
    EXPECT_EQ(GetDialogueCue(nullptr), 11);
    int line = 0;
    GetDialogueCue(&line);
    EXPECT_EQ(line, 16);
    // Still the starting angle of the first row: the building frame does not move along the path
    // yet.
    EXPECT_EQ(c->angle, 98304);
    // The controller and its five segments.
    EXPECT_EQ(TasksOf<CMidBossB>().size(), 6u);
    for (int n = 0; n < 150; ++n) {
        Frame();
        for (int k = 0; k < 5; ++k) {
            // Segments are ten trail points apart: the leader takes point 0 and the tail point 40,
            // which is where the leader was 40 frames earlier.
            const CMidBossB::TrailPoint& p = c->trail[size_t(10 * k)];
            EXPECT_EQ(Segment(c, k)->x, p.x);
            // The trail keeps the true circle and only the segment's y is flattened, so code that
            // needs the arc has to read the trail or the path.
            EXPECT_EQ(Segment(c, k)->y, float(p.y * 0.77));
            EXPECT_EQ(Segment(c, k)->angle, p.direction);
        }
        ASSERT_TRUE(InLayer(c, 3));
    }
    // The newest point lies on the current arc.
    const CMidBossArc& arc = MidBossBArcs[c->arcIndex];
    // Row 0 steps by -512 from 98304 and passes 65536 on the 65th move. The other 85 of the 150
    // moves fall in row 1, which needs 161 to pass its end.
    EXPECT_EQ(c->arcIndex, 1);
    EXPECT_NEAR(std::hypot(c->trail[0].x - arc.centreX, c->trail[0].y - arc.centreY), arc.radius, 0.01);
    // Segments draw nothing themselves; the controller draws one quad each.
    recorder->ClearLog();
    Frame();
    EXPECT_EQ(Draws().size(), 5u);
}

TEST_F(MidBossTest, ARowEndsWhenTheAnglePassesItsEnd) {
    // The end angle still belongs to its row; only a step beyond it changes the row. The next row
    // then begins at its own first angle and the excess is dropped: in row 1, 114688 + 512 passes
    // the end, so row 2 starts at 81920.
    const struct {
        int row, angle;
        int nextRow, nextAngle;
    } cases[] = {
        {0, 66048, 0, 65536},   // -512: 65536 is not below the end
        {0, 65536, 1, 32768},   // below the end
        {1, 114688, 2, 81920},  // +512 passes 114688
        {1, 114176, 1, 114688}, // reaches the end without passing it
        {4, 0, 5, 49152},       // -1024 below 0
        {27, 65536, 0, 98304},  // the terminating row sends it back to the first
        {23, 262144, 24, 49152},
    };
    CMidBossB* c = Chain();
    for (const auto& k : cases) {
        // Row and angle are set directly, so one frame shows the single step from there.
        c->arcIndex = k.row;
        c->angle = k.angle;
        Frame();
        EXPECT_EQ(c->arcIndex, k.nextRow) << k.row << " " << k.angle;
        EXPECT_EQ(c->angle, k.nextAngle) << k.row << " " << k.angle;
    }
}

TEST_F(MidBossTest, TheQuadsAreEachCellAtTwiceItsSizeTheBrokenOnesTurnedSortedByY) {
    CMidBossB c(200, -200, 0);
    const struct {
        float x, y;
        int cell, angle, flash;
    } segs[] = {{300, 200, 0, 0x4000, 0},
                {310, 100, 3, 0x4000, 0},
                {320, 200, 1, 0, 2},
                {330, 50, 2, 0, 0},
                {340, 200, 3, 0, 1}};
    for (const auto& s : segs) {
        // Role 2 makes every one of them broken, yet only cell 3 is expected to turn: the rotation
        // depends on the cell, not on the broken flag.
        auto* seg = new CMidBossB(0, 0, 2);
        seg->x = s.x, seg->y = s.y, seg->cell = s.cell, seg->angle = s.angle, seg->flash = s.flash;
        c.segments.push_back(CSharedHandle<CTask>(seg));
    }
    c.BuildQuads();
    ASSERT_EQ(c.quads.size(), 5u);
    // Ascending y, equal ys in list order.
    const float order[5] = {330, 310, 300, 320, 340};
    // Each segment has its own x, so segmentX tells which one a quad came from. The three at y 200
    // keep their order, so the sort must be stable.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(c.quads[i].segmentX, order[i]) << i;
    // Cell 0 unturned despite its angle: (1 - 35) × 2 = -68 .. +68, (1 - 33) × 2 = -64 .. +64.
    const CMidBossB::SpriteQuad& q0 = c.quads[2];
    EXPECT_FLOAT_EQ(q0.cornerX[0], 232.0f);
    EXPECT_FLOAT_EQ(q0.cornerY[0], 136.0f);
    EXPECT_FLOAT_EQ(q0.cornerX[3], 368.0f);
    EXPECT_FLOAT_EQ(q0.cornerY[3], 264.0f);
    EXPECT_EQ(q0.left, 121 / 512.0f);
    EXPECT_EQ(q0.bottom, 207 / 512.0f);
    EXPECT_TRUE(q0.modulate);
    for (uint32_t col : q0.colour) EXPECT_EQ(col, 0xFFFFFFFFu);
    // The broken cell 3 at a quarter turn: (x, y) goes to (-y, x); its corners (-6..4, -48..52).
    const CMidBossB::SpriteQuad& q3 = c.quads[1];
    // 0x4000 is a quarter of 65536. Corner (-6, -48) turns to (48, -6) and corner (4, 52) to (-52,
    // 4); the tolerance allows for rounding in the rotation.
    EXPECT_NEAR(q3.cornerX[0], 310 + 48, 1e-3);
    EXPECT_NEAR(q3.cornerY[0], 100 - 6, 1e-3);
    EXPECT_NEAR(q3.cornerX[3], 310 - 52, 1e-3);
    EXPECT_NEAR(q3.cornerY[3], 100 + 4, 1e-3);
    // A flashing segment adds its colour.
    EXPECT_FALSE(c.quads[3].modulate);
    EXPECT_FALSE(c.quads[4].modulate);
}

TEST_F(MidBossTest, AFlashingSegmentIsDrawnAddColouredForTwoFrames) {
    CMidBossB* c = Chain();
    // The tail follows 40 points behind, so after 45 more frames all five segments stand on
    // separate trail points and can be told apart by x.
    for (int n = 0; n < 45; ++n) Frame(); // the segments spread out along the trail
    CMidBossB* s = Segment(c, 2);
    EXPECT_FALSE(s->Damage(0x7FFF, 100));
    EXPECT_EQ(s->flash, 2);
    // The colour and alpha operations of the quad whose segment stands at sx.
    const auto opsFor = [&](float sx) {
        size_t i = 0;
        while (i < c->quads.size() && c->quads[i].segmentX != sx) ++i;
        // Draws come in the order of the sorted quads, so the quad's index is also the draw's
        // index.
        const auto draws = Draws();
        EXPECT_EQ(draws.size(), 5u);
        // The zero pair equals neither expected pair, so a quad that is not found fails the
        // comparison instead of reading out of range.
        if (draws.size() != 5 || i >= 5) return std::pair<uint32_t, uint32_t>{0, 0};
        const auto& st = draws[i]->drawState.stage[0];
        return std::pair<uint32_t, uint32_t>{st[d3d::kTssColorOp], st[d3d::kTssAlphaOp]};
    };
    const std::pair<uint32_t, uint32_t> added{d3d::kTopAdd, d3d::kTopModulate};
    const std::pair<uint32_t, uint32_t> modulated{d3d::kTopModulate, d3d::kTopSelectArg1};
    const std::pair<uint32_t, uint32_t> expected[3] = {added, added, modulated};
    // A flash of 2 lasts for two drawn frames; the third shows the normal operations again.
    for (int n = 0; n < 3; ++n) {
        recorder->ClearLog();
        Frame();
        EXPECT_EQ(opsFor(s->x), expected[n]) << n;
    }
    EXPECT_EQ(s->flash, 0);
    // A destroying hit clears the flash at once.
    EXPECT_FALSE(s->Damage(0x7FFF, 100));
    // Far more than the hit points of any level, so one hit is sure to destroy the segment.
    EXPECT_TRUE(s->Damage(0x7FFF, 1000000));
    EXPECT_EQ(s->flash, 0);
}

TEST_F(MidBossTest, ALiveSegmentTouchesAndRegistersItsBoxAndABrokenOneExplodesOnce) {
    CMidBossB* c = Chain();
    CMidBossB* s = Segment(c, 1);
    // Hold the chain in place: the controller ends, the segments stay as they are.
    c->finished = true;
    // The controller places the segments in each of its moves; once it has ended, the position set
    // below stays.
    c->state = -999;
    Frame();
    s->x = 400, s->y = 300;
    const struct {
        // The segment's box is 64 to each side and the player's 8: 471 - 8 = 463 lies inside 464,
        // while 472 - 8 = 464 and 228 + 8 = 236 only touch. With flag 8 there is no contact, but
        // the box is still registered.
        int px, py, flags, hits;
    } cases[] = {{400, 300, 0, 1}, {471, 300, 0, 1}, {472, 300, 0, 0}, {400, 228, 0, 0}, {400, 300, 8, 0}};
    for (const auto& k : cases) {
        PushPlayerHistory(k.px, k.py);
        State().playerFlags = k.flags;
        State().eventQueue.clear();
        Frame();
        EXPECT_EQ(Events(2), k.hits) << k.px << "," << k.py << " flags " << k.flags;
        const auto rects = RectsOf(s);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].left, 336);
        EXPECT_EQ(rects[0].top, 236);
        EXPECT_EQ(rects[0].right, 464);
        EXPECT_EQ(rects[0].bottom, 364);
    }
    // The tail never registers.
    EXPECT_TRUE(RectsOf(Segment(c, 4)).empty());
    State().playerFlags = 0;
    EXPECT_TRUE(s->Damage(0x7FFF, 1000000));
    // Taken after the hit, so the one explosion found below was created in the frames that follow
    // and not inside Damage.
    const uint64_t mark = SerialMark();
    for (int n = 0; n < 3; ++n) {
        Frame();
        EXPECT_TRUE(RectsOf(s).empty());
        EXPECT_EQ(s->cell, 3);
        EXPECT_EQ(s->hp, -1);
        EXPECT_TRUE(s->broken);
    }
    const auto blasts = ExplosionsAfter(mark);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0]->x, 400.0f);
    EXPECT_EQ(blasts[0]->y, 300.0f);
    EXPECT_EQ(blasts[0]->flags, 1);
    EXPECT_EQ(blasts[0]->drawLayer, 3);
}

TEST_F(MidBossTest, TheChainsEdgeCasesAndTheBonusByBrokenCount) {
    // Which segments (besides the leader) break before the leader, and which during its dying frames.
    const struct {
        const char* name;
        std::vector<int> before, during;
        int bonus;
    } bonusCases[] = {
        {"only the leader: leader and tail", {}, {}, 0},
        {"one more", {2}, {}, 12000},
        {"two more", {1, 3}, {}, 27000},
        {"all four, the others first", {1, 2, 3}, {}, 57000},
        {"all four, the others while the leader dies", {}, {1, 2, 3}, 57000},
    };
    for (const auto& k : bonusCases) {
        SCOPED_TRACE(k.name);
        Reset();
        CMidBossB* c = Chain();
        // Set to -1, so that a bonus of 0 is seen to be written, unlike mid-boss A, which leaves
        // the field alone when it pays none.
        State().bonusValue = -1;
        for (int i : k.before) Segment(c, i)->Damage(0x7FFF, 1000000);
        // Lets the segments broken first go through a frame before the leader is hit.
        Frame();
        Segment(c, 0)->Damage(0x7FFF, 1000000);
        std::vector<CMidBossB*> segs;
        for (int i = 0; i < 5; ++i) segs.push_back(Segment(c, i));
        // The hits at n = 10 land while the controller is dying, well before the bonus is counted
        // at its end.
        const int frames = RunToEnd(c, [&](int n) {
            if (n == 10)
                for (int i : k.during) Segment(c, i)->Damage(0x7FFF, 1000000);
        });
        // One frame in which the controller notices the leader's defeat, then 60 of dying.
        EXPECT_EQ(frames, 61);
        EXPECT_EQ(GetScore(), 3000 + k.bonus);
        EXPECT_EQ(State().bonusValue, k.bonus);
        EXPECT_EQ(Voices(20, 5), 1);
        EXPECT_EQ(GetDialogueCue(nullptr), 15);
        EXPECT_EQ(GetStageProgress(), 3);
        EXPECT_TRUE(c->finished);
        // Finished with the controller: out of group 1 by the next frame.
        for (CMidBossB* s : segs) {
            EXPECT_TRUE(s->finished);
            EXPECT_EQ(s->state, -999);
            EXPECT_FALSE(InGroup(s));
        }
        EXPECT_FALSE(InGroup(c));
    }

    const struct {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        {"the dying controller's explosions use the unsquashed path point, the y offset drawn first",
         [&] {
             CMidBossB* c = Chain();
             for (int n = 0; n < 40; ++n) Frame();
             Segment(c, 0)->Damage(0x7FFF, 1000000);
             Frame();
             ASSERT_EQ(c->state, 3);
             int blasts = 0;
             // 59 of the 60 dying frames; one more would end the controller.
             for (int n = 0; n < 59; ++n) {
                 CMersenneTwister probe = State().random;
                 const auto next = [&] { return int(probe.Next() >> 1); };
                 const uint64_t mark = SerialMark();
                 Frame();
                 const auto made = ExplosionsAfter(mark);
                 if (next() % 8 != 0) {
                     EXPECT_TRUE(made.empty());
                     continue;
                 }
                 // Centred on pathY itself and not on pathY × 0.77, where the segments are drawn.
                 // Offsets run from -32 to 31.
                 const int ey = int(c->pathY) + next() % 64 - 32;
                 const int ex = int(c->pathX) + next() % 64 - 32;
                 ASSERT_EQ(made.size(), 1u);
                 EXPECT_EQ(made[0]->x, float(ex));
                 EXPECT_EQ(made[0]->y, float(ey));
                 EXPECT_EQ(made[0]->flags, 1);
                 ++blasts;
             }
             // About 59 / 8 = 7 are to be expected, so more than two is a loose limit.
             EXPECT_GT(blasts, 2);
             EXPECT_TRUE(InLayer(c, 2));
         }},
        {"a chain at rest keeps its last direction and gathers at the point",
         [&] {
             CMidBossB* c = Chain();
             for (int n = 0; n < 30; ++n) Frame();
             Segment(c, 0)->Damage(0x7FFF, 1000000);
             Frame();
             const int32_t direction = c->trail[0].direction;
             // Guards the check below: were the direction already 0, a chain that lost it at rest
             // would look the same.
             EXPECT_NE(direction, 0);
             const float px = c->pathX, py = c->pathY;
             // The resting point is added to the trail in each frame, so after 59 frames points 0
             // to 40 all hold it and the segments have closed up.
             for (int n = 0; n < 59; ++n) Frame();
             EXPECT_EQ(c->pathX, px);
             EXPECT_EQ(c->pathY, py);
             for (int k = 0; k < 5; ++k) {
                 EXPECT_EQ(Segment(c, k)->angle, direction) << k;
                 EXPECT_EQ(Segment(c, k)->x, px) << k;
             }
         }},
        {"only the low 16 bits of the angle count on rows that run past a turn",
         [&] {
             CMidBossB* c = Chain();
             c->arcIndex = 23;
             c->angle = 200000;
             Frame();
             const float x1 = c->pathX, y1 = c->pathY;
             c->arcIndex = 23;
             // Two whole turns less, 68928, has the same low 16 bits and is still within row 23.
             c->angle = 200000 - 2 * 65536;
             Frame();
             // The same point of the circle two turns earlier: only bits 7 to 15 reach the table.
             EXPECT_EQ(c->arcIndex, 23);
             // Exact equality is right here, because both angles pick the same table entry.
             EXPECT_EQ(c->pathX, x1);
             EXPECT_EQ(c->pathY, y1);
             EXPECT_GE(c->trail[0].direction, 0);
             EXPECT_LE(c->trail[0].direction, 0xFFFF);
         }},
        {"without a texture the chain moves and collides but draws nothing",
         [&] {
             ASSERT_TRUE(Write("tex/EnemyB.cz2", {'n', 'o'}));
             CMidBossB* c = Chain();
             recorder->ClearLog();
             Frame();
             // The quads are still built without a sheet; just their drawing is left out.
             EXPECT_EQ(c->quads.size(), 5u);
             EXPECT_TRUE(Draws().empty());
             EXPECT_EQ(RectsOf(Segment(c, 0)).size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.check();
    }
}

} // namespace
