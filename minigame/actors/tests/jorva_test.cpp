// Character 3: her trail of 53 positions that moves only when she does, the options that sit 15, 30 and 45
// moves behind her, fire with her powered shot and all end at power 0, their pulsing quads and shots, and
// the preview that swings from side to side showing powers 0 and 2.
#include <set>
#include <utility>
#include <vector>

#include "minigame/actors/effects.h"
#include "minigame/actors/jorva.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/actors/tests/powered_character_fixture.h"
#include "minigame/framework/angle.h"
#include "minigame/game/game_app.h"
#include "minigame/game/tests/frame_driver.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_formation.h"

namespace {

using Point = std::pair<float, float>;

// Runs Jorva without the game loop. She is in group 0 and her options and shots are in group 2, so
// within one frame the options already see what she did in it. `p` is a plain pointer to the
// player that `handle` keeps and is good only until the handle is released or given another
// player.
class JorvaTest : public qract::ActorTest {
  protected:
    // The groups go first, so the options and shots are dropped before the last hold on their
    // player, and both go before the base class takes down the rest.
    void TearDown() override {
        Tasks().ClearGroups();
        handle.Release();
        ActorTest::TearDown();
    }
    // The player in group 0, so that a frame moves her first and then what she made.
    CJorvaPlayer* Make(bool preview) {
        // Returns null when character 3 is not a CJorvaPlayer, and then nothing is put in the
        // group. The first test checks this, the others rely on it.
        CreatePlayerCharacter(handle, 3, preview);
        p = dynamic_cast<CJorvaPlayer*>(handle.Get());
        if (p) AddTask(handle, 0);
        return p;
    }
    // One frame of the game loop, with the hit index cleared as the input step does.
    void Frame(int dx = 0, int dy = 0, bool k0 = false) {
        Input(dx, dy, k0);
        State().hitIndex.Clear();
        for (auto& [rect, target] : targets) State().hitIndex.AddRect(rect, target, 0x7FFF);
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        Tasks().RemoveFinished();
    }
    // An empty slot gives (-1, -1), a place outside the field. A missing option then shows up as a
    // failed comparison instead of a null access.
    Point Where(int option) {
        const CJorvaOption* o = p->options[option].Get();
        return o ? Point{o->x, o->y} : Point{-1.0f, -1.0f};
    }
    int OptionCount() {
        int n = 0;
        for (auto& o : p->options) n += o.Get() != nullptr;
        return n;
    }

    CSharedHandle<CTask> handle;
    CJorvaPlayer* p = nullptr;
    // The tasks belong to the tests. They are listed again in each frame, because Frame empties
    // the index.
    std::vector<std::pair<RECT, CTask*>> targets;
};

TEST_F(JorvaTest, SheStartsWithHerHistoryAndTrailAtHerPositionAndNoOptions) {
    ASSERT_NE(Make(false), nullptr);
    // Fills the history with another place first. Reading 400 afterwards proves that her first
    // frame wrote it.
    ResetPlayerHistory(7, 7);
    Frame();
    ASSERT_EQ(p->state, 1);
    // Samples from both ends and the middle of the history, so a fill that stops early would show.
    for (unsigned n : {0u, 1u, 30u, 59u}) {
        int xy[2];
        GetPlayerHistory(xy, n);
        EXPECT_EQ(xy[0], 400) << n;
        EXPECT_EQ(xy[1], 400) << n;
    }
    EXPECT_EQ(p->trail.size(), 53u);
    for (const auto& t : p->trail) {
        EXPECT_EQ(t.x, 400.0f);
        EXPECT_EQ(t.y, 400.0f);
    }
    EXPECT_EQ(OptionCount(), 0);
    EXPECT_EQ(p->speed, 6.0f);
}

TEST_F(JorvaTest, TheOptionsStayAtTheStartUntilSheHasMoved15_30And45TimesThenFollowHerPath) {
    Make(false);
    Frame();
    p->power = 3;
    std::vector<Point> path; // her positions after each move, oldest first
    // A path that turns, so that a wrong place on it shows.
    const auto step = [&](int n) {
        return n < 20 ? std::pair{1, 0} : n < 40 ? std::pair{0, -1} : std::pair{-1, 1};
    };
    for (int n = 0; n < 70; ++n) {
        const auto [dx, dy] = step(n);
        Frame(dx, dy);
        path.push_back({p->x, p->y});
        const int moves = n + 1;
        for (int k = 0; k < 3; ++k) {
            const int behind = 15 * (k + 1);
            // Option 0 is 15 moves behind: after 15 moves it is still at the start, and after 16
            // it stands at `path[0]`, where her first move took her. Option 2 leaves the start at
            // move 46, so 70 moves take all three well along the path.
            const Point expected = moves <= behind ? Point{400.0f, 400.0f} : path[size_t(moves - 1 - behind)];
            ASSERT_EQ(Where(k), expected) << "option " << k << " after " << moves << " moves";
        }
    }
    // Standing still, they hold their places; moving again pulls them along the same path.
    const Point held[3] = {Where(0), Where(1), Where(2)};
    for (int f = 0; f < 25; ++f) {
        Frame();
        for (int k = 0; k < 3; ++k) ASSERT_EQ(Where(k), held[k]) << f;
    }
    Frame(1, 0);
    path.push_back({p->x, p->y});
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Where(k), path[path.size() - 1 - size_t(15 * (k + 1))]) << k;
}

