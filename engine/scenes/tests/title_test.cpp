// The title by frames: its phases and loop states from each kind of start, the fades' levels, the menu's
// items by clear level and edition, new game, load and exit, and the strip of the fade-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/scenes/scn_extras.h"
#include "engine/scenes/scn_movie.h"
#include "engine/scenes/scn_title.h"
#include "engine/scenes/tests/system_screen_fixture.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/menus/commands.h"
#include "testkit/engine/font_writer.h"
#include "testkit/engine/title_pictures.h"

namespace {

namespace vk = plat::input::vk;
using scenetest::SystemScreenTest;

// Shell.nameDialog is a plain function pointer and cannot carry the fixture, so the fake finds the
// running test's log through this global. It is null outside SetUp and TearDown, hence the check
// in the fake.
std::vector<std::string>* g_calls = nullptr;
void FakeNameDialog() {
    if (g_calls) g_calls->push_back("name dialog");
}

// Runs the title one Frame() at a time against a game directory with generated pictures and fonts.
// Input is fed to the platform layer first, and the outcome is read from the title's own globals
// and the graphics.
class TitleTest : public SystemScreenTest {
  protected:
    void SetUp() override {
        SystemScreenTest::SetUp();
        for (const auto& [name, bytes] : tk::TitlePictures())
            ASSERT_TRUE(Dir().WriteFile("game/grp/" + name, bytes));
        for (const auto& [name, bytes] : tk::ExtrasPictures())
            ASSERT_TRUE(Dir().WriteFile("game/grp/" + name, bytes));
        tk::FontFileSpec font;
        font.size = 16;
        ASSERT_TRUE(tk::WriteFontFiles(Dir().Join("game/fon"), font));
        MNU_Load();
        g_calls = &calls_;
        // Shell outlives the test, so the old hook is kept for TearDown; otherwise later tests in
        // the same process would still call the fake.
        savedDialog_ = Shell.nameDialog;
        Shell.nameDialog = &FakeNameDialog;
        // Parks the pointer far from the menu, whose first item Point() aims at (400, 401), so
        // that no item starts out hovered.
        plat::input::FeedPointer(5, 5);
    }
    void TearDown() override {
        Shell.nameDialog = savedDialog_;
        g_calls = nullptr;
        // The host queue is shared too. Emptying it keeps a quit command of one test from being
        // counted by QuitPosts() in the next.
        plat::host::Message m;
        while (plat::host::PopIfAny(&m)) {
        }
        SystemScreenTest::TearDown();
    }
    // Between the cases of one test: the title's and the extras' own resets; the opening flag alone, as the
    // state reset would also drop the window the test runs in.
    static void ResetTitle() {
        SCN_ResetTitleForTests();
        SCN_ResetExtrasForTests();
        TitleSkipOpening = 0;
    }
    const tk::TempGameDir& Dir() const { return *dir_; }

