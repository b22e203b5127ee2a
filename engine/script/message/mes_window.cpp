// The message box's window frame: eight parts cut from image slot 178 with their opening and closing
// animation, the six hit areas of the frame, the scroll knob, and hiding and showing everything the window
// owns while a system screen or the window-off mode takes the screen.
#include <algorithm>

#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_box.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"

namespace {

// Creates, animates, scales and frees the parts of the message frame, driven by one state in
// MsgBox. MES_OpenWindow and MES_CloseWindow either jump to the end state or start an animation,
// which MES_UpdateWindow carries on step by step through windowCounter, Progress and
// MES_SetWindowFade. The hit areas are set when the opening ends and cleared as soon as the
// closing begins. Hiding for the window-off mode is separate from closing: it keeps the graphics
// and saves Message.state so that MES_RestoreWindow can put it back.
struct WindowPart {
    int32_t x, y, sx, sy, w, h;
};
// Parts 0-2 (body, left end, right end) on layer 26, 3-6 the frame buttons and 7 the knob on layer 27.
constexpr WindowPart kParts[8] = {
    {50, 360, 50, 0, 540, 120},  {5, 360, 5, 0, 45, 120},      {588, 360, 588, 0, 48, 120},
    {14, 370, 1, 122, 31, 76},   {14, 446, 1, 198, 31, 24},    {604, 370, 33, 122, 22, 50},
    {604, 420, 33, 172, 22, 50}, {592, 451, 192, 120, 10, 20},
};
constexpr int32_t kPartCount = 8;
constexpr int32_t kKnobPart = 7;
// The track spans 369 to 471: the knob's travel of 82 plus its own height of 20.
constexpr int32_t kTrackY = 369, kTrackH = 102, kKnobX = 592, kKnobW = 10, kKnobH = 20;
constexpr int32_t kModeCopy = 0, kModeBlend = 11, kModeMesh = 13;
constexpr int32_t kSetBmpFirstGraphic = 523;

int32_t Graphic(int32_t part) {
    return kBoxFirstGraphic + part;
}
// Packs the mode into the low 16 bits and its level into the high 16: Blend at 192 gives
// 0x00C0000B.
int32_t ModeWord(int32_t mode, int32_t level) {
    return int32_t(uint32_t(mode & 0xFFFF) | uint32_t(level) << 16);
}
int32_t Clamp256(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, 0, 256));
}
void Place(int32_t part) {
    const WindowPart& p = kParts[part];
    DSP_SetGraphicRect(Graphic(part), p.x, p.y, p.sx, p.sy, p.w, p.h);
}
// The body's draw mode by the blending setting: 0 Copy, 1 Blend at 192, 2 Mesh at 128.
int32_t BodyMode() {
    switch (SysConfig.win_bld) {
    case 1:
        return ModeWord(kModeBlend, 192);
    case 2:
        return ModeWord(kModeMesh, 128);
    default:
        return ModeWord(kModeCopy, 0);
    }
}
// Colour key of parts 0-2 once the window is open: the alpha plane when blended, else key 0.
int32_t EndsKey() {
    return SysConfig.level != 0 && SysConfig.win_bld == 1 ? -2 : 0;
}
// For an animated opening the parts start with key 0, which MES_SetWindowFade also keeps on parts
// 0-2; a window created open gets its final keys at once.
void CreateParts(bool open) {
    for (int32_t part = 0; part < kPartCount; part++) {
        const int32_t key = !open ? 0 : part < 3 ? EndsKey() : -1;
        DSP_SetBmpGraphic(Graphic(part), kBoxFrameImage, part < 3 ? 26 : 27, 1, key);
    }
    DSP_SetGraphicMode(Graphic(0), BodyMode());
    for (int32_t part = 0; part < kPartCount; part++) Place(part);
}
// Shows or hides graphics 84-93, the visible SetBmp slots' graphics and, when texts is set, texts 4-8.
void SwitchWindow(int32_t visible, bool texts) {
    for (int32_t g = kBoxFirstGraphic; g <= kBoxFirstGraphic + 9; g++) DSP_SetGraphicDisp(g, visible);
    // Slots whose visible flag is off are passed over, so showing the window again does not bring
    // up a picture that was hidden before.
    for (int32_t i = 0; i < SETBMP_SLOTS; i++)
        if (SetBmpSlots[i].visible) DSP_SetGraphicDisp(kSetBmpFirstGraphic + i, visible);
    if (texts)
        for (int32_t t = kBoxTextSlot; t <= kBoxTextSlot + 4; t++) DSP_SetTextDisp(t, visible);
}
int32_t AnimationFrames() {
    return AVG_ScaleFrames(SysConfig.wait * 10);
}
// The animation goes on while frames remain, no free click came and the window effect is on.
bool AnimationGoesOn() {
    // Once the frames have run out, the click is not read and MsgBoxClickLatch keeps its old
    // value.
    if (MsgBox.windowCounter >= AnimationFrames()) return false;
    MsgBoxClickLatch = AVG_IsFreeClick();
    // With the effect off the first update already ends the animation, though a click in that
    // frame is still latched.
    return !MsgBoxClickLatch && SysConfig.win_eff != 0;
}
int32_t Progress() {
    // Maps the counted frames to 0-256: frame 5 of 20 gives 5 * 256 / 20 = 64. A length of zero
    // counts as finished, which also avoids dividing by it.
    const int32_t d = AnimationFrames();
    return d > 0 ? int32_t(int64_t(MsgBox.windowCounter) * 256 / d) : 256;
}

} // namespace

