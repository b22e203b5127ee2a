/*
 * Turns raw key, button, cursor and wheel queries into per-frame state, and that state into the
 * game's actions. Both polls must run before SYS_UpdateGameInput, which reads only what they left
 * in the shared globals, apart from one debug key it queries itself. Screens write rectangles into
 * HitAreas; the mouse poll looks the cursor up there once and keeps the id, which later click
 * queries combine with the button state. Wheel deltas gather between polls and are handed over by
 * the next mouse poll. Each poll reports new input only if the window was active in it and in the
 * poll before.
 */
#include "engine/shell/services/input.h"

#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/trace.h"
#include "platform/input/input.h"

#include <cstring>

namespace vk = plat::input::vk;

// The key table: these virtual-key codes are what the platform input layer reports for each index.
// clang-format off
const uint8_t kKeyCodes[kKeyCount] = {
    vk::Up, vk::Down, vk::Left, vk::Right, vk::Return, vk::Space, vk::Backspace, vk::Control, vk::Shift, vk::Alt,
    vk::Tab, vk::Escape, vk::PageUp, vk::PageDown, vk::End, vk::Home,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B,             // F1-F12
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,                         // digits 0-9
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,                         // keypad 0-9
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,       // A-M
    0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,       // N-Z
};
// clang-format on

KeyStateT KeyState;
MouseStateT MouseState;
HitArea HitAreas[kHitPages][kHitAreasPerPage];
GameInputT GameInput;
int32_t MenuBlockCount;