    // One frame as the window runs the title.
    int32_t Frame() {
        // Polling comes before the title runs, so input fed before Frame() is what this very frame
        // sees. The result is 1 while the title goes on and 3 once a script has been started or a
        // save chosen.
        SYS_PollKeyboard(1);
        SYS_PollMouse(nullptr, 1);
        return SCN_RunTitle();
    }
    // Entry 0 of TitleModes is the phase, entry 1 the state inside the loop. The state counts only
    // while the phase is 2, which is why RunTo() tests both.
    static int32_t State() { return TitleModes[1].mode; }
    static int32_t F() { return TitleModes[1].frames; }
    // Frames until the loop reaches `state` (false after `limit` frames).
    bool RunTo(int32_t state, int limit = 600) {
        // The test comes before the frame, so on success the state's next frame has not run yet
        // and F() is the count it will run with. If the state is already current, no frame is
        // spent; if only the last allowed frame reaches it, the answer is still false.
        for (int i = 0; i < limit; i++) {
            if (TitleModes[0].mode == 2 && State() == state) return true;
            Frame();
        }
        return false;
    }
    // Items lie 40 pixels apart; item 2, for example, is aimed at (400, 385 + 80 + 16) = (400,
    // 481).
    void Point(int32_t item) { plat::input::FeedPointer(306 + 94, 385 + 40 * item + 16); }
    // Two frames run: one to hover, one with the button down. The release is only fed, so the
    // title sees it in the next Frame() and the state reached by the press can be checked at its
    // frame 0.
    void Click(int32_t item) {
        Point(item);
        Frame();
        plat::input::FeedKey(vk::LButton, true);
        Frame();
        plat::input::FeedKey(vk::LButton, false);
    }
    // Unlike Click(), this also runs a frame with the key up, so the state may be one frame
    // further on when it returns.
    void Tap(int code) {
        plat::input::FeedKey(code, true);
        Frame();
        plat::input::FeedKey(code, false);
        Frame();
    }
    // Empties the whole queue while counting and drops every other message, so a second call in a
    // row finds nothing.
    static int32_t QuitPosts() {
        int32_t n = 0;
        plat::host::Message m;
        while (plat::host::PopIfAny(&m))
            if (m.kind == plat::host::Msg::Command && m.wparam == kCmdQuitNow) n++;
        return n;
    }

    std::vector<std::string> calls_;

  private:
    void (*savedDialog_)() = nullptr;
};

} // namespace

