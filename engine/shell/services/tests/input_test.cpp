/*
 * Drives the engine's input services with synthetic keys, pointer positions and wheel deltas, and
 * checks what one frame makes of them. Input is fed to the platform layer first; Frame() then
 * polls keyboard and mouse and derives the game actions, so a feed has no effect until the next
 * Frame(). Results land in globals such as KeyState, GameInput and HitAreas, and settings come
 * from Play, SysConfig and DebugConfig. Because that state outlives a test, it is reset before and
 * after each one, and some tests call SetUp() again midway to start over.
 */
#include "engine/shell/services/input.h"

#include "engine/shell/services/config.h"
#include "engine/shell/services/state.h"
#include "platform/input/input.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace vk = plat::input::vk;

class InputTest : public ::testing::Test {
  protected:
    // Also called inside tests as a full restart. The pointer goes to the middle of the 800x600
    // screen, so mouse checks start well away from the edges, where the inside tests differ.
    void SetUp() override {
        plat::input::Reset();
        tk::ResetScene();
        SYS_InitMouse(800, 600);
        plat::input::FeedPointer(400, 300);
        Frame(); // the polls read only when this and the previous poll were active
    }
    void TearDown() override {
        plat::input::Reset();
        tk::ResetScene();
    }

    // One engine frame. The polls must come before SYS_UpdateGameInput, which turns their results
    // into actions; in the reverse order the actions would lag a frame behind the keys. Passing 0
    // plays a frame of an inactive window.
    static void Frame(int32_t active = 1) {
        SYS_PollKeyboard(active);
        SYS_PollMouse(nullptr, active);
        SYS_UpdateGameInput();
    }
    // Both edges arrive before the next poll, so the key is already up when the poll runs; the
    // poll must still report it for one frame.
    static void Tap(int code) {
        plat::input::FeedKey(code, true);
        plat::input::FeedKey(code, false);
    }
    static void Down(int code) { plat::input::FeedKey(code, true); }
    static void Up(int code) { plat::input::FeedKey(code, false); }
};

TEST_F(InputTest, KeyTable) {
    EXPECT_EQ(kKeyCodes[KEY_UP], 0x26);
    EXPECT_EQ(kKeyCodes[KEY_RETURN], 0x0D);
    EXPECT_EQ(kKeyCodes[KEY_ESC], 0x1B);
    EXPECT_EQ(kKeyCodes[KEY_HOME], 0x24);
    EXPECT_EQ(kKeyCodes[KEY_F1 + 11], 0x7B);
    EXPECT_EQ(kKeyCodes[KEY_0 + 9], 0x39);
    EXPECT_EQ(kKeyCodes[KEY_NUM0], 0x60);
    EXPECT_EQ(kKeyCodes[KEY_A + 25], 0x5A);
    // Index 0 is left out of the check; from 1 upwards each key needs a code, since a zero entry
    // could never match a real key.
    for (int i = 1; i < kKeyCount; ++i) EXPECT_NE(kKeyCodes[i], 0) << i;
}

TEST_F(InputTest, ATapBetweenTwoPollsIsHeldAndPressedOnce) {
    Tap(vk::Return);
    Frame();
    EXPECT_EQ(KeyState.held[KEY_RETURN], 1);
    EXPECT_EQ(KeyState.pressed[KEY_RETURN], 1);
    EXPECT_EQ(GameInput.decide, 1);
    EXPECT_EQ(AVG_IsFreeClick(), 1);
    // Nothing was fed since the last poll, so the tap must be gone: a tap lasts exactly one frame.
    Frame();
    EXPECT_EQ(KeyState.held[KEY_RETURN], 0);
    EXPECT_EQ(GameInput.decide, 0);
}

