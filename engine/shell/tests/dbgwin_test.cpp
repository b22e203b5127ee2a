// The sound-loading list and the script listing, in offscreen list windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/format/cmdsig.h"
#include "engine/script/dbgwin.h"
#include "engine/script/lng.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/registry.h"
#include "platform/host/listwindow.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace host = plat::host;
using tk::SdtArg;
using tk::SdtBuilder;

// The debug windows and the settings used here are global, so each test starts from a reset scene
// with the debug switch on.
class DebugWindows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
    }
    void SetUp() override {
        tk::ResetScene();
        DebugConfig.debug = 1;
        SYS_SetRegKey("SoftWare\\OrrisenTest");
    }
    // A listing window left open would carry its lines into the next test, because DBG_ListScript
    // appends. The context is unbound because ctx is a member and dies with the fixture. Listing
    // is switched on again for the sake of the test that turns it off.
    void TearDown() override {
        DBG_OpenSoundLogWindow(0);
        if (DBG_ScriptListWindow()) host::DestroyListWindow(DBG_ScriptListWindow());
        DBG_SetScriptListingEnabled(1);
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        tk::ResetScene();
    }
    // Installs the script in ctx, lists it and returns every line in the window, including those
    // of earlier listings. The capture starts after the install, so printed holds the debug output
    // of the listing alone.
    std::vector<std::string> Listing(const SdtBuilder& b, std::string* printed = nullptr) {
        scripttest::Install(ctx, b, false);
        plat::ScopedDebugCapture capture;
        DBG_ListScript();
        if (printed) *printed = capture.Text();
        return host::ListLines(DBG_ScriptListWindow(), 1032);
    }
    tk::TempGameDir game;
    LangContext ctx;
};

TEST_F(DebugWindows, SoundLogOpensBesideTheMainWindowAndKeepsTheLast24InView) {
    SYS_RegWriteInt("pos_x", 500);
    SYS_RegWriteInt("pos_y", 100);
    DBG_OpenSoundLogWindow(1);
    const host::Wnd w = DBG_SoundLogWindow();
    ASSERT_NE(w, host::kNoWnd);
    DBG_OpenSoundLogWindow(1); // already open: the same window
    EXPECT_EQ(DBG_SoundLogWindow(), w);
    // No main window here: beside its stored place, on the left.
    int x = 0, y = 0, lw = 0, lh = 0;
    host::GetListWindowPos(w, &x, &y);
    host::GetListWindowSize(w, &lw, &lh);
    EXPECT_EQ(x, 500 - 8 - lw);
    EXPECT_EQ(y, 100);
    for (int i = 0; i < 30; i++) DBG_SoundLog("OK[%s]CHR_VOL[%d]%s", "v0001", i, "");
    EXPECT_EQ(host::ListCount(w, 1032), 30);
    // 30 lines with the last 24 in view put index 30 - 24 = 6 at the top.
    EXPECT_EQ(host::ListTopItem(w, 1032), 6);
    EXPECT_EQ(host::ListLines(w, 1032)[29], "OK[v0001]CHR_VOL[29]");
    host::RequestCloseListWindow(w); // the user closes it
    EXPECT_EQ(DBG_SoundLogWindow(), host::kNoWnd);
    DBG_SoundLog("after close"); // nothing open: nothing happens
}

TEST_F(DebugWindows, DebugWindowsGoBesideTheMainWindowOnTheScreen) {
    // Main window at (mx, my), 806 x 648, on a 1280 x 1024 screen; a 190 x 320 list.
    const struct {
        int mx, my;
        bool leftFirst;
        int x, y;
    } cases[] = {
        {240, 100, true, 42, 100},   // room on the left
        {100, 100, true, 914, 100},  // too little on the left: the right
        {60, 100, false, 874, 100},  // the right preferred and free
        {300, 100, false, 102, 100}, // the right preferred but too narrow: the left
        {237, 900, true, 39, 704},   // kept on the screen vertically
        {-300, -50, true, 514, 0},   // main window partly off-screen: right of it, top on the screen
    };
    // Left means x = mx - 8 - 190, right means x = mx + 806 + 8. At mx = 300 the right side would
    // end at 300 + 814 + 190 = 1304, past 1280, so the left gives 102. At my = 900 the top moves
    // up to 1024 - 320 = 704.
    for (const auto& c : cases) {
        int x = -1, y = -1;
        DBG_PlaceBeside(c.mx, c.my, 806, 648, 190, 320, 1280, 1024, c.leftFirst, &x, &y);
        EXPECT_EQ(x, c.x) << c.mx << "," << c.my;
        EXPECT_EQ(y, c.y) << c.mx << "," << c.my;
        // Never off the screen, and never over the main window when a side had room.
        EXPECT_GE(x, 0);
        EXPECT_LE(x + 190, 1280);
        const bool room = c.mx - 8 - 190 >= 0 || c.mx + 806 + 8 + 190 <= 1280;
        if (room) {
            EXPECT_TRUE(x + 190 <= c.mx || x >= c.mx + 806) << c.mx;
        }
    }
    // No room on either side: against the screen's edge on the preferred side.
    int x = -1, y = -1;
    // The left side would start at 100 - 198 = -98 and the right side would end at 1398, so
    // neither fits; the list then covers part of the main window, at x = 0 or at 1280 - 190 =
    // 1090.
    DBG_PlaceBeside(100, 0, 1100, 900, 190, 320, 1280, 1024, true, &x, &y);
    EXPECT_EQ(x, 0);
    DBG_PlaceBeside(100, 0, 1100, 900, 190, 320, 1280, 1024, false, &x, &y);
    EXPECT_EQ(x, 1090);
}

