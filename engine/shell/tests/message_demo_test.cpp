// A message script run through the engine's frame with injected keys and clicks: the messages are typed
// into the window at (48, 50) with the dark rim, the key-wait icon and the button bar show, a click or
// Return goes on, the history button opens the backlog, and the three choices are revealed and picked by a
// digit key into the script's register.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/text/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/main_script.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/app.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "platform/input/input.h"
#include "testkit/engine/font_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace vk = plat::input::vk;
using scenetest::SceneTest;
using tk::SdtVal;

constexpr int32_t kMessageSlot = 4;
constexpr int32_t kBacklogSlot = 5;
constexpr int32_t kKeyWaitIcon = 109;
constexpr uint8_t kGrey = 160;

// The event script: a name code with a coloured word, a ruby over a word, an added part, three choices
// into register 3 and a closing message; then it counts register 1 up for ever.
tk::SdtBuilder MessageScript() {
    tk::SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("SetWindow", {});
    b.Cmd("SetMessage2", {"*nn: HELLO <C2WORLD>.", 2, 1});
    b.Cmd("SetMessage2", {"THE <RPARK|gong yuan> IS NEAR.", 2, 2});
    b.Cmd("AddMessage2", {"LET US GO.", 2});
    b.Cmd("SetSelectMes", {"PARK"});
    b.Cmd("SetSelectMes", {"HOME"});
    b.Cmd("SetSelectMes", {"SCHOOL"});
    b.Cmd("SetSelect", {SdtVal::Reg(3)});
    b.Cmd("SetMessage2", {"THE END.", 2, 3});
    tk::SdtLabel forever = b.NewLabel();
    b.Bind(forever);
    b.Op("Inc", {1});
    b.Op("Wait", {30});
    b.Op("Goto", {forever});
    return b;
}

// A start script whose very first instruction is a message, then its end.
tk::SdtBuilder FirstMessageScript() {
    tk::SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("SetMessage2", {"FIRST OF ALL.", 2, 1});
    b.Op("End");
    return b;
}

// A key-wait icon sheet: 30 cells of 40 x 40 on palette entry 0, each with a white 20 x 20 square in
// its middle (entry 255).
tk::ImageBytes IconSheet() {
    tk::TgaSpec s;
    s.width = 30 * 40;
    s.height = 40;
    s.bits = 8;
    s.type = 1;
    s.topDown = true;
    for (int i = 0; i < 256; i++) s.map.insert(s.map.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    s.pixels.assign(size_t(s.width) * s.height, 0);
    for (int y = 10; y < 30; y++)
        for (int x = 0; x < s.width; x++)
            if (x % 40 >= 10 && x % 40 < 30) s.pixels[size_t(y) * s.width + x] = 255;
    return tk::BuildTga(s);
}

// The game folder, written once: fonts 16 and 34 with outlines (readable letters), the window pictures
// and the script.
tk::TempGameDir* g_game = nullptr;

class MessageDemoTest : public SceneTest {
  protected:
    static void SetUpTestSuite() {
        g_game = new tk::TempGameDir("orr-msgdemo");
        const std::string fon = g_game->Join("game/fon");
        tk::FontFileSpec f16{16, 0, 1, true};
        tk::FontFileSpec f34{34, 0, 2, true};
        ASSERT_TRUE(tk::WriteFontFiles(fon, f16));
        ASSERT_TRUE(tk::WriteFontFiles(fon, f34));
        ASSERT_TRUE(g_game->WriteFile("game/grp/sys0000.tga", tk::UniformTga(30, 600, 32, 200)));
        ASSERT_TRUE(g_game->WriteFile("game/grp/sys0001.tga", tk::UniformTga(88, 263, 32, 200)));
        ASSERT_TRUE(g_game->WriteFile("game/grp/sys0010.tga", IconSheet()));
        ASSERT_TRUE(g_game->WriteFile("game/grp/sys0011.tga", IconSheet()));
        // A grey first background, so that the text and its rim both stand out.
        tk::BmpSpec back;
        back.width = DSP_SCREEN_W;
        back.height = DSP_SCREEN_H;
        back.pixels.assign(size_t(back.width) * back.height * 3, kGrey);
        ASSERT_TRUE(g_game->WriteFile("game/bak/b000000.bmp", tk::BuildBmp(back)));
        ASSERT_TRUE(g_game->MakeDir("game/sdt"));
        ASSERT_TRUE(MessageScript().WriteFile(g_game->Join("game/sdt/EV_0301MORNING.sdt")));
        ASSERT_TRUE(FirstMessageScript().WriteFile(g_game->Join("game/sdt/FIRSTMES.sdt")));
    }
    static void TearDownTestSuite() {
        FNT_ReleaseAll();
        delete g_game;
        g_game = nullptr;
    }

    void SetUp() override {
        SceneTest::SetUp();
        scenetest::ResetEngineFrame();
        SysConfig.msg_page = 0;
        SysConfig.tx_lbtrg = 1;
        plat::input::FeedPointer(100, 580);
        // As the title's new game leaves it: the main game's first frame resets the scene, shows the first
        // background and starts the day's first event.
        GameMode = 3;
        Frame();
    }
    void TearDown() override {
        tk::ResetScene();
        plat::input::Reset();
        SceneTest::TearDown();
    }

    // One pass of the engine's update: the polls, the script's frame, then the game mode's.
    static void Frame() {
        SYS_PollKeyboard(1);
        SYS_PollMouse(nullptr, 1);
        APP_DispatchMode(APP_RunScriptTurn());
    }
    // Runs frames until done() holds, at most `limit`; true when it held.
    static bool RunUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    static void Key(int code) {
        plat::input::FeedKey(code, true);
        Frame();
        plat::input::FeedKey(code, false);
        Frame();
    }
    static void Click(int32_t x, int32_t y, int code = vk::LButton) {
        plat::input::FeedPointer(x, y);
        plat::input::FeedKey(code, true);
        Frame();
        plat::input::FeedKey(code, false);
        Frame();
        plat::input::FeedPointer(100, 580);
    }
    static bool KeyWait() { return Message.state == 4; }
    static bool Used(int32_t g) { return DSP_GraphicRecord(g)->used; }

    // Pixels of the composed frame in the rectangle: how many are far brighter than the (half-toned)
    // background at `paper` (the text) and how many darker (its rim).
    struct Ink {
        int bright = 0, dark = 0;
    };
    static Ink InkIn(const BmpF& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int paper) {
        Ink ink;
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++) {
                const uint8_t* p = f.pixels + (size_t(y) * f.width + x) * 3;
                const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
                if (lo >= paper + 100) ink.bright++;
                if (hi + 32 <= paper) ink.dark++;
            }
        return ink;
    }
};

