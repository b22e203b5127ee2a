// The title scene frame by frame on a recording device with the placeholder atlases: the intro and its skip,
// the prompt's hand-over to the demonstration, the menu and what each entry does, the two sprite tables, the
// logo, the picture's path and the flying sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include <atomic>
#include <chrono>
#include <thread>

#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/cz20.h"
#include "minigame/game/app.h"
#include "minigame/game/title.h"
#include "platform/gamehost/gamehost.h"
#include "platform/sound/sound.h"
#include "minigame/game/tests/game_watch.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/platform/tempdir.h"
#include "testkit/minigame/window_app_stub.h"

namespace {

namespace d3d = plat::d3d;
using RD = d3d::RecordingDevice;

// A window application that counts the requests to close its window.
class ClosingApp : public tk::WindowAppStub {
  public:
    ClosingApp() : WindowAppStub(true) {}
    // Counts instead of closing, so a test can tell one request from none or from two.
    void RequestClose() override { ++closeRequests; }
    int closeRequests = 0;
};

// Which record of which table a sprite was made from (-1 when none): large records fly on layer 1.
std::pair<char, int> SourceOf(const CTitleSprite& s) {
    // The sprite keeps a copy of its record but no index, so the index is found again by comparing
    // fields. The first match wins: two equal records both report the lower index, which is why
    // the small table's record 10 shows up as 5 in the tests below.
    const CTitleSpriteRecord& r = s.record;
    if (r.layer == 1) {
        for (int i = 0; i < 10; ++i) {
            const CTitleLargeSpawn& l = TitleLargeSpawns[i];
            if (l.x == r.startX && l.y == r.startY && l.sprite == r.sprite) return {'L', i};
        }
        return {'L', -1};
    }
    for (int i = 0; i < 12; ++i) {
        const CTitleSmallSpawn& m = TitleSmallSpawns[i];
        if (m.x == r.startX && m.y == r.startY && m.sprite == r.sprite && m.layer == r.layer) return {'S', i};
    }
    return {'S', -1};
}

class TitleScene : public qract::ActorTest {
  protected:
    // Also called by Restart, so the fields that Frame fills are reset here by hand and not left
    // to the construction of the fixture. With lastSerial back at 0, the first sprite of the new
    // scene counts as new again.
    void SetUp() override {
        ActorTest::SetUp();
        title = CSharedHandle<CTitleTask>();
        frame = 0;
        sounds.clear();
        spawns.clear();
        lastSerial = 0;
        // Painted once: the pictures take a while under the sanitizers.
        static const tk::QrFiles files = [] {
            // Runs once for the whole process, while the loop below writes the files at every
            // set-up. A case that has replaced one of them with an empty file therefore starts the
            // next case with the full set.
            tk::QrFiles f;
            tk::AddQrTitleFiles(f);
            return f;
        }();
        for (const auto& [name, bytes] : files) ASSERT_TRUE(Write(name, bytes)) << name;
    }

    // A fresh start for the next case of a table.
    void Restart() {
        // GoogleTest calls SetUp and TearDown once per test, so a test that loops over cases has
        // to run them itself between two cases. Pointers to tasks taken before this call must not
        // be used after it.
        TearDown();
        use.reset();
        SetUp();
    }

    // The scene as the scene switch makes it, and its first frame (the set-up).
    void Open() {
        // The handle in the fixture keeps the task alive after RemoveFinished has taken it out of
        // group 1, so T() can still be asked for finished and state once the scene has ended.
        title = CSharedHandle<CTitleTask>(new CTitleTask);
        AddTask(title, 1);
        Frame();
    }
    CTitleTask* T() const { return title.Get(); }
    CTitleMenuItem* Item(int i) const { return T()->items[i].Get(); }