namespace {

// Serves both as the ceiling of the hold counters and as the count from which repeat stays on. A
// counter resting at the ceiling therefore repeats every frame; the two uses must stay equal.
constexpr int kHoldLimit = 15;
constexpr int kLetterCount = 26;

// Internal byte groups run left, middle, right; public numbers are 0 left, 1 right, 2 middle.
constexpr int kLeft = 0, kMiddle = 1, kRight = 2;
// Same order as the byte groups, so one loop index serves the codes and the state arrays.
constexpr int kButtonCode[3] = {vk::LButton, vk::MButton, vk::RButton};

// Maps a public button number to its byte-group index: 1 (right) becomes 2, 2 (middle) becomes 1.
// Other numbers give -1, which callers must test before indexing.
int Slot(int32_t button) {
    switch (button) {
    case MOUSE_LEFT:
        return kLeft;
    case MOUSE_RIGHT:
        return kRight;
    case MOUSE_MIDDLE:
        return kMiddle;
    default:
        return -1;
    }
}

// The far edges are exclusive: with a width of 800, x 799 is inside and 800 is not.
bool CursorInside() {
    return MouseState.x >= 0 && MouseState.x < MouseState.width && MouseState.y >= 0 &&
           MouseState.y < MouseState.height;
}

// Tests the cursor position of the last poll. A button held while the cursor leaves the screen
// reads 0 here although its stored byte stays set.
int32_t Guarded(const uint8_t* group, int32_t button) {
    int s = Slot(button);
    if (s < 0 || !MouseState.active || !CursorInside()) return 0;
    return group[s];
}

int32_t Raw(const uint8_t* group, int32_t button) {
    int s = Slot(button);
    return s < 0 ? 0 : group[s];
}

// A hit-area page/index from outside: out of range reads as disabled and writes do nothing.
HitArea* Area(const char* fn, int32_t page, int32_t index) {
    if (page < 0 || page >= kHitPages) {
        DBG_Print("%s: hit-area page %d out of range\n", fn, page);
        return nullptr;
    }
    if (index < 0 || index >= kHitAreasPerPage) {
        DBG_Print("%s: hit-area index %d out of range\n", fn, index);
        return nullptr;
    }
    return &HitAreas[page][index];
}

bool PageOk(const char* fn, int32_t page) {
    if (page >= 0 && page < kHitPages) return true;
    DBG_Print("%s: hit-area page %d out of range\n", fn, page);
    return false;
}

// Counts 0, 1, 2 up to 15 and stays there. Without the ceiling a long hold would wrap the byte and
// pass 1 again, which the callers take for a first frame.
uint8_t CountUp(uint8_t count, bool held) {
    if (!held) return 0;
    return count < kHoldLimit ? static_cast<uint8_t>(count + 1) : static_cast<uint8_t>(kHoldLimit);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// ---- keyboard ----

void SYS_PollKeyboard(int32_t active) {
    // The loop below overwrites held while it derives pressed, so the previous state is copied
    // first.
    uint8_t before[kKeyCount];
    std::memcpy(before, KeyState.held, sizeof before);
    // The first poll after the window becomes active still reports every key as up. A key that is
    // still down in the following poll then counts as a fresh press.
    const bool allowed = active && KeyState.prevActive;
    for (int i = 0; i < kKeyCount; ++i) {
        // Every key is queried even while reading is not allowed, so that presses made meanwhile are
        // consumed and never seen.
        plat::input::KeyQuery q = plat::input::QueryKey(kKeyCodes[i]);
        KeyState.held[i] = allowed && q.Any() ? 1 : 0;
        KeyState.pressed[i] = KeyState.held[i] && !before[i] ? 1 : 0;
    }
    // At most one letter is recorded per poll, searching from Z down: if A and C go down in the
    // same frame, only 'c' enters the history.
    for (int n = kLetterCount - 1; n >= 0; --n) {
        if (!KeyState.pressed[KEY_A + n]) continue;
        // The ranges overlap, so memmove is required. The oldest letter drops off the end.
        std::memmove(KeyState.history + 1, KeyState.history, kKeyHistory - 1);
        KeyState.history[0] = static_cast<uint8_t>('a' + n);
        break;
    }
    // A key held for 20 frames repeats in frame 1 and in frames 15 to 20.
    for (int i = 0; i < kKeyCount; ++i) {
        KeyState.count[i] = CountUp(KeyState.count[i], KeyState.held[i] != 0);
        KeyState.repeat[i] = (KeyState.count[i] == 1 || KeyState.count[i] >= kHoldLimit) ? 1 : 0;
    }
    // Stored last, because the test at the top needs the flag of the previous poll.
    KeyState.prevActive = active;
}

// For "Ab" the history must start with 'b', 'a'. Only letters are ever recorded, so a word
// containing a digit or a space cannot match.
int32_t SYS_TypedWord(const char* word) {
    if (!word) return 0;
    size_t len = std::strlen(word);
    // An empty word would pass the loop without a comparison and count as typed, and a longer one
    // would read past the history.
    if (len == 0 || len > static_cast<size_t>(kKeyHistory)) return 0;
    // The history holds the newest letter first, so the word's last letter is at the front.
    for (size_t i = 0; i < len; ++i)
        if (KeyState.history[len - 1 - i] != static_cast<uint8_t>(LowerAscii(word[i]))) return 0;
    // Without this the same typing would be reported again on the next call. A failed match leaves
    // the history alone, so several words can be tested in turn.
    std::memset(KeyState.history, 0, sizeof KeyState.history);
    return 1;
}

// ---- mouse ----

void SYS_InitMouse(int32_t width, int32_t height) {
    APP_Trace("SYS_InitMouse");
    // Zeroing also selects page 0 and clears prevActive, so the first poll afterwards counts as
    // inactive.
    std::memset(&MouseState, 0, sizeof MouseState);
    std::memset(HitAreas, 0, sizeof HitAreas);
    MouseState.width = static_cast<int16_t>(width);
    MouseState.height = static_cast<int16_t>(height);
    MouseState.hitId = -1;
    // The memset left 0/0, which is a real position; -1/-1 marks a button that is up.
    for (MousePos& p : MouseState.press) p = {-1, -1};
}

void SYS_PollMouse(void* /*window*/, int32_t active) {
    MouseStateT& m = MouseState;
    plat::input::Point p = plat::input::CursorPos();
    m.x = p.x;
    m.y = p.y;

    // Must be computed before prevActive is overwritten on the next line.
    m.active = (active && m.prevActive) ? 1 : 0;
    m.prevActive = active;

    // Distance from the centre of the 800x600 frame, in 64 bits because the squares of a far-off
    // cursor can exceed 32, then capped. A cursor at 700, 500 gives 300*300 + 200*200 = 130000.
    const int64_t dx = static_cast<int64_t>(m.x) - 400, dy = static_cast<int64_t>(m.y) - 300;
    const int64_t d2 = dx * dx + dy * dy;
    m.dist2 = d2 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d2);

    m.hitId = -1;
    const bool outside = m.x <= 0 || m.y <= 0 || m.x > m.width || m.y > m.height;
    if (m.active && !outside && m.page < kHitPages) {
        // The first enabled area in index order wins, so where areas overlap the lower index takes
        // the click.
        for (const HitArea& a : HitAreas[m.page]) {
            if (!a.enabled) continue;
            // The 16-bit fields promote to int, so x0 + width cannot wrap.
            if (a.x <= m.x && m.x < a.x + a.width && a.y <= m.y && m.y < a.y + a.height) {
                m.hitId = static_cast<int16_t>(a.id);
                break;
            }
        }
    }

    // Hands over the gathered deltas, so each one is visible for a single poll. This happens
    // whether or not the window is active.
    m.wheel = m.wheelAcc;
    m.wheelAcc = 0;

    // Starts from the last state because the discard branch below does not fill it in.
    uint8_t held[3] = {m.held[0], m.held[1], m.held[2]};
    if (m.discardOnce || !m.active) {
        m.discardOnce = 0;
        // The answers are dropped on purpose: querying consumes clicks made meanwhile, which would
        // otherwise show up in the next poll.
        for (int code : kButtonCode) plat::input::QueryKey(code);
    } else if (!m.oneButton) {
        for (int b = 0; b < 3; ++b) held[b] = plat::input::QueryKey(kButtonCode[b]).Any() ? 1 : 0;
    } else {
        // One-button mode. A button already held stays held while it is down, and a new one is
        // taken only when none was kept, in the order left, right, middle. With unswapped buttons,
        // pressing right while left is held does nothing until left is released.
        bool q[3];
        // All three are queried before any decision, so a press of an ignored button is consumed
        // too.
        for (int b = 0; b < 3; ++b) q[b] = plat::input::QueryKey(kButtonCode[b]).Any();
        bool kept = false;
        for (int b = 0; b < 3; ++b) {
            held[b] = (m.held[b] && q[b]) ? 1 : 0;
            kept = kept || held[b];
        }
        if (!kept) {
            if (q[kLeft])
                held[kLeft] = 1;
            else if (q[kRight])
                held[kRight] = 1;
            else if (q[kMiddle])
                held[kMiddle] = 1;
        }
    }
    if (plat::input::ButtonsSwapped()) {
        uint8_t t = held[kLeft];
        held[kLeft] = held[kRight];
        held[kRight] = t;
    }

    // Edges are taken against prevHeld, not held, so a byte written by SYS_SetMouseHeld does not
    // itself count as the earlier state.
    for (int b = 0; b < 3; ++b) {
        const bool now = held[b] != 0, was = m.prevHeld[b] != 0;
        m.held[b] = now ? 1 : 0;
        m.holdCount[b] = CountUp(static_cast<uint8_t>(m.holdCount[b]), now);
        m.repeat[b] = (m.holdCount[b] == 1 || m.holdCount[b] >= kHoldLimit) ? 1 : 0;
        m.pressed[b] = now && !was ? 1 : 0;
        m.released[b] = was && !now ? 1 : 0;
        // Set only in the press frame, so it keeps the starting point during a drag. It is cleared
        // in the release frame, so a caller reacting to the release already gets -1/-1.
        if (m.pressed[b]) m.press[b] = {m.x, m.y};
        if (!now) m.press[b] = {-1, -1};
        m.prevHeld[b] = now ? 1 : 0;
    }
}

void SYS_AddWheel(int32_t delta) {
    // The accumulator is 16 bits wide and wraps.
    MouseState.wheelAcc = static_cast<int16_t>(MouseState.wheelAcc + delta);
}

// Acts on the next poll and only on the buttons; cursor, hit id and wheel are still updated.
void SYS_DiscardMouseOnce() {
    MouseState.discardOnce = 1;
}
int32_t SYS_GetWheel() {
    return MouseState.wheel;
}

int32_t SYS_MouseHeld(int32_t button) {
    return Guarded(MouseState.held, button);
}
int32_t SYS_MousePressed(int32_t button) {
    return Guarded(MouseState.pressed, button);
}
int32_t SYS_MouseRepeat(int32_t button) {
    return Guarded(MouseState.repeat, button);
}
int32_t SYS_MouseReleased(int32_t button) {
    return Guarded(MouseState.released, button);
}
int32_t SYS_MouseHeldRaw(int32_t button) {
    return Raw(MouseState.held, button);
}
int32_t SYS_MousePressedRaw(int32_t button) {
    return Raw(MouseState.pressed, button);
}
int32_t SYS_MouseRepeatRaw(int32_t button) {
    return Raw(MouseState.repeat, button);
}
int32_t SYS_MouseReleasedRaw(int32_t button) {
    return Raw(MouseState.released, button);
}

// Changes the held byte alone, not the pressed, repeat or counter state. Only the low 8 bits are
// stored.
void SYS_SetMouseHeld(int32_t button, int32_t held) {
    int s = Slot(button);
    if (s >= 0) MouseState.held[s] = static_cast<uint8_t>(held);
}

// Button 1 asks for a right press, and 9 for a right repeat (9 - 8 = 1). Numbers without a button,
// such as 3 or 11, give -1. The id dates from the last poll, so areas changed since then do not
// show yet.
int32_t SYS_GetHitArea(int32_t button) {
    if (!MouseState.active) return -1;
    if (button == -1) return MouseState.hitId;
    if (button >= 0 && button <= 7) return SYS_MousePressed(button) ? MouseState.hitId : -1;
    if (button >= 8 && button <= 15) return SYS_MouseRepeat(button - 8) ? MouseState.hitId : -1;
    return -1;
}

int32_t SYS_GetHitAreaOn(int32_t button, int32_t page) {
    if (page != MouseState.page) return -1;
    return SYS_GetHitArea(button);
}

void SYS_GetPressPos(int32_t button, int32_t* x, int32_t* y) {
    int s = Slot(button);
    MousePos p = s < 0 ? MousePos{-1, -1} : MouseState.press[s];
    if (x) *x = p.x;
    if (y) *y = p.y;
}

void SYS_GetCursorPos(int32_t* x, int32_t* y) {
    if (x) *x = MouseState.x;
    if (y) *y = MouseState.y;
}

int32_t SYS_GetCursorX() {
    return MouseState.x;
}
int32_t SYS_GetCursorY() {
    return MouseState.y;
}
int32_t SYS_GetCursorDist2() {
    return MouseState.dist2;
}

// ---- hit areas ----

void SYS_SetHitPage(int32_t page) {
    // The hit id is not looked up again here; it follows the new page from the next SYS_PollMouse
    // on.
    if (PageOk("SYS_SetHitPage", page)) MouseState.page = static_cast<uint8_t>(page);
}

int32_t SYS_GetHitPage() {
    return MouseState.page;
}

void SYS_SetHitAreaId(int32_t page, int32_t index, int32_t id, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t enabled) {
    HitArea* a = Area("SYS_SetHitAreaId", page, index);
    if (!a) return;
    // The flag keeps its low 8 bits and the rectangle fields below their low 16, so an enabled
    // value of 256 would store 0.
    a->enabled = static_cast<uint8_t>(enabled);
    a->x = static_cast<int16_t>(x);
    a->y = static_cast<int16_t>(y);
    a->width = static_cast<int16_t>(width);
    a->height = static_cast<int16_t>(height);
    a->id = id;
}

void SYS_SetHitArea(int32_t page, int32_t index, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t enabled) {
    // Checked here as well so that the debug line names this function and is printed once.
    if (!Area("SYS_SetHitArea", page, index)) return;
    SYS_SetHitAreaId(page, index, index, x, y, width, height, enabled);
}

void SYS_ClearHitArea(int32_t page, int32_t index) {
    // The rectangle and id stay stored, so SYS_EnableHitArea can switch the area on again.
    if (HitArea* a = Area("SYS_ClearHitArea", page, index)) a->enabled = 0;
}

void SYS_EnableHitArea(int32_t page, int32_t index, int32_t enabled) {
    if (HitArea* a = Area("SYS_EnableHitArea", page, index)) a->enabled = static_cast<uint8_t>(enabled);
}

int32_t SYS_IsHitAreaOn(int32_t page, int32_t index) {
    HitArea* a = Area("SYS_IsHitAreaOn", page, index);
    return a ? a->enabled : 0;
}

void SYS_ClearHitPage(int32_t page) {
    if (!PageOk("SYS_ClearHitPage", page)) return;
    for (HitArea& a : HitAreas[page]) a.enabled = 0;
}

void SYS_ClearAllHitAreas() {
    for (auto& page : HitAreas)
        for (HitArea& a : page) a.enabled = 0;
}

// The rectangle is filled in for a disabled area too, so a result of 0 alone does not tell
// disabled from out of range.
int32_t SYS_GetHitAreaRect(int32_t page, int32_t index, int32_t* x, int32_t* y, int32_t* width,
                           int32_t* height) {
    HitArea* a = Area("SYS_GetHitAreaRect", page, index);
    if (!a) return 0;
    if (x) *x = a->x;
    if (y) *y = a->y;
    if (width) *width = a->width;
    if (height) *height = a->height;
    return a->enabled;
}

// ---- cursor ----

void SYS_SetCursorPos(void* /*window*/, int32_t x, int32_t y) {
    plat::input::SetCursorPos(x, y);
}

void SYS_MoveCursorToArea(void* window, int32_t page, int32_t index) {
    // A negative index returns quietly, before Area would print a debug line.
    if (index < 0) return;
    HitArea* a = Area("SYS_MoveCursorToArea", page, index);
    if (!a || !a->enabled) return;
    // Aims at the left edge and the last row inside the area: y 100 with height 40 gives 139.
    SYS_SetCursorPos(window, a->x, a->y + a->height - 1);
}

void SYS_ShowCursor(int32_t show) {
    // The display counter: step it until the cursor is shown (count >= 0) or hidden (count < 0).
    if (show) {
        while (plat::input::ShowCursor(true) < 0) {
        }
    } else {
        while (plat::input::ShowCursor(false) >= 0) {
        }
    }
}

namespace {
// Cell along one axis: the cell index, or -1 outside the cells (before the start, past the last cell or
// in a gap).
int32_t AxisCell(int64_t pos, int64_t start, int64_t cell, int64_t gap, int64_t count) {
    // Positions before the start must be refused here, since division truncates towards zero and
    // would place them in cell 0. With start 100, cell 40 and gap 10, position 145 is 45 into a
    // pitch of 50 and falls in the gap (-1), while 155 gives cell 1.
    if (cell <= 0 || count <= 0 || gap < 0 || pos < start) return -1;
    const int64_t pitch = cell + gap;
    const int64_t c = (pos - start) / pitch;
    if (c >= count || (pos - start) % pitch >= cell) return -1;
    return static_cast<int32_t>(c);
}
} // namespace

int32_t SYS_CursorInGrid(int32_t* col, int32_t* row, int32_t x0, int32_t y0, int32_t cellW, int32_t cellH,
                         int32_t cols, int32_t rows) {
    int32_t c = AxisCell(MouseState.x, x0, cellW, 0, cols);
    int32_t r = AxisCell(MouseState.y, y0, cellH, 0, rows);
    // A miss on one axis clears both, so callers never see half a cell.
    if (c < 0 || r < 0) c = r = -1;
    if (col) *col = c;
    if (row) *row = r;
    return c >= 0 ? 1 : 0;
}

int32_t SYS_CursorInGapGrid(int32_t* col, int32_t* row, int32_t x0, int32_t y0, int32_t cellW, int32_t cellH,
                            int32_t gapX, int32_t gapY, int32_t cols, int32_t rows) {
    int32_t c = AxisCell(MouseState.x, x0, cellW, gapX, cols);
    int32_t r = AxisCell(MouseState.y, y0, cellH, gapY, rows);
    // Unlike SYS_CursorInGrid, the axes are reported separately: the column can be valid while the
    // row is -1 and the result is 0.
    if (col) *col = c;
    if (row) *row = r;
    return (c >= 0 && r >= 0) ? 1 : 0;
}

void SYS_SetMouseExclusive(int32_t several) {
    MouseState.oneButton = several == 0 ? 1 : 0;
}

// ---- game input ----

void SYS_UpdateGameInput() {
    GameInputT& g = GameInput;
    // While decide is held, the end, home and page actions below are suppressed.
    const bool decideHeld = KeyState.held[KEY_RETURN] || SYS_MouseHeld(MOUSE_LEFT);
    const int32_t wheel = SYS_GetWheel();

    // Alt+Return is the full-screen accelerator, not a decide.
    const bool returnPressed = KeyState.pressed[KEY_RETURN] && !KeyState.held[KEY_ALT];

    if (DebugConfig.debug) Play.fast_key = plat::input::QueryKey(vk::NonConvert).Any() ? 1 : 0;

    g.decide = (returnPressed || SYS_MousePressed(MOUSE_LEFT)) ? 1 : 0;
    g.cancel =
        (KeyState.pressed[KEY_ESC] || KeyState.pressed[KEY_BACK] || SYS_MousePressed(MOUSE_RIGHT)) ? 1 : 0;

    // The setting decides what the middle button does: hide with 0, skip while held with 1.
    if (SysConfig.wheel == 0) {
        g.hide = (KeyState.pressed[KEY_SPACE] || SYS_MousePressed(MOUSE_MIDDLE)) ? 1 : 0;
        g.skipHeld = KeyState.held[KEY_CTRL] ? 1 : 0;
        g.skipToggle = KeyState.pressed[KEY_SHIFT] ? 1 : 0;
    } else if (SysConfig.wheel == 1) {
        g.hide = KeyState.pressed[KEY_SPACE] ? 1 : 0;
        g.skipHeld = (KeyState.held[KEY_CTRL] || SYS_MouseHeld(MOUSE_MIDDLE)) ? 1 : 0;
        g.skipToggle = KeyState.pressed[KEY_SHIFT] ? 1 : 0;
    }

    if (Play.cut_lock) g.skipHeld = g.skipToggle = 0;

    g.end = (KeyState.pressed[KEY_END] && !decideHeld) ? 1 : 0;
    g.home = (KeyState.pressed[KEY_HOME] && !decideHeld) ? 1 : 0;

    // Wheel movement takes precedence over the page keys, and only its sign counts: a large delta
    // still gives one page action in the frame.
    if (wheel > 0) {
        g.pageUp = decideHeld ? 0 : 1;
        g.pageDown = 0;
    } else if (wheel < 0) {
        g.pageUp = 0;
        g.pageDown = decideHeld ? 0 : 1;
    } else {
        g.pageUp = (KeyState.repeat[KEY_PAGEUP] && !decideHeld) ? 1 : 0;
        g.pageDown = (KeyState.repeat[KEY_PAGEDOWN] && !decideHeld) ? 1 : 0;
    }

    // Settles conflicts in order: cancel beats decide, either of them beats held skip, home beats
    // end and page up beats page down. With decide, cancel and skipHeld all set, decide goes first
    // and cancel then clears the skip, leaving cancel alone.
    if (g.decide && g.cancel) g.decide = 0;
    if (g.decide && g.skipHeld) g.skipHeld = g.skipToggle = 0;
    if (g.cancel && g.skipHeld) g.skipHeld = g.skipToggle = 0;
    if (g.end && g.home) g.end = 0;
    if (g.pageUp && g.pageDown) g.pageDown = 0;

    if (Play.demo_mode || MenuBlockCount > 0) {
        // Counted once per call, during demo mode too, so a value of 3 blocks three calls.
        if (MenuBlockCount > 0) --MenuBlockCount;
        g.decide = g.cancel = g.hide = g.skipHeld = 0;
        g.end = g.home = g.pageUp = g.pageDown = 0;
    }

    // Assigned after the block above, so directions and digits still come through while a menu or
    // demo mode blocks the other actions.
    g.up = KeyState.repeat[KEY_UP];
    g.down = KeyState.repeat[KEY_DOWN];
    g.left = KeyState.repeat[KEY_LEFT];
    g.right = KeyState.repeat[KEY_RIGHT];
    for (int n = 0; n < 10; ++n)
        g.digit[n] = (KeyState.pressed[KEY_0 + n] || KeyState.pressed[KEY_NUM0 + n]) ? 1 : 0;
}

// Decide may also come from the Return key, so the cursor position matters for that as well.
int32_t AVG_IsFreeClick() {
    return (GameInput.decide && SYS_GetHitArea(-1) == -1) ? 1 : 0;
}

// Leaves the screen size at 0, so the guarded button queries return 0 until SYS_InitMouse sets it.
void SYS_ResetInputForTests() {
    KeyState = KeyStateT{};
    MouseState = MouseStateT{};
    for (auto& page : HitAreas)
        for (HitArea& a : page) a = HitArea{};
    GameInput = GameInputT{};
    MenuBlockCount = 0;
}