// The animated path leaves the hit areas to MES_UpdateWindow, so the frame buttons cannot be
// clicked while the frame is still moving.
void MES_OpenWindow(int32_t immediate) {
    MsgBox.windowUsed = 1;
    MsgBox.windowCounter = 0;
    if (immediate) {
        MsgBox.windowState = kWindowOpen;
        CreateParts(true);
        MES_SetWindowHitAreas();
        LNG_RequestResync();
    } else {
        MsgBox.windowState = kWindowOpening;
        CreateParts(false);
    }
}

// windowUsed stays set during the closing animation, because MES_UpdateWindow does nothing without
// it and would not reach the closed state.
void MES_CloseWindow(int32_t immediate) {
    MES_ClearMessageBox();
    MES_ClearWindowHitAreas();
    MsgBox.windowCounter = 0;
    if (immediate) {
        MsgBox.windowUsed = 0;
        MsgBox.windowState = kWindowClosed;
        MES_FreeWindowGraphics();
        LNG_RequestResync();
    } else {
        MsgBox.windowState = kWindowClosing;
    }
}

int32_t MES_IsWindowSettled() {
    return MsgBox.windowState == kWindowClosed || MsgBox.windowState == kWindowOpen ? 1 : 0;
}

// A window not in use has nothing to wait for and counts as ready; one in use must be fully open.
int32_t MES_IsWindowReady() {
    return !MsgBox.windowUsed || MsgBox.windowState == kWindowOpen ? 1 : 0;
}

int32_t MES_GetWindowState() {
    switch (MsgBox.windowState) {
    case kWindowOpen:
        return 1;
    case kWindowOpening:
    case kWindowClosing:
        return -1;
    default:
        return 0;
    }
}

void MES_HideWindow(int32_t) {
    MES_SetTextVisible(0);
    // The state is saved before it is overwritten. A second hide without a restore in between
    // would save MES_WINDOW_OFF itself, and the restore would then stay in that mode.
    Message.resumeState = Message.state;
    Message.state = MES_WINDOW_OFF;
    SwitchWindow(0, true);
}

void MES_RestoreWindow(int32_t withTexts, int32_t) {
    MES_SetTextVisible(1);
    Message.state = Message.resumeState;
    SwitchWindow(1, withTexts != 0);
}

void MES_SetWindowHitAreas() {
    for (int32_t i = 0; i < 4; i++) {
        const WindowPart& p = kParts[3 + i];
        SYS_SetHitArea(0, i, p.x, p.y, p.w, p.h, 1);
    }
    // This position may be out of date; MES_SetScrollKnob below works it out again from the log
    // and sets area 4 once more.
    SYS_SetHitArea(0, 4, kKnobX, MsgBox.knobY, kKnobW, kKnobH, 1);
    SYS_SetHitArea(0, 5, kKnobX, kTrackY, kKnobW, kTrackH, 1);
    MES_SetScrollKnob();
}