// Repeat fires on the first frame of a hold, is silent for frames 2 to 14, then fires on each
// checked frame from 15 on.
TEST_F(InputTest, HoldingRepeatsInTheFirstFrameAndFromTheFifteenth) {
    Down(vk::PageUp);
    Down(vk::LButton);
    plat::input::FeedPointer(10, 10);
    for (int frame = 1; frame <= 20; ++frame) {
        Frame();
        const int expected = (frame == 1 || frame >= 15) ? 1 : 0;
        // The left button is held too, so decide-held keeps the page keys quiet: check the key's repeat.
        EXPECT_EQ(KeyState.repeat[KEY_PAGEUP], expected) << frame;
        EXPECT_EQ(SYS_MouseRepeat(MOUSE_LEFT), expected) << frame;
        // The hold counter stops at 15 instead of running on, so at frame 20 it still reads 15 and
        // the repeat condition stays true.
        EXPECT_EQ(KeyState.count[KEY_PAGEUP], frame < 15 ? frame : 15);
        EXPECT_EQ(GameInput.pageUp, 0);
    }
    // Letting go of the button lifts the decide-held block in the same frame. Page Up has been
    // down for over 15 frames, so its repeat gets through at once.
    Up(vk::LButton);
    Frame();
    EXPECT_EQ(SYS_MouseReleased(MOUSE_LEFT), 1);
    EXPECT_EQ(GameInput.pageUp, 1);

    // Clears the hold counters; without it the Page Up hold above would carry on instead of
    // starting again at frame 1. This time no button is down to silence the page action.
    SetUp();
    Down(vk::PageUp);
    for (int frame = 1; frame <= 16; ++frame) {
        Frame();
        EXPECT_EQ(GameInput.pageUp, (frame == 1 || frame >= 15) ? 1 : 0) << frame;
    }
}

