// The map screen of the free time, the calendar view and the clock view, run frame by frame with injected
// input over small pictures in a temporary game folder.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/sound.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/lng.h"
#include "engine/script/main_script.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/input.h"
#include "testkit/engine/ani_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using scenetest::SceneTest;

tk::ImageBytes Tga(int32_t w, int32_t h, int32_t bits) {
    return scenetest::GreyTga(w, h, bits);
}

// Takes the recorded boxes, so a test that needs the texts twice must keep the returned list.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& b : plat::host::TakeBoxRecords()) out.push_back(b.text);
    return out;
}

class MapTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        dir_ = std::make_unique<tk::TempGameDir>();
        // The area pictures are 8 + variant pixels wide, so the loaded size tells the variant.
        for (int a = 0; a < 5; ++a)
            for (int v = 0; v < 5; ++v)
                Write("map1" + std::to_string(a) + std::to_string(v) + ".tga", Tga(8 + v, 4, 24));
        Write("map000.tga", Tga(8, 8, 24));
        Write("map010.tga", Tga(8, 8, 8));
        Write("map011.tga", Tga(8, 8, 8));
        for (int m = 3; m <= 5; ++m) Write("cal00" + std::to_string(m) + ".tga", Tga(8, 8, 24));
        Write("cal010.tga", Tga(8, 8, 32));
        Write("cal011.tga", Tga(8, 8, 8));
        Write("clock98.tga", Tga(8, 8, 32));
        tk::AniSpec clock; // the hands: one animation a position
        clock.patterns.resize(1);
        tk::AniSeq hand;
        hand.ops = {tk::Show(0, 1), tk::End()};
        // 240 positions cover both hands: 0 to 119 for the hour hand at ten an hour, and 120 to
        // 239 for the minute hand at two a minute.
        clock.animations.assign(240, hand);
        Write("clock99.ani", tk::BuildAni(clock));
        tk::AniSpec icon; // the characters' map icons
        icon.patterns.resize(1);
        tk::AniSeq still;
        still.ops = {tk::Show(0, 1), tk::End()};
        icon.animations.assign(1, still);
        // The file name is the character in two digits followed by the variant, so character 3
        // with variant 0 is mapc030.ani.
        for (int c = 1; c <= 15; ++c)
            for (int v = 0; v <= 4; ++v)
                Write("mapc" + std::string(c < 10 ? "0" : "") + std::to_string(c) + std::to_string(v) +
                          ".ani",
                      tk::BuildAni(icon));
        Reset();
    }
    // Every module record the map reaches back to its start (through their own resets), the pictures kept.
    static void Reset() {
        // The module resets come first, so that the flags, mouse state and mode set below are what
        // the test starts with.
        DSP_ResetScreenForTests();
        LNG_ResetMachineForTests();
        SCN_ResetMapForTests();
        SCN_ResetGameForTests();
        plat::host::ClearBoxScript();
        Play = PlaySwitches{};
        // Flags 0 and 1 are the month and the day. Flag 7 is the clock slot; at 19 the map skips
        // its clock run, which keeps the frame counts of the map tests short.
        ScriptFlags[0] = 3;
        ScriptFlags[1] = 2; // a Tuesday
        ScriptFlags[3] = -1;
        ScriptFlags[7] = 19; // the clock already shows 14:50
        SYS_ClearAllHitAreas();
        SYS_SetHitPage(0);
        MouseState.active = 1;
        NoInput();
        // Mode 2 lets the map show. The system screen test changes this entry to 4 to hide it.
        ModeTable[0].mode = 2;
    }
    void TearDown() override {
        // The scene is reset while the folder still exists, and the base fixture is torn down
        // last, in the reverse order of SetUp.
        tk::ResetScene();
        dir_.reset();
        SceneTest::TearDown();
    }
    void Write(const std::string& name, const tk::ImageBytes& bytes) {
        ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
    }
    // A hit id of -1 means that the cursor is over no hit area; 0 would be the first event of the
    // map.
    static void NoInput() {
        GameInput = GameInputT{};
        MouseState.hitId = -1;
    }
    // Runs the map until it waits for the choice (state 3), then one frame of choosing.
    static void OpenMap() {
        // With the clock already at 14:50 the map needs 18 frames: the check, the loading and 16
        // of fade-in. The bound of 40 turns a stuck map into a failed assertion instead of an
        // endless loop.
        for (int f = 0; f < 40 && GameMapEvents.state != 3; ++f) SCN_RunMapScreen();
        ASSERT_EQ(GameMapEvents.state, 3);
        // The events show from the first choosing frame on, so tests that look at them need this
        // extra step.
        SCN_RunMapScreen();
    }
    // One frame of the map with the cursor over hit area `area` (-1 none) and the decide action.
    static int32_t Frame(int32_t area = -1, bool decide = false, bool pageUp = false, bool pageDown = false) {
        // The input lasts for a single map frame and is cleared after it, so an action cannot
        // repeat in the next frame unless the test asks for it again.
        MouseState.hitId = int16_t(area);
        GameInput.decide = decide;
        GameInput.pageUp = pageUp;
        GameInput.pageDown = pageDown;
        const int32_t r = SCN_RunMapScreen();
        NoInput();
        return r;
    }
    static void FinishScroll() {
        while (MapScreen.scroll != 0) Frame();
        // One more frame runs with the scroll at 0, so the next action starts from a settled map.
        Frame();
    }
    static void Pos(int32_t g, int32_t* x, int32_t* y) { DSP_GetGraphicPos(g, x, y); }

    std::unique_ptr<tk::TempGameDir> dir_;
};

