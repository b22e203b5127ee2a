// The main game's mode machine run through the engine's frame with injected keys: a new game's first
// event, free time, a new day with its calendar view, the system screens over an event, the return to the
// title and the scene-idle test that guards the system menu.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/scn_title.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/text/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_box.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/app.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/syssave.h"
#include "platform/input/input.h"
#include "testkit/engine/font_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/system_pictures.h"
#include "testkit/engine/title_pictures.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace vk = plat::input::vk;
using scenetest::SceneTest;

tk::ImageBytes Tga(int32_t w, int32_t h, int32_t bits) {
    return scenetest::GreyTga(w, h, bits);
}

// A script of block 0 from the commands `body` writes, then its end.
bool WriteScript(const tk::TempDir& dir, const std::string& name,
                 const std::function<void(tk::SdtBuilder&)>& body) {
    tk::SdtBuilder b;
    b.StartBlock(0);
    body(b);
    b.End();
    return b.WriteFile(dir.Join("game/sdt/" + name));
}
// A script that never ends: the frame waits for ever.
void Forever(tk::SdtBuilder& b) {
    tk::SdtLabel again = b.NewLabel();
    b.Bind(again);
    b.Op("Wait", {30});
    b.Op("Goto", {again});
}

// The game folder, written once: fonts 16 and 34, the message-window pictures, the first background and
// the calendar view's pictures and the events of the walk.
tk::TempGameDir* g_game = nullptr;

class MainGameTest : public SceneTest {
  protected:
    static void SetUpTestSuite() {
        g_game = new tk::TempGameDir("orr-maingame");
        tk::TempGameDir& d = *g_game;
        const std::string fon = d.Join("game/fon");
        ASSERT_TRUE(tk::WriteFontFiles(fon, tk::FontFileSpec{16, 0, 1, true}));
        ASSERT_TRUE(tk::WriteFontFiles(fon, tk::FontFileSpec{34, 0, 2, true}));
        ASSERT_TRUE(d.WriteFile("game/grp/sys0000.tga", Tga(30, 600, 32)));
        ASSERT_TRUE(d.WriteFile("game/grp/sys0001.tga", Tga(88, 263, 32)));
        ASSERT_TRUE(d.WriteFile("game/grp/sys0010.tga", Tga(1200, 40, 8)));
        ASSERT_TRUE(d.WriteFile("game/grp/sys0011.tga", Tga(1200, 40, 8)));
        for (const auto& [name, bytes] : tk::SystemScreenPictures())
            ASSERT_TRUE(d.WriteFile("game/grp/" + name, bytes));
        for (const auto& [name, bytes] : tk::TitlePictures())
            ASSERT_TRUE(d.WriteFile("game/grp/" + name, bytes));
        // The calendar view of March.
        ASSERT_TRUE(d.WriteFile("game/grp/cal003.tga", Tga(8, 8, 24)));
        ASSERT_TRUE(d.WriteFile("game/grp/cal010.tga", Tga(8, 8, 32)));
        ASSERT_TRUE(d.WriteFile("game/grp/cal011.tga", Tga(8, 8, 8)));
        tk::BmpSpec back;
        back.width = DSP_SCREEN_W;
        back.height = DSP_SCREEN_H;
        back.pixels.assign(size_t(back.width) * back.height * 3, 0x60);
        ASSERT_TRUE(d.WriteFile("game/bak/b000000.bmp", tk::BuildBmp(back)));
        ASSERT_TRUE(d.MakeDir("game/sdt"));
        // 3/1: a message, then free time.
        ASSERT_TRUE(WriteScript(d, "EV_0301MORNING.sdt", [](tk::SdtBuilder& b) {
            b.Cmd("SetWindow", {});
            b.Cmd("SetMessage2", {"GOOD MORNING.", 2, 1});
            b.Cmd("SetFlag", {3, 5});
            b.Cmd("SetFlag", {4, 1});
        }));
        // The night ends the day.
        ASSERT_TRUE(WriteScript(d, "EV_0301NIGHT.sdt", [](tk::SdtBuilder& b) { b.Cmd("SetFlag", {4, 1}); }));
        // The next morning marks flag 8 once it runs.
        ASSERT_TRUE(WriteScript(d, "EV_0302MORNING.sdt", [](tk::SdtBuilder& b) {
            b.Cmd("SetFlag", {8, 7});
            Forever(b);
        }));
        // 3/3: a long message, then nothing more.
        ASSERT_TRUE(WriteScript(d, "EV_0303MORNING.sdt", [](tk::SdtBuilder& b) {
            b.Cmd("SetWindow", {});
            b.Cmd("SetMessage2", {"THIS LINE IS TYPED OUT LETTER BY LETTER FOR A WHILE.", 2, 1});
            Forever(b);
        }));
        // 3/4: the no-skip switch and the matrix value, then back to the title.
        ASSERT_TRUE(WriteScript(d, "EV_0304MORNING.sdt", [](tk::SdtBuilder& b) {
            b.Cmd("SetCutCut", {1});
            b.Cmd("SetMatrix", {3});
            b.Cmd("GameEnd", {});
        }));
    }
    static void TearDownTestSuite() {
        FNT_ReleaseAll();
        delete g_game;
        g_game = nullptr;
    }