TEST_F(MessageDemoTest, MessagesAreTypedIntoTheWindowWithTheirRim) {
    ASSERT_EQ(GameMode, 3);
    ASSERT_TRUE(RunUntil([] { return Message.state == 1; })) << "no message started";
    // Typing: the shown count grows over several frames until the page-end key wait.
    std::vector<int16_t> shown;
    for (int i = 0; i < 600 && Message.state == 1; i++) {
        if (shown.empty() || shown.back() != Message.shown) shown.push_back(Message.shown);
        Frame();
    }
    EXPECT_GT(shown.size(), 3u) << "typed at once";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    ASSERT_TRUE(KeyWait()) << "state " << int(Message.state);
    EXPECT_EQ(DSP_GetTextDisp(kMessageSlot), 1);
    int32_t x = 0, y = 0;
    DSP_GetTextPos(kMessageSlot, &x, &y);
    EXPECT_EQ(x, 48);
    EXPECT_EQ(y, 50);
    const BmpF& f = Compose("message_typed");
    const int paper = f.pixels[(size_t(450) * f.width + 400) * 3];
    EXPECT_GE(paper, 32) << "the background is not shown";
    const Ink line = InkIn(f, 48, 50, 48 + 20 * 34, 50 + 34, paper);
    EXPECT_GT(line.bright, 50) << "no text in the window";
    EXPECT_GT(line.dark, 50) << "no dark rim around the text";
    const Ink below = InkIn(f, 48, 300, 700, 400, paper);
    EXPECT_EQ(below.bright, 0);
    EXPECT_EQ(below.dark, 0);
}

TEST_F(MessageDemoTest, KeyWaitShowsTheIconAndTheButtonBar) {
    ASSERT_TRUE(RunUntil(KeyWait));
    Frame();
    EXPECT_TRUE(Used(kKeyWaitIcon));
    // A page end of kind 2 takes its icon from slot 186.
    EXPECT_EQ(DSP_GraphicRecord(kKeyWaitIcon)->slot, 186);
    for (int32_t g = 94; g <= 104; g++) EXPECT_TRUE(Used(g)) << g;
    // Composed: the icon's white square sits at its place, and the bar shows on the right edge.
    const DspGraphic& icon = *DSP_GraphicRecord(kKeyWaitIcon);
    const BmpF& f = Compose("message_key_wait");
    const auto at = [&](int32_t x, int32_t y) { return f.pixels + (size_t(y) * f.width + x) * 3; };
    const int paper = at(400, 450)[0];
    ASSERT_GE(icon.corner[0].x, 0);
    ASSERT_GE(icon.corner[0].y, 0);
    EXPECT_EQ(at(icon.corner[0].x + 20, icon.corner[0].y + 20)[1], 255);
    EXPECT_NE(at(DSP_SCREEN_W - 15, 5)[1], paper) << "no button bar";
}