TEST_F(JorvaTest, EachPowerLevelAddsOneOptionTheHighestCreatedFirst) {
    struct Case {
        int power;
        int count;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}}) {
        SCOPED_TRACE(c.power);
        Make(false);
        Frame();
        p->power = c.power;
        Frame();
        EXPECT_EQ(OptionCount(), c.count);
        const auto made = Made<CJorvaOption>();
        ASSERT_EQ(made.size(), size_t(c.count));
        // Made lists the options in the order they were created. At power 3 that is `options[2]`,
        // `options[1]`, `options[0]`.
        for (int k = 0; k < c.count; ++k) EXPECT_EQ(made[size_t(k)], p->options[c.count - 1 - k].Get());
        for (CJorvaOption* o : made) {
            EXPECT_TRUE(InLayer(o, 2)) << "an option loads and shows in its first frame";
            EXPECT_EQ(o->state, 1);
        }
        Frame();
        EXPECT_EQ(Made<CJorvaOption>().size(), size_t(c.count)) << "no more than one per level";
        // Removes her and her options before the next case, whose counts would otherwise include
        // them.
        Tasks().ClearGroups();
        handle.Release();
    }
}

TEST_F(JorvaTest, AHitAtPowerThreeEndsAllThreeOptionsInTheSameFrame) {
    Make(false);
    Frame();
    p->power = 3;
    Frame();
    ASSERT_EQ(OptionCount(), 3);
    // The player empties her slots and the group drops finished tasks within the same frame. These
    // extra handles keep the options alive so that their end can be checked.
    std::vector<CSharedHandle<CTask>> kept; // so the ended options can still be looked at
    for (auto& o : p->options) kept.push_back(CSharedHandle<CTask>(o));
    PushGameEvent(2);
    Frame();
    EXPECT_EQ(p->power, 0);
    EXPECT_EQ(OptionCount(), 0);
    for (auto& o : kept) {
        EXPECT_TRUE(o.Get()->finished);
        EXPECT_EQ(o.Get()->state, -999);
    }
    EXPECT_TRUE(Made<CJorvaOption>().empty()) << "dropped after the frame";
}

TEST_F(JorvaTest, HerOptionsEndWithHer) {
    // As the character select does when it shows another character.
    Make(true);
    // The first frame loads her and the other 124 take the preview's counter past 120, where power
    // 2 and its two options begin.
    for (int f = 0; f < 125; ++f) Frame();
    ASSERT_EQ(OptionCount(), 2);
    std::vector<CSharedHandle<CTask>> kept;
    for (auto& o : p->options)
        if (o.Get()) kept.push_back(CSharedHandle<CTask>(o));
    // Ends her by hand. The group still holds her when the next frame starts, so the options have
    // to notice the end of their player by themselves. `p` is cleared because it no longer keeps
    // to a player the test may use.
    p->state = -999;
    p->finished = true;
    handle.Release();
    p = nullptr;
    Frame();
    for (auto& o : kept) {
        EXPECT_TRUE(o.Get()->finished);
        EXPECT_FALSE(InLayer(o.Get(), 2));
    }
    Frame();
    EXPECT_TRUE(Made<CJorvaOption>().empty());
}

