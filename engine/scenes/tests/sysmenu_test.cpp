// The system menu over a running event: its fade panel by panel, the dimmed items, the reversed close, window
// off, the sub-screens it opens and takes back, the screens the message window opens directly, the
// side-option screen, and the operations no flow reaches.
#include <algorithm>
#include <cstdio>

#include "engine/media/sound.h"
#include "engine/scenes/tests/system_screen_fixture.h"
#include "engine/shell/services/config.h"

namespace {

using scenetest::Actions;
using scenetest::SystemScreenTest;

// The numbers are consecutive, with the four panels at 114 to 117, and the loops from kBackdrop to
// kDate depend on that.
constexpr int32_t kBackdrop = 113, kPanel = 114, kBack = 118, kDate = 119;

using SystemMenuTest = SystemScreenTest;

TEST_F(SystemMenuTest, TheMenuFadesInPanelByPanel) {
    RunningEvent();
    Open(0);
    EXPECT_EQ(ModeTable[0].mode, 4);
    EXPECT_EQ(SYS_GetHitPage(), 1);
    // Opening leaves the graphics hidden; the first frame, at counter 1, shows them.
    for (int32_t g = kBackdrop; g <= kDate; g++) EXPECT_FALSE(DSP_GetGraphicDisp(g)) << "counter 0: " << g;
    for (int32_t c = 1; c <= 15; c++) {
        SCOPED_TRACE(c);
        Frame();
        for (int32_t g = kBackdrop; g <= kDate; g++) EXPECT_TRUE(DSP_GetGraphicDisp(g));
        // At counter 15 the blend gives way to a plain copy, so there is no level to check and the
        // loop skips the formulas below.
        if (c == 15) {
            EXPECT_EQ(SystemMenu.state, 3);
            for (int32_t g = kBackdrop; g <= kDate; g++) EXPECT_EQ(Gr(g).mode, 0) << "copy " << g;
            EXPECT_FALSE(DSP_GetGraphicDisp(2)) << "the scene behind is hidden once the menu is whole";
            continue;
        }
        // The backdrop leads and the rest follow at twice the speed with a delay. At c = 8, e is
        // 136, the panels stand at 144, 112, 80 and 48, and the back button and date at 16. At c =
        // 4, e is 68 and just the first panel has begun, at level 8.
        const int32_t e = c * 256 / 15;
        EXPECT_EQ(Mode(kBackdrop), SCN_MODE_BLEND);
        EXPECT_EQ(Level(kBackdrop), std::clamp(e, 0, 256));
        for (int32_t i = 0; i < 4; i++)
            EXPECT_EQ(Level(kPanel + i), std::clamp(2 * e - 128 - 32 * i, 0, 255));
        EXPECT_EQ(Level(kBack), std::clamp(2 * e - 256, 0, 255));
        EXPECT_EQ(Level(kDate), std::clamp(2 * e - 256, 0, 255));
        EXPECT_TRUE(DSP_GetGraphicDisp(2)) << "the scene stays visible behind the fade";
    }
}

TEST_F(SystemMenuTest, ReplayMonthZeroAndTheMapDimTheirItems) {
    struct Case {
        int32_t replay, month, day, mapState;
        const char* label;
        bool saveLoad, windowOff;
    };
    // The three causes act separately: a replay hides the date and dims items 0 and 1, month 0
    // hides the date but dims nothing, and map state 3 dims item 2 while the date stays readable.
    const Case cases[] = {
        {0, 3, 1, 0, "3A1B", true, true},
        {1, 3, 1, 0, "?A?B", false, true},
        {0, 0, 5, 0, "?A?B", true, true},
        {0, 4, 12, 3, "4A12B", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        Play.replay_mode = c.replay;
        ScriptFlags[0] = c.month;
        ScriptFlags[1] = c.day;
        GameMapEvents.state = c.mapState;
        SCN_OpenSystemMenu(0);
        ASSERT_NE(Gr(kDate).string, nullptr);
        EXPECT_STREQ(Gr(kDate).string, c.label);
        EXPECT_EQ(Gr(kDate).slot, 55);
        // A dimmed item loses its hit area as well as half its brightness, 64 against 128, so both
        // are checked together.
        for (int32_t i : {0, 1}) {
            EXPECT_EQ(SYS_IsHitAreaOn(1, i), c.saveLoad ? 1 : 0);
            EXPECT_EQ(Bright(kPanel + i), c.saveLoad ? 128 : 64);
        }
        EXPECT_EQ(SYS_IsHitAreaOn(1, 2), c.windowOff ? 1 : 0);
        EXPECT_EQ(Bright(kPanel + 2), c.windowOff ? 128 : 64);
        EXPECT_EQ(SYS_IsHitAreaOn(1, 3), 1);
        EXPECT_EQ(SYS_IsHitAreaOn(1, 4), 1);
        SCN_CloseSystemMenu();
        Play.replay_mode = 0;
    }
}

TEST_F(SystemMenuTest, ACloseWhileFadingInReversesFromTheLevelReached) {
    RunningEvent();
    Open(0);
    SCN_StartSystemMenuClose(15);
    EXPECT_EQ(SystemMenu.state, 1) << "nothing at counter 0";
    Frames(5);
    ASSERT_EQ(SystemMenu.fade, 5);
    SCN_StartSystemMenuClose(15);
    EXPECT_EQ(SystemMenu.state, 2);
    SCN_StartSystemMenuClose(15);
    EXPECT_EQ(SystemMenu.fade, 10) << "nothing while already fading out";
    // The close turned fade 5 into 15 - 5 = 10 and counts up from there. The next frame is 11, and
    // 256 - 11 * 256 / 15 = 69, a little below the 85 reached while fading in; fade 14 gives 18
    // and fade 15 closes the menu.
    for (int32_t want : {69, 52, 35, 18}) {
        Frame();
        EXPECT_EQ(Level(kBackdrop), want);
    }
    Frame();
    EXPECT_EQ(SCN_IsSystemMenuOpen(), 0);
    EXPECT_FALSE(DSP_IsGraphic(kBackdrop));
    EXPECT_EQ(ModeTable[0].mode, 1) << "back to the event";
    EXPECT_EQ(SYS_GetHitPage(), 0);
    EXPECT_TRUE(APP_IsScriptActive());
}

TEST_F(SystemMenuTest, WindowOffHidesTheMenuUntilTheNextClickOrCancel) {
    RunningEvent();
    PlainPicture(0, 1, 10);
    for (bool byCancel : {false, true}) {
        SCOPED_TRACE(byCancel);
        Open(0);
        Frames(15);
        ASSERT_EQ(SystemMenu.state, 3);
        // Item 2 is window off. The click changes the state to 4, and the graphics are checked one
        // frame later.
        Frame({2, true});
        EXPECT_EQ(SystemMenu.state, 4);
        Frame();
        for (int32_t g = kBackdrop; g <= kBack; g++) EXPECT_FALSE(DSP_GetGraphicDisp(g)) << g;
        EXPECT_TRUE(DSP_GetGraphicDisp(1)) << "the bare scene, without its half tone";
        EXPECT_FALSE(DSP_GetGraphicDisp(2));
        // Either action works with no area hovered, and the panels are back within the same frame.
        Frame(byCancel ? Actions{-1, false, true} : Actions{-1, true});
        EXPECT_EQ(SystemMenu.state, 3);
        EXPECT_TRUE(SCN_IsSystemMenuOpen());
        for (int32_t g = kBackdrop; g <= kBack; g++) EXPECT_TRUE(DSP_GetGraphicDisp(g)) << g;
        // The event is set up once, before the loop, so each pass must close the menu and the
        // screen and commit the mode change for the second pass to open from the event again.
        SCN_CloseSystemMenu();
        SCN_CloseSystemScreen();
        SCN_CommitGameModes();
    }
}

TEST_F(SystemMenuTest, AChosenPanelOpensItsScreenAndTheMenuTakesItBack) {
    struct Case {
        int32_t panel, gameState;
    };
    // Panel 2 is missing because it is window off and opens no screen; the others lead to
    // main-game states 5, 6 and 7.
    for (const Case c : {Case{0, 5}, Case{1, 6}, Case{3, 7}}) {
        SCOPED_TRACE(c.panel);
        Reset();
        RunningEvent();
        Open(0);
        Frames(15);
        Frame({c.panel, true});
        EXPECT_EQ(SystemMenu.state, 6);
        // The menu goes from 3 through 6 to 5, and back through 7 to 3. States 6 and 7 each last
        // ten frames, so nine leave the state as it was and the tenth moves it on.
        Frames(9);
        EXPECT_EQ(SystemMenu.state, 6) << "not before 10 frames";
        Frame();
        EXPECT_EQ(SystemMenu.state, 5);
        EXPECT_EQ(ModeTable[0].mode, c.gameState);
        EXPECT_EQ(c.panel == 3 ? SideOption.active : SaveList.active, 1);
        // The sub-screen uses hit page 2 and returns to page 1, which is the menu's own page.
        EXPECT_EQ(SaveListBases.page, 2);
        EXPECT_EQ(SaveListBases.returnPage, 1);
        if (c.panel != 3) {
            EXPECT_EQ(SaveList.mode, c.panel);
        }
        Frames(20);
        for (int32_t g = kBackdrop; g <= kDate; g++) EXPECT_FALSE(DSP_GetGraphicDisp(g)) << "hidden behind";
        Frame({-1, false, true}); // cancel leaves the sub-screen
        // The limit of 40 frames makes a screen that fails to close show up as a failed check
        // instead of an endless loop.
        for (int i = 0; i < 40 && SystemMenu.state == 5; i++) Frame();
        EXPECT_EQ(SystemMenu.state, 7);
        EXPECT_EQ(ModeTable[0].mode, 4);
        EXPECT_EQ(SYS_GetHitPage(), 1);
        Frames(9);
        EXPECT_EQ(SystemMenu.state, 7);
        Frame();
        EXPECT_EQ(SystemMenu.state, 3) << "choosing again";
        SCN_CloseSystemMenu();
    }
}

TEST_F(SystemMenuTest, ScreensOpenedDirectlyReturnToTheGame) {
    for (int32_t kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        Reset();
        RunningEvent();
        PlainPicture(0, 2, 10);
        Open(kind);
        // The three kinds give states 5, 6 and 7, the same as from the menu, but the menu is not
        // open, so cancel leads to the event in state 1.
        EXPECT_EQ(ModeTable[0].mode, 4 + kind);
        EXPECT_EQ(SCN_IsSystemMenuOpen(), 0);
        Frame();
        EXPECT_TRUE(DSP_GetGraphicDisp(2)) << "the scene shows while the screen fades";
        Frames(15);
        EXPECT_FALSE(DSP_GetGraphicDisp(2)) << "hidden while the screen is whole";
        Frame({-1, false, true});
        for (int i = 0; i < 40 && ModeTable[0].mode != 1; i++) Frame();
        EXPECT_EQ(ModeTable[0].mode, 1);
        EXPECT_TRUE(APP_IsScriptActive());
        EXPECT_TRUE(DSP_GetGraphicDisp(2));
        EXPECT_EQ(SaveList.active + SideOption.active, 0);
        EXPECT_EQ(SYS_GetHitPage(), 0);
    }
}

TEST_F(SystemMenuTest, TheSideOptionSetsTheChoiceAndShowsItBrighter) {
    SysConfig.side_option = 1;
    EXPECT_EQ(SCN_RunSideOption(), -1);
    SCN_OpenSideOption(66, 153, 34, 1, 0);
    EXPECT_EQ(SYS_GetHitPage(), 1);
    // The return value tells the phase: 1 while fading, 2 once whole, 0 on the call that finishes
    // the close and -1 when nothing is open. The fade takes fifteen calls, so fourteen return 1.
    for (int i = 1; i < 15; i++) EXPECT_EQ(SCN_RunSideOption(), 1) << i;
    EXPECT_EQ(Level(153), 14 * 256 / 15);
    EXPECT_EQ(SCN_RunSideOption(), 2);
    EXPECT_EQ(SideOption.state, 3);
    EXPECT_EQ(SCN_RunSideOption(), 2);
    // The option in force stands out at 192 against 128 for the others.
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(Bright(154 + i), i == 1 ? 192 : 128) << i;

    Press({2, true});
    EXPECT_EQ(SCN_RunSideOption(), 2);
    EXPECT_EQ(SysConfig.side_option, 2);
    EXPECT_EQ(SideOption.state, 3) << "choosing keeps the screen open";
    Press({2, true});
    EXPECT_EQ(SCN_RunSideOption(), 2);
    EXPECT_EQ(SysConfig.side_option, 2) << "the same choice again changes nothing";
    Press({2});
    SCN_RunSideOption();
    EXPECT_EQ(Bright(156), 192);
    EXPECT_EQ(Gr(156).src[0].y, 246 + 492 + 82) << "the hovered option's second row";

    Press({5, true}); // back
    EXPECT_EQ(SCN_RunSideOption(), 2);
    EXPECT_EQ(SideOption.state, 2);
    // SCN_RunSideOption is called directly here, without Frame() to clear the input, so a press
    // lasts until it is removed by hand.
    NoInput();
    for (int i = 1; i < 15; i++) EXPECT_EQ(SCN_RunSideOption(), 1);
    EXPECT_EQ(SCN_RunSideOption(), 0);
    EXPECT_EQ(SCN_RunSideOption(), -1);
    EXPECT_FALSE(DSP_IsGraphic(153));
    EXPECT_EQ(SYS_GetHitPage(), 0);

    // The choice lives in SysConfig until this call writes it to the file.
    SYS_SaveConfig();
    EXPECT_NE(dir_->ReadFile("game/CONFIG.ini").find("side_option=2"), std::string::npos);
}

TEST_F(SystemMenuTest, OperationsNoFlowReaches) {
    // The level meter over the music level of each side.
    SCN_OpenLevelMeter(120, 56);
    EXPECT_TRUE(DSP_IsBmp(56));
    EXPECT_EQ(DSP_GetBmpFormat(56), IMG_FORMAT_B);
    // The meter divides the level by 56, so these give 203 and 1000: the first is cut to 200, the
    // second is limited to 254 and then cut to 252.
    g_bgmSlots[g_currentBgmSlot].levelLeft = 56 * 203;
    g_bgmSlots[g_currentBgmSlot].levelRight = 56 * 1000;
    SCN_UpdateLevelMeter(1, 120, 49, 200);
    EXPECT_EQ(Gr(120).width, 200) << "cut to a multiple of 4";
    EXPECT_EQ(Gr(121).width, 252) << "limited to 254, then cut";
    EXPECT_EQ(Gr(121).corner[0].x, 418 - 252);
    EXPECT_EQ(Mode(120), SCN_MODE_ADD);
    EXPECT_EQ(Bright(120), 100);
    EXPECT_EQ(Level(122), 200);
    // With the left level at 0 the bar drops at once but the peak mark goes from 200 to 196.
    g_bgmSlots[g_currentBgmSlot].levelLeft = 0;
    SCN_UpdateLevelMeter(1, 120, 49, 200);
    EXPECT_EQ(Gr(122).corner[0].x, 164 + 196) << "the peak falls by 4 a frame";
    // The slot is global, so it is put back before the other checks.
    g_bgmSlots[g_currentBgmSlot] = BgmSlot{};

    SCN_OpenSystemMenu(0);
    EXPECT_EQ(SCN_IsSystemMenuOpen(), 1);
    SCN_ShowSystemMenu();
    SCN_HideSystemMenu();
    for (int32_t g = kBackdrop; g <= kDate; g++) EXPECT_FALSE(DSP_GetGraphicDisp(g));
    for (int32_t i = 0; i <= 4; i++) EXPECT_EQ(SYS_IsHitAreaOn(1, i), 0);
    SCN_CloseSystemMenu();
    EXPECT_EQ(SCN_IsSystemMenuOpen(), 0);

    BAK_SetScreenColor(10, 20, 30);
    int32_t r = 0, g = 0, b = 0;
    BAK_GetScreenColor(&r, &g, &b);
    // Each part lands in its own pair of digits: 100000 + 2000 + 30.
    EXPECT_EQ(r * 10000 + g * 100 + b, 102030);
    BAK_GetScreenColor(nullptr, nullptr, nullptr);
    SCN_SystemMenuNop();
    SCN_OptionNop();

    RunningEvent();
    ASSERT_TRUE(dir_->MakeDir("game/err"));
    SCN_WriteErrorSave("crash");
    // The exact size ties the test to the save layout; a change of the layout must change this
    // number too.
    EXPECT_EQ(dir_->ReadFile("game/err/crash.sav").size(), 30952u);
    // From game/err this name would lead to game/up.sav, so reading nothing there shows that the
    // save did not land outside its folder.
    SCN_WriteErrorSave("../up");
    EXPECT_EQ(dir_->ReadFile("game/up.sav"), "");
}

} // namespace
