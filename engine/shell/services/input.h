// Keyboard, mouse and game input, polled once per frame.
//
// SYS_PollKeyboard fills KeyState (74 keys), SYS_PollMouse fills MouseState (cursor, three buttons, wheel and
// the hit area under the cursor) and SYS_UpdateGameInput folds both into GameInput, the game's actions.
// Hit areas are rectangles that screens register in 48 numbered pages of 64 so a click maps to a button id.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

constexpr int kKeyCount = 74;
constexpr int kKeyHistory = 256;
constexpr int kHitPages = 48;
constexpr int kHitAreasPerPage = 64;

// Indexes into the KeyState tables.
enum KeyIndex : int {
    KEY_UP = 0,
    KEY_DOWN = 1,
    KEY_LEFT = 2,
    KEY_RIGHT = 3,
    KEY_RETURN = 4,
    KEY_SPACE = 5,
    KEY_BACK = 6,
    KEY_CTRL = 7,
    KEY_SHIFT = 8,
    KEY_ALT = 9,
    KEY_TAB = 10,
    KEY_ESC = 11,
    KEY_PAGEUP = 12,
    KEY_PAGEDOWN = 13,
    KEY_END = 14,
    KEY_HOME = 15,
    KEY_F1 = 16,   // F1-F12: 16-27
    KEY_0 = 28,    // digits 0-9: 28-37
    KEY_NUM0 = 38, // keypad 0-9: 38-47
    KEY_A = 48,    // letters A-Z: 48-73
};

// Virtual-key code of each KeyState index (the key codes of the platform input layer).
extern const uint8_t kKeyCodes[kKeyCount];

struct KeyStateT {
    uint8_t held[kKeyCount];      // 1 while down (or pressed since the previous poll)
    uint8_t pressed[kKeyCount];   // 1 in the first held frame
    uint8_t repeat[kKeyCount];    // 1 in the first held frame and every frame from the 15th
    uint8_t count[kKeyCount];     // held frames, 0 when up, stopping at 15
    uint8_t history[kKeyHistory]; // typed letters 'a'-'z', the most recent first, zero-filled
    int32_t prevActive;           // window-active flag of the previous poll
};
extern KeyStateT KeyState;

// Public button numbers.
enum MouseButton : int { MOUSE_LEFT = 0, MOUSE_RIGHT = 1, MOUSE_MIDDLE = 2 };

struct MousePos {
    int32_t x;
    int32_t y;
};

// The per-button byte groups are stored in the order left, middle, right.
struct MouseStateT {
    int32_t x; // cursor, client coordinates of the 800x600 frame
    int32_t y;
    uint8_t held[3];
    uint8_t pressed[3];
    uint8_t repeat[3];
    uint8_t released[3];
    MousePos press[3]; // press position per button (left, middle, right); -1/-1 while up
    int16_t wheel;     // wheel value of this frame
    int16_t wheelAcc;  // wheel deltas gathered since the previous poll
    int16_t hitId;     // hit id under the cursor, -1 for none
    int32_t dist2;     // squared distance of the cursor from (400, 300)
    uint8_t page;      // current hit-area page 0-47
    uint8_t discardOnce;
    uint8_t oneButton;
    int16_t width; // screen size used for the inside tests
    int16_t height;
    int32_t active;     // window active in this poll
    int32_t prevActive; // ... and in the previous one
    int32_t prevHeld[3];
    int32_t holdCount[3];
};
extern MouseStateT MouseState;

struct HitArea {
    uint8_t enabled;
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    int32_t id; // the lookup reports its low 16 bits as a signed value
};
extern HitArea HitAreas[kHitPages][kHitAreasPerPage];

struct GameInputT {
    int32_t decide;
    int32_t cancel;
    int32_t spare; // never set
    int32_t skipHeld;
    int32_t skipToggle;
    int32_t hide;
    int32_t up;
    int32_t down;
    int32_t left;
    int32_t right;
    int32_t end;
    int32_t home;
    int32_t pageUp;
    int32_t pageDown;
    int32_t digit[10];
};
extern GameInputT GameInput;