TEST_F(JorvaTest, TheOptionsFireOnlyWithHerPoweredShotOneStraightShotEachOf100Damage) {
    Make(false);
    Frame();
    // At power 0 her common shot fires without options.
    Frame(0, 0, true);
    EXPECT_EQ(Made<CPlayerShot>().size(), 1u);
    EXPECT_TRUE(Made<CJorvaOptionShot>().empty());

    p->power = 2;
    Frame(); // the options appear
    std::vector<int> shotFrames, optionShotFrames;
    for (int f = 1; f <= 15; ++f) {
        // Clears out the earlier shots but keeps the options. What Made finds after the frame was
        // therefore fired in that frame, and the lists below hold the exact firing frames.
        for (auto& h : Tasks().groups[2])
            if (!dynamic_cast<CJorvaOption*>(h.Get())) h.Get()->finished = true;
        Tasks().RemoveFinished();
        Frame(0, 0, true);
        const auto shots = Made<CPlayerShot>();
        if (!shots.empty()) {
            shotFrames.push_back(f);
            EXPECT_EQ(shots[0]->variant, 1);
            EXPECT_TRUE(Made<CMuzzleFlash>().empty());
        }
        const auto own = Made<CJorvaOptionShot>();
        if (!own.empty()) optionShotFrames.push_back(f);
        ASSERT_TRUE(own.empty() || own.size() == 2u) << f;
        for (size_t k = 0; k < own.size(); ++k) {
            // She has not moved, so both options stand on the same spot and it does not matter
            // which of them fired which shot.
            const CJorvaOption* o = p->options[k].Get();
            // Shots start at whole pixels, 16 above the option: from (400, 400) that is (400,
            // 384).
            EXPECT_EQ(own[k]->x, float(int(o->x)));
            EXPECT_EQ(own[k]->y, float(int(o->y) - 16));
            EXPECT_EQ(own[k]->vx, 0.0f);
            EXPECT_EQ(own[k]->vy, -8.0f);
            EXPECT_EQ(own[k]->kind, 2);
        }
        for (auto& o : p->options) {
            if (o.Get()) {
                // A request lasts one frame. If it stayed set, the options would go on firing
                // between her own shots, and the two lists below would differ.
                EXPECT_FALSE(o.Get()->fireRequest);
            }
        }
    }
    EXPECT_EQ(shotFrames, (std::vector<int>{1, 8, 15}));
    EXPECT_EQ(optionShotFrames, shotFrames);

    // Each option shot deals 100 and ends on its hit.
    qract::FakeTarget enemy;
    // Frame 15 fired and its shots were not cleared, so three are still in the air. The option
    // shots start at y 384 and reach this target's lower edge at 360 after three steps of 8, well
    // within the 12 frames.
    targets.push_back({RECT{380, 320, 420, 360}, &enemy});
    for (int f = 0; f < 12; ++f) Frame();
    // Her own shot and the two options' shots, 100 each.
    EXPECT_EQ(enemy.damageCalls, (std::vector<std::pair<int, int>>(3, {0x7FFF, 100})));
    EXPECT_TRUE(Made<CJorvaOptionShot>().empty()) << "each ended on its hit";
}

TEST_F(JorvaTest, AnOptionPulsesBetween1And1Point3OnceIn64Frames) {
    CJorvaOption o(300, 200);
    o.Move(Context());
    EXPECT_EQ(o.state, 1);
    EXPECT_TRUE(InLayer(&o, 2));
    for (int f = 1; f <= 64; ++f) {
        if (f > 1) o.Move(Context());
        // The phase wraps at 65536, one full turn, and 64 steps of 1024 make exactly that. At
        // frame 32 it is half a turn, the cosine is -1 and the scale 1.0. At frame 64 the cosine
        // is 1 and the scale 1.3.
        const int phase = (1024 * f) & 0xFFFF;
        ASSERT_EQ(o.phase, phase);
        const float s = float((AngleCos(phase) + 1.0) * 0.15 + 1.0);
        ASSERT_EQ(o.scale, s);
        ASSERT_GE(o.scale, 1.0f);
        ASSERT_LE(o.scale, 1.3f);
        // A square of 40 pixels, the size of its texture piece, scaled around its centre. The far
        // edges are written as start plus size, and the comparison allows for the last digits of
        // rounding.
        const float corners[8] = {-20 * s, -20 * s,          -20 * s + 40 * s, -20 * s,
                                  -20 * s, -20 * s + 40 * s, -20 * s + 40 * s, -20 * s + 40 * s};
        for (int i = 0; i < 8; ++i) ASSERT_FLOAT_EQ(o.corners[i], corners[i]) << f << " " << i;
    }
    EXPECT_EQ(o.phase, 0) << "one beat in 64 frames";
    EXPECT_EQ(o.uv[0], 337 / 512.0f);
    EXPECT_EQ(o.uv[1], 123 / 512.0f);
    EXPECT_EQ(o.uv[2], 377 / 512.0f);
    EXPECT_EQ(o.uv[3], 163 / 512.0f);

    o.End();
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.state, -999);
    // The option was put in the layer by its last move before End, so the layer is emptied to show
    // that the next move does not add it again.
    Tasks().ClearLayers();
    o.Move(Context());
    EXPECT_FALSE(InLayer(&o, 2));
}