// The five places share one anchor at (288, 210). The second to fourth events are moved by (-200,
// 0), (200, 0) and (-100, 160); the fifth has no offset left, lands on the anchor again and is
// reported in a box.
TEST_F(MapTest, EventsOfOneGroupSpreadAroundItsAnchor) {
    for (int32_t place : {8, 9, 10, 12, 13}) SCN_SetMapEvent(2, place, 0, "EV_A");
    OpenMap();
    const int32_t want[5][2] = {{288, 210}, {88, 210}, {488, 210}, {188, 370}, {288, 210}};
    for (int32_t i = 0; i < 5; ++i) {
        int32_t x, y;
        Pos(599 + i, &x, &y);
        EXPECT_EQ(x, want[i][0]) << i;
        EXPECT_EQ(y, want[i][1]) << i;
        Pos(583 + i, &x, &y);
        // The graphic at 583 + i sits 20 to the right of the icon position and 118 above it. The
        // hit area has the same left edge and is 118 high, so it ends at the icon's y.
        EXPECT_EQ(x, want[i][0] + 20) << i;
        EXPECT_EQ(y, want[i][1] - 118) << i;
        int32_t hx = 0, hy = 0, hw = 0, hh = 0;
        EXPECT_EQ(SYS_GetHitAreaRect(10, i, &hx, &hy, &hw, &hh), 1);
        EXPECT_EQ(hx, want[i][0] + 20);
        EXPECT_EQ(hw, 130);
        EXPECT_EQ(hh, 118);
    }
    int fifth = 0;
    // The comparison is made before the addition, so this counts the boxes with exactly this text.
    for (const auto& t : BoxTexts()) fifth += t == "現状では同一場所に５人以上の表示は不正です。";
    EXPECT_EQ(fifth, 1);
    EXPECT_EQ(SYS_GetHitPage(), 10);
    EXPECT_EQ(SCN_IsMapChoosing(), 1);
}

// Opening the map adds an event with no character and no script at place 0, which is the way home.
// An event already stored at place 0 takes that role, so the count then stays at 2.
TEST_F(MapTest, HomeEventIsAddedUnlessAnEventStandsAtHome) {
    OpenMap();
    ASSERT_EQ(GameMapEvents.count, 1);
    EXPECT_EQ(GameMapEvents.events[0].place, 0);
    EXPECT_EQ(GameMapEvents.events[0].character, 0);
    EXPECT_EQ(GameMapEvents.events[0].script[0], 0);
    EXPECT_FALSE(DSP_IsGraphic(599)); // no icon without a character

    // Clears just the event block, so the map opens a second time with the pictures and flags of
    // the first run.
    GameMapEvents = MapEvents{};
    GameMapEvents.state = 0;
    SCN_SetMapEvent(4, 0, 1, "EV_HOME");
    SCN_SetMapEvent(3, 7, 0, "EV_YARD");
    OpenMap();
    EXPECT_EQ(GameMapEvents.count, 2);
    EXPECT_TRUE(BoxTexts().empty());
}