    // Every module back at its start (SceneTest), the engine's frame, the pointer low on the screen, the
    // message windows loaded and no script running until a case puts the game at a date; the game mode free.
    void SetUp() override {
        SceneTest::SetUp();
        scenetest::ResetEngineFrame();
        plat::input::FeedPointer(100, 580);
        APP_SetScriptActive(0);
        MES_Init();
        GameMode = 3;
    }
    void TearDown() override {
        tk::ResetScene();
        plat::input::Reset();
        SceneTest::TearDown();
    }
    // Puts the game in the event schedule at a date, as a running game would be.
    static void At(int32_t month, int32_t day, int32_t period) {
        ModeTable[0].mode = ModeTable[0].next = 1;
        ScriptFlags[0] = month;
        ScriptFlags[1] = day;
        ScriptFlags[2] = period;
        ScriptFlags[3] = -1;
        ScriptFlags[4] = 0;
        APP_SetScriptActive(1);
    }

    // One pass of the engine's update: the polls, the script's frame, then the game mode's.
    static void Frame() {
        SYS_PollKeyboard(1);
        SYS_PollMouse(nullptr, 1);
        APP_DispatchMode(APP_RunScriptTurn());
    }
    static void Key(int code) {
        plat::input::FeedKey(code, true);
        Frame();
        plat::input::FeedKey(code, false);
    }
    // Runs frames until done() holds, at most `limit`; true when it held.
    static bool RunUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    static int32_t State() { return ModeTable[0].mode; }
    static std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : plat::host::TakeBoxRecords()) out.push_back(b.text);
        return out;
    }
};

TEST_F(MainGameTest, ModeCommitCountsFramesAndRestartsThemOnAChange) {
    for (int i = 0; i < MODE_ENTRIES; i++) ModeTable[i] = ModeEntry{i, i, 10 * i};
    ModeTable[1].next = 6;
    ModeTable[4].next = 9;
    SCN_CommitGameModes();
    const ModeEntry want[MODE_ENTRIES] = {{0, 0, 1}, {6, 6, 0}, {2, 2, 21}, {3, 3, 31}, {9, 9, 0}};
    for (int i = 0; i < MODE_ENTRIES; i++) {
        EXPECT_EQ(ModeTable[i].mode, want[i].mode) << i;
        EXPECT_EQ(ModeTable[i].frames, want[i].frames) << i;
    }
    SCN_CommitGameModes();
    EXPECT_EQ(ModeTable[1].frames, 1);
    EXPECT_EQ(ModeTable[4].frames, 1);
}