TEST_F(MessageDemoTest, AClickAndReturnGoOn) {
    struct {
        const char* how;
        std::function<void()> act;
    } advances[] = {
        {"click", [] { Click(300, 300); }},
        {"Return", [] { Key(vk::Return); }},
    };
    std::string before = DSP_GetTextBuffer(kMessageSlot) ? DSP_GetTextBuffer(kMessageSlot) : "";
    for (const auto& a : advances) {
        SCOPED_TRACE(a.how);
        ASSERT_TRUE(RunUntil(KeyWait));
        const std::string shown = DSP_GetTextBuffer(kMessageSlot);
        EXPECT_NE(shown, before);
        for (int i = 0; i < 20; i++) Frame();
        EXPECT_EQ(Message.state, 4) << "went on without input";
        a.act();
        EXPECT_NE(Message.state, 4);
        EXPECT_FALSE(Used(kKeyWaitIcon));
        before = shown;
    }
}

TEST_F(MessageDemoTest, HistoryButtonOpensTheBacklog) {
    ASSERT_TRUE(RunUntil(KeyWait));
    Click(300, 300);
    ASSERT_TRUE(RunUntil(KeyWait)); // the second message; the backlog holds two
    ASSERT_GE(MessageLog.count, 2);
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(SYS_GetHitAreaRect(0, 1, &x, &y, &w, &h), 1);
    Click(x + w / 2, y + h / 2);
    ASSERT_TRUE(RunUntil([] { return Message.state == 9; }, 10)) << "state " << int(Message.state);
    EXPECT_EQ(DSP_GetTextDisp(kMessageSlot), 0);
    EXPECT_EQ(DSP_GetTextDisp(kBacklogSlot), 1);
    EXPECT_NE(std::string(DSP_GetTextBuffer(kBacklogSlot)).find("HELLO"), std::string::npos);
    // The cancel action leaves the backlog for the key wait it came from.
    Click(300, 300, vk::RButton);
    EXPECT_TRUE(RunUntil(KeyWait, 5));
    EXPECT_EQ(DSP_GetTextDisp(kMessageSlot), 1);
}

TEST_F(MessageDemoTest, ThreeChoicesAreRevealedAndADigitPicksOne) {
    for (int n = 0; n < 3; n++) { // two messages and the added part
        ASSERT_TRUE(RunUntil(KeyWait)) << n;
        Click(300, 300);
    }
    ASSERT_TRUE(RunUntil([] { return Selection.selecting && !Selection.revealing; })) << "no choices";
    EXPECT_EQ(Selection.count, 3);
    for (int32_t n = 0; n < 3; n++) EXPECT_EQ(DSP_GetTextDisp(24 + n), 1) << n;
    EXPECT_EQ(MainContext.reg[3], -1);
    Key(vk::Digit0 + 2);
    ASSERT_TRUE(RunUntil([] { return MainContext.reg[3] != -1; }, 10));
    EXPECT_EQ(MainContext.reg[3], 1);
    ASSERT_TRUE(RunUntil(KeyWait));
    EXPECT_NE(std::string(DSP_GetTextBuffer(kMessageSlot)).find("THE END."), std::string::npos);
}

TEST_F(MessageDemoTest, AStartScriptWhoseFirstInstructionIsAMessageShowsItAndEnds) {
    // As the command line starts it: loaded before the first frame, the main game not begun yet.
    APP_StopScript();
    MES_ClearAll();
    MES_Init();
    LNG_ClearOpFlags();
    for (auto& e : ModeTable) e = ModeEntry{};
    GameMode = 3;
    APP_SetStartScriptName("FIRSTMES.sdt");
    ASSERT_EQ(APP_StartFirstScript(), 1);
    APP_SetScriptActive(1);
    ASSERT_TRUE(RunUntil(KeyWait, 300)) << "the message never started";
    EXPECT_NE(std::string(DSP_GetTextBuffer(kMessageSlot)).find("FIRST OF ALL."), std::string::npos);
    EXPECT_STREQ(LNG_LoadedFileName(), "FIRSTMES.sdt");
    Key(vk::Return);
    // Its end hands the game to the calendar, which starts the day's event.
    EXPECT_TRUE(RunUntil([] { return std::string(LNG_LoadedFileName()) != "FIRSTMES.sdt"; }, 60));
}

} // namespace