TEST_F(TitleTest, WalksByStartFlags) {
    struct Case {
        const char* name;
        bool flag98, skip, replay;
        std::vector<int32_t> states; // loop states visited, in order, up to the menu or the replay list
        int32_t movie;               // the last movie kind asked for (-1 none)
    };
    // Flag 98 puts states 5 and 6 between 2 and 13 and changes the movie from 3 to 0. Skipping and
    // replay both jump from 0 to 13 and ask for no movie; replay then ends in the list, 21,
    // instead of the menu, 17.
    const Case cases[] = {
        {"no flags", false, false, false, {0, 1, 2, 13, 15, 16, 17}, 3},
        {"game flag 98", true, false, false, {0, 1, 2, 5, 6, 13, 15, 16, 17}, 0},
        {"skip-intro", false, true, false, {0, 13, 15, 16, 17}, -1},
        {"replay", false, false, true, {0, 13, 21}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTitle();
        SYS_ResetSysSave();
        if (c.flag98) SYS_SetGameFlag(98, 1);
        TitleSkipOpening = c.skip ? 1 : 0;
        Play.replay_mode = c.replay ? 1 : 0;
        // A value no movie has, so that a case without a movie cannot pass or fail on what the
        // case before it asked for.
        MovieKind = -1;
        std::vector<int32_t> states;
        std::vector<int32_t> phases;
        int32_t framesIn15 = 0, framesIn16 = 0;
        // States 17 and 21 wait for the player, so the walk ends there; 400 only bounds a walk
        // that never arrives. The empty() test must come first, as back() needs an element.
        for (int i = 0; i < 400 && (states.empty() || (states.back() != 17 && states.back() != 21)); i++) {
            if (phases.empty() || phases.back() != TitleModes[0].mode) phases.push_back(TitleModes[0].mode);
            // Recorded on change only, and before the frame runs, so each state appears once per
            // visit however long it lasts.
            if (TitleModes[0].mode == 2 && (states.empty() || states.back() != State()))
                states.push_back(State());
            // Overwritten every frame, so what remains is the count with which the state's last
            // frame ran: 48 for state 15 and 72 for state 16.
            if (State() == 15) framesIn15 = F();
            if (State() == 16) framesIn16 = F();
            EXPECT_EQ(Frame(), 1);
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(MovieKind, c.movie);
        if (!c.replay) {
            EXPECT_EQ(framesIn15, 48);
            EXPECT_EQ(framesIn16, 72);
        } else {
            EXPECT_EQ(ReplaySelect.screen.active, 1);
        }
        EXPECT_TRUE(MNU_IsGreyed(kCmdBackToTitle));
        Play.replay_mode = 0;
    }
}

TEST_F(TitleTest, TheTitleAndTheMenuFadeInAtTheirLevels) {
    TitleSkipOpening = 1;
    ASSERT_TRUE(RunTo(15));
    struct Grey {
        int32_t f, grey, mask;
    };
    // The rows fit two ramps of 8 a frame: the grey reaches 16 * 8 = 128 at frame 16 and stays,
    // then the mask rises, (47 - 16) * 8 = 248 at frame 47.
    for (const Grey& g : {Grey{0, 0, 0}, Grey{16, 128, 0}, Grey{47, 128, 248}}) {
        while (F() < g.f) Frame();
        Frame();
        EXPECT_EQ(Bright(0), g.grey) << g.f;
        // The mask level sits in the upper 16 bits of paramA.
        EXPECT_EQ(Gr(1).paramA >> 16, g.mask) << g.f;
        EXPECT_EQ(Gr(1).maskMode, 1);
    }
    ASSERT_TRUE(RunTo(16));
    EXPECT_EQ(DSP_GetGraphicDisp(0), 0);
    EXPECT_EQ(Gr(1).maskMode, 0);
    struct Menu {
        int32_t f, emblem, glow; // glow -1: graphic 3 not shown yet
        int32_t items[5];
    };
    // The emblem falls by 4 a frame, 128 - 31 * 4 = 4, and is gone at 32, where the glow starts at
    // 128 and is out by 40. From 40 on item i follows (f - 40 - 4i) * 16, held to 0..256: at frame
    // 56 item 1 has 12 * 16 = 192, and at 71 item 4 has 15 * 16 = 240.
    const Menu rows[] = {
        {0, 128, -1, {0, 0, 0, 0, 0}},      {31, 4, -1, {0, 0, 0, 0, 0}},
        {32, 0, 128, {0, 0, 0, 0, 0}},      {40, 0, 0, {0, 0, 0, 0, 0}},
        {56, 0, 0, {256, 192, 128, 64, 0}}, {71, 0, 0, {256, 256, 256, 256, 240}},
    };
    for (const Menu& m : rows) {
        SCOPED_TRACE(m.f);
        while (F() < m.f) Frame();
        Frame();
        EXPECT_EQ(Mode(2), 16);
        EXPECT_EQ(Level(2), m.emblem);
        if (m.glow < 0) {
            EXPECT_EQ(DSP_GetGraphicDisp(3), 0);
        } else {
            EXPECT_EQ(DSP_GetGraphicDisp(3), 1);
            EXPECT_EQ(Mode(3), SCN_MODE_ADD);
            EXPECT_EQ(Bright(3), m.glow);
            // The zoom grows by 8 a frame from the glow's first one, so it is 64 at frame 40 and
            // goes on growing after the glow's brightness has reached 0.
            EXPECT_EQ(Gr(3).zoom, (m.f - 32) * 8);
        }
        for (int32_t i = 0; i < 5; i++) {
            EXPECT_EQ(Mode(5 + i), SCN_MODE_BLEND) << i;
            EXPECT_EQ(Level(5 + i), m.items[i]) << i;
        }
    }
    ASSERT_TRUE(RunTo(17));
    EXPECT_EQ(DSP_GetGraphicDisp(3), 0);
}

TEST_F(TitleTest, ClearLevelAndTheExtrasItem) {
    struct Case {
        bool f80, f87;
        int32_t level;
    };
    // Flag 87 outranks flag 80: with both set the level is 2, the same as with 87 alone.
    for (const Case& c :
         {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 2}}) {
        SYS_ResetSysSave();
        SYS_SetGameFlag(80, c.f80);
        SYS_SetGameFlag(87, c.f87);
        EXPECT_EQ(SCN_GetClearLevel(), c.level) << c.f80 << c.f87;
    }
    // Level 0: the extras item is hidden and has no area; down from the side option goes to exit.
    SYS_ResetSysSave();
    ResetTitle();
    TitleSkipOpening = 1;
    ASSERT_TRUE(RunTo(17));
    Frame();
    EXPECT_EQ(Title.items[3], 0);
    EXPECT_EQ(DSP_GetGraphicDisp(8), 0);
    EXPECT_EQ(SYS_IsHitAreaOn(0, 3), 0);
    // The pointer puts the selection on item 2 first, so that the key presses have a known place
    // to start from.
    Point(2);
    Frame();
    Tap(vk::Down);
    EXPECT_EQ(SYS_GetHitAreaOn(-1, 0), 4);
    // Going up must pass over the missing item 3 as well, from 4 straight to 2.
    Tap(vk::Up);
    EXPECT_EQ(SYS_GetHitAreaOn(-1, 0), 2);
}

TEST_F(TitleTest, EachItemLeadsToItsState) {
    // Without a clear flag the level is 0 and item 3 has no area to click.
    SYS_SetGameFlag(80, 1);
    struct Case {
        int32_t item, state;
    };
    // New game and exit share state 25, the fade-out; what follows it depends on the item chosen.
    for (const Case& c : {Case{0, 25}, Case{1, 18}, Case{2, 19}, Case{3, 7}, Case{4, 25}}) {
        SCOPED_TRACE(c.item);
        ResetTitle();
        TitleSkipOpening = 1;
        ASSERT_TRUE(RunTo(17));
        Click(c.item);
        // One more frame lets the new state draw. The looks lie 188 pixels apart in the picture: 0
        // plain, 188 hovered, 376 pressed.
        Frame();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Gr(5 + c.item).src[0].x, 376) << "the pressed look";
        // Both are closed whatever the item was, so that a list opened by one case does not stay
        // open into the next.
        SCN_CloseSaveList();
        SCN_CloseSideOption();
    }
}

