/*
 * Drives the input module through its feed functions and checks what the queries give back. The
 * module keeps one state for the whole process, so the fixture resets it around each test, and the
 * order of feeds and queries within a test matters because QueryKey clears the tapped mark it
 * reports. The code table at the end needs no fixture, as it looks at constants alone.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

namespace in = plat::input;

// Resetting on both sides keeps a held key, an unread tap or a pending cursor move from leaking
// into or out of a test.
class InputTest : public ::testing::Test {
  protected:
    void SetUp() override { in::Reset(); }
    void TearDown() override { in::Reset(); }
};

TEST_F(InputTest, TapBetweenQueriesIsSeenOnce) {
    in::FeedKey(in::vk::Return, true);
    in::FeedKey(in::vk::Return, false);
    in::KeyQuery q = in::QueryKey(in::vk::Return);
    EXPECT_FALSE(q.down);
    EXPECT_TRUE(q.tapped);
    EXPECT_TRUE(q.Any());
    // The first query consumed the tap and the key is already up, so nothing is left to report.
    EXPECT_FALSE(in::QueryKey(in::vk::Return).Any());
}

TEST_F(InputTest, HeldKeyStaysDownButTapsOnlyOnce) {
    in::FeedKey(in::vk::Up, true);
    // This query clears the mark of the first press, so a tap seen below could come from nothing
    // but the repeated feed.
    EXPECT_TRUE(in::QueryKey(in::vk::Up).tapped);
    in::FeedKey(in::vk::Up, true); // auto-repeat from the window system is not a new press
    in::KeyQuery q = in::QueryKey(in::vk::Up);
    EXPECT_TRUE(q.down);
    EXPECT_FALSE(q.tapped);
    EXPECT_TRUE(in::IsKeyDown(in::vk::Up));
    EXPECT_EQ(in::KeyboardSnapshot()[in::vk::Up], 0x80);
    EXPECT_EQ(in::KeyboardSnapshot()[in::vk::Down], 0);
}

TEST_F(InputTest, SidedModifiersDriveTheGenericCode) {
    in::FeedKey(in::vk::LShift, true);
    in::FeedKey(in::vk::RShift, true);
    in::FeedKey(in::vk::LShift, false);
    EXPECT_TRUE(in::IsKeyDown(in::vk::Shift)); // right side still down
    in::FeedKey(in::vk::RShift, false);
    EXPECT_FALSE(in::IsKeyDown(in::vk::Shift));
    // The tap is still there because IsKeyDown, used above, does not clear it.
    EXPECT_TRUE(in::QueryKey(in::vk::Shift).tapped);
}

TEST_F(InputTest, ReleaseAllKeepsRecordedTaps) {
    in::FeedKey(in::vk::A, true);
    in::FeedKey(in::vk::LButton, true);
    in::ReleaseAll();
    EXPECT_FALSE(in::IsKeyDown(in::vk::A));
    EXPECT_FALSE(in::IsKeyDown(in::vk::LButton));
    EXPECT_TRUE(in::QueryKey(in::vk::A).tapped);
}

TEST_F(InputTest, CodesOutsideTheTableAreIgnored) {
    // -1 and 256 are the nearest codes on either side of the valid range 0..255.
    for (int code : {-1, 256, 100000}) {
        in::FeedKey(code, true);
        EXPECT_FALSE(in::QueryKey(code).Any());
        EXPECT_FALSE(in::IsKeyDown(code));
    }
}

TEST_F(InputTest, PointerAndCursorRequests) {
    // Negative client coordinates are kept as fed, not clamped to 0.
    in::FeedPointer(-5, 700);
    EXPECT_EQ(in::CursorPos().x, -5);
    EXPECT_EQ(in::CursorPos().y, 700);
    in::Point to;
    EXPECT_FALSE(in::TakeCursorMove(&to));
    in::SetCursorPos(10, 20);
    // The new position is visible before the host has taken the move.
    EXPECT_EQ(in::CursorPos().x, 10);
    ASSERT_TRUE(in::TakeCursorMove(&to));
    EXPECT_EQ(to.x, 10);
    EXPECT_EQ(to.y, 20);
    EXPECT_FALSE(in::TakeCursorMove(&to));

    // The count starts at 0 after Reset, so one hide gives -1 (hidden) and one show brings it back
    // to 0 (visible).
    EXPECT_TRUE(in::CursorVisible());
    EXPECT_EQ(in::ShowCursor(false), -1);
    EXPECT_FALSE(in::CursorVisible());
    EXPECT_EQ(in::ShowCursor(true), 0);
    EXPECT_TRUE(in::CursorVisible());
    EXPECT_FALSE(in::ButtonsSwapped());
}

// The key table of the engine stores these codes; they must not drift.
TEST(InputCodes, FixedValues) {
    // Rows with an offset check the ends of the runs: F1 + 11 is F12 (0x7B), Digit0 + 9 is the
    // digit 9 (0x39), A + 25 is Z (0x5A).
    struct {
        int code, value;
    } table[] = {{in::vk::Up, 0x26},       {in::vk::Down, 0x28},     {in::vk::Left, 0x25},
                 {in::vk::Right, 0x27},    {in::vk::Return, 0x0D},   {in::vk::Space, 0x20},
                 {in::vk::Backspace, 8},   {in::vk::Control, 0x11},  {in::vk::Shift, 0x10},
                 {in::vk::Alt, 0x12},      {in::vk::Tab, 9},         {in::vk::Escape, 0x1B},
                 {in::vk::PageUp, 0x21},   {in::vk::PageDown, 0x22}, {in::vk::End, 0x23},
                 {in::vk::Home, 0x24},     {in::vk::F1 + 11, 0x7B},  {in::vk::Digit0 + 9, 0x39},
                 {in::vk::Numpad0, 0x60},  {in::vk::A + 25, 0x5A},   {in::vk::NonConvert, 0x1D},
                 {in::vk::LButton, 1},     {in::vk::RButton, 2},     {in::vk::MButton, 4},
                 {in::vk::CapsLock, 0x14}, {in::vk::NumLock, 0x90},  {in::vk::ScrollLock, 0x91}};
    for (auto& row : table) EXPECT_EQ(row.code, row.value);
}

TEST_F(InputTest, FocusLockTogglesAndJoystickAreFedAndReset) {
    EXPECT_FALSE(in::HasFocus());
    in::FeedFocus(true);
    EXPECT_TRUE(in::HasFocus());
    in::FeedLockToggles(false, true, true);
    EXPECT_FALSE(in::IsKeyToggled(in::vk::CapsLock));
    EXPECT_TRUE(in::IsKeyToggled(in::vk::NumLock));
    EXPECT_TRUE(in::IsKeyToggled(in::vk::ScrollLock));
    EXPECT_FALSE(in::IsKeyToggled(in::vk::Space));
    in::JoystickState js;
    js.x = 17;
    EXPECT_FALSE(in::GetJoystick(&js));
    EXPECT_EQ(js.x, 17u); // "no joystick" leaves the output alone
    in::JoystickState fed;
    fed.x = 0;
    fed.y = 65535;
    // 0x5 sets bits 0 and 2, which are buttons 1 and 3.
    fed.buttons = 0x5;
    in::FeedJoystick(fed);
    ASSERT_TRUE(in::GetJoystick(&js));
    EXPECT_EQ(js.x, 0u);
    EXPECT_EQ(js.y, 65535u);
    EXPECT_EQ(js.buttons, 0x5u);
    in::FeedJoystickGone();
    EXPECT_FALSE(in::GetJoystick(nullptr));
    // Attached again so that Reset has a joystick to remove; focus and Num Lock are still on from
    // above.
    in::FeedJoystick(fed);
    in::Reset();
    EXPECT_FALSE(in::HasFocus());
    EXPECT_FALSE(in::IsKeyToggled(in::vk::NumLock));
    EXPECT_FALSE(in::GetJoystick(nullptr));
}
