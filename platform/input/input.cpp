/*
 * Keeps one input state for the process, between the code that feeds events in and the code that
 * polls them. Feed functions write keys, pointer, focus, lock toggles and joystick into g_state,
 * and queries read it, both under g_mutex. Some reads also consume: QueryKey clears a key's tap
 * and TakeCursorMove clears the pending move, so a second caller no longer sees them.
 */
#include "platform/input/input.h"

#include <mutex>

namespace plat::input {
namespace {

struct State {
    std::array<bool, kKeyCount> down{};
    // Set when a key goes from up to down and kept after its release, so a press shorter than the
    // polling interval is not lost.
    std::array<bool, kKeyCount> tapped{};
    Point pointer;
    int cursor_count = 0;
    bool move_pending = false;
    Point move_to;
    bool focused = false;
    bool caps = false, num = false, scroll = false;
    bool joystick = false;
    JoystickState joy;
};

std::mutex g_mutex;
State g_state;

bool Valid(int code) {
    return code >= 0 && code < kKeyCount;
}

// The generic modifier code follows its two sided variants: down while either side is down.
void UpdateGeneric(State& s, int generic, int left, int right) {
    // The caller holds g_mutex, which is not recursive. The old value is read first so that
    // pressing the second side, with the first still held, is no new tap.
    bool was = s.down[generic];
    s.down[generic] = s.down[left] || s.down[right];
    if (s.down[generic] && !was) s.tapped[generic] = true;
}

} // namespace

void FeedKey(int code, bool down) {
    if (!Valid(code)) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    State& s = g_state;
    // Tested before down is overwritten: a repeated down for a held key does not count as a new
    // tap.
    if (down && !s.down[code]) s.tapped[code] = true;
    s.down[code] = down;
    switch (code) {
    case vk::LShift:
    case vk::RShift:
        UpdateGeneric(s, vk::Shift, vk::LShift, vk::RShift);
        break;
    case vk::LControl:
    case vk::RControl:
        UpdateGeneric(s, vk::Control, vk::LControl, vk::RControl);
        break;
    case vk::LAlt:
    case vk::RAlt:
        UpdateGeneric(s, vk::Alt, vk::LAlt, vk::RAlt);
        break;
    default:
        break;
    }
}

void FeedPointer(int x, int y) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.pointer = {x, y};
}

void ReleaseAll() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Taps stay, so a press not yet queried is still reported once.
    g_state.down.fill(false);
}

void Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State{};
}

void FeedFocus(bool focused) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.focused = focused;
}

void FeedLockToggles(bool caps, bool num, bool scroll) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.caps = caps;
    g_state.num = num;
    g_state.scroll = scroll;
}

void FeedJoystick(const JoystickState& state) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.joystick = true;
    g_state.joy = state;
}

void FeedJoystickGone() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.joystick = false;
    g_state.joy = JoystickState{};
}

bool HasFocus() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.focused;
}

bool IsKeyToggled(int code) {
    std::lock_guard<std::mutex> lock(g_mutex);
    switch (code) {
    case vk::CapsLock:
        return g_state.caps;
    case vk::NumLock:
        return g_state.num;
    case vk::ScrollLock:
        return g_state.scroll;
    default:
        return false;
    }
}

// False leaves out untouched; a null out only asks whether a joystick is present.
bool GetJoystick(JoystickState* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_state.joystick) return false;
    if (out) *out = g_state.joy;
    return true;
}

KeyQuery QueryKey(int code) {
    if (!Valid(code)) return {};
    std::lock_guard<std::mutex> lock(g_mutex);
    // After a down and an up, the first query gives {false, true} and the next {false, false}.
    KeyQuery q{g_state.down[code], g_state.tapped[code]};
    g_state.tapped[code] = false;
    return q;
}

bool IsKeyDown(int code) {
    if (!Valid(code)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.down[code];
}

std::array<std::uint8_t, kKeyCount> KeyboardSnapshot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::array<std::uint8_t, kKeyCount> out{};
    // Only the held state goes in, as the high bit; taps are neither reported nor cleared.
    for (int i = 0; i < kKeyCount; ++i) out[i] = g_state.down[i] ? 0x80 : 0;
    return out;
}

Point CursorPos() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.pointer;
}

bool ButtonsSwapped() {
    return false;
}

void SetCursorPos(int x, int y) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // CursorPos gives the new place at once, while the move itself waits for TakeCursorMove. A
    // second call before that replaces the first.
    g_state.pointer = {x, y};
    g_state.move_to = {x, y};
    g_state.move_pending = true;
}

int ShowCursor(bool show) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Calls add up: two hides and one show leave -1, still hidden, as CursorVisible needs at least
    // 0.
    g_state.cursor_count += show ? 1 : -1;
    return g_state.cursor_count;
}

bool CursorVisible() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.cursor_count >= 0;
}

bool TakeCursorMove(Point* to) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_state.move_pending) return false;
    // Cleared even when to is null, so such a call drops the move.
    g_state.move_pending = false;
    if (to) *to = g_state.move_to;
    return true;
}

} // namespace plat::input