// Table of which action wins when several inputs arrive in one frame. Cancel beats decide, either
// of them beats skip, Home beats End, and Page Up beats Page Down. A held decide key silences End
// and the wheel even though decide itself reads 0, because it was pressed a frame earlier.
TEST_F(InputTest, ActionRulesAndConflicts) {
    struct Case {
        const char* name;
        std::vector<int> held;   // keys held from the frame before
        std::vector<int> tapped; // keys tapped before the frame
        int16_t wheel;
        GameInputT expect; // only the fields checked below
    };
    // Arguments follow the order of the checks in the loop below; fields not listed stay 0 and are
    // not compared.
    auto G = [](int decide, int cancel, int skipHeld, int skipToggle, int end, int home, int pageUp,
                int pageDown) {
        GameInputT g{};
        g.decide = decide;
        g.cancel = cancel;
        g.skipHeld = skipHeld;
        g.skipToggle = skipToggle;
        g.end = end;
        g.home = home;
        g.pageUp = pageUp;
        g.pageDown = pageDown;
        return g;
    };
    const Case cases[] = {
        {"Alt+Return", {vk::Alt}, {vk::Return}, 0, G(0, 0, 0, 0, 0, 0, 0, 0)},
        {"Return and Esc", {}, {vk::Return, vk::Escape}, 0, G(0, 1, 0, 0, 0, 0, 0, 0)},
        {"Backspace cancels", {}, {vk::Backspace}, 0, G(0, 1, 0, 0, 0, 0, 0, 0)},
        {"decide with skip", {vk::Control}, {vk::Return, vk::Shift}, 0, G(1, 0, 0, 0, 0, 0, 0, 0)},
        {"cancel with skip", {vk::Control}, {vk::Escape, vk::Shift}, 0, G(0, 1, 0, 0, 0, 0, 0, 0)},
        {"skip alone", {vk::Control}, {vk::Shift}, 0, G(0, 0, 1, 1, 0, 0, 0, 0)},
        {"End and Home", {}, {vk::End, vk::Home}, 0, G(0, 0, 0, 0, 0, 1, 0, 0)},
        {"End with decide held", {vk::Return}, {vk::End}, 0, G(0, 0, 0, 0, 0, 0, 0, 0)},
        {"Page Up and Page Down", {}, {vk::PageUp, vk::PageDown}, 0, G(0, 0, 0, 0, 0, 0, 1, 0)},
        {"wheel up", {}, {}, 120, G(0, 0, 0, 0, 0, 0, 1, 0)},
        {"wheel down", {}, {}, -120, G(0, 0, 0, 0, 0, 0, 0, 1)},
        {"wheel down beats Page Up", {}, {vk::PageUp}, -120, G(0, 0, 0, 0, 0, 0, 0, 1)},
        {"wheel with decide held", {vk::Return}, {}, 120, G(0, 0, 0, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh start, or keys still down from the previous case would count as
        // held.
        SetUp();
        for (int k : c.held) Down(k);
        // This frame uses up the press of the held keys, so in the next one they are held but no
        // longer newly pressed. With Alt+Return, Alt is down before Return arrives, and decide
        // must stay 0.
        Frame();
        for (int k : c.tapped) Tap(k);
        // Added after the first frame on purpose: a poll takes the collected wheel movement, so an
        // earlier delta would be gone before the frame under test.
        if (c.wheel) SYS_AddWheel(c.wheel);
        Frame();
        const GameInputT& g = GameInput;
        EXPECT_EQ(g.decide, c.expect.decide) << c.name;
        EXPECT_EQ(g.cancel, c.expect.cancel) << c.name;
        EXPECT_EQ(g.skipHeld, c.expect.skipHeld) << c.name;
        EXPECT_EQ(g.skipToggle, c.expect.skipToggle) << c.name;
        EXPECT_EQ(g.end, c.expect.end) << c.name;
        EXPECT_EQ(g.home, c.expect.home) << c.name;
        EXPECT_EQ(g.pageUp, c.expect.pageUp) << c.name;
        EXPECT_EQ(g.pageDown, c.expect.pageDown) << c.name;
    }
}

// With the setting at 0 the middle button hides; at 1 it holds skip instead.
TEST_F(InputTest, MiddleButtonFollowsTheWheelSetting) {
    SysConfig.wheel = 0;
    Tap(vk::MButton);
    Frame();
    EXPECT_EQ(GameInput.hide, 1);
    EXPECT_EQ(GameInput.skipHeld, 0);
    SysConfig.wheel = 1;
    Down(vk::MButton);
    Frame();
    EXPECT_EQ(GameInput.hide, 0);
    EXPECT_EQ(GameInput.skipHeld, 1);
    // The skipHeld of 1 is left over from the frame before, and hide stays 0 although Space was
    // tapped.
    SysConfig.wheel = 5; // any other value leaves the three as they were
    Tap(vk::Space);
    Frame();
    EXPECT_EQ(GameInput.hide, 0);
    EXPECT_EQ(GameInput.skipHeld, 1);
}

// The digit row and the numeric pad feed the same digit array: 3 comes from the row, 7 from the
// pad.
TEST_F(InputTest, ArrowsAndDigits) {
    Tap(vk::Digit0 + 3);
    Tap(vk::Numpad0 + 7);
    Down(vk::Left);
    Frame();
    EXPECT_EQ(GameInput.digit[3], 1);
    EXPECT_EQ(GameInput.digit[7], 1);
    EXPECT_EQ(GameInput.digit[0], 0);
    EXPECT_EQ(GameInput.left, 1);
    // Left is still down, yet its action is back to 0 in the second frame.
    Frame();
    EXPECT_EQ(GameInput.left, 0);
}

TEST_F(InputTest, OneButtonModeKeepsTheFirstButton) {
    // The argument reads the opposite way to the name: 0 turns one-button mode on, 1 lets both
    // buttons count.
    SYS_SetMouseExclusive(0);
    Down(vk::LButton);
    Frame();
    EXPECT_EQ(SYS_MousePressed(MOUSE_LEFT), 1);
    // The left button came first and is still down, so the right one is masked completely,
    // including the cancel it would give.
    Down(vk::RButton);
    Frame();
    EXPECT_EQ(SYS_MousePressed(MOUSE_RIGHT), 0);
    EXPECT_EQ(SYS_MouseHeld(MOUSE_RIGHT), 0);
    EXPECT_EQ(GameInput.cancel, 0);
    // Once the left button is up, the right one, physically down since the frame before, counts as
    // newly pressed now, and cancel follows from that.
    Up(vk::LButton);
    Frame();
    EXPECT_EQ(SYS_MouseReleased(MOUSE_LEFT), 1);
    EXPECT_EQ(SYS_MousePressed(MOUSE_RIGHT), 1);
    EXPECT_EQ(GameInput.cancel, 1);

    SYS_SetMouseExclusive(1);
    Down(vk::LButton);
    Frame();
    EXPECT_EQ(SYS_MouseHeld(MOUSE_LEFT), 1);
    EXPECT_EQ(SYS_MouseHeld(MOUSE_RIGHT), 1);
}

TEST_F(InputTest, MenuBlockClearsTheActionsForItsFrames) {
    // Each frame counts this down by one, so four frames bring it to 0. Meanwhile decide and end
    // are cleared, but skipToggle still passes.
    MenuBlockCount = 4;
    for (int frame = 0; frame < 4; ++frame) {
        // Taps in two frames running read as a held key, so press only every other frame.
        const bool press = frame % 2 == 0;
        if (press) {
            Tap(vk::Return);
            Tap(vk::Shift);
            Tap(vk::End);
        }
        Frame();
        EXPECT_EQ(GameInput.decide, 0) << frame;
        EXPECT_EQ(GameInput.end, 0) << frame;
        EXPECT_EQ(GameInput.skipToggle, press ? 1 : 0) << frame;
    }
    EXPECT_EQ(MenuBlockCount, 0);
    // The last blocked frame had no tap, so this one is a fresh press rather than the continuation
    // of a hold.
    Tap(vk::Return);
    Frame();
    EXPECT_EQ(GameInput.decide, 1);
}

// Demo mode suppresses cancel, hide, held skip and the wheel's page action together, although an
// input for each is fed.
TEST_F(InputTest, DemoModeAndTheSkipLock) {
    Play.demo_mode = 1;
    Down(vk::Control);
    Tap(vk::Escape);
    Tap(vk::Space);
    SYS_AddWheel(-120);
    Frame();
    EXPECT_EQ(GameInput.cancel, 0);
    EXPECT_EQ(GameInput.hide, 0);
    EXPECT_EQ(GameInput.skipHeld, 0);
    EXPECT_EQ(GameInput.pageDown, 0);

    Play.demo_mode = 0;
    // Control is still down from the demo part, so held skip would show here if the lock did not
    // stop it; the Shift tap tests the toggle in the same way.
    Play.cut_lock = 1;
    Tap(vk::Shift);
    Frame();
    EXPECT_EQ(GameInput.skipHeld, 0);
    EXPECT_EQ(GameInput.skipToggle, 0);
}

TEST_F(InputTest, DiscardOnceSwallowsTheMenuClick) {
    // The click falls into the discarded poll and is lost, not postponed: the following frame
    // reads 0 as well, and only a new tap registers.
    SYS_DiscardMouseOnce();
    Tap(vk::LButton);
    Frame();
    EXPECT_EQ(SYS_MousePressedRaw(MOUSE_LEFT), 0);
    Frame();
    EXPECT_EQ(SYS_MousePressedRaw(MOUSE_LEFT), 0);
    Tap(vk::LButton);
    Frame();
    EXPECT_EQ(SYS_MousePressed(MOUSE_LEFT), 1);
}

// Buttons and hit areas use different inside tests. At x 0 a button press counts but the area
// lookup finds nothing; at x 800 the guarded button reads 0 while the lookup still finds the area.
// The area spans 900x700, so its own bounds never decide the result.
TEST_F(InputTest, InsideTestsAtTheScreenEdges) {
    SYS_SetHitAreaId(0, 0, 0x12345, 0, 0, 900, 700, 1);
    plat::input::FeedPointer(0, 300);
    Down(vk::LButton);
    Frame();
    EXPECT_EQ(SYS_MousePressed(MOUSE_LEFT), 1);
    EXPECT_EQ(SYS_GetHitArea(-1), -1);
    // The click is free because no area was found under it, even though the rectangle starts at x
    // 0.
    EXPECT_EQ(AVG_IsFreeClick(), 1);
    int32_t px, py;
    SYS_GetPressPos(MOUSE_LEFT, &px, &py);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 300);

    plat::input::FeedPointer(800, 300);
    Frame();
    EXPECT_EQ(SYS_MouseHeld(MOUSE_LEFT), 0);
    EXPECT_EQ(SYS_MouseHeldRaw(MOUSE_LEFT), 1);
    EXPECT_EQ(SYS_GetHitArea(-1), 0x2345); // the low 16 bits of the id
    EXPECT_EQ(SYS_GetHitArea(0), -1);      // the button condition uses the guarded accessor
    Up(vk::LButton);
    Frame();
    SYS_GetPressPos(MOUSE_LEFT, &px, &py);
    EXPECT_EQ(px, -1);
    EXPECT_EQ(py, -1);
}

// The first argument of SYS_GetHitArea sets a button condition and -1 asks for position alone; the
// other codes used are explained beside their checks.
TEST_F(InputTest, HitAreasPagesAndLookups) {
    SYS_SetHitArea(2, 5, 100, 100, 50, 20, 1);
    SYS_SetHitArea(2, 6, 100, 100, 50, 20, 1); // overlapping: the lower index wins
    SYS_SetHitPage(2);
    // The last pixel inside both areas: 100 + 50 - 1 = 149 and 100 + 20 - 1 = 119.
    plat::input::FeedPointer(149, 119);
    Tap(vk::RButton);
    Frame();
    EXPECT_EQ(SYS_GetHitArea(-1), 5);
    EXPECT_EQ(SYS_GetHitArea(1), 5);  // right pressed
    EXPECT_EQ(SYS_GetHitArea(0), -1); // left not pressed
    EXPECT_EQ(SYS_GetHitArea(9), 5);  // right repeating
    EXPECT_EQ(SYS_GetHitArea(16), -1);
    EXPECT_EQ(SYS_GetHitAreaOn(-1, 2), 5);
    EXPECT_EQ(SYS_GetHitAreaOn(-1, 3), -1);

    plat::input::FeedPointer(150, 119); // x0 + width is outside
    Frame();
    EXPECT_EQ(SYS_GetHitArea(-1), -1);

    // Switching off index 5 uncovers index 6 beneath it. The rectangle of 5 can still be read
    // afterwards, so disabling keeps the geometry.
    SYS_EnableHitArea(2, 5, 0);
    plat::input::FeedPointer(120, 110);
    Frame();
    EXPECT_EQ(SYS_GetHitArea(-1), 6);
    int32_t x, y, w, h;
    EXPECT_EQ(SYS_GetHitAreaRect(2, 5, &x, &y, &w, &h), 0);
    EXPECT_EQ(w, 50);
    SYS_ClearHitPage(2);
    EXPECT_EQ(SYS_IsHitAreaOn(2, 6), 0);

    SYS_SetHitArea(2, 6, 10, 20, 30, 40, 1);
    // The cursor goes to the bottom left pixel of the area: x 10, y 20 + 40 - 1 = 59.
    SYS_MoveCursorToArea(nullptr, 2, 6);
    plat::input::Point p = plat::input::CursorPos();
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 59);
    SYS_MoveCursorToArea(nullptr, 2, -1);
    SYS_ClearAllHitAreas();
    SYS_MoveCursorToArea(nullptr, 2, 6); // disabled: stays
    EXPECT_EQ(plat::input::CursorPos().y, 59);
}