// The map opens on area 1 and pages in a ring over the areas in use. Place 1 lies in area 2 and
// place 5 in area 4, so paging up goes 1, 2, 4, 0, 1 and passes over area 3. Without stored events
// areas 0 and 1 remain: the home event's area and the starting one.
TEST_F(MapTest, PageActionsVisitThePresentAreas) {
    struct Case {
        std::vector<int32_t> places; // besides the home event
        bool up;
        std::vector<int32_t> areas; // current area after each action
    };
    const Case cases[] = {
        {{1, 5}, true, {2, 4, 0, 1}},
        {{1, 5}, false, {0, 4, 2, 1}},
        {{}, true, {0, 1, 0}},
        {{}, false, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Reset();
        for (int32_t p : c.places) SCN_SetMapEvent(1 + p, p, 0, "EV_X");
        OpenMap();
        for (size_t k = 0; k < c.areas.size(); ++k) {
            // Exactly one of the two page actions is raised, taken from the direction of the case.
            Frame(-1, false, c.up, !c.up);
            EXPECT_EQ(MapScreen.area, c.areas[k]) << k;
            FinishScroll();
        }
    }
}

// Hit areas 16 and 17 are the arrows, drawn by graphics 581 and 582. A click has the same effect
// as the page key: the scroll counter starts at 16 for up or -16 for down, and the current area
// changes in the same frame, before the slide has run.
TEST_F(MapTest, ArrowClickRaisesThePageAction) {
    SCN_SetMapEvent(2, 1, 0, "EV_X");
    OpenMap();
    Frame(16, true);
    EXPECT_EQ(MapScreen.scroll, 16);
    EXPECT_EQ(MapScreen.area, 2);
    EXPECT_EQ(Gr(581).src[0].x, 224); // pressed look
    FinishScroll();
    Frame(17);
    EXPECT_EQ(Gr(582).src[0].x, 168); // hovered look
    Frame(17, true);
    EXPECT_EQ(MapScreen.scroll, -16);
    EXPECT_EQ(MapScreen.area, 1);
}

TEST_F(MapTest, AreaPicturesSlideWithTheScroll) {
    SCN_SetMapEvent(2, 1, 0, "EV_X"); // area 2
    OpenMap();
    struct Step {
        // Counted from the start of the scroll, not from the previous step; the loop below runs
        // just the frames still missing.
        int32_t frames; // scroll frames run
        int32_t current, previous;
    };
    // Page-up from area 1 to area 2: the new area comes in from the right.
    const Step up[] = {{1, 80 + 703, 80 - 96}, {8, 80 + 200, 80 - 600}, {16, 80, 80 - 800}};
    Frame(-1, false, true);
    int32_t run = 0;
    for (const Step& s : up) {
        for (; run < s.frames; ++run) Frame();
        int32_t x, y;
        Pos(576 + 2, &x, &y);
        EXPECT_EQ(x, s.current) << s.frames;
        EXPECT_EQ(y, 76);
        Pos(576 + 1, &x, &y);
        EXPECT_EQ(x, s.previous) << s.frames;
    }
    EXPECT_EQ(MapScreen.scroll, 0);
    // A frame with no scroll left, so that the page-down below is taken as a new action.
    Frame();
    // Page-down back to area 1: the offsets are mirrored.
    Frame(-1, false, false, true);
    Frame();
    int32_t x, y;
    Pos(576 + 1, &x, &y);
    EXPECT_EQ(x, 80 - 703);
    Pos(576 + 2, &x, &y);
    EXPECT_EQ(x, 80 + 96);
}

// Events 0 and 1 are the two stored here; the home event is added behind them at opening and so
// gets index 2. Graphics 583 + index therefore belong to area 2, area 1 and area 0 in that order.
TEST_F(MapTest, EventsCrossFadeDuringTheScroll) {
    SCN_SetMapEvent(2, 1, 0, "EV_X"); // event 0 in area 2, event 1 the home event
    SCN_SetMapEvent(3, 7, 0, "EV_Y"); // event 1 in area 1
    OpenMap();
    EXPECT_EQ(DSP_GetGraphicDisp(583 + 1), 1);
    EXPECT_EQ(DSP_GetGraphicDisp(583 + 0), 0);
    EXPECT_EQ(DSP_GetGraphicDisp(583 + 2), 0); // home, area 0
    Frame(-1, false, true);
    Frame(); // s = 16 before the step
    EXPECT_EQ(Level(583), 0);
    EXPECT_EQ(Level(584), 256);
    // The frame above used s = 16 and these use 15 down to 4, so the next one draws with s = 3.
    for (int i = 0; i < 12; ++i) Frame();
    Frame(); // s = 3
    // The old area's event is already gone while the new one has reached 160 of 256, so the two
    // levels do not simply add up to 256.
    EXPECT_EQ(Level(583), 160);
    EXPECT_EQ(Level(584), 0);
    EXPECT_EQ(DSP_GetGraphicDisp(585), 0);
}

// In these cases areas 1 and 4 change with the date: variant 4 to March 15, 2 to March 28, 0 to
// April 15, 2 to April 27 and 3 from April 28. The other areas stay at 0. The dates sit on both
// sides of each change, so moving a limit by a day breaks a case.
TEST_F(MapTest, SeasonalVariantOfTheAreaPictures) {
    struct Case {
        int32_t area, month, day, variant;
    };
    const Case cases[] = {
        {1, 3, 1, 4},  {1, 3, 15, 4}, {1, 3, 16, 2}, {1, 3, 28, 2}, {1, 3, 29, 0}, {4, 3, 31, 0},
        {1, 4, 1, 0},  {4, 4, 15, 0}, {1, 4, 16, 2}, {1, 4, 27, 2}, {1, 4, 28, 3}, {4, 5, 3, 3},
        {1, 6, 10, 3}, {0, 3, 1, 0},  {2, 3, 20, 0}, {3, 4, 28, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SCN_MapSeasonVariant(c.area, c.month, c.day), c.variant)
            << c.area << " " << c.month << "/" << c.day;

    ScriptFlags[0] = 3;
    ScriptFlags[1] = 20;
    SCN_SetMapEvent(5, 5, 0, "EV_X"); // area 4
    OpenMap();
    // March 20 selects variant 2, so the pictures of areas 1 and 4 are 8 + 2 wide. Areas 2 and 3
    // hold no event and are not loaded, which reads as width 0.
    const int32_t width[5] = {8, 8 + 2, 0, 0, 8 + 2};
    for (int32_t a = 0; a < 5; ++a) {
        int32_t w = 0, h = 0;
        DSP_GetBmpSize(194 + a, &w, &h);
        EXPECT_EQ(w, width[a]) << a;
    }
}

// Walks through the states one frame at a time: 2 while fading in, 3 while choosing, 4 while
// fading out and 5 when dark. The exact counts matter because the closing test relies on the same
// lengths.
TEST_F(MapTest, FadeLevelsInAndOut) {
    SCN_SetMapEvent(3, 7, 0, "EV_Y");
    SCN_RunMapScreen(); // check
    SCN_RunMapScreen(); // clock already there: the pictures load
    ASSERT_EQ(GameMapEvents.state, 2);
    EXPECT_EQ(g_currentBgm, 10); // the map's music
    for (int32_t k = 1; k <= 16; ++k) {
        SCN_RunMapScreen();
        for (int32_t g : {575, 577, 581, 582}) {
            EXPECT_EQ(DSP_GetGraphicDisp(g), 1);
            // The level rises by 16 a frame and would be 256 at the sixteenth. That is fully
            // opaque, so the graphics change to plain copying and the level is no longer checked.
            if (k < 16) {
                EXPECT_EQ(Mode(g), SCN_MODE_BLEND) << k;
                EXPECT_EQ(Level(g), 16 * k) << k;
            } else {
                EXPECT_EQ(Mode(g), SCN_MODE_COPY);
            }
        }
    }
    EXPECT_EQ(GameMapEvents.state, 3);
    EXPECT_EQ(DSP_GetGraphicDisp(583), 0); // the events show once the choice begins
    Frame();
    // The cursor rests on event 0 for a frame before the decision is made on it.
    Frame(0);
    Frame(0, true);
    ASSERT_EQ(GameMapEvents.state, 4);
    EXPECT_EQ(Gr(583).src[0].x, 260);
    for (int32_t k = 1; k <= 16; ++k) {
        SCN_RunMapScreen();
        // Brightness drops by 8 a frame from 128, so it reaches 0 at k = 16, together with the
        // change to state 5.
        EXPECT_EQ(Bright(575), 128 - 8 * k);
        EXPECT_EQ(Bright(583), 128 - 8 * k);
    }
    EXPECT_EQ(GameMapEvents.state, 5);
}

// Both ways of leaving the map share the same fade and cleanup and differ in what runs afterwards.
// A chosen event starts its script and leaves flag 3 at -1; going home starts no script and sets
// flag 3 to 6.
TEST_F(MapTest, ClosingStartsTheChosenEventOrGoesHome) {
    struct Case {
        bool home;
        int32_t flag3;
    };
    // An empty script with one block is enough, since the test just looks at whether it was loaded
    // and started.
    tk::SdtBuilder yard;
    yard.StartBlock(0);
    yard.End();
    ASSERT_TRUE(dir_->MakeDir("game/sdt"));
    ASSERT_TRUE(yard.WriteFile(dir_->Join("game/sdt/EV_YARD.sdt")));
    LNG_SetScriptArchive("sdt");
    for (const Case c : {Case{false, -1}, Case{true, 6}}) {
        Reset();
        // Stops the script which the previous case may have started, so that the state of
        // MainContext checked below belongs to this case.
        APP_StopScript();
        // Drops earlier records, so the check for no boxes at the end covers this case alone.
        plat::host::TakeBoxRecords();
        // The map uses hit page 10 while it is open. Starting from 3 shows that closing brings
        // back the page found at opening, not a fixed one.
        SYS_SetHitPage(3);
        SCN_SetMapEvent(3, 7, 0, "EV_YARD"); // event 0 in area 1, event 1 the home event in area 0
        OpenMap();
        // The home event lies in area 0, one page down from the area the map opens on, and can be
        // picked only once that area is current.
        if (c.home) {
            Frame(-1, false, false, true);
            FinishScroll();
            ASSERT_EQ(MapScreen.area, 0);
        }
        const int32_t pick = c.home ? 1 : 0;
        Frame(c.home ? 0 : 1, true); // an event of another area cannot be chosen
        EXPECT_EQ(GameMapEvents.state, 3);
        Frame(pick, true);
        ASSERT_EQ(GameMapEvents.state, 4);
        EXPECT_EQ(SCN_IsMapChoosing(), 0);
        int32_t r = 0, frames = 0;
        while (!r && frames < 40) r = SCN_RunMapScreen(), ++frames;
        // 16 frames of fading to black, then one that cleans up and returns nonzero.
        EXPECT_EQ(frames, 17);
        EXPECT_EQ(ScriptFlags[4], 1);
        EXPECT_EQ(ScriptFlags[3], c.flag3);
        // The chosen event's script runs next; going home leaves the schedule to name the next event.
        EXPECT_EQ(MainContext.state != 0, !c.home);
        if (!c.home) {
            EXPECT_STREQ(LNG_LoadedFileName(), "EV_YARD.sdt");
        }
        EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
        // The event block, graphics, pictures and hit areas must all be given back, or the next
        // opening of the map would start with leftovers.
        EXPECT_EQ(GameMapEvents.count, 0);
        EXPECT_EQ(GameMapEvents.state, 0);
        EXPECT_EQ(SYS_GetHitPage(), 3);
        EXPECT_EQ(SYS_IsHitAreaOn(10, 0), 0);
        EXPECT_FALSE(DSP_IsGraphic(575));
        EXPECT_FALSE(DSP_IsBmp(193));
    }
}

TEST_F(MapTest, SystemScreenHidesTheMapUntilTheGameReturns) {
    OpenMap();
    // The base picture at the top left and the school area at (80, 76), both of grey 0x80.
    auto pixel = [](const BmpF& f, int32_t x, int32_t y) { return f.pixels[(size_t(y) * f.width + x) * 3]; };
    const BmpF& shown = Compose("map_choosing");
    EXPECT_EQ(pixel(shown, 2, 2), 0x80);
    EXPECT_EQ(pixel(shown, 82, 77), 0x80);
    // The area picture is 4 high at y = 76 and covers rows 76 to 79, so row 90 lies outside it and
    // stays black.
    EXPECT_EQ(pixel(shown, 82, 90), 0);
    ModeTable[0].mode = 4;
    SCN_RunMapScreen();
    // The base, an area, an arrow and an event stand for each group of graphics the map owns.
    for (int32_t g : {575, 576, 581, 583}) EXPECT_EQ(DSP_GetGraphicDisp(g), 0);
    const BmpF& hidden = Compose("map_hidden");
    EXPECT_EQ(pixel(hidden, 2, 2), 0);
    EXPECT_EQ(pixel(hidden, 82, 77), 0);
    ModeTable[0].mode = 2;
    // One frame in mode 2 is enough to bring the map back, with the choice still open.
    Frame();
    EXPECT_EQ(DSP_GetGraphicDisp(575), 1);
    EXPECT_EQ(DSP_GetGraphicDisp(577), 1);
}

// The check runs in the first map frame and reports a character stored twice, or a pair (10 or 12)
// stored together with one of its members. Character 0 means nobody and may repeat. Characters 10
// and 12 do not clash with each other.
TEST_F(MapTest, ClashingCharactersAreReported) {
    const std::string same = "同じキャラが同時に出ています[( 2)Ｃａｖｒｅｌ　　　　　　]";
    const std::string pair12 =
        "ＤｗｅｓｓａＨｅｓｍｏｒセットと、Ｄｗｅｓｓａか、Ｈｅｓｍｏｒが、単体で別々に出ています";
    const std::string pair10 = "ＬｏｍｖａＮｅｖｕセットと、Ｌｏｍｖａか、Ｎｅｖｕが、単体が別々に出ています";
    struct Case {
        std::vector<int32_t> characters;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {{2, 2, 3}, {same}}, {{12, 1}, {pair12}}, {{12, 3, 5}, {pair12}},
        {{10, 6}, {pair10}}, {{10, 12, 4}, {}},   {{0, 0}, {}},
    };
    for (const Case& c : cases) {
        Reset();
        for (size_t i = 0; i < c.characters.size(); ++i)
            SCN_SetMapEvent(c.characters[i], 1 + int32_t(i), 0, "EV_X");
        SCN_RunMapScreen();
        EXPECT_EQ(BoxTexts(), c.boxes) << c.characters.size();
        // A clash is reported but removes nothing: the stored events remain and the home event is
        // added.
        EXPECT_EQ(GameMapEvents.count, int32_t(c.characters.size()) + 1);
    }
    EXPECT_EQ(SCN_MapCharacterEntry(12), "(12)ＤｗｅｓｓａＨｅｓｍｏｒ");
    EXPECT_EQ(SCN_MapCharacterEntry(0), "( 0)不正　　　　　　　　　　");
}

// Holds the limits of a stored event: characters 0 to 14, places 0 to 21 and 16 slots, the last of
// which is kept for a home event while none is stored. A refusal leaves the count alone and writes
// a debug line.
TEST_F(MapTest, EventsThatCannotBeHeldAreRefused) {
    const std::string longName(28, 'A');
    struct Case {
        int32_t stored; // events already stored (none at home)
        int32_t character, place;
        std::string name;
        bool kept;
    };
    const Case cases[] = {
        {0, 15, 1, "EV_A", false},
        {0, -1, 1, "EV_A", false},
        {0, 1, 22, "EV_A", false},
        {0, 1, -3, "EV_A", false},
        {15, 1, 2, "EV_A", false},  // a 16th without home
        {15, 1, 0, "EV_A", true},   // a 16th at home
        {0, 1, 1, longName, false}, // 28 characters
        {0, 1, 1, std::string(27, 'A'), true},
        {0, 1, 1, "..\\x", false},
        {0, 1, 1, "a/b", false},
        {0, 1, 1, "EV A", false},
        {0, 14, 21, "", true}, // no script: goes home
    };
    for (const Case& c : cases) {
        Reset();
        // The places run from 1 to 21 and wrap, so no filler event stands at home.
        for (int32_t i = 0; i < c.stored; ++i) SCN_SetMapEvent(1, 1 + i % 21, 0, "EV_S");
        ASSERT_EQ(GameMapEvents.count, c.stored);
        // Opened after the filling, so that the text holds nothing but the outcome of the event
        // under test.
        plat::ScopedDebugCapture debug;
        SCN_SetMapEvent(c.character, c.place, 0, c.name.c_str());
        EXPECT_EQ(GameMapEvents.count, c.stored + (c.kept ? 1 : 0))
            << c.character << " " << c.place << " " << c.name;
        EXPECT_EQ(debug.Text().find("SCN_SetMapEvent") != std::string::npos, !c.kept) << c.name;
        if (c.kept && !c.name.empty()) {
            // The new event goes into the next free slot, whose index is the count before the
            // call, and its script name gains the extension.
            EXPECT_EQ(std::string(GameMapEvents.events[c.stored].script), c.name + ".sdt");
        }
    }
    // A 17th event never fits.
    Reset();
    // With home taken first, the other 15 slots are open to ordinary places and all 16 can be
    // filled. After that even another home event is refused.
    SCN_SetMapEvent(1, 0, 0, "EV_H");
    for (int32_t i = 1; i < 16; ++i) SCN_SetMapEvent(1, i, 0, "EV_S");
    ASSERT_EQ(GameMapEvents.count, 16);
    SCN_SetMapEvent(1, 0, 0, "EV_T");
    EXPECT_EQ(GameMapEvents.count, 16);
}

// ---- the saved record ----

void Put(std::vector<uint8_t>& b, size_t at, int32_t v) {
    // The cast makes the shift work on the bit pattern, so -1 is written as four 0xFF bytes.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// An event is stored as three 4-byte numbers and a 32-byte name, 12 + 32 = 44. The layout is fixed
// byte by byte because saved games depend on it, whatever the compiler does with the struct.
TEST(MapRecord, EventIsFortyFourLittleEndianBytes) {
    MapEvent e;
    e.character = 3;
    e.place = 0x0102;
    e.variant = -2;
    std::snprintf(e.script, sizeof e.script, "%s", "EV_0302A.sdt");
    std::array<uint8_t, MAP_EVENT_BYTES> bytes;
    // A filler other than zero shows any byte the writer leaves untouched, such as the tail of the
    // name field.
    bytes.fill(0xEE);
    SCN_WriteMapEvent(e, bytes.data());
    std::array<uint8_t, MAP_EVENT_BYTES> want{};
    const uint8_t head[] = {3, 0, 0, 0, 0x02, 0x01, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(head), std::end(head), want.begin());
    const char name[] = "EV_0302A.sdt";
    // Copies the 12 characters without the ending zero, which the cleared array already supplies.
    std::copy(name, name + 12, want.begin() + 12);
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(MAP_BLOCK_BYTES, 16 * 44 + 8);
}

// A block is written and read back, then damaged in one way at a time. The reader must refuse each
// damaged copy and leave the caller's block as it was, so a bad save cannot half replace a good
// state.
TEST(MapRecord, BlockRoundTripsAndRefusesWhatTheMapCannotHold) {
    MapEvents block;
    block.count = 2;
    block.state = 3;
    block.events[0] = {2, 8, 1, "EV_A.sdt"};
    block.events[1] = {0, 0, 0, ""};
    std::vector<uint8_t> bytes(MAP_BLOCK_BYTES);
    SCN_WriteMapBlock(block, bytes.data());
    // 16 * 44 = 704 is the offset of the count, and the state follows 4 bytes later.
    EXPECT_EQ(bytes[704], 2); // count after the 16 events
    EXPECT_EQ(bytes[708], 3); // then the state
    MapEvents read;
    ASSERT_EQ(SCN_ReadMapBlock(bytes.data(), bytes.size(), read), 1);
    EXPECT_EQ(read.count, 2);
    EXPECT_EQ(read.state, 3);
    EXPECT_EQ(read.events[0].place, 8);
    EXPECT_STREQ(read.events[0].script, "EV_A.sdt");

    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
    };
    // Event i starts at i * 44, with the character at 0, the place at 4 and the name at 12. ".sdt"
    // after "EV_A" therefore starts at 12 + 4 = 16, and event 5, beyond the count of 2, at 220.
    const Case cases[] = {
        {"count 17", [](std::vector<uint8_t>& b) { Put(b, 704, 17); }},
        {"count -1", [](std::vector<uint8_t>& b) { Put(b, 704, -1); }},
        {"state 6", [](std::vector<uint8_t>& b) { Put(b, 708, 6); }},
        {"character 15", [](std::vector<uint8_t>& b) { Put(b, 0, 15); }},
        {"place 22", [](std::vector<uint8_t>& b) { Put(b, 4, 22); }},
        {"name without end", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 12, b.begin() + 44, 'A'); }},
        {"path name", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 12, "../A.sdt", 8); }},
        {"name without .sdt", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 16, "XXXX", 4); }},
        {"record beyond the count", [](std::vector<uint8_t>& b) { Put(b, 5 * 44, 1); }},
        {"16 without home",
         [](std::vector<uint8_t>& b) {
             for (int i = 0; i < 16; ++i) Put(b, size_t(i) * 44 + 4, 1 + i % 21);
             Put(b, 704, 16);
         }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so the faults do not add up and a refusal can be traced
        // to one of them.
        std::vector<uint8_t> spoilt = bytes;
        c.spoil(spoilt);
        MapEvents kept = read;
        EXPECT_EQ(SCN_ReadMapBlock(spoilt.data(), spoilt.size(), kept), 0) << c.what;
        EXPECT_EQ(kept.count, 2) << c.what;
    }
    MapEvents kept = read;
    // A block one byte short is refused although its contents are valid.
    EXPECT_EQ(SCN_ReadMapBlock(bytes.data(), bytes.size() - 1, kept), 0);
}