TEST_F(TitleTest, HoverChangesTheLookAndTheLastHover) {
    TitleSkipOpening = 1;
    ASSERT_TRUE(RunTo(17));
    Point(1);
    Frame();
    Frame();
    EXPECT_EQ(Title.lastHover, 1);
    // Item i is graphic 5 + i, so graphic 6 is item 1 and graphic 5 the untouched item 0.
    EXPECT_EQ(Gr(6).src[0].x, 188);
    EXPECT_EQ(Gr(5).src[0].x, 0);
    Point(4);
    Frame();
    EXPECT_EQ(Title.lastHover, 4);
    EXPECT_EQ(Gr(6).src[0].x, 0);
}

TEST_F(TitleTest, NewGameAsksTheNameThenStartsTheFirstScript) {
    TitleSkipOpening = 1;
    Play.replay_mode = 1;
    Play.replay_mode = 0;
    ASSERT_TRUE(RunTo(17));
    Click(0);
    int32_t mode = 1;
    // Stops at the first result other than 1; the 200 frames only bound a fade-out that never
    // ends.
    for (int i = 0; i < 200 && mode == 1; i++) mode = Frame();
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(calls_, (std::vector<std::string>{"name dialog"}));
    EXPECT_EQ(Play.replay_mode, 0);
    EXPECT_EQ(std::string(LNG_LoadedFileName()), "EV_0301MORNING.sdt");
    // The phase is back at 0, so the next entry into the title starts from the beginning.
    EXPECT_EQ(TitleModes[0].mode, 0);
    EXPECT_EQ(APP_IsScriptActive(), 1);
}

