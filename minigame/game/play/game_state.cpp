/*
 * Holds the shared game state and advances it once a frame in PollInput. That call takes
 * directions and keys from the devices or from a replay byte, records them if asked, then empties
 * the collision index and moves clock and high score. FrameByte and ApplyFrameByte are the two
 * directions of the replay format, so their bits must change together.
 */
#include "minigame/game/play/game_state.h"

#include <algorithm>

#include "minigame/framework/singleton.h"
#include "platform/input/input.h"

namespace in = plat::input;

namespace {

CSingletonHolder<CGameState>& Holder() {
    static CSingletonHolder<CGameState> holder;
    return holder;
}

// Key 2 and 3: 'P' and 'Z'.
constexpr int kKeyP = in::vk::A + 15;
constexpr int kKeyZ = in::vk::A + 25;

} // namespace

CGameState::CGameState() {
    positionHistory.assign(60, CHistoryPoint{});
}

CGameState::~CGameState() = default;

CGameState* CGameState::Instance() {
    return Holder().Instance();
}

void CGameState::DestroyInstance() {
    Holder().Destroy();
}

// Left with key 0 gives 0x11. Opposite directions cannot both be set, so 0xFF never comes out and
// PollInput can use it as the end mark. Keys 2 and 3 are not recorded.
uint8_t CGameState::FrameByte() const {
    uint8_t b = 0;
    if (inputX < 0) b |= 0x01;
    if (inputX > 0) b |= 0x02;
    if (inputY < 0) b |= 0x04;
    if (inputY > 0) b |= 0x08;
    if (keys[0][keyHalf]) b |= 0x10;
    if (keys[1][keyHalf]) b |= 0x20;
    return b;
}

void CGameState::ApplyFrameByte(uint8_t b) {
    inputX = (b & 0x01) ? -1 : (b & 0x02) ? 1 : 0;
    inputY = (b & 0x04) ? -1 : (b & 0x08) ? 1 : 0;
    keys[0][keyHalf] = (b & 0x10) != 0;
    keys[1][keyHalf] = (b & 0x20) != 0;
}

int CGameState::PollInput(HWND /*window*/, bool overlayMode) {
    if (sceneRequest != 0) return sceneRequest;
    if (idleCounter > kIdleFloor) --idleCounter;
    // The other half now holds last frame's keys, which IsKeyPressed compares with. The new half
    // must be cleared, as it still holds the keys of two frames ago.
    keyHalf = 1 - keyHalf;
    for (auto& key : keys) key[keyHalf] = false;
    inputX = 0;
    inputY = 0;
    // The program has one window: platform/input's focus flag tells whether it is in front.
    const bool focused = in::HasFocus();
    in::JoystickState joy;
    const bool haveJoystick = focused && in::GetJoystick(&joy);

    if (!playback) {
        if (focused) {
            if (haveJoystick) {
                if (joy.x < 0x4000)
                    inputX = -1, idleCounter = kIdleFrames;
                else if (joy.x > 0xC000)
                    inputX = 1, idleCounter = kIdleFrames;
                if (joy.y < 0x4000)
                    inputY = -1, idleCounter = kIdleFrames;
                else if (joy.y > 0xC000)
                    inputY = 1, idleCounter = kIdleFrames;
                for (int k = 0; k < 4; ++k)
                    if (joy.buttons & (1u << k)) keys[k][keyHalf] = true, idleCounter = kIdleFrames;
            }
            // Read after the joystick, so the keyboard's direction wins.
            if (in::IsKeyDown(in::vk::Left))
                inputX = -1, idleCounter = kIdleFrames;
            else if (in::IsKeyDown(in::vk::Right))
                inputX = 1, idleCounter = kIdleFrames;
            if (in::IsKeyDown(in::vk::Up))
                inputY = -1, idleCounter = kIdleFrames;
            else if (in::IsKeyDown(in::vk::Down))
                inputY = 1, idleCounter = kIdleFrames;
            // The order gives the key numbers: Space is 0, Return 1, P 2 and Z 3.
            const int keyCodes[4] = {in::vk::Space, in::vk::Return, kKeyP, kKeyZ};
            for (int k = 0; k < 4; ++k)
                if (in::IsKeyDown(keyCodes[k])) keys[k][keyHalf] = true, idleCounter = kIdleFrames;
        }
        if (overlayMode) return 0;
        // At the limit the recording just stops growing and play goes on.
        if (recording && replayBytes.size() < recordLimit) replayBytes.push_back(FrameByte());
    } else {
        bool end = false;
        if (replayPosition < replayBytes.size()) {
            const uint8_t b = replayBytes[replayPosition];
            if (b == 0xFF)
                end = true;
            else
                ApplyFrameByte(b);
            if (replayPosition < kReplayPositionLimit) ++replayPosition;
        } else {
            end = true;
        }
        if (focused) {
            if (haveJoystick && (joy.buttons & 0x3u)) end = true, idleCounter = kIdleFrames;
            if (in::IsKeyDown(in::vk::Space) || in::IsKeyDown(in::vk::Return)) {
                idleCounter = kIdleFrames;
                return 2;
            }
        }
        if (end) return 2;
        if (overlayMode) return 0;
    }
    // Rectangles last one frame, so targets must register again after this call.
    hitIndex.Clear();
    // A frame counts as 16 ms whatever it really took, so a replay sees the same clock. One
    // minute, stored as 60500, lasts 3782 frames.
    if (!clockStopped) timeLeftMs = timeLeftMs > 16 ? timeLeftMs - 16 : 0;
    if (score > highScore) highScore = score;
    return 0;
}

// Counts calls, so each axis should be filtered once a frame. A value held from call 1 passes at
// calls 1, 21, 27 and 33, because held restarts at 14 and not at 0. Changing straight from -1 to 1
// passes at once.
int CGameState::Repeat(int value, int32_t& last, int32_t& held) {
    if (value == 0) {
        last = 0;
        held = 0;
        return 0;
    }
    if (value != last) {
        last = value;
        held = 0;
        return value;
    }
    if (++held < 20) return 0;
    held = 14;
    return value;
}

int CGameState::RepeatX(int value) {
    return Repeat(value, repeatXLast, repeatXHeld);
}

int CGameState::RepeatY(int value) {
    return Repeat(value, repeatYLast, repeatYHeld);
}