// ---- calendar view ----

class CalendarTest : public MapTest {
  protected:
    // Runs the view until its fade-in has ended.
    static void OpenCalendar(int32_t month, int32_t day) {
        // The fade-in takes 16 calls, each returning 0 while the view is open. A failed ASSERT
        // returns from this helper, not from the calling test.
        for (int f = 0; f < 16; ++f) ASSERT_EQ(SCN_ViewCalender(month, day), 0);
        ASSERT_EQ(CalendarView.state, 2);
    }
};

// The day cell's column tells the kind of day: 0 for a weekday, 248 for a Saturday, 496 for a
// Sunday or holiday, with a holiday winning over a Saturday. Its row is the day, 144 high each.
// Weekdays count from 0 for Sunday.
TEST_F(CalendarTest, DayCellAndLabelOfTheDate) {
    struct Case {
        int32_t month, day;
        int32_t dayX; // column of the day cell
        int32_t labelX, labelY;
        int32_t weekday;
    };
    const Case cases[] = {
        {3, 20, 496, 202, 50, 6},  // holiday label 1 and the red cell, though a Saturday
        {3, 27, 248, 366, 0, 6},   // spring break label 3, the Saturday column
        {3, 21, 496, 202, 150, 0}, // a Sunday without a label
        {3, 2, 0, 202, 150, 2},    // an ordinary Tuesday
        {4, 8, 0, 366, 50, 4},     // label 4
        {5, 5, 496, 530, 100, 3},  // label 8, a holiday
    };
    for (const Case& c : cases) {
        Reset();
        OpenCalendar(c.month, c.day);
        EXPECT_EQ(Gr(576).src[0].x, c.dayX) << c.month << "/" << c.day;
        EXPECT_EQ(Gr(576).src[0].y, (c.day - 1) * 144);
        // Label n is cut from a sheet of three rows a column: x = 202 + 164 * (n / 3), y = 50 * (n
        // % 3). Label 8 gives 202 + 328 = 530 and 100. A date without a label uses the row below,
        // at y = 150.
        EXPECT_EQ(Gr(579).src[0].x, c.labelX) << c.month << "/" << c.day;
        EXPECT_EQ(Gr(579).src[0].y, c.labelY) << c.month << "/" << c.day;
        EXPECT_EQ(Gr(577).src[0].y, c.weekday * 32);
        EXPECT_EQ(Gr(578).src[0].y, c.weekday * 34);
        EXPECT_TRUE(BoxTexts().empty());
    }
}