TEST_F(InputTest, HitAreaNumbersOutOfRange) {
    plat::ScopedDebugCapture debug;
    SYS_SetHitArea(48, 0, 0, 0, 10, 10, 1);
    SYS_SetHitArea(0, 64, 0, 0, 10, 10, 1);
    SYS_SetHitAreaId(-1, 0, 1, 0, 0, 10, 10, 1);
    SYS_EnableHitArea(0, -1, 1);
    SYS_ClearHitPage(48);
    SYS_SetHitPage(-1);
    EXPECT_EQ(SYS_GetHitPage(), 0);
    EXPECT_EQ(SYS_IsHitAreaOn(48, 0), 0);
    EXPECT_EQ(SYS_IsHitAreaOn(0, 64), 0);
    EXPECT_EQ(SYS_GetHitAreaOn(-1, 48), -1);
    // An index past the end of a row would land in the next page, so the whole table is searched
    // for a stray write.
    for (int p = 0; p < kHitPages; ++p)
        for (int i = 0; i < kHitAreasPerPage; ++i) ASSERT_EQ(HitAreas[p][i].enabled, 0);
    EXPECT_NE(debug.Text().find("SYS_SetHitArea: hit-area page 48"), std::string::npos) << debug.Text();
    EXPECT_NE(debug.Text().find("SYS_SetHitArea: hit-area index 64"), std::string::npos);
    EXPECT_NE(debug.Text().find("SYS_SetHitPage: hit-area page -1"), std::string::npos);
}