TEST_F(MainGameTest, ANewGameResetsTheSceneAndStartsItsFirstEventInOneFrame) {
    // Left over from an earlier game.
    ScriptFlags[0] = 5;
    ScriptFlags[6] = ScriptFlags[7] = 4;
    ScriptFlags[100] = 9;
    SCN_SkipDate(4, 2);
    GameMapEvents.count = 2;
    GameMapEvents.state = 3;
    CalendarView.state = 2;
    ClockView.state = 2;
    MapScreen.choosing = 1;
    Play.cut_lock = 1;
    MatrixValue = 1;
    Play.name_default = 1;
    ModeTable[0].mode = ModeTable[0].next = 42; // any state outside 1-8 starts a game
    Frame();
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(ModeTable[0].frames, 0);
    EXPECT_EQ(GameMode, 3);
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301MORNING.sdt");
    EXPECT_NE(MainContext.state, 0);
    const int32_t flags[10] = {3, 1, 0, -1, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 10; i++) EXPECT_EQ(ScriptFlags[i], flags[i]) << "flag " << i;
    EXPECT_EQ(ScriptFlags[100], 0);
    EXPECT_EQ(GameSkipDate.month, 0);
    EXPECT_EQ(GameMapEvents.count, 0);
    EXPECT_EQ(GameMapEvents.state, 0);
    EXPECT_EQ(CalendarView.state, 0);
    EXPECT_EQ(ClockView.state, 0);
    EXPECT_EQ(MapScreen.choosing, 0);
    EXPECT_EQ(Play.cut_lock, 0);
    EXPECT_EQ(MatrixValue, 0);
    EXPECT_TRUE(SceneBack.shown);
    EXPECT_EQ(SceneBack.number, 0);
    EXPECT_TRUE(APP_IsScriptActive());
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    // The name-entry default flag reaches flag 5 every frame.
    Play.name_default = 0;
    Frame();
    EXPECT_EQ(ScriptFlags[5], 0);
}