// A waiting jump to April 8 becomes the current date in flags 0 and 1. Flags 2 and 3 go back to
// -1, flags 4 and 7 to 0, and the month of the jump is cleared so that it is not applied a second
// time.
TEST_F(CalendarTest, PendingDateJumpIsConsumed) {
    ScriptFlags[2] = 3;
    ScriptFlags[4] = 1;
    ScriptFlags[7] = 12;
    GameSkipDate.month = 4;
    GameSkipDate.day = 8;
    // -1 for month and day asks for the current date, which is the one the jump has just set.
    SCN_ViewCalender(-1, -1);
    const int32_t want[8] = {4, 8, -1, -1, 0, 0, 0, 0};
    for (int32_t f : {0, 1, 2, 3, 4, 7}) EXPECT_EQ(ScriptFlags[f], want[f]) << f;
    EXPECT_EQ(GameSkipDate.month, 0);
    EXPECT_EQ(CalendarView.month, 4);
    EXPECT_EQ(CalendarView.day, 8);
}

TEST_F(CalendarTest, WaitEndsOnSkippingOrAFreeClick) {
    for (int way = 0; way < 2; ++way) {
        Reset();
        OpenCalendar(-1, -1);
        EXPECT_EQ(Mode(575), SCN_MODE_COPY);
        // Without input the view stays in its waiting state.
        for (int f = 0; f < 5; ++f) SCN_ViewCalender(-1, -1);
        MouseState.hitId = 4; // a click over a hit area is no free click
        GameInput.decide = 1;
        SCN_ViewCalender(-1, -1);
        EXPECT_EQ(CalendarView.state, 2);
        // The decide input is still set from above, so in the first way moving the cursor off the
        // hit area is all that is needed. The second way clears it and lets skipping end the wait
        // with the cursor still over the area.
        if (way == 0) {
            MouseState.hitId = -1;
        } else {
            GameInput.decide = 0;
            Play.skip_held = 1;
            SysConfig.msg_cut_optin |= 1;
        }
        SCN_ViewCalender(-1, -1);
        NoInput();
        Play.skip_held = 0;
        EXPECT_EQ(CalendarView.state, 3) << way;
        // The frame that ended the wait dims nothing itself. Sixteen more bring the brightness to
        // 0, and the one after that frees the pictures and returns 1.
        for (int k = 1; k <= 16; ++k) {
            EXPECT_EQ(SCN_ViewCalender(-1, -1), 0);
            EXPECT_EQ(Bright(575), 128 - 8 * k);
        }
        EXPECT_EQ(SCN_ViewCalender(-1, -1), 1);
        EXPECT_FALSE(DSP_IsGraphic(575));
        EXPECT_FALSE(DSP_IsBmp(193));
        EXPECT_EQ(CalendarView.state, 0);
    }
}