// Frames during which the game actions stay blocked around a menu (the window procedure sets 4 when a menu
// opens and 3 when it closes); SYS_UpdateGameInput counts it down.
extern int32_t MenuBlockCount;

// Keys, mouse, hit areas, game input and the menu block as at start.
SYS_TEST_RESET(SYS_RESET_SERVICES + 5, SYS_ResetInputForTests);

// ---- keyboard ----
void SYS_PollKeyboard(int32_t active);
// 1 when the most recently typed letters spell `word` (without case); the history is then cleared.
int32_t SYS_TypedWord(const char* word);

// ---- mouse ----
void SYS_InitMouse(int32_t width, int32_t height);
// `window` is the game window (the cursor is read in its client coordinates).
void SYS_PollMouse(void* window, int32_t active);
void SYS_AddWheel(int32_t delta);
void SYS_DiscardMouseOnce();
int32_t SYS_GetWheel();

// Button state (0 left, 1 right, 2 middle); 0 unless the cursor is inside the screen and the window is
// active.
int32_t SYS_MouseHeld(int32_t button);
int32_t SYS_MousePressed(int32_t button);
int32_t SYS_MouseRepeat(int32_t button);
int32_t SYS_MouseReleased(int32_t button);
// The same without the inside and active tests.
int32_t SYS_MouseHeldRaw(int32_t button);
int32_t SYS_MousePressedRaw(int32_t button);
int32_t SYS_MouseRepeatRaw(int32_t button);
int32_t SYS_MouseReleasedRaw(int32_t button);
void SYS_SetMouseHeld(int32_t button, int32_t held);

// Hit id under the cursor: button -1 no condition, 0-7 SYS_MousePressed(button), 8-15
// SYS_MouseRepeat(button-8).
int32_t SYS_GetHitArea(int32_t button);
int32_t SYS_GetHitAreaOn(int32_t button, int32_t page);

void SYS_GetPressPos(int32_t button, int32_t* x, int32_t* y);
void SYS_GetCursorPos(int32_t* x, int32_t* y);
int32_t SYS_GetCursorX();
int32_t SYS_GetCursorY();
int32_t SYS_GetCursorDist2();

// ---- hit areas (a page outside 0-47 or an index outside 0-63 reads as disabled, writes do nothing) ----
void SYS_SetHitPage(int32_t page);
int32_t SYS_GetHitPage();
void SYS_SetHitArea(int32_t page, int32_t index, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t enabled);
void SYS_SetHitAreaId(int32_t page, int32_t index, int32_t id, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t enabled);
void SYS_ClearHitArea(int32_t page, int32_t index);
void SYS_EnableHitArea(int32_t page, int32_t index, int32_t enabled);
int32_t SYS_IsHitAreaOn(int32_t page, int32_t index);
void SYS_ClearHitPage(int32_t page);
void SYS_ClearAllHitAreas();
// Returns the enabled byte and the rectangle (untouched outputs for a page or index out of range).
int32_t SYS_GetHitAreaRect(int32_t page, int32_t index, int32_t* x, int32_t* y, int32_t* width,
                           int32_t* height);

// ---- cursor ----
void SYS_SetCursorPos(void* window, int32_t x, int32_t y);
void SYS_MoveCursorToArea(void* window, int32_t page, int32_t index);
void SYS_ShowCursor(int32_t show);
// Grid helpers: the cell under the cursor (1) or -1/-1 (0).
int32_t SYS_CursorInGrid(int32_t* col, int32_t* row, int32_t x0, int32_t y0, int32_t cellW, int32_t cellH,
                         int32_t cols, int32_t rows);
int32_t SYS_CursorInGapGrid(int32_t* col, int32_t* row, int32_t x0, int32_t y0, int32_t cellW, int32_t cellH,
                            int32_t gapX, int32_t gapY, int32_t cols, int32_t rows);

// 0 switches the one-button mode on, any other value off.
void SYS_SetMouseExclusive(int32_t several);

// ---- game input ----
void SYS_UpdateGameInput();
// 1 when decide is set and no hit area lies under the cursor.
int32_t AVG_IsFreeClick();