TEST_F(DebugWindows, SoundLogStaysEmptyWithTheDebugSwitchOff) {
    DBG_OpenSoundLogWindow(1);
    // Switched off with the window already open, so the switch has to be tested when a line is
    // logged, not just on opening.
    DebugConfig.debug = 0;
    DBG_SoundLog("SKIP[%s] NO_CHECK", "v1");
    EXPECT_EQ(host::ListCount(DBG_SoundLogWindow(), 1032), 0);
    DBG_OpenSoundLogWindow(0);
    EXPECT_EQ(DBG_SoundLogWindow(), host::kNoWnd);
}

TEST_F(DebugWindows, ListingShowsCommandsAndPrintsBaseInstructions) {
    SdtBuilder b;
    b.SetBlock(0, 0);
    // MovV is a base instruction: it shows up in the debug output but not in the window. The walk
    // decodes without running anything, so register 1 stays 0 and the VI line prints 0 for both
    // reg1 and reg1*2.
    b.MovV(1, 3);
    b.Command(128, {SdtArg::Const(5), SdtArg::Const(1)});
    // Trailing -1 arguments are left out: seven are stored and two are listed.
    b.Command(64, {SdtArg::Const(1), SdtArg::Const(2), SdtArg::Const(-1), SdtArg::Const(-1),
                   SdtArg::Const(-1), SdtArg::Const(-1), SdtArg::Const(-1)});
    b.Command(68, {});
    // The four text bytes are 你好 in GBK, and the window gets them converted.
    b.Command(198, {SdtArg::Text16("\xC4\xE3\xBA\xC3"), SdtArg::Add(1), SdtArg::Cnt(12)});
    b.Command(121, {SdtArg::VCnt(3), SdtArg::Reg(1), SdtArg::Expr("reg1*2")});
    b.Command(129, {SdtArg::Const(5), SdtArg::RegOut(7)});
    b.End();
    b.Command(128, {SdtArg::Const(6), SdtArg::Const(1)}); // behind End: not listed
    std::string printed;
    EXPECT_EQ(Listing(b, &printed), (std::vector<std::string>{"SetFlag( 5, 1 )", "B( 1, 2 )", "BD( ",
                                                              "SetMessage2( 你好, ADD(1), CNT(12) )",
                                                              "VI( VCNT(3), 0, 0 )", "GetFlag( 5, REG7 )"}));
    EXPECT_EQ(printed.substr(0, 23), "MovV()\nSetFlag( 5, 1 )\n");
    // Listing again appends to the same window.
    EXPECT_EQ(Listing(b).size(), 12u);
}

TEST_F(DebugWindows, ListingStopsAtBrokenCode) {
    // Each tail is a two-byte opcode, low byte first, so 2A 01 is 298. The walk ends there instead
    // of looking for the next valid command, so the SetFlag behind it must not appear.
    for (std::vector<uint8_t> tail : {std::vector<uint8_t>{0, 0}, std::vector<uint8_t>{41, 0},
                                      std::vector<uint8_t>{50, 0}, std::vector<uint8_t>{0x2A, 0x01}}) {
        // Listing appends, so the window of the previous round has to go first.
        if (DBG_ScriptListWindow()) host::DestroyListWindow(DBG_ScriptListWindow());
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(128, {SdtArg::Const(5), SdtArg::Const(1)});
        b.Raw(tail);
        b.Command(128, {SdtArg::Const(6), SdtArg::Const(1)});
        EXPECT_EQ(Listing(b), std::vector<std::string>{"SetFlag( 5, 1 )"}) << int(tail[0]);
    }
    // A command cut short is listed as far as it goes and ends the walk; so does a cut base instruction.
    for (std::vector<uint8_t> tail :
         {std::vector<uint8_t>{128, 0, 1, 6, 0, 0, 0}, std::vector<uint8_t>{3, 0, 1}}) {
        if (DBG_ScriptListWindow()) host::DestroyListWindow(DBG_ScriptListWindow());
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(128, {SdtArg::Const(5), SdtArg::Const(1)});
        b.Raw(tail);
        std::vector<std::string> expect = {"SetFlag( 5, 1 )"};
        // Bytes 128, 0 are the opcode, 1 is the argument's tag and 6, 0, 0, 0 its value. The
        // second argument is missing, so the line closes after the first. The other tail is a base
        // instruction and adds no line.
        if (tail[0] == 128) expect.push_back("SetFlag( 6 )");
        EXPECT_EQ(Listing(b), expect);
    }
}