TEST_F(CalendarTest, DatesOutsideThePlayAreRefusedCleanly) {
    for (int32_t v : {0, 99, -7}) {
        Reset();
        // Passes whether the view ends at once or runs its full course: a decision is given as
        // soon as it waits, and the bound stops a view that hangs. What counts is that the state
        // is back at 0.
        for (int f = 0; f < 40 && SCN_ViewCalender(v, v) == 0; ++f) {
            if (CalendarView.state == 2) GameInput.decide = 1;
        }
        NoInput();
        EXPECT_EQ(CalendarView.state, 0) << v;
        BoxTexts(); // the missing month picture is reported; nothing else happens
    }
}

// ---- clock view ----

class ClockTest : public MapTest {
  protected:
    // Frames of the clock until it returns 1; counts the frames spent running the hands.
    static int32_t RunClock(int32_t slot, int32_t* runFrames) {
        *runFrames = 0;
        for (int32_t f = 1; f < 400; ++f) {
            // The state is read before the call, so the frame in which the hands arrive still
            // counts as running.
            const bool running = ClockView.state == 2;
            if (SCN_ViewClock(slot) == 1) return f;
            if (running) ++*runFrames;
        }
        // Returns 0 if the clock has not ended after 399 frames, which matches none of the
        // expected counts.
        return 0;
    }
};

