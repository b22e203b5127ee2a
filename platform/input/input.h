// Keyboard and mouse state for per-frame polling.
//
// The host feeds key, button and pointer events into this module as they arrive (on the window thread);
// the engine reads the state once per frame. A query reports a key as "down now" and, separately, as
// "went down since the previous query of that key", so a key tapped and released between two polls is
// still seen once. Tests drive the module with the same feed functions the host uses.
#pragma once

#include <array>
#include <cstdint>

namespace plat::input {

// Virtual-key codes. These numbers are fixed by data outside the program: the settings files store key
// codes, and the engine's 74-entry key table lists them. Only the codes the programs use are named.
namespace vk {
constexpr int LButton = 0x01;
constexpr int RButton = 0x02;
constexpr int MButton = 0x04;
constexpr int Backspace = 0x08;
constexpr int Tab = 0x09;
constexpr int Return = 0x0D;
constexpr int Shift = 0x10;
constexpr int Control = 0x11;
constexpr int Alt = 0x12;
constexpr int Pause = 0x13;
constexpr int CapsLock = 0x14;
constexpr int Escape = 0x1B;
constexpr int NonConvert = 0x1D; // the debug fast key
constexpr int Space = 0x20;
constexpr int PageUp = 0x21;
constexpr int PageDown = 0x22;
constexpr int End = 0x23;
constexpr int Home = 0x24;
constexpr int Left = 0x25;
constexpr int Up = 0x26;
constexpr int Right = 0x27;
constexpr int Down = 0x28;
constexpr int Insert = 0x2D;
constexpr int Delete = 0x2E;
constexpr int Digit0 = 0x30;  // Digit0 + n for digit n (0..9)
constexpr int A = 0x41;       // A + n for the n-th letter (0..25)
constexpr int Numpad0 = 0x60; // Numpad0 + n for keypad digit n (0..9)
constexpr int Multiply = 0x6A;
constexpr int Add = 0x6B;
constexpr int Subtract = 0x6D;
constexpr int Decimal = 0x6E;
constexpr int Divide = 0x6F;
constexpr int F1 = 0x70; // F1 + n - 1 for Fn (1..12)
constexpr int NumLock = 0x90;
constexpr int ScrollLock = 0x91;
constexpr int LShift = 0xA0;
constexpr int RShift = 0xA1;
constexpr int LControl = 0xA2;
constexpr int RControl = 0xA3;
constexpr int LAlt = 0xA4;
constexpr int RAlt = 0xA5;
} // namespace vk

constexpr int kKeyCount = 256; // codes run 0..255; anything else is ignored

// Result of querying one key or button.
struct KeyQuery {
    bool down = false;   // held at the moment of the query
    bool tapped = false; // went down since the previous query of this code (cleared by the query)
    bool Any() const { return down || tapped; }
};

// ---- feeding (host events, tests) ----
// A key or button went down or up. Left/right variants also drive the generic Shift/Control/Alt code.
void FeedKey(int code, bool down);
// Pointer moved; position in client coordinates of the main window.
void FeedPointer(int x, int y);
// Every key and button is up (window lost focus: the releases will never arrive). Taps already
// recorded stay until queried.
void ReleaseAll();
// Back to the start state: nothing held, nothing tapped, pointer (0, 0), cursor shown (count 0), no focus,
// no lock key on, no joystick.
void Reset();
// The program's window gained (true) or lost (false) the input focus.
void FeedFocus(bool focused);
// The toggle states of Caps Lock, Num Lock and Scroll Lock, as the keyboard reports them.
void FeedLockToggles(bool caps, bool num, bool scroll);

// Joystick 0: axes 0..65535 (centre 32768), buttons in bits 0..31 (bit n = button n + 1).
struct JoystickState {
    uint32_t x = 32768;
    uint32_t y = 32768;
    uint32_t z = 32768;
    uint32_t buttons = 0;
};
// Joystick 0 is attached with this state; FeedJoystickGone detaches it.
void FeedJoystick(const JoystickState& state);
void FeedJoystickGone();

// ---- queries (engine, once per frame) ----
// Down now and tapped since the previous query; clears the tapped mark of that code.
KeyQuery QueryKey(int code);
// Down now; leaves the tapped mark alone.
bool IsKeyDown(int code);
// All 256 codes at once: 0x80 set while down. Does not touch the tapped marks.
std::array<std::uint8_t, kKeyCount> KeyboardSnapshot();

// True while the program's window has the input focus.
bool HasFocus();
// The toggle state of vk::CapsLock, vk::NumLock or vk::ScrollLock (false for any other code).
bool IsKeyToggled(int code);
// Joystick 0's state; false ("no joystick") when none is attached, *out then unchanged.
bool GetJoystick(JoystickState* out);

// Pointer position in client coordinates (last fed, or last set by SetCursorPos).
struct Point {
    int x = 0;
    int y = 0;
};
Point CursorPos();
// The left and right buttons are exchanged by the desktop. Never here: always false.
bool ButtonsSwapped();

// ---- cursor requests (engine -> host) ----
// Move the pointer to a client position. Recorded here at once; the host moves the real pointer the
// next time it looks (TakeCursorMove).
void SetCursorPos(int x, int y);
// Display counter like the classic cursor counter: +1 to show, -1 to hide; the cursor is visible while
// the count is >= 0. Returns the new count.
int ShowCursor(bool show);
bool CursorVisible();

// Host side: a pending SetCursorPos, taken once.
bool TakeCursorMove(Point* to);

} // namespace plat::input