TEST_F(JorvaTest, AnOptionShotWaitsAFrameThenFliesUpUntilItLeavesTheField) {
    // The first move loads and leaves y at 16, then it goes 8, 0, -8. It ends by its own y and not
    // by its picture, which reaches 40 pixels higher and is largely off the field by then.
    CJorvaOptionShot s(300, 16);
    s.Move(Context());
    EXPECT_EQ(s.state, 1);
    EXPECT_FALSE(InLayer(&s, 4));
    EXPECT_EQ(s.uv[0], 484 / 512.0f);
    EXPECT_EQ(s.uv[3], 49 / 512.0f);
    s.Move(Context());
    EXPECT_EQ(s.y, 8.0f);
    EXPECT_TRUE(InLayer(&s, 4));
    const float corners[8] = {-8, -40, 8, -40, -8, 8, 8, 8};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.corners[i], corners[i]);
    s.Move(Context());
    EXPECT_EQ(s.y, 0.0f);
    EXPECT_FALSE(s.finished) << "the edge is inside";
    s.Move(Context());
    EXPECT_TRUE(s.finished);
}

TEST_F(JorvaTest, HerOptionsAndShotsEndWhenThePlayerHasNoLivesLeft) {
    CJorvaOption o(300, 200);
    CJorvaOptionShot s(300, 200);
    State().playerLives = -1;
    o.Move(Context());
    s.Move(Context());
    for (const CTask* t : {static_cast<CTask*>(&o), static_cast<CTask*>(&s)}) {
        EXPECT_TRUE(t->finished);
        // -999 and not 1 shows that the check for lives comes before the loading, even in the very
        // first move.
        EXPECT_EQ(t->state, -999);
    }
    EXPECT_FALSE(InLayer(&o, 2));
}

TEST_F(JorvaTest, ThePreviewSwingsBetween86And214AndShowsOptionsZeroAndOneInThePowerTwoHalfOnly) {
    Make(true);
    Frame();
    ASSERT_EQ(p->state, 4);
    EXPECT_EQ(p->x, 150.0f);
    EXPECT_EQ(p->speed, 4.0f);
    State().collisionEnabled = false; // the preview fires all the same
    float x = 150.0f, vx = 4.0f;
    int optionShots = 0;
    for (int f = 1; f <= 480; ++f) {
        Frame();
        x += vx;
        // The sign of the speed holds the direction. From 150 she reaches 214 in frame 16 without
        // turning; frame 17 would give 218, so she is put back to 214 and turned. She thus spends
        // two frames at each edge.
        if (x > 214.0f) x = 214.0f, vx = -vx;
        if (x < 86.0f) x = 86.0f, vx = -vx;
        ASSERT_EQ(p->x, x) << f;
        ASSERT_EQ(p->speed, vx) << f;
        ASSERT_EQ(p->y, 400.0f);
        const int counter = f % 240;
        ASSERT_EQ(p->power, counter < 120 ? 0 : 2) << f;
        const auto options = Made<CJorvaOption>();
        if (counter < 120) {
            ASSERT_TRUE(options.empty()) << f;
        } else {
            ASSERT_EQ(options.size(), 2u) << f;
            ASSERT_EQ(p->options[2].Get(), nullptr);
            for (CJorvaOption* o : options) {
                ASSERT_GE(o->x, 86.0f) << "on her own swing";
                ASSERT_LE(o->x, 214.0f);
                ASSERT_EQ(o->y, 400.0f);
            }
        }
        // The shots are removed right after this count, so each one is counted once, in the frame
        // that fired it.
        optionShots += int(Made<CJorvaOptionShot>().size());
        for (auto& h : Tasks().groups[2])
            if (!dynamic_cast<CJorvaOption*>(h.Get())) h.Get()->finished = true;
        Tasks().RemoveFinished();
    }
    EXPECT_GT(optionShots, 20) << "the options fire in the preview";
    EXPECT_TRUE(se.Queue().empty());
}

// Her demonstration's input over the real game loop and the demo folder's waves, her power raised to 3 by
// three items at once a second and a half in.
TEST(JorvaInPlay, HerDemonstrationAtPowerThreeFliesWithThreeOptionsWhoseShotsHelpShootDownTheWaves) {
    qrtest::FrameDriver d;
    std::set<uint64_t> options, optionShots;
    size_t mostOptions = 0;
    qract::PlayHeldFireDemo(d, 3, [&] {
        size_t live = 0;
        for (auto& h : d.Tasks().groups[2]) {
            CTask* t = h.Get();
            if (dynamic_cast<CJorvaOption*>(t)) {
                // A serial number goes into the set once, however many frames the task is seen in.
                // This lets the number of different shots be counted.
                options.insert(t->Serial());
                // Finished options can still be in the group when this runs. Leaving them out
                // keeps the peak to options that are really in play.
                live += !t->finished;
            }
            if (dynamic_cast<CJorvaOptionShot*>(t)) optionShots.insert(t->Serial());
        }
        mostOptions = std::max(mostOptions, live);
    });
    EXPECT_EQ(mostOptions, 3u);
    EXPECT_GT(optionShots.size(), 100u);
    EXPECT_GT(d.State().score, 0);
}

} // namespace