// The hands move 6 minutes a frame and stop at the target time. From 8:43 (523 minutes) to 12:10
// (730) is 207 minutes, or 35 frames rounded up. Requests for the current slot or an unknown one
// end in their first frame and leave flag 7 alone.
TEST_F(ClockTest, RunsFromTheCurrentSlotToTheRequestedOne) {
    struct Case {
        int32_t day;  // of March
        int32_t from; // flag 7
        int32_t slot;
        int32_t frames; // frames of the call until it returns 1
        int32_t run;    // of which in the running state
        int32_t flag7;  // afterwards
    };
    const Case cases[] = {
        {2, 0, 19, 1 + 16 + 62 + 16, 62, 19}, // (890 - 523) / 6 rounded up
        {6, 0, 19, 1 + 16 + 35 + 16, 35, 19}, // a Saturday stops at 12:10
        {2, 5, 5, 1, 0, 5},                   // the current slot
        {2, 0, 25, 1, 0, 0},                  // no such slot
        {2, 1000, 0, 1, 0, 1000},             // a current slot outside the table counts as 0
        {2, 1000, 1, 1 + 16 + 4 + 16, 4, 1},
    };
    for (const Case& c : cases) {
        Reset();
        ScriptFlags[1] = c.day;
        ScriptFlags[7] = c.from;
        plat::ScopedDebugCapture debug;
        int32_t run = 0;
        EXPECT_EQ(RunClock(c.slot, &run), c.frames) << c.slot << " from " << c.from;
        EXPECT_EQ(run, c.run) << c.slot << " from " << c.from;
        EXPECT_EQ(ScriptFlags[7], c.flag7);
        // Just the unknown slot is worth a debug line; asking for the slot already shown is normal
        // use.
        EXPECT_EQ(debug.Text().find("SCN_ViewClock") != std::string::npos, c.slot == 25);
        EXPECT_FALSE(DSP_IsGraphic(423));
        EXPECT_EQ(ClockView.state, 0);
    }
}