TEST_F(TitleTest, ExitFadesOutAndQuits) {
    TitleSkipOpening = 1;
    ASSERT_TRUE(RunTo(17));
    // Called for its side effect: quit commands posted before the click must not count.
    QuitPosts();
    Click(4);
    ASSERT_EQ(State(), 25);
    int32_t r, g, b;
    for (int32_t f = 0; f <= 32; f++) {
        ASSERT_EQ(F(), f);
        Frame();
        DSP_GetGlobalBright(&r, &g, &b);
        // Brightness falls by 8 a frame, 128 - 8 * 5 = 88 at frame 5, and stays 0 from frame 16.
        // The quit is posted in frame 32, so that frame is left out here and its message stays in
        // the queue for the count after the loop.
        if (f < 32) {
            EXPECT_EQ(r, std::max(128 - 8 * f, 0)) << f;
            EXPECT_EQ(QuitPosts(), 0) << f;
        }
    }
    EXPECT_EQ(QuitPosts(), 1);
    EXPECT_EQ(State(), 27);
}

TEST_F(TitleTest, TheFadeOutStripRunsThroughThePicture) {
    TitleSkipOpening = 1;
    ASSERT_TRUE(RunTo(17));
    Click(0);
    Frame();
    ASSERT_EQ(State(), 25);
    for (int32_t counter : {0, 2, 378}) {
        Title.frame = counter - 1; // the loop counts before it draws
        // Read before the frame, which moves the count on. The guard below makes sure the draw
        // still belonged to the fade, whose last frame is 32.
        const int32_t f = F();
        Frame();
        ASSERT_LT(f, 32);
        EXPECT_EQ(Gr(0).src[0].y, counter == 2 ? 128 : 0) << counter;
        EXPECT_EQ(Gr(0).width, 800);
        EXPECT_EQ(Gr(0).height, 256);
    }
}