TEST_F(MainGameTest, FreeTimeAndANewDayPassThroughTheMapAndTheCalendar) {
    Frame();
    ASSERT_TRUE(RunUntil([] { return MES_IsWaiting() != 0; })) << "no message";
    Key(vk::Return);
    // The script ends after the message; 3/1 is a Monday, so free time follows.
    ASSERT_TRUE(RunUntil([] { return State() == 2; }, 20));
    EXPECT_EQ(ScriptFlags[2], 5);
    EXPECT_EQ(ScriptFlags[4], 1) << "free time leaves the advance to the map";
    // The map closes without a choice: home, on to the night.
    GameMapEvents.state = 5;
    Frame();
    Frame();
    EXPECT_EQ(State(), 1);
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301NIGHT.sdt");
    // The night ends the day: the calendar view comes first and the morning's script waits.
    ASSERT_TRUE(RunUntil([] { return State() == 3; }, 10));
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0302MORNING.sdt");
    EXPECT_FALSE(APP_IsScriptActive());
    ASSERT_TRUE(RunUntil([] { return CalendarView.state == 2; }, 40)) << "the calendar does not wait";
    EXPECT_EQ(ScriptFlags[8], 0) << "the script ran under the calendar";
    Key(vk::Return);
    ASSERT_TRUE(RunUntil([] { return APP_IsScriptActive() != 0; }, 40)) << "the calendar does not close";
    EXPECT_EQ(ScriptFlags[8], 0);
    Frame();
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(ScriptFlags[8], 7);
    const int32_t date[3] = {3, 2, 0};
    for (int i = 0; i < 3; i++) EXPECT_EQ(ScriptFlags[i], date[i]);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(MainGameTest, CancelOpensTheMenuOnlyOnceTheMessageWaitsForTheReader) {
    SysConfig.msg_wait = 3; // typed slowly
    At(3, 3, 0);
    ASSERT_TRUE(RunUntil([] { return Message.state == 1; }, 200)) << "no typing";
    Key(vk::Escape);
    Frame();
    EXPECT_EQ(State(), 1) << "opened while typing";
    EXPECT_TRUE(APP_IsScriptActive());
    ASSERT_TRUE(RunUntil([] { return MES_IsWaiting() != 0; })) << "no key wait";
    SetBmpSlots[5].used = 1; // an overlay the script forgot
    std::snprintf(SetBmpSlots[5].name, sizeof SetBmpSlots[5].name, "%s", "e0002.bmp");
    Key(vk::Escape);
    EXPECT_EQ(State(), 4);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"SetBmpの解除し忘れ(5)e0002.bmp"});
    EXPECT_EQ(SetBmpSlots[5].used, 0);
    EXPECT_EQ(SystemScreenReturn, 1);
    EXPECT_EQ(SystemScreenKind, 0);
    EXPECT_FALSE(APP_IsScriptActive());
    EXPECT_TRUE(DSP_IsBmp(190)) << "no thumbnail of the screen";
    // The menu fades in; cancel fades it out and hands the screen back to the event.
    ASSERT_TRUE(RunUntil([] { return SystemMenu.state == 3; }, 60));
    EXPECT_FALSE(APP_IsScriptActive());
    Key(vk::Escape);
    ASSERT_TRUE(RunUntil([] { return State() == 1; }, 60));
    EXPECT_TRUE(APP_IsScriptActive());
    EXPECT_EQ(SCN_IsSystemMenuOpen(), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(MainGameTest, EverySystemScreenReturnsToTheEventItCovers) {
    At(3, 3, 0);
    Frame();
    for (int32_t kind = 0; kind <= 3; kind++) {
        SCOPED_TRACE(kind);
        SCN_OpenSystemScreen(kind);
        SCN_CommitGameModes();
        EXPECT_EQ(State(), 4 + kind);
        EXPECT_EQ(SystemScreenKind, kind);
        EXPECT_FALSE(APP_IsScriptActive());
        ASSERT_TRUE(RunUntil(
            [] { return SystemMenu.state == 3 || SaveList.state == 6 || SideOption.state == 3; }, 60))
            << "faded in and choosing";
        EXPECT_EQ(State(), 4 + kind);
        Key(vk::Escape);
        ASSERT_TRUE(RunUntil([] { return State() == 1; }, 60));
        EXPECT_TRUE(APP_IsScriptActive());
    }
}

TEST_F(MainGameTest, GameEndFadesOutTearsDownAndTheTitleStartsAgain) {
    At(3, 4, 0);
    Frame(); // the event starts
    Frame(); // and asks for the title
    EXPECT_EQ(Play.cut_lock, 1);
    EXPECT_EQ(MatrixValue, 3);
    EXPECT_EQ(ModeTable[2].mode, 1);
    EXPECT_FALSE(APP_IsScriptActive());
    EXPECT_EQ(TitleSkipOpening, 1);
    EXPECT_TRUE(BAK_IsScreenFading());
    // A second call while the screen fades changes nothing.
    const ScreenFade fading = ScreenFadeState;
    SCN_GameEnd();
    EXPECT_EQ(ScreenFadeState.counter, fading.counter);
    EXPECT_EQ(ModeTable[2].next, 1);
    int frames = 0;
    while (State() != 8 && frames < 100) {
        Frame();
        frames++;
    }
    ASSERT_EQ(State(), 8);
    EXPECT_EQ(frames, AVG_ScaleFrames(-1) + 1) << "the fade, then the tear-down";
    EXPECT_EQ(ModeTable[2].mode, 0);
    EXPECT_EQ(MainContext.code, nullptr);
    EXPECT_EQ(Play.cut_lock, 0) << "the game reset ends the no-skip switch";
    EXPECT_EQ(MatrixValue, 0);
    EXPECT_EQ(GameMode, 3);
    // The leave state returns the title, which wipes in without its movies (the skip-intro flag is set) and
    // stays until its new game starts the first event again.
    Frame();
    EXPECT_EQ(GameMode, 1);
    EXPECT_EQ(State(), 0);
    ASSERT_TRUE(RunUntil([] { return TitleModes[0].mode == 2 && TitleModes[1].mode == 17; }, 300));
    EXPECT_EQ(GameMode, 1);
    plat::input::FeedPointer(400, 385 + 16);
    Frame();
    Key(vk::LButton);
    ASSERT_TRUE(RunUntil([] { return GameMode == 3; }, 300));
    Frame();
    EXPECT_EQ(State(), 1);
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301MORNING.sdt");
    EXPECT_EQ(ScriptFlags[0], 3);
    EXPECT_EQ(ScriptFlags[1], 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    for (auto& e : TitleModes) e = ModeEntry{};
    Title = TitleState{};
}

TEST_F(MainGameTest, TheSceneIsIdleOnlyWhenNothingMovesAndTheReaderIsAwaited) {
    struct Condition {
        const char* what;
        std::function<void()> apply;
    };
    const Condition conditions[] = {
        {"background scroll", [] { SceneScroll.active = 1; }},
        {"background transition", [] { SceneTrans.active = 1; }},
        {"colour fade", [] { SceneFade.active = 1; }},
        {"timed shake", [] { SceneShake.active = 1, SceneShake.duration = 30; }},
        {"character moving", [] { CharSlots[2].used = 1, CharSlots[2].state = 4; }},
        {"choices revealed", [] { Selection.revealing = 1; }},
        {"screen fade", [] { ScreenFadeState.active = 1; }},
        {"window opening", [] { MsgBox.windowUsed = 1, MsgBox.windowState = kWindowOpening; }},
        {"message typing", [] { Message.state = 1; }},
        {"chip mode", [] { Chip.chipMode = 1; }},
        {"loading", [] { ModeTable[1].mode = 1; }},
    };
    const auto idle = [] {
        SceneScroll.active = SceneTrans.active = SceneFade.active = 0;
        SceneShake = ShakeState{};
        for (auto& c : CharSlots) c = CharSlot{};
        Selection.revealing = 0;
        ScreenFadeState.active = 0;
        MsgBox.windowUsed = 1;
        MsgBox.windowState = kWindowOpen;
        Message.state = 4; // the key wait
        Chip.chipMode = 0;
        ModeTable[1].mode = 0;
        MapScreen.choosing = 0;
    };
    for (const auto& c : conditions) {
        SCOPED_TRACE(c.what);
        idle();
        ASSERT_EQ(SCN_IsSceneIdle(), 1);
        c.apply();
        EXPECT_EQ(SCN_IsSceneIdle(), 0);
        EXPECT_EQ(SCN_CanOpenSystemMenu(), 0);
    }
    // The map waiting for its choice awaits the reader as a key wait does.
    idle();
    Message.state = 0;
    EXPECT_EQ(SCN_IsSceneIdle(), 0);
    MapScreen.choosing = 1;
    EXPECT_EQ(SCN_IsSceneIdle(), 1);
    EXPECT_EQ(SCN_CanOpenSystemMenu(), 1);
    // While the return to the title fades the menu stays shut.
    ModeTable[2].mode = 1;
    EXPECT_EQ(SCN_CanOpenSystemMenu(), 0);
    idle();
    ModeTable[2].mode = 0;
    Message = MessageState{};
    MsgBox.windowUsed = 0;
}

TEST_F(MainGameTest, AnEventScriptThatDoesNotLoadShowsOneBoxThenDebugLines) {
    struct Case {
        const char* what;
        int32_t day;
        const char* name;
        const char* file; // nullptr: none in the folder
        bool comesBack;   // the next frame after a good file appears starts it
    };
    const Case cases[] = {
        {"missing", 9, "EV_0309INTERVAL.sdt", nullptr, true},
        {"not a script", 10, "EV_0310INTERVAL.sdt", "NOT A SCRIPT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.file) {
            ASSERT_TRUE(g_game->WriteFile(std::string("game/sdt/") + c.name, std::string(c.file)));
        }
        At(3, c.day, 1);
        plat::ScopedDebugCapture capture;
        for (int i = 0; i < 4; i++) Frame();
        EXPECT_EQ(Boxes().size(), 1u);
        size_t lines = 0;
        for (size_t at = capture.Text().find(c.name); at != std::string::npos;
             at = capture.Text().find(c.name, at + 1))
            lines++;
        EXPECT_EQ(lines, 3u) << capture.Text();
        EXPECT_EQ(State(), 1);
        EXPECT_EQ(MainContext.state, 0);
        // A good script under the name: a missing one is looked for again every frame; one that was
        // there and broken waits for the flags to name another.
        ASSERT_TRUE(WriteScript(*g_game, c.name, Forever));
        Frame();
        EXPECT_EQ(MainContext.state != 0, c.comesBack);
        EXPECT_TRUE(Boxes().empty());
        std::remove(g_game->Join(std::string("game/sdt/") + c.name).c_str());
    }
}

TEST_F(MainGameTest, ASetBmpOverlayLeftInUseIsReportedAndFreedWhenTheNextEventStarts) {
    SetBmpSlots[3].used = 1;
    std::snprintf(SetBmpSlots[3].name, sizeof SetBmpSlots[3].name, "%s", "e0001.bmp");
    EXPECT_EQ(SCN_StartEventScript("EV_0303MORNING.sdt"), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"SetBmpの解除し忘れ(3)e0001.bmp"});
    EXPECT_EQ(SetBmpSlots[3].used, 0);
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0303MORNING.sdt");
}

} // namespace