    // One frame as the game loop runs it, with key 0 held or not and the vertical input; the sounds asked
    // for and the sprites made are logged with the frame's number.
    void Frame(bool key0 = false, int dy = 0) {
        // Counted before anything moves, so the set-up frame is frame 1 and the frame numbers in
        // the logs start there.
        ++frame;
        Input(0, dy, key0);
        // Tasks put themselves on layers while they move, so the layers are emptied first. There
        // is no DrawAll here: the layers stay filled after the frame, OnLayer can look at them,
        // and a test that wants the draw calls runs DrawAll itself.
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        // Read after the tasks have moved and before Update gets the queue, so a request is logged
        // under the frame that made it.
        for (const SeRequest& r : se.Queue()) sounds.push_back({frame, r.index});
        se.Update(nullptr);
        // Looks at the group before RemoveFinished, so even a sprite that ends in the frame of its
        // creation is logged. The serial limit rises during the walk, which works because new
        // tasks are appended and so stand in the order of their serials.
        for (const auto& h : Tasks().groups[1])
            if (auto* s = dynamic_cast<CTitleSprite*>(h.Get()); s && s->Serial() > lastSerial) {
                spawns.push_back({frame, SourceOf(*s)});
                lastSerial = s->Serial();
            }
        Tasks().RemoveFinished();
    }
    // Key 0 pressed in one frame and let go in the next.
    void Press() {
        // The second frame releases the key, so that the next Press is a new key stroke and not a
        // held key. A press takes effect in the first of the two frames.
        Frame(true);
        Frame();
    }
    // Frames without input until the scene reaches the state; false if it does not within the limit.
    bool RunUntilState(int wanted, int limit = 2000) {
        // The state is tested before a frame is run: a scene already in the wanted state runs
        // none, and otherwise frame is left at the very frame in which the state was reached.
        for (int i = 0; i < limit && T()->state != wanted; ++i) Frame();
        return T()->state == wanted;
    }
    // Uses six frames: set-up, one idle frame and two presses of two frames. The release at the
    // end also means that a direction given in the next frame is the first frame of a hold.
    void OpenMenu() {
        Open();
        Frame();
        Press(); // skips the intro
        Press(); // opens the menu
        ASSERT_EQ(T()->state, 3);
    }
    bool OnLayer(const CTask* t, int layer) const {
        // Tells what the last Frame put on the layer. The index goes straight into the array, so
        // it has to be one that AddToLayer accepts, 0 to 6.
        const auto& l = CTaskManager::Instance()->layers[layer];
        return std::find(l.begin(), l.end(), t) != l.end();
    }
    std::vector<const RD::Call*> Draws() const {
        // The pointers lead into the recorder's own log, so they must be used before the log is
        // cleared or more calls are recorded.
        std::vector<const RD::Call*> out;
        for (const auto& c : recorder->Calls())
            if (c.kind == RD::kDraw) out.push_back(&c);
        return out;
    }
    // The frames in which records of a table were made.
    std::vector<int> FramesOf(char table, int record) const {
        // A record made twice gives two entries, so comparing the result with a list of one frame
        // also proves that the record did not come again.
        std::vector<int> out;
        for (const auto& [f, source] : spawns)
            if (source == std::make_pair(table, record)) out.push_back(f);
        return out;
    }

    CSharedHandle<CTitleTask> title;
    int frame = 0;
    std::vector<std::pair<int, int>> sounds; // (frame, sound)
    // (frame, (table, record)), with the source as SourceOf gives it.
    std::vector<std::pair<int, std::pair<char, int>>> spawns;
    uint64_t lastSerial = 0;
};

TEST_F(TitleScene, WithoutInputTheIntroEndsInThePromptAndTheDemonstrationFollowsAtFrame1500) {
    // A copy of the generator as it stands before the scene exists. DrawsSince compares against it
    // at the end, so one number taken anywhere in the 1500 frames would show.
    const CMersenneTwister before = State().random;
    Open();
    ASSERT_TRUE(RunUntilState(2));
    EXPECT_LT(frame, 1000);
    EXPECT_TRUE(Item(0)->visible && Item(1)->visible);
    // RunUntilState stopped in the frame of the change, so this fixes the voice to that frame and
    // also shows that the intro asked for no other sound.
    EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{frame, 0}}))
        << "the title voice as the prompt shows";
    while (frame < 1499) Frame();
    // Frame 1499 still asks for nothing and frame 1500 does, so a countdown that is one frame off
    // in either direction fails here.
    EXPECT_EQ(State().sceneRequest, 0);
    EXPECT_FALSE(T()->finished);
    Frame();
    EXPECT_EQ(State().sceneRequest, 5);
    EXPECT_TRUE(T()->finished);
    EXPECT_EQ(DrawsSince(before), 0) << "the title leaves the game's generator alone";
}

TEST_F(TitleScene, OnceTheMenuIsOpenThereIsNoTimeOut) {
    OpenMenu();
    // Twice the 1500 frames after which the prompt would have given way. The check of
    // idleCountdown below shows that the count did run out and was without effect, not that it was
    // stopped.
    for (int i = 0; i < 3000; ++i) Frame();
    EXPECT_EQ(State().sceneRequest, 0);
    EXPECT_EQ(T()->state, 3);
    EXPECT_LT(T()->idleCountdown, 0);
}

TEST_F(TitleScene, KeyZeroInTheIntroGivesTheFinalPosesInTheNextFrameAndTheVoice) {
    Open();
    for (int i = 0; i < 4; ++i) Frame();
    CTitlePicture* picture = T()->picture.Get();
    CTitleLogo* logo = T()->logo.Get();
    // Both are still in their first waiting state, so the poses checked below can only come from
    // the skip and not from an intro that was nearly over.
    ASSERT_EQ(picture->state, 1);
    ASSERT_EQ(logo->state, 1);
    Frame(true);
    const int pressed = frame;
    EXPECT_EQ(T()->state, 2);
    EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{pressed, 0}}));
    EXPECT_TRUE(Item(0)->visible && Item(1)->visible);
    // The press changes the scene's state at once, but the poses are read one frame later, after
    // both tasks have moved again.
    Frame();
    EXPECT_EQ(picture->state, 3);
    EXPECT_EQ(std::make_pair(picture->x, picture->y), std::make_pair(290.0f, 400.0f));
    EXPECT_TRUE(OnLayer(picture, 3));
    EXPECT_EQ(logo->state, 3);
    EXPECT_EQ(std::make_tuple(logo->x, logo->y, logo->scale), std::make_tuple(400.0f, 132.0f, 1.0f));
    EXPECT_TRUE(OnLayer(logo, 5));
    EXPECT_TRUE(OnLayer(Item(1), 5)) << "the prompt";
    EXPECT_FALSE(OnLayer(Item(2), 5)) << "the menu stays closed";

    // The small table had made nothing yet: it goes on at record 1, and record 0 never comes.
    for (int i = 0; i < 400; ++i) Frame();
    // The press falls in frame 6, so record 1 comes in frame 157. Without a skip it would come in
    // frame 512, and record 0 in frame 372.
    EXPECT_EQ(FramesOf('S', 1), std::vector<int>{pressed + 151});
    EXPECT_TRUE(FramesOf('S', 0).empty());
}