// history[0] is the newest letter, stored in lower case. A word is compared without regard to
// case, its last letter against the newest entry, and a match empties the history, so the same
// typing cannot match twice.
TEST_F(InputTest, TypedLetters) {
    Tap('M');
    Frame();
    Tap('N');
    Frame();
    EXPECT_EQ(KeyState.history[0], 'n');
    EXPECT_EQ(KeyState.history[1], 'm');
    EXPECT_EQ(SYS_TypedWord("xn"), 0);
    EXPECT_EQ(SYS_TypedWord("MN"), 1);
    EXPECT_EQ(KeyState.history[0], 0);
    EXPECT_EQ(SYS_TypedWord("mn"), 0);

    Tap('A');
    Tap('Z'); // one letter a frame: the highest index
    Frame();
    EXPECT_EQ(KeyState.history[0], 'z');
    EXPECT_EQ(KeyState.history[1], 0);
}

TEST_F(InputTest, NothingIsSeenFromAnInactiveWindow) {
    Down(vk::Space);
    Frame(0);
    EXPECT_EQ(KeyState.held[KEY_SPACE], 0);
    // Input fed while the window is inactive must be dropped, not kept for the first frame that
    // reads again.
    Tap(vk::Return);
    Tap(vk::LButton);
    Frame(0);
    Up(vk::Space);
    Frame(1); // the first active poll after an inactive one still reads nothing
    Frame(1);
    EXPECT_EQ(KeyState.pressed[KEY_RETURN], 0);
    EXPECT_EQ(KeyState.pressed[KEY_SPACE], 0);
    EXPECT_EQ(SYS_MousePressedRaw(MOUSE_LEFT), 0);
    EXPECT_EQ(GameInput.decide, 0);
}