TEST_F(ClockTest, HandsFollowTheTime) {
    ScriptFlags[7] = 0;
    SCN_ViewClock(19);
    // The hour hand moves one position every 6 minutes, so 8:43 is 80 + 7 = 87. The minute hand
    // moves two a minute and its positions start at 120, giving 120 + 86 = 206.
    EXPECT_EQ(ClockView.hourAnimation, 8 * 10 + 43 / 6); // 8:43
    EXPECT_EQ(ClockView.minuteAnimation, 120 + 2 * 43);
    EXPECT_EQ(DSP_GetGraphicLayer(424), 47);
    EXPECT_EQ(DSP_GetGraphicLayer(425), 48);
    for (int k = 1; k <= 16; ++k) {
        SCN_ViewClock(19);
        // At k = 16 the blend ends and the graphics are copied, so there is no level left to
        // compare.
        if (k < 16) {
            EXPECT_EQ(Level(423), 16 * k);
        }
    }
    EXPECT_EQ(Mode(424), SCN_MODE_COPY);
    SCN_ViewClock(19); // 8:49
    // The first running frame adds 6 minutes to 523, giving 529.
    EXPECT_EQ(ClockView.time, 529);
    EXPECT_EQ(ClockView.hourAnimation, 80 + 8);
    EXPECT_EQ(ClockView.minuteAnimation, 120 + 98);
    int32_t x, y;
    DSP_GetGraphicPos(425, &x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);
}

// From slot 18 the map must first show the clock reaching slot 19, staying in state 1 until it has
// ended.
TEST_F(MapTest, MapRunsTheClockToTheAfternoonFirst) {
    ScriptFlags[7] = 18;
    SCN_RunMapScreen();
    int32_t frames = 1;
    while (GameMapEvents.state == 1 && frames < 200) SCN_RunMapScreen(), ++frames;
    // One frame for the map's check, then the clock: one to set up, 16 to fade in, 2 with the
    // hands running and 16 to fade out.
    EXPECT_EQ(frames, 1 + 1 + 16 + 2 + 16);
    EXPECT_EQ(ScriptFlags[7], 19);
    // The map's pictures are already in place when state 1 is left, so no frame without a picture
    // comes between the two screens.
    EXPECT_TRUE(DSP_IsGraphic(575));
}

} // namespace