TEST_F(TitleScene, ASkipAfterTheFirstSmallSpriteLeavesTheSmallTableOnItsCourse) {
    Open();
    for (int i = 0; i < 400; ++i) Frame();
    // The spawners do not count the set-up frame: the table's call 371 is the scene's frame 372,
    // and call 511 is frame 512.
    ASSERT_EQ(FramesOf('S', 0), std::vector<int>{372});
    Frame(true);
    ASSERT_EQ(T()->state, 2);
    for (int i = 0; i < 200; ++i) Frame();
    // The press falls in frame 402. Had it moved the table's clock as an early skip does, record 1
    // would have come 151 frames later, in frame 553, which the 200 frames also cover.
    EXPECT_EQ(FramesOf('S', 1), std::vector<int>{512});
}

TEST_F(TitleScene, TheSpriteTablesRunTheirRecordsAndRepeat) {
    // This task is never given to the manager. Just its two spawners are called, so one call is
    // one step of the tables' clocks, and the sprites are not moved and stay in group 1, where the
    // loop finds them.
    CTitleTask t;
    std::vector<std::pair<int, int>> large;
    std::vector<std::pair<int, int>> small;
    for (int call = 1; call <= 2500; ++call) {
        t.SpawnLargeSprites();
        t.SpawnSmallSprites();
        for (const auto& h : Tasks().groups[1]) {
            auto* s = dynamic_cast<CTitleSprite*>(h.Get());
            // The whole group is walked after each call, so sprites seen in earlier calls are
            // passed over by their serial.
            if (!s || s->Serial() <= lastSerial) continue;
            lastSerial = s->Serial();
            const auto [table, record] = SourceOf(*s);
            (table == 'L' ? large : small).push_back({call, record});
        }
    }
    // Records 0-2 once; 3-8 every 281 calls.
    const std::vector<std::pair<int, int>> firstRound = {{3, 0},   {5, 1},   {7, 2},   {21, 3}, {81, 4},
                                                         {127, 5}, {163, 6}, {201, 7}, {221, 8}};
    // Nine sprites of the first round and two repeats of six.
    ASSERT_GE(large.size(), 21u);
    const std::vector<std::pair<int, int>> seen(large.begin(), large.begin() + 9);
    EXPECT_EQ(seen, firstRound);
    for (size_t k = 9; k < 21; ++k) {
        // For example, k = 9 is round 1 and entry 3 of the first round, so call 21 + 281 = 302.
        // The last one, k = 20, is round 2 and entry 8, so call 221 + 562 = 783.
        const size_t round = (k - 9) / 6 + 1;
        const auto& first = firstRound[3 + (k - 9) % 6];
        EXPECT_EQ(large[k], std::make_pair(first.first + 281 * int(round), first.second)) << k;
    }
    // The small table: record 0 once, then 1-10, and after the stop mark 1-10 again from clock 360.
    ASSERT_GE(small.size(), 12u);
    EXPECT_EQ(small[0], std::make_pair(371, 0));
    EXPECT_EQ(small[1], std::make_pair(511, 1));
    // The index 10 is the position in the log, which equals the record's number in this first pass
    // because record 0 is logged too. SourceOf finds the equal record 5 first and reports that.
    EXPECT_EQ(small[10], std::make_pair(1481, 5)) << "record 10 is a copy of record 5";
    EXPECT_EQ(small[11], std::make_pair(1481 + 150, 1));
}