// 30000 + 30000 wraps to 60000 - 65536 = -5536, so two upward turns come out as a page down. The
// poll takes the sum and starts again from 0.
TEST_F(InputTest, WheelAccumulatorIsSixteenBits) {
    SYS_AddWheel(30000);
    SYS_AddWheel(30000);
    Frame();
    EXPECT_EQ(SYS_GetWheel(), static_cast<int16_t>(60000));
    EXPECT_EQ(GameInput.pageDown, 1);
    Frame();
    EXPECT_EQ(SYS_GetWheel(), 0);
}

TEST_F(InputTest, DebugFastKeyOnlyInDebugMode) {
    Down(vk::NonConvert);
    Frame();
    EXPECT_EQ(Play.fast_key, 0);
    // The key was down before debug mode came on and still takes effect, so fast_key follows the
    // held state and not the moment of pressing.
    DebugConfig.debug = 1;
    Frame();
    EXPECT_EQ(Play.fast_key, 1);
    Up(vk::NonConvert);
    Frame();
    EXPECT_EQ(Play.fast_key, 0);
}

TEST_F(InputTest, CursorAndGridHelpers) {
    plat::input::FeedPointer(125, 47);
    Frame();
    // Squared distance from the screen centre: 400 - 125 = 275 across and 300 - 47 = 253 down.
    EXPECT_EQ(SYS_GetCursorDist2(), 275 * 275 + 253 * 253);
    int32_t c, r;
    // Cells are 10x5 from (100, 40), 3 columns by 2 rows: (125 - 100) / 10 = 2 and (47 - 40) / 5 =
    // 1. With 2 columns, column 2 is outside, and then both outputs become -1, though the row
    // would fit.
    EXPECT_EQ(SYS_CursorInGrid(&c, &r, 100, 40, 10, 5, 3, 2), 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(SYS_CursorInGrid(&c, &r, 100, 40, 10, 5, 2, 2), 0);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(r, -1);
    // Cells of 10x4 with gaps of 5 and 2 from (100, 40): x 125 falls into the gap after column 1, y 47 into
    // row 1; from x0 = 101 it is the last pixel of column 1.
    EXPECT_EQ(SYS_CursorInGapGrid(&c, &r, 100, 40, 10, 4, 5, 2, 4, 4), 0);
    // Here each axis is reported by itself: the column is -1 while the row keeps its value, unlike
    // in SYS_CursorInGrid.
    EXPECT_EQ(c, -1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(SYS_CursorInGapGrid(&c, &r, 101, 40, 10, 4, 5, 2, 4, 4), 1);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 1);

    SYS_ShowCursor(0);
    EXPECT_FALSE(plat::input::CursorVisible());
    SYS_ShowCursor(1);
    EXPECT_TRUE(plat::input::CursorVisible());
}

} // namespace