void MES_SetScrollKnob() {
    const int32_t count = MsgBox.logCount;
    int32_t y = kBoxKnobBottom;
    // scroll runs from 0, the newest entry, down to -(count - 1), the oldest: with three entries
    // and scroll -1 the knob sits at 451 - 82 / 2 = 410. With one entry or none it stays at the
    // bottom, and there is no division by zero.
    if (count > 1) y = int32_t(int64_t(MsgBox.scroll) * (kBoxKnobBottom - kBoxKnobTop) / (count - 1)) + y;
    MsgBox.knobY = y;
    DSP_SetGraphicPos(Graphic(kKnobPart), kKnobX, y);
    SYS_SetHitArea(0, 4, kKnobX, y, kKnobW, kKnobH, 1);
}

void MES_ClearWindowHitAreas() {
    for (int32_t i = 0; i < 6; i++) SYS_ClearHitArea(0, i);
}

void MES_FreeWindowGraphics() {
    for (int32_t g = kBoxFirstGraphic; g <= kBoxFirstGraphic + 8; g++) DSP_ResetGraphic(g);
}

void MES_UpdateWindow() {
    if (!MsgBox.windowUsed) return;
    switch (MsgBox.windowState) {
    case kWindowOpening:
        // The counter is 16 bits wide, so it stops at its maximum instead of wrapping to a
        // negative frame count.
        MsgBox.windowCounter = int16_t(std::min<int32_t>(MsgBox.windowCounter + 1, INT16_MAX));
        if (AnimationGoesOn()) {
            MES_SetWindowFade(Progress());
        } else {
            MES_SetWindowHitAreas();
            MsgBox.windowState = kWindowOpen;
            // Level 256 brings the zoom to 0. This has to happen here, since the open state sets
            // modes and keys but not the zoom.
            MES_SetWindowFade(256);
        }
        break;
    case kWindowOpen:
        // Modes and keys are set again on each update, so a changed blending or level setting
        // shows without reopening the window, and the values left by the fade are replaced.
        DSP_SetGraphicMode(Graphic(0), BodyMode());
        for (int32_t part = 1; part < kPartCount; part++) DSP_SetGraphicMode(Graphic(part), kModeCopy);
        for (int32_t part = 0; part < 3; part++) DSP_SetGraphicColorKey(Graphic(part), EndsKey());
        Place(0);
        break;
    case kWindowClosing:
        MsgBox.windowCounter = int16_t(std::min<int32_t>(MsgBox.windowCounter + 1, INT16_MAX));
        if (AnimationGoesOn()) {
            MES_SetWindowFade(256 - Progress());
        } else {
            MsgBox.windowUsed = 0;
            MsgBox.windowState = kWindowClosed;
            MES_FreeWindowGraphics();
        }
        break;
    default:
        break;
    }
}

void MES_SetWindowFade(int32_t p) {
    for (int32_t part = 0; part < 3; part++) DSP_SetGraphicColorKey(Graphic(part), 0);
    // With blending set, the body peaks at 192 instead of 256: at p 128 it is drawn at 96 while
    // the other parts are at 128.
    const int64_t q = SysConfig.win_bld != 0 ? int64_t(p) * 192 / 256 : p;
    if (SysConfig.level != 0) {
        DSP_SetGraphicMode(Graphic(0), ModeWord(kModeBlend, Clamp256(q)));
        for (int32_t part = 1; part < kPartCount; part++)
            DSP_SetGraphicMode(Graphic(part), ModeWord(kModeBlend, Clamp256(p)));
        // The frame shrinks from double size to its own size about the bottom middle of the screen.
        const int32_t zoom = int32_t(256 - int64_t(p) * p / 256);
        // The zoom falls with the square of p: 256 at p 0, 192 at p 128 and 0 at p 256, so an
        // opening frame starts slowly and ends fast.
        for (int32_t part = 0; part < kPartCount; part++)
            DSP_SetGraphicZoomCenter(Graphic(part), DSP_SCREEN_W / 2, DSP_SCREEN_H - 60, zoom);
    } else {
        // This branch leaves the zoom alone: the frame appears in place as a mesh.
        DSP_SetGraphicMode(Graphic(0), ModeWord(kModeMesh, int32_t(q)));
        for (int32_t part = 1; part < kPartCount; part++)
            DSP_SetGraphicMode(Graphic(part), ModeWord(kModeMesh, p));
    }
}