TEST_F(TitleScene, TheMenuWrapsAndAHeldDirectionRepeatsAfter20FramesThenEvery6) {
    struct Case {
        int start;
        int dy;
        std::vector<std::pair<int, int>> changes; // (frame of the hold, cursor)
    };
    // The first frame of the hold steps at once, frame 21 steps again, and from there every sixth
    // frame does: 27, 33, 39, 45. Both rows pass an end of the menu twice, from 0 to 4 or from 4
    // to 0.
    const Case cases[] = {
        {0, -1, {{1, 4}, {21, 3}, {27, 2}, {33, 1}, {39, 0}, {45, 4}}},
        {4, 1, {{1, 0}, {21, 1}, {27, 2}, {33, 3}, {39, 4}, {45, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        Restart();
        OpenMenu();
        T()->cursor = c.start;
        std::vector<std::pair<int, int>> changes;
        for (int f = 1; f <= 46; ++f) {
            const int was = T()->cursor;
            Frame(false, c.dy);
            if (T()->cursor != was) changes.push_back({f, T()->cursor});
            // Items 0 and 1 belong to the prompt's screen, so the five entries are items 2 to 6
            // and cursor 4 is item 6. The comparison covers all five, so exactly one may be
            // selected in any frame.
            for (int i = 2; i < 7; ++i) ASSERT_EQ(Item(i)->selected, i == T()->cursor + 2);
        }
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(TitleScene, TheMenuOpensOnTheEntryOfTheLastGamesMode) {
    for (const int mode : {0, 1}) {
        Restart();
        // Set before the menu opens, because the cursor is placed from the mode at that moment.
        State().gameMode = mode;
        OpenMenu();
        EXPECT_EQ(T()->cursor, mode);
        EXPECT_EQ(sounds.back().second, 3) << "the menu opens with the confirm sound";
    }
}

TEST_F(TitleScene, EachEntryHasItsEffect) {
    struct Case {
        int entry;
        int mode;  // the game mode afterwards (-1: left as it was, 7)
        int scene; // the scene asked for (0: none)
        bool stays;
        int closeRequests;
    };
    const Case cases[] = {
        {0, 0, 3, false, 0}, {1, 1, 3, false, 0},  {2, -1, 7, true, 0},
        {3, -1, 6, true, 0}, {4, -1, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Restart();
        ClosingApp window;
        // Entry 4 sends its close request to the window named in the context, so the counting
        // window has to stand there before the entry is chosen.
        Context()->mainWindow = window.GetHwnd();
        OpenMenu();
        // Set after the menu has opened, since opening it reads the mode for the cursor. No entry
        // sets 7, so a mode left alone can be told from one set to 0 or 1.
        State().gameMode = 7;
        for (int i = 0; i < c.entry; ++i) {
            // The frame without input between two steps makes each a new press, so n rounds move
            // the cursor exactly n entries and no repeat sets in.
            Frame(false, 1);
            Frame();
        }
        ASSERT_EQ(T()->cursor, c.entry);
        // Drops the sounds of opening the menu and of the steps, so that the comparison below sees
        // those of the choice alone.
        sounds.clear();
        CSharedHandle<CTitleTask> keep = title;
        Frame(true);
        EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{frame, 3}}));
        EXPECT_EQ(State().gameMode, c.mode == -1 ? 7 : c.mode);
        EXPECT_EQ(State().sceneRequest, c.scene);
        EXPECT_EQ(keep.Get()->finished, !c.stays);
        if (c.stays) {
            EXPECT_EQ(keep.Get()->state, 3);
        }
        EXPECT_EQ(window.closeRequests, c.closeRequests);
    }
}

TEST(TitleClose, TheRequestGoesToTheGameWindowsApplicationElseToTheMainOne) {
    struct MainApp : tk::WindowAppStub {
        MainApp() : WindowAppStub(true) {}
        bool IsMainWindow() override { return true; }
        void RequestClose() override { ++closeRequests; }
        int closeRequests = 0;
    };
    // Three windows: one that must get nothing, the one named in the context, and the one that
    // says it is the main window. The first shows that the request does not simply go to whichever
    // window was built first.
    ClosingApp other, game;
    MainApp main;
    CGameContext context(new CDeviceLock, CSharedHandle<CD3DDevice>(), CSharedHandle<CSoundDevice>(),
                         game.GetHwnd());
    EXPECT_TRUE(RequestGameWindowClose(&context));
    EXPECT_EQ(std::make_tuple(other.closeRequests, game.closeRequests, main.closeRequests),
              std::make_tuple(0, 1, 0));
    // Without a window in the context the main application is the fallback. Its count was 0
    // before, so the 1 below comes from this call.
    context.mainWindow = nullptr;
    EXPECT_TRUE(RequestGameWindowClose(&context));
    EXPECT_EQ(main.closeRequests, 1);
}

TEST_F(TitleScene, TheLogoPopsUpAndItsSpinSpeedsStayWithin320To1024) {
    // The group's handle owns the logo. The plain pointer stays good because the logo is not
    // finished during the test.
    auto* logo = new CTitleLogo;
    AddTask(CSharedHandle<CTask>(logo), 1);
    Frame();
    ASSERT_EQ(logo->state, 1);
    for (int k = 0; k < 2; ++k) {
        // The starting speeds are a remainder of 704 plus 320, so 320 to 1023. The limit 1024
        // itself can be reached later by the changes of speed, which is why the long run below
        // allows it.
        EXPECT_GE(logo->spinSpeed[k], 320);
        EXPECT_LT(logo->spinSpeed[k], 1024);
    }
    Frame();
    EXPECT_FALSE(OnLayer(logo, 5)) << "hidden until the scene lets it pop up";
    // The test plays the scene's part here: the logo waits in state 1 until this state is set from
    // outside.
    logo->state = 2;
    float lastScale = 0.0f;
    int popFrames = 0;
    // The bound of 100 ends the loop if the logo never leaves state 2. The count check after the
    // loop then fails instead of the test hanging.
    while (logo->state == 2 && popFrames < 100) {
        Frame();
        ++popFrames;
        EXPECT_EQ(logo->x, 400.0f);
        EXPECT_GT(logo->scale, lastScale);
        lastScale = logo->scale;
        EXPECT_TRUE(OnLayer(logo, 5));
    }
    EXPECT_NEAR(popFrames, 63, 1);
    Frame();
    EXPECT_EQ(std::make_tuple(logo->x, logo->y, logo->scale), std::make_tuple(400.0f, 132.0f, 1.0f));

    // At the limits: each speed leaves its limit and comes back, never past it.
    logo->spinSpeed[0] = 320;
    logo->spinSpeed[1] = 1024;
    int atLimit[2] = {};
    for (int i = 0; i < 3000; ++i) {
        // Both are read before the frame, because the angle advances by the old speed and the
        // speed changes in the same move. The angle wraps at 65536: 65000 + 1024 gives 488.
        const int angle = logo->spinAngle[0], speed = logo->spinSpeed[0];
        Frame();
        EXPECT_EQ(logo->spinAngle[0], (angle + speed) & 0xFFFF);
        for (int k = 0; k < 2; ++k) {
            ASSERT_GE(logo->spinSpeed[k], 320);
            ASSERT_LE(logo->spinSpeed[k], 1024);
        }
        // Counts the frames spent at each limit. A count above 0 shows that the limit is reached,
        // and one below 3000 that the speed does not stick to it.
        atLimit[0] += logo->spinSpeed[0] == 320;
        atLimit[1] += logo->spinSpeed[1] == 1024;
    }
    EXPECT_GT(atLimit[0], 0);
    EXPECT_LT(atLimit[0], 3000);
    EXPECT_GT(atLimit[1], 0);
    EXPECT_LT(atLimit[1], 3000);

    // Every logo starts from the same unseeded sequence: angles, then speeds.
    CTitleLogo fresh;
    fresh.Move(nullptr);
    CMersenneTwister g;
    // A braced list is evaluated from left to right, so the four numbers are drawn in this order.
    // As function arguments they could be drawn in any order. The shift leaves 31 bits, so the
    // values stay positive as int.
    const uint32_t n[4] = {g.Next() >> 1, g.Next() >> 1, g.Next() >> 1, g.Next() >> 1};
    EXPECT_EQ(std::make_tuple(fresh.spinAngle[0], fresh.spinAngle[1], fresh.spinSpeed[0], fresh.spinSpeed[1]),
              std::make_tuple(int(n[0] & 0xFFFF), int(n[1] & 0xFFFF), int(n[2] % 704 + 320),
                              int(n[3] % 704 + 320)));
}

TEST_F(TitleScene, ASpriteEndsPastItsMarginsAndAMirroredOneSwapsU) {
    // Sprite 0 is 135 x 115 texels: margins of 270 and 230.
    struct Case {
        float x, y, vx, vy;
        int framesMoving; // frames in state 1 before the one in which it ends
    };
    // A sprite may go two of its own sizes outside the 800 x 600 picture. From x = 1000 at 10 a
    // frame, seven moves reach 1070, which is still allowed, and the eighth passes it. From y =
    // 800, three moves reach 830 and the fourth ends the sprite.
    const Case cases[] = {
        {1000, 300, 10, 0, 7},  // ends past x = 1070
        {-200, 300, -10, 0, 7}, // past x = -270
        {400, -170, 0, -10, 6}, // past y = -230
        {400, 800, 0, 10, 3},   // past y = 830
        {400, 300, 0, 0, 200},  // standing still it never ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        CTitleSpriteRecord r;
        r.startX = c.x;
        r.startY = c.y;
        r.startVx = c.vx;
        r.startVy = c.vy;
        r.layer = 2;
        auto* s = new CTitleSprite(r);
        // The manager drops a sprite in the frame it finishes, and the loop below reads finished
        // after that frame, so the test needs a handle of its own.
        CSharedHandle<CTask> keep(s);
        AddTask(keep, 1);
        Frame(); // set-up
        int moving = 0;
        while (!s->finished && moving < 200) {
            Frame();
            if (!s->finished) ++moving;
        }
        EXPECT_EQ(moving, c.framesMoving);
        // Takes away the sprite that stands still and never ends, so that it is not moved along
        // with the next case.
        Tasks().ClearGroups();
    }

    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        CTitleSpriteRecord r;
        r.startX = 400;
        r.startY = 300;
        r.flags = mirrored ? 1 : 0;
        r.scale = 2.0f;
        r.layer = 2;
        auto* s = new CTitleSprite(r);
        AddTask(CSharedHandle<CTask>(s), 1);
        Frame();
        // The first frame sets the sprite up and the second puts it on its layer. Without the
        // second, DrawAll would have nothing to draw.
        Frame();
        recorder->ClearLog();
        Tasks().DrawAll(Context()->GetDevice());
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        const auto v = VerticesOf(*draws[0]);
        const float left = 299.0f / 512, right = 434.0f / 512;
        // Mirroring swaps the texture edges and leaves the corners where they are, so the
        // positions checked below are the same in both cases.
        EXPECT_EQ(v[0].u, mirrored ? right : left);
        EXPECT_EQ(v[1].u, mirrored ? left : right);
        // The box of 161 x 115 centred on the point, twice the size.
        EXPECT_EQ(v[0].x, 400.0f - 80 * 2 - 0.5f);
        // The drawn piece is 135 texels wide and begins at the left edge of the 161 wide box. It
        // therefore runs from 400 - 160 - 0.5 = 239.5 to 239.5 + 270 = 509.5, and its lower edge
        // is at 300 - 114 + 230 - 0.5 = 415.5.
        EXPECT_EQ(v[3].x, 400.0f - 80 * 2 + 135 * 2 - 0.5f);
        EXPECT_EQ(v[3].y, 300.0f - 57 * 2 + 115 * 2 - 0.5f);
        Tasks().ClearGroups();
    }
}

TEST_F(TitleScene, ASpriteSentToATargetWobblesThereAndEndsBackAtItsStart) {
    CTitleSpriteRecord r;
    r.mode = 1;
    r.startX = 900;
    r.startY = 220;
    r.targetX = 674;
    r.targetY = 480;
    r.wobbleFrames = 80;
    r.layer = 2;
    auto* s = new CTitleSprite(r);
    CSharedHandle<CTask> keep(s);
    AddTask(keep, 1);
    int arrived = -1, left = -1, wobbled = 0;
    for (int i = 0; i < 2000 && !s->finished; ++i) {
        Frame();
        if (arrived < 0 && s->state == 3) arrived = frame;
        // The wobble changes just the drawn position, while x and y stay on the target. A frame in
        // which the offset happens to be zero is not counted, so the check below asks for more
        // than 70 and not for all.
        if (s->state == 3 && (s->drawn[0] != s->x || s->drawn[1] != s->y)) ++wobbled;
        if (left < 0 && s->state == 4) left = frame;
        if (s->state == 3) {
            EXPECT_EQ(std::make_pair(s->x, s->y), std::make_pair(674.0f, 480.0f));
        }
    }
    EXPECT_TRUE(s->finished);
    // The counter takes the values 79 to 0 in 80 frames and has to fall to -1 before the sprite
    // leaves, which makes one frame more than wobbleFrames.
    EXPECT_EQ(left - arrived, 81) << "the wait counts 80 down to below 0";
    EXPECT_GT(wobbled, 70);
    EXPECT_EQ(std::make_pair(s->x, s->y), std::make_pair(900.0f, 220.0f));
}

TEST_F(TitleScene, ThePictureFollowsItsWaypointsToTheFinalPose) {
    auto* picture = new CTitlePicture;
    AddTask(CSharedHandle<CTask>(picture), 1);
    std::vector<std::pair<float, float>> stops;
    int firstShown = -1;
    for (int i = 0; i < 1500 && picture->state != 3; ++i) {
        Frame();
        const bool shown = OnLayer(picture, 3);
        EXPECT_EQ(shown, picture->state == 2 || picture->state == 3);
        if (shown && firstShown < 0) firstShown = frame;
        const std::pair<float, float> at{picture->x, picture->y};
        // A stop is logged when the position is exactly the current goal. A wait at one point
        // gives a single entry, because the same point is not added twice in a row.
        if ((picture->state == 2 || picture->state == 3) &&
            at == std::make_pair(picture->goalX, picture->goalY) && (stops.empty() || stops.back() != at))
            stops.push_back(at);
    }
    EXPECT_EQ(firstShown, 92) << "the set-up frame and 90 frames of waiting";
    EXPECT_EQ(stops, (std::vector<std::pair<float, float>>{{700, 180}, {200, 40}, {290, 400}}));
    ASSERT_EQ(picture->state, 3);
    EXPECT_EQ(std::make_pair(picture->x, picture->y), std::make_pair(290.0f, 400.0f));
    for (int i = 0; i < 300; ++i) {
        Frame();
        // The resting position must not drift. Only the drawn position sways, by at most 8 across
        // and 10 down.
        ASSERT_EQ(std::make_pair(picture->x, picture->y), std::make_pair(290.0f, 400.0f));
        ASSERT_LE(std::abs(picture->drawn[0] - 290.0f), 8.0f);
        ASSERT_LE(std::abs(picture->drawn[1] - 400.0f), 10.0f);
    }
}

TEST_F(TitleScene, ThePictureAndTheLogoDrawTheirPiecesOnlyWithBothTextures) {
    struct Case {
        const char* missing;
        size_t pictureDraws;
        size_t logoDraws;
    };
    const Case cases[] = {{nullptr, 3, 5}, {"tex/tiDwessa_1.cz2", 0, 5}, {"tex/tiLogoBase.cz2", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing ? c.missing : "none");
        Restart();
        if (c.missing) {
            // Comes after Restart, whose set-up writes the full set of files, and before the first
            // frame, in which the tasks set themselves up.
            ASSERT_TRUE(Write(c.missing, {}));
        }
        auto* picture = new CTitlePicture;
        auto* logo = new CTitleLogo;
        AddTask(CSharedHandle<CTask>(picture), 1);
        AddTask(CSharedHandle<CTask>(logo), 1);
        Frame();
        // The states are set after the set-up frame, so that the set-up cannot overwrite them. The
        // next frame then puts both on their layers in the final pose.
        picture->state = 3;
        logo->state = 3;
        Frame();
        recorder->ClearLog();
        Tasks().DrawAll(Context()->GetDevice());
        const auto draws = Draws();
        // The picture is on layer 3 and the logo on layer 5, so the picture's three calls come
        // first and draws[0] to draws[2] below are its pieces.
        ASSERT_EQ(draws.size(), c.pictureDraws + c.logoDraws);
        for (size_t i = 0; i < draws.size(); ++i) {
            const d3d::DrawState& st = draws[i]->drawState;
            EXPECT_EQ(st.stage[0][d3d::kTssMagFilter], uint32_t(d3d::kFilterLinear));
            EXPECT_EQ(st.stage[0][d3d::kTssMinFilter], uint32_t(d3d::kFilterLinear));
            for (const CQuadVertex& v : VerticesOf(*draws[i])) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
        }
        if (c.pictureDraws) {
            const d3d::DrawState& st = draws[0]->drawState;
            EXPECT_EQ(st.stage[0][d3d::kTssAddressU], uint32_t(d3d::kAddressClamp));
            EXPECT_EQ(st.stage[0][d3d::kTssAddressV], uint32_t(d3d::kAddressClamp));
            // Piece 0 from (-357, -328) and piece 2 ending at (357, 188) around the wobbling point.
            const auto first = VerticesOf(*draws[0]), third = VerticesOf(*draws[2]);
            EXPECT_EQ(first[0].x, picture->drawn[0] - 357 - 0.5f);
            EXPECT_EQ(first[0].y, picture->drawn[1] - 328 - 0.5f);
            EXPECT_EQ(third[3].x, picture->drawn[0] + 357 - 0.5f);
            EXPECT_EQ(third[3].y, picture->drawn[1] + 188 - 0.5f);
            EXPECT_NE(draws[0]->texture, draws[1]->texture);
            EXPECT_EQ(draws[1]->texture, draws[2]->texture);
        }
    }
}

TEST_F(TitleScene, ThePromptBlinksAndTheSelectedEntryPulses) {
    CTitleMenuItem prompt(1, 400, 500), entry(2, 600, 300);
    // The first move of an item is its set-up, so the values logged from the next one on are those
    // of the blinking itself.
    prompt.Move(Context());
    entry.Move(Context());
    std::vector<int> alphas;
    for (int i = 0; i < 128; ++i) {
        prompt.Move(Context());
        alphas.push_back(prompt.alpha);
    }
    EXPECT_EQ(std::vector<int>(alphas.begin(), alphas.begin() + 3), (std::vector<int>{12, 24, 36}));
    EXPECT_EQ(*std::max_element(alphas.begin(), alphas.end()), 255);
    // The blinking repeats after 64 frames, and the last frame of a cycle is at 0, from which the
    // next one climbs by 12 again.
    EXPECT_EQ(std::vector<int>(alphas.begin(), alphas.begin() + 64),
              std::vector<int>(alphas.begin() + 64, alphas.end()));
    EXPECT_EQ(alphas[63], 0);

    // Entry 0: the minutes' digit (sprite 11) and the word (7); selected, their lit forms 12 and 8, pulsing.
    entry.Move(Context());
    EXPECT_EQ(entry.quadCount, 2);
    // The left edge in the atlas tells which sprite a quad shows. The same quads are compared
    // again once the entry is selected.
    EXPECT_EQ(entry.quads[0].uv[0], 249.0f / 512);
    EXPECT_EQ(entry.quads[1].uv[0], 201.0f / 512);
    entry.selected = true;
    std::set<float> scales;
    for (int i = 0; i < 100; ++i) {
        entry.Move(Context());
        scales.insert(entry.scale);
        ASSERT_GE(entry.scale, 1.0f);
        ASSERT_LE(entry.scale, 1.4f);
    }
    // The largest of the collected scales. The pulse must reach its upper limit exactly and not
    // just stay below it.
    EXPECT_EQ(*scales.rbegin(), 1.4f);
    EXPECT_EQ(entry.quads[0].uv[0], 446.0f / 512);
    EXPECT_EQ(entry.quads[1].uv[0], 1.0f / 512);
    entry.selected = false;
    entry.Move(Context());
    EXPECT_EQ(entry.scale, 1.0f);
}

// The placeholder atlases: every rectangle holds something, nothing lies outside them, and the entries that
// stand for words (prompt, menu entries, minutes, the name) show letters in a colour of their own.
TEST_F(TitleScene, ThePlaceholderAtlasesFillTheirRectanglesAndTheWordsShow) {
    struct Sheet {
        const char* name;
        const CSpriteCell* cells;
        int count;
        int lastWord; // entries 0..lastWord carry a word
    };
    const Sheet sheets[] = {{"tex/tiQuillrun.cz2", TitleQuillrunAtlas, 11, -1},
                            {"tex/tiCommon.cz2", TitleCommonAtlas, 18, 13},
                            {"tex/tiLogoBase.cz2", TitleLogoBaseAtlas, 2, -1}};
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        CCz20File file;
        ASSERT_EQ(file.Open(sheet.name), 0);
        const Cz20Entry* e = file.GetEntry(0);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(std::make_pair(int(e->width), int(e->height)), std::make_pair(512, 512));
        std::vector<uint8_t> px(512 * 512 * 4);
        ASSERT_EQ(file.DecodeEntry(px.data(), 0), 0);
        const auto at = [&](int x, int y) {
            // The fourth byte is the alpha and goes to the top 8 bits, so a shift by 24 below
            // gives the opacity of the pixel.
            const uint8_t* p = &px[(size_t(y) * 512 + size_t(x)) * 4];
            return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        std::vector<bool> covered(512 * 512, false);
        for (int n = 0; n < sheet.count; ++n) {
            const CSpriteCell& c = sheet.cells[n];
            std::map<uint32_t, int> opaque;
            int visible = 0;
            for (int y = c.top; y < c.bottom; ++y)
                for (int x = c.left; x < c.right; ++x) {
                    covered[size_t(y) * 512 + size_t(x)] = true;
                    visible += at(x, y) >> 24 != 0;
                    // Half transparent pixels are left out, so that soft edges do not count as
                    // colours of their own.
                    if (at(x, y) >> 24 == 0xFF) ++opaque[at(x, y)];
                }
            // More than an eighth of the rectangle must be visible. For one of 100 x 20 pixels
            // that is more than 250 of 2000.
            EXPECT_GT(visible * 8, (c.right - c.left) * (c.bottom - c.top)) << "entry " << n;
            if (n > sheet.lastWord) continue;
            // Letters: a second colour over a fair share of the rectangle.
            std::vector<int> counts;
            for (const auto& [colour, k] : opaque) counts.push_back(k);
            std::sort(counts.rbegin(), counts.rend());
            const int area = (c.right - c.left) * (c.bottom - c.top);
            ASSERT_GE(counts.size(), 1u);
            // The largest colour is taken as the ground and the second as the letters, except for
            // entry 13, where the largest itself is counted. A word entry with a single colour
            // gives 0 and fails.
            const int letters = n == 13 ? counts[0] : (counts.size() > 1 ? counts[1] : 0);
            EXPECT_GT(letters * 10, area) << "entry " << n;
        }
        int outside = 0;
        // Adds one for a pixel that is not fully transparent and lies in none of the sheet's
        // rectangles.
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) outside += !covered[size_t(y) * 512 + size_t(x)] && at(x, y) >> 24;
        EXPECT_EQ(outside, 0);
    }
}

// The whole program in this process on the demo folder: "QUIT" from the menu ends the window's pump, and the
// shutdown saves the settings and the ranking as on any close.
TEST(TitleInProcess, QuitFromTheMenuClosesTheWindowAndTheShutdownSavesBothFiles) {
    namespace gh = plat::gamehost;
    namespace in = plat::input;
    tk::TempGameDir dir;
    RefreshCurrentDirectory();
    ASSERT_TRUE(tk::WriteQuillrunDemo(dir.GameDir()));
    CFile probe;
    // A result other than 0 means that the file could not be loaded. It is absent at first, so the
    // successful load at the end proves that this run wrote it.
    ASSERT_NE(probe.Load("ranking.dat"), 0) << "written only by the shutdown";
    plat::sound::SetMemorySinkForTests(true);
    gh::EnableFrameReadback(true);
    qrtest::GameWatch watch;
    // WinMain does not return until the window is closed, so the program gets a thread of its own
    // and the test's thread plays the user.
    std::thread program([&] {
        WinMain(0, nullptr);
        watch.ProgramEnded();
    });
    HWND hwnd = nullptr;
    const auto found =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(qrtest::kProgramPatienceMs);
    while (!hwnd && std::chrono::steady_clock::now() < found) {
        for (const CWindowRegistry::Entry& e : CWindowRegistry::Instance()->Entries())
            if (e.app && e.app->IsMainWindow()) hwnd = e.app->GetHwnd();
        if (!hwnd) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(hwnd, nullptr);
    gh::WaitFrameShown(hwnd, 0, qrtest::kProgramPatienceMs);
    in::FeedFocus(true);
    watch.Tap(in::vk::Space, 15, 15); // skips the intro
    watch.Tap(in::vk::Space, 15, 15); // opens the menu on entry 0
    // Relies on the menu opening on entry 0: one step up from there wraps to the last entry, the
    // one that closes the window.
    watch.Tap(in::vk::Up, 15, 15);    // wraps to entry 4
    watch.Tap(in::vk::Space, 15, 15);
    // The condition is never true, so the wait can end just with the program or with its own time
    // limit. The next line tells which of the two it was.
    watch.WaitFor([](const qrtest::GameWatch::Seen&) { return false; });
    EXPECT_TRUE(watch.HasProgramEnded()) << "the program still runs";
    // Closes a program that is still running from outside. Otherwise the join below would wait for
    // it without end.
    if (!watch.HasProgramEnded()) gh::PostMessage(hwnd, gh::WM_CLOSE, 0, 0);
    // The switches and the input below are shared with the program's thread, so they are reset
    // after it has ended. By then the shutdown has also written its files.
    program.join();
    gh::EnableFrameReadback(false);
    plat::sound::SetMemorySinkForTests(false);
    in::Reset();
    EXPECT_EQ(probe.Load("system.sav"), 0);
    EXPECT_EQ(probe.Load("ranking.dat"), 0);
    SetCurrentDirectoryPath("");
}

} // namespace