TEST_F(DebugWindows, FormatsEveryArgumentType) {
    struct Case {
        SdtArg arg;
        std::string text;
    };
    const Case cases[] = {
        {SdtArg::Byte('Q'), "Q, "},
        {SdtArg::Const(-7), "-7, "},
        {SdtArg::Reg(2), "40, "},
        {SdtArg::Expr("reg2+1"), "41, "},
        {SdtArg::Text8("abc"), "abc, "},
        {SdtArg::Text16("long"), "long, "},
        {SdtArg::RegOut(9), "REG9, "},
        {SdtArg::Cond(2, 0, SdtArg::Const(50)), "REG2 < 50, "},
        {SdtArg::Cond(2, 1, SdtArg::Const(50)), "REG2 <= 50, "},
        {SdtArg::Cond(2, 2, SdtArg::Const(50)), "REG2 > 50, "},
        {SdtArg::Cond(2, 3, SdtArg::Const(50)), "REG2 >= 50, "},
        {SdtArg::Cond(2, 4, SdtArg::Reg(2)), "REG2 == 40, "},
        {SdtArg::Cond(2, 5, SdtArg::Const(50)), "REG2 != 50, "},
        {SdtArg::Add(3), "ADD(3), "},
        {SdtArg::Cnt(300), "CNT(300), "},
        {SdtArg::VCnt(301), "VCNT(301), "},
    };
    for (const Case& c : cases) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(64, {c.arg});
        scripttest::Install(ctx, b, false);
        // Values print resolved and targets by name: Reg(2) gives 40 and reg2+1 gives 41, while
        // RegOut(9) gives REG9. A condition does both, with the register's name on the left and a
        // value on the right.
        ctx.reg[2] = 40;
        uint8_t types[LNG_SIG_ARGS] = {c.arg.type};
        std::string line;
        // The returned position has to be the end of the command, which shows that the argument
        // was consumed whole. The trailing comma and space stay in the text at this stage.
        EXPECT_EQ(DBG_FormatArgTypes(0, types, line), b.Here()) << c.text;
        EXPECT_EQ(line, c.text);
    }
    EXPECT_EQ(LangArg[0].value, 1); // the last comparison (40 != 50) is stored as decoding does
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(64, {SdtArg::Const(1)});
    scripttest::Install(ctx, b, false);
    // Type 10 is not accepted, so formatting stops after the first argument and the third entry is
    // not reached. Position 7 is 2 opcode bytes + 1 tag byte + 4 value bytes.
    uint8_t bad[LNG_SIG_ARGS] = {2, 10, 2};
    std::string line;
    plat::ScopedDebugCapture capture;
    EXPECT_EQ(DBG_FormatArgTypes(0, bad, line), 7);
    EXPECT_EQ(line, "1, ");
    EXPECT_EQ(capture.Text(), "引数タイプが不適です[10]\n");
}

TEST_F(DebugWindows, TheLKeyListsTheMainScriptInDebugMode) {
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(128, {SdtArg::Const(5), SdtArg::Const(1)});
    // The key lists MainContext, not the fixture's ctx, so this test resets it itself at the end;
    // TearDown covers only ctx.
    scripttest::Install(MainContext, b);
    KeyStateT saved = KeyState;
    // The test leaves the key down throughout, so each call below acts on it: ignored with debug
    // off, then opening, then closing.
    KeyState.pressed[KEY_A + ('L' - 'A')] = 1;
    DebugConfig.debug = 0;
    APP_ApplyDebugKeys();
    EXPECT_EQ(DBG_ScriptListWindow(), host::kNoWnd);
    DebugConfig.debug = 1;
    APP_ApplyDebugKeys();
    EXPECT_EQ(host::ListLines(DBG_ScriptListWindow(), 1032), std::vector<std::string>{"SetFlag( 5, 1 )"});
    APP_ApplyDebugKeys(); // L again closes the listing
    EXPECT_EQ(DBG_ScriptListWindow(), host::kNoWnd);
    KeyState = saved;
    LNG_ResetContext(&MainContext);
}

TEST_F(DebugWindows, ListingCanBeLeftOut) {
    DBG_SetScriptListingEnabled(0);
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(128, {SdtArg::Const(5), SdtArg::Const(1)});
    scripttest::Install(ctx, b, false);
    // With the switch off no window may be created at all, not even an empty one.
    DBG_ListScript();
    EXPECT_EQ(DBG_ScriptListWindow(), host::kNoWnd);
}

} // namespace