TEST_F(TitleTest, ExtrasMenuBlendsByEdition) {
    SYS_SetGameFlag(80, 1);
    struct Case {
        int32_t later;
        std::vector<int32_t> blended, areas;
    };
    // In the first edition item 2 neither fades in nor gets an area. Item 3 is set to blend in
    // both, yet has no graphic on show and no area.
    const Case cases[] = {{0, {0, 1, 3, 4}, {0, 1, 4}}, {1, {0, 1, 2, 3, 4}, {0, 1, 2, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later);
        ResetTitle();
        TitleLaterEdition = c.later;
        TitleSkipOpening = 1;
        ASSERT_TRUE(RunTo(17));
        Click(3);
        Frame();
        ASSERT_EQ(State(), 7);
        // With the frame above this draws up to frame 12: late enough for item 4, at (12 - 8) * 16
        // = 64, to be visible, and early enough for item 0, at 192, to be still fading.
        for (int i = 0; i < 12; i++) Frame();
        std::vector<int32_t> blended;
        for (int32_t i = 0; i < 5; i++)
            if (Mode(10 + i) == SCN_MODE_BLEND && Level(10 + i) > 0) blended.push_back(i);
        EXPECT_EQ(blended, c.blended);
        EXPECT_EQ(DSP_GetGraphicDisp(13), 0) << "item 3 of the extras menu has nothing to show";
        ASSERT_TRUE(RunTo(9, 40));
        Frame();
        EXPECT_EQ(DSP_GetGraphicDisp(12), 1) << "the menu shows the replay item by its state";
        std::vector<int32_t> areas;
        // Page 1 holds the areas of the extras menu and page 0 those of the main one, so the same
        // item numbers can be used on both.
        for (int32_t i = 0; i < 5; i++)
            if (SYS_IsHitAreaOn(1, i)) areas.push_back(i);
        EXPECT_EQ(areas, c.areas);
        EXPECT_EQ(SYS_GetHitPage(), 1);
        // Cancel closes the extras menu back to the main one.
        Tap(vk::Escape);
        ASSERT_TRUE(RunTo(17, 40));
    }
}

// The opening and the closing of the extras menu frame by frame: graphics 5-9 (main items) and 10-14 (extras
// items) as hidden (-1) or shown at their opacity (copy mode 256, blend mode its level). Item i fades over
// 16 frames from frame 2i; the first edition's opening leaves item 2 as it is (its main item opaque, its
// extras item hidden); the closing fades all five; item 3 of the extras has nothing to show.
TEST_F(TitleTest, TheExtrasItemsFadeFrameByFrame) {
    SYS_SetGameFlag(80, 1);
    // -2 marks a mode that is neither copy nor blend. No expected row contains it, so such a
    // graphic fails the comparison.
    auto Shown = []() {
        std::vector<int32_t> v;
        for (int32_t g = 5; g <= 14; g++)
            v.push_back(!DSP_GetGraphicDisp(g)      ? -1
                        : Mode(g) == SCN_MODE_COPY  ? 256
                        : Mode(g) == SCN_MODE_BLEND ? Level(g)
                                                    : -2);
        return v;
    };
    for (int32_t later : {0, 1}) {
        SCOPED_TRACE(later);
        ResetTitle();
        TitleLaterEdition = later;
        TitleSkipOpening = 1;
        ASSERT_TRUE(RunTo(17));
        Click(3);
        for (int32_t open : {1, 0}) {
            SCOPED_TRACE(open ? "open" : "close");
            ASSERT_EQ(State(), open ? 7 : 8);
            for (int32_t f = 0; f < 24; f++) {
                ASSERT_EQ(F(), f);
                Frame();
                std::vector<int32_t> expected(10);
                for (int32_t i = 0; i < 5; i++) {
                    // For item 2 at frame 10 this gives (10 - 4) * 16 = 96: while opening, the
                    // extras item is at 96 and the main one at 160, while closing the other way
                    // round. Item 4 is last, with 240 at frame 23.
                    const int32_t level = std::clamp((f - 2 * i) * 16, 0, 256);
                    const int32_t extras = open ? level : 256 - level;
                    expected[i] = 256 - extras;
                    expected[5 + i] = i == 3 ? -1 : extras;
                }
                if (open && !later) {
                    expected[2] = 256;
                    expected[7] = -1;
                }
                EXPECT_EQ(Shown(), expected) << "frame " << f;
            }
            if (open) {
                // The frame with count 24 completes the fade and moves to state 9; the one after
                // it is the first the menu itself draws.
                Frame();
                ASSERT_EQ(State(), 9);
                Frame();
                EXPECT_EQ(Shown(), (std::vector<int32_t>{-1, -1, -1, -1, -1, 256, 256, 256, -1, 256}))
                    << "the menu: every extras item by its state, opaque";
                // Tap() would run a second frame and the closing would then be met at frame 1.
                // Here the release is only fed, so the next round starts at frame 0.
                plat::input::FeedKey(vk::Escape, true);
                Frame();
                plat::input::FeedKey(vk::Escape, false);
            }
        }
        Frame();
        ASSERT_EQ(State(), 17);
        EXPECT_EQ(Shown()[9], -1) << "the extras items go with the last frame";
        Frame();
        EXPECT_EQ(Shown(), (std::vector<int32_t>{256, 256, 256, 256, 256, -1, -1, -1, -1, -1}));
    }
}

// The menus' effects as the player hears them: a change of item 9108 (once, not again while the pointer
// stays), the new game 9111, the other items 9104, the extras menu's cancel 9107.
TEST_F(TitleTest, TheMenusAreHeardFromTheSoundDevice) {
    SYS_SetGameFlag(80, 1); // the extras item
    scenetest::EffectEar ear(Dir().GameDir(), {{9104, 500}, {9107, 700}, {9108, 900}, {9111, 1100}});
    ASSERT_TRUE(ear.Ok());
    TitleSkipOpening = 1;
    ASSERT_TRUE(RunTo(17));
    // Heard() tells what sounded since the last call, so these calls throw away what came before
    // the menu.
    ear.Heard();
    ear.Heard();
    using Set = std::set<int32_t>;
    Point(1);
    Frame();
    EXPECT_EQ(ear.Heard(), Set{9108}) << "onto an item";
    Frame();
    Frame();
    EXPECT_EQ(ear.Heard(), Set{}) << "staying on it";
    Point(3);
    Frame();
    EXPECT_EQ(ear.Heard(), Set{9108}) << "onto the next";
    plat::input::FeedKey(vk::LButton, true);
    Frame();
    plat::input::FeedKey(vk::LButton, false);
    EXPECT_EQ(ear.Heard(), Set{9104}) << "extras";
    ASSERT_TRUE(RunTo(9, 40));
    ear.Heard();
    Tap(vk::Escape);
    EXPECT_EQ(ear.Heard(), Set{9107}) << "the extras menu's cancel";
    ASSERT_TRUE(RunTo(17, 40));
    // The way back to the menu may have sounded as well; dropped, so that the set below belongs to
    // Click(0) alone.
    ear.Heard();
    Click(0);
    EXPECT_EQ(ear.Heard(), (Set{9108, 9111})) << "onto new game, then the new game";
}

TEST_F(TitleTest, ALoadFromTheListContinuesTheSavedScene) {
    // A scene of 3/5 saved into slot 0.
    ASSERT_TRUE(tk::WaitingScript().WriteFile(Dir().Join("game/sdt/EV_0305MORNING.sdt")));
    LNG_BindContext(&MainContext);
    ASSERT_TRUE(LNG_LoadScript("EV_0305MORNING.sdt"));
    LNG_RunFrame(&MainContext);
    ModeTable[0].mode = ModeTable[0].next = 1;
    ScriptFlags[0] = 3;
    // Looked at again at the end of the test, where 5 shows that the flags came back from the
    // slot.
    ScriptFlags[1] = 5;
    ASSERT_EQ(SCN_WriteSaveSlot(0), 1);
    // Without this the last checks could pass on the script and flags left over from making the
    // save.
    Reset();
    ResetTitle();

    TitleSkipOpening = 1;
    ASSERT_TRUE(RunTo(17));
    // The list opens and closes back to the menu.
    Click(1);
    ASSERT_EQ(State(), 18);
    // The list answers to clicks and Escape in state 6; in state 5 it asks yes or no.
    for (int i = 0; i < 40 && SaveList.state != 6; i++) Frame();
    ASSERT_EQ(SaveList.state, 6);
    Tap(vk::Escape);
    ASSERT_TRUE(RunTo(17, 60));
    // The result tells how the list was left: 0 here after a cancel, 2 below after a slot was
    // confirmed.
    EXPECT_EQ(Title.result, 0);
    // Slot 0, then yes.
    Click(1);
    for (int i = 0; i < 40 && SaveList.state != 6; i++) Frame();
    auto ClickAt = [this](int32_t x, int32_t y) {
        plat::input::FeedPointer(x, y);
        Frame();
        plat::input::FeedKey(vk::LButton, true);
        Frame();
        plat::input::FeedKey(vk::LButton, false);
    };
    // Lands on (206, 149), in slot 0; the second click, at (526, 336), is the yes.
    ClickAt(16 + 190, 112 + 37);
    for (int i = 0; i < 40 && SaveList.state != 5; i++) Frame();
    ASSERT_EQ(SaveList.state, 5);
    ClickAt(461 + 65, 320 + 16);
    EXPECT_EQ(Title.result, 2);
    EXPECT_EQ(State(), 26);
    int32_t mode = 1;
    for (int i = 0; i < 100 && mode == 1; i++) mode = Frame();
    ASSERT_EQ(mode, 3);
    EXPECT_EQ(Play.replay_mode, 0);
    EXPECT_TRUE(calls_.empty()) << "no name dialog for a load";
    // The main game rebuilds the saved scene.
    for (int i = 0; i < 120 && (SCN_IsLoading() || i == 0); i++) SCN_RunMainGame(MainContext.state);
    // The loop runs its first frame even if no loading is reported yet. Zero here shows that
    // loading finished and did not just run out of frames.
    EXPECT_EQ(SCN_IsLoading(), 0);
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0305MORNING.sdt");
    EXPECT_EQ(ScriptFlags[1], 5);
}

TEST_F(TitleTest, SmokeOfTheUncalledOperations) {
    EXPECT_EQ(SCN_AnySaveExists(), 0);
    // One byte is enough: the file's presence counts, not its contents, and a slot other than 0 is
    // found too.
    ASSERT_TRUE(Dir().WriteFile("game/save_07.sav", std::string("x")));
    EXPECT_EQ(SCN_AnySaveExists(), 1);
    SCN_TitleNop();
    SCN_TitleStartHook();
    // With the frame count short of the wait of 1 the change is refused; at 1 it is accepted and 5
    // is noted as the next state.
    EXPECT_EQ(SCN_SetTitleModeAfter(1, 5, 1), 0);
    TitleModes[1].frames = 1;
    EXPECT_EQ(SCN_SetTitleModeAfter(1, 5, 1), 1);
    EXPECT_EQ(TitleModes[1].next, 5);
    // Entry 9 is refused although it asks for no wait.
    EXPECT_EQ(SCN_SetTitleModeAfter(9, 5, 0), 0);
}

TEST_F(TitleTest, AReplayStartsFromTheListAndComesBackToIt) {
    TitleLaterEdition = 1; // the replay item of the extras menu
    SYS_SetGameFlag(80, 1);
    SYS_SetReplayNo(1);
    ASSERT_TRUE(Dir().WriteFile("game/grp/th001000.tga", tk::GalleryThumbnail("REPLAY 1")));
    ASSERT_TRUE(tk::WaitingScript().WriteFile(Dir().Join("game/sdt/800000010.sdt")));
    TitleSkipOpening = 1;
    ASSERT_TRUE(RunTo(17));
    Click(3);
    ASSERT_TRUE(RunTo(9, 40));
    Click(2);
    ASSERT_EQ(State(), 21);
    ASSERT_TRUE(RunTo(21, 5));
    for (int i = 0; i < 60 && ReplaySelect.screen.state != 4; i++) Frame();
    ASSERT_EQ(ReplaySelect.screen.state, 4);
    EXPECT_EQ(MNU_Text(kCmdBackToTitle).value_or(""), "タイトルへ戻る");
    plat::input::FeedPointer(55 + 80, 114 + 60);
    Frame();
    plat::input::FeedKey(vk::LButton, true);
    Frame();
    plat::input::FeedKey(vk::LButton, false);
    EXPECT_EQ(Title.result, 3);
    // The number 10 is the one at the end of the script name, 800000010.
    EXPECT_EQ(Title.replay, 10);
    int32_t mode = 1;
    for (int i = 0; i < 100 && mode == 1; i++) mode = Frame();
    ASSERT_EQ(mode, 3);
    EXPECT_EQ(Play.replay_mode, 1);
    EXPECT_EQ(std::string(LNG_LoadedFileName()), "800000010.sdt");
    // The menu item names where it leads: from a running replay back to the selection list, from
    // the list itself back to the title.
    EXPECT_EQ(MNU_Text(kCmdBackToTitle).value_or(""), "リプレイ選択画面に戻る");
    // Back from the replay's end: straight into the list, the replay flag cleared there.
    for (auto& e : TitleModes) e = ModeEntry{};
    // Clearing the entries restarts the title at phase 0 while replay_mode is still 1, and that
    // flag leads it to the list instead of the menu.
    ASSERT_TRUE(RunTo(21, 10));
    for (int i = 0; i < 10 && ReplaySelect.screen.state != 4; i++) Frame();
    EXPECT_EQ(ReplaySelect.screen.state, 4);
    EXPECT_EQ(Play.replay_mode, 0);
    EXPECT_EQ(MNU_Text(kCmdBackToTitle).value_or(""), "タイトルへ戻る");
}
