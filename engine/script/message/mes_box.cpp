// The older message box: starting and extending its messages in text slot 4, the eight-entry message log
// with its view (texts 4-8, the frame's buttons, knob and wheel), the key-wait cursors and the page mark,
// the per-frame typing and key waits, and the message-wait rules every box, overlay and choice wait uses.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/media/sound.h"
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_box.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "platform/system/crand.h"

// Runs one message as a state machine held in the shared MsgBox. MES_SetMessageText or
// MES_AddMessageText fills text slot 4 and the log and selects typing; MES_UpdateMessageBox, run
// per frame, then carries the box through key waits to its finished state, where MES_WaitMessage
// lets the script go on. Slot 4 is shared with the main message, so each write by the box is
// followed by RecordOwn, and MES_DrawMessage does nothing once the contents differ. Paging the log
// borrows the same slot: KeepState must save the state and shown lengths before an older entry is
// laid out, and LeaveLog returns to reading.
MessageBox MsgBox = [] {
    MessageBox b{};
    b.waitFrames = -1;
    return b;
}();
int32_t MsgBoxClickLatch = 0;

namespace {

constexpr int32_t kBoxX = 70;
constexpr int32_t kBoxY = DSP_SCREEN_H - 106;
// The clip starts 2 pixels above the text origin and is 95 high, so log entries laid out above and
// below the current one are cut off at the window.
constexpr int32_t kClipX = 60, kClipY = DSP_SCREEN_H - 108, kClipW = DSP_SCREEN_W - 110, kClipH = 95;
constexpr int32_t kBoxFont = 34, kChipFont = 24;
constexpr int32_t kBoxLayer = 27, kCursorLayer = 28;
constexpr int32_t kKeyWaitIcon = 109;
constexpr int32_t kCursorGraphic = 92, kCursor2Graphic = 93, kKnobGraphic = 91;
constexpr int32_t kCursorImage = 186, kCursor2Image = 187;
constexpr int32_t kCursorCell = 40;
constexpr int32_t kDimStyle = 10;
const char kChipWarning[] = "チップ劇モードでは、来ないはずのメッセージが来ています。";

// What the box last put into text slot 4, to tell when a main message has taken the slot over.
char g_ownText[kBoxTextBytes];
// While false, MES_BoxOwnsText answers 0 whatever slot 4 holds; RecordOwn sets it again.
bool g_owns = false;
// The shown and solid lengths of the message while the log view shows older entries.
int16_t g_newestLength = -1, g_newestSolid = -1;
int32_t g_stepFrames = 0; // frames of the running log scroll step
// The tick advances the strip by one cell every two frames; the pause counts down the frames spent
// resting on cell 0.
int32_t g_cursorTick = 0, g_cursorPause = 0;
bool g_chipWarned = false;

// Copies text into out (kBoxTextBytes) cut to 1023 bytes on a character boundary.
void CopyCut(char* out, const char* text) {
    const size_t keep = DSP_CutCodePage(text, std::strlen(text), kBoxTextBytes - 1);
    std::memcpy(out, text, keep);
    out[keep] = 0;
}
// Typing steps of text up to the key wait limit, counted on a copy (the renderer rewrites its text).
int32_t CountSteps(const char* text, int32_t keyWaitLimit) {
    char copy[kBoxTextBytes];
    CopyCut(copy, text ? text : "");
    return TXT_CountChars(copy, keyWaitLimit);
}
// The key waits ("\k") of a text.
int32_t KeyWaitsIn(const char* text) {
    int32_t n = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text ? text : "");
    for (size_t i = 0; s[i];) {
        // A code-page 936 trail byte can equal the backslash, so a two-byte character is stepped
        // over whole; otherwise its second half could pass for a "\k".
        if (s[i] >= 0x80) {
            // A lead byte cut off at the end advances by one only, so the terminator is not jumped
            // over.
            i += s[i + 1] ? 2 : 1;
        } else if (s[i] == '\\' && s[i + 1]) {
            if (s[i + 1] == 'k') n++;
            i += 2;
        } else {
            i++;
        }
    }
    return n;
}
// Gives an empty string when slot 4 has no buffer, so callers can count and scan without a null
// check.
const char* BoxText() {
    const char* b = DSP_GetTextBuffer(kBoxTextSlot);
    return b ? b : "";
}
// Snapshots slot 4 for MES_BoxOwnsText. It has to run after every change the box makes to the
// text, or the box would take its own text for a foreign one and stop updating.
void RecordOwn() {
    const char* b = DSP_GetTextBuffer(kBoxTextSlot);
    g_owns = b != nullptr;
    if (b) CopyCut(g_ownText, b);
}
void SetLengths(int32_t length, int32_t solid) {
    DSP_SetTextLength(kBoxTextSlot, length);
    DSP_SetTextSolidLength(kBoxTextSlot, solid);
}

// ---- the log ----

int32_t LogCountClamped() {
    // Counts an empty log as one entry, so the scroll range -(count - 1) .. 0 becomes 0 .. 0 and
    // the lower bound never exceeds the upper one in std::clamp.
    return std::max<int32_t>(MsgBox.logCount, 1);
}
int32_t Accumulated(int64_t offset) {
    return MsgBox.logHeight[MES_LogIndex(offset)];
}
// The entry's own height: its accumulated height less the next newer one's.
int32_t OwnHeight(int32_t pos) {
    // Position 0 has nothing newer, so its accumulated height is already its own. With 24 stored
    // for the newest and 72 for the one before, the older entry is 72 - 24 = 48 high.
    return pos >= 0 ? Accumulated(pos) : SYS_Sat32(int64_t(Accumulated(pos)) - Accumulated(pos + 1));
}
int32_t ClampScroll(int64_t pos) {
    return int32_t(std::clamp<int64_t>(pos, -(LogCountClamped() - 1), 0));
}
// Lays texts 4-8 out: the entry at pos in text 4, two older above it in 5 and 6, two newer below in 7 and 8,
// all moved by the scroll animation offset.
void LayLog(int32_t pos) {
    static const int32_t kOffsets[5] = {0, -1, -2, 1, 2};
    const int64_t accCur = Accumulated(pos);
    for (int32_t k = 0; k < 5; k++) {
        const int32_t text = kBoxTextSlot + k;
        const int64_t at = int64_t(pos) + kOffsets[k];
        const int32_t e = MES_LogIndex(at);
        // Text 4 is left standing even when there is no entry to show, because it carries the
        // message itself; only the neighbours are reset.
        if (at > 0 || at < -(LogCountClamped() - 1) || !MsgBox.logUsed[e]) {
            if (k > 0) DSP_ResetText(text);
            continue;
        }
        // The difference of accumulated heights is the distance between entries. With 24 for the
        // newest and 72 for the next older, standing on the newest puts the older one at 24 - 72 =
        // 48 pixels above it; standing on the older puts the newest 48 below.
        const int64_t y = int64_t(kBoxY) + MsgBox.scrollOffset + accCur - MsgBox.logHeight[e];
        DSP_SetText(text, kBoxLayer, kBoxFont, 1, "%s", MsgBox.log[e]);
        DSP_SetTextBox(text, kBoxX, SYS_Sat32(y), 25, 4);
        DSP_SetTextSpacing(text, 0, 4);
        DSP_SetTextClip(text, kClipX, kClipY, kClipW, kClipH);
        DSP_SetTextEffect(text, 2);
        if (at == 0) {
            DSP_SetTextAlpha(text, -1);
            // The newest entry comes back at the lengths it had when the log was opened, so paging
            // does not reveal parts the reader has not reached.
            DSP_SetTextLength(text, g_newestLength);
            DSP_SetTextSolidLength(text, g_newestSolid);
        } else {
            DSP_SetTextStyle(text, kDimStyle);
            DSP_SetTextAlpha(text, -1);
        }
    }
    // Slot 4 has just been rewritten with a log entry, so ownership is recorded anew; otherwise
    // MES_DrawMessage would stop in the middle of the log view.
    RecordOwn();
}

bool InLog(uint8_t state) {
    return state == kBoxToNewer || state == kBoxToOlder || state == kBoxKnobDrag || state == kBoxLogView;
}
// Keeps the state to come back to; leaving the reading states for the log pauses the script.
void KeepState() {
    // Lengths are taken only when coming from a reading state. Inside the log, slot 4 may show an
    // older entry, whose lengths would overwrite those of the real message.
    if (!InLog(MsgBox.state)) {
        MsgBox.savedPrev = MsgBox.state;
        if (const DspText* t = DSP_TextRecord(kBoxTextSlot)) {
            g_newestLength = t->length;
            g_newestSolid = t->solidLength;
        }
    }
    MsgBox.savedState = MsgBox.state;
}
// Keeps the state before changing it. The script is paused only on the way in from reading;
// LeaveLog is the counterpart that starts it again.
void EnterLog(uint8_t state) {
    const bool fromReading = !InLog(MsgBox.state);
    KeepState();
    MsgBox.state = state;
    g_stepFrames = 0;
    if (fromReading) APP_SetScriptActive(0);
}
// One frame of a one-entry scroll step (dir -1 older, 1 newer); true once it has ended.
bool ScrollStep(int32_t dir) {
    const int32_t target = ClampScroll(int64_t(MsgBox.scroll) + dir);
    const int32_t frames = AVG_ScaleFrames(SysConfig.wait);
    g_stepFrames++;
    // Already being at the end of the log finishes the step at once. The counter is at least 1
    // here, so a scaled duration of 0 also ends in this branch and never reaches the division
    // below.
    if (target == MsgBox.scroll || g_stepFrames >= frames) {
        g_stepFrames = 0;
        MsgBox.scrollOffset = 0;
        MES_ScrollLog(target);
        MES_SetScrollKnob();
        return true;
    }
    // Going older moves the texts down by the height of the entry coming in; going newer moves
    // them up by the height of the entry being left. A 48-pixel step over 8 frames stands at 48 *
    // 2 / 8 = 12 pixels after two frames.
    const int64_t h = dir < 0 ? OwnHeight(target) : -int64_t(OwnHeight(MsgBox.scroll));
    MsgBox.scrollOffset = SYS_Sat32(h * g_stepFrames / frames);
    LayLog(MsgBox.scroll);
    return false;
}
bool KnobDrag() {
    if (!SYS_MouseHeld(MOUSE_LEFT)) {
        MES_SetScrollKnob();
        return true;
    }
    // The knob is 20 pixels high, so subtracting 10 keeps its middle under the cursor.
    const int32_t y = std::clamp(SYS_GetCursorY() - 10, kBoxKnobTop, kBoxKnobBottom);
    // Maps knob travel linearly onto the log, the bottom being the newest entry. With 5 entries
    // and y = 410 the position is -4 * 41 / 82 = -2.
    MES_ScrollLog(
        int32_t(int64_t(1 - LogCountClamped()) * (kBoxKnobBottom - y) / (kBoxKnobBottom - kBoxKnobTop)));
    MsgBox.knobY = y;
    DSP_SetGraphicPos(kKnobGraphic, 592, y);
    SYS_SetHitArea(0, 4, 592, y, 10, 20, 1);
    return false;
}
void LeaveLog() {
    // The neighbouring entries go with the log view.
    for (int32_t t = kBoxTextSlot + 1; t <= kBoxTextSlot + 4; t++) DSP_SetTextDisp(t, 0);
    uint8_t s = MsgBox.savedState;
    // A kept log view means the log was already open when the last paging began, so the reading
    // state comes from savedPrev. Finished stays finished; any other state, the flag wait
    // included, resumes as a key wait.
    if (s == kBoxLogView) s = MsgBox.savedPrev == kBoxFinished ? kBoxFinished : kBoxKeyWait;
    MsgBox.state = s;
    APP_SetScriptActive(1);
}

// ---- cursors ----

void RemoveCursors() {
    DSP_ResetGraphic(kCursorGraphic);
    DSP_ResetGraphic(kCursor2Graphic);
}
void UseImage(int32_t graphic, int32_t slot, int32_t key) {
    // Graphic 92 serves both as key-wait cursor and as page mark, from different image slots, so
    // it is rebuilt when it shows the wrong image and otherwise left alone.
    if (!DSP_IsGraphic(graphic) || DSP_GetGraphicBmp(graphic) != slot)
        DSP_SetBmpGraphic(graphic, slot, kCursorLayer, 1, key);
}
// Where the text shown so far ends.
void TextEnd(int32_t* x, int32_t* y) {
    *x = kBoxX;
    *y = kBoxY;
    const DspText* t = DSP_TextRecord(kBoxTextSlot);
    if (!t || !t->buffer) return;
    char copy[kBoxTextBytes];
    CopyCut(copy, t->buffer);
    // Lays slot 4 out again without a drawing target, up to the current key wait, just to learn
    // the end position. It works on a copy because the renderer rewrites its text.
    TXT_RenderText(nullptr, 0, t->x, t->y, t->columns, t->rows, t->charGap, t->lineGap, x, y, nullptr,
                   t->font, copy, 0, -1, MsgBox.keyWait, 128, 128, 128, 256, 0, 1, nullptr, 0);
}
// The two key-wait cursors run along their strips of 40 x 40 cells, then rest for a random while.
void AnimateCursors() {
    int32_t w = 0, h = 0;
    DSP_GetBmpSize(kCursorImage, &w, &h);
    // At least one cell is assumed, so an image that reports no width still gives a valid strip.
    const int32_t cells = std::max(1, w / kCursorCell);
    int32_t cell = 0;
    if (g_cursorPause > 0) {
        g_cursorPause--;
    } else {
        cell = g_cursorTick / 2;
        g_cursorTick++;
        // A strip 320 wide has 8 cells and runs for 16 frames; the next frame falls back to cell 0
        // and draws a rest of 0 to 89 frames.
        if (cell >= cells) {
            cell = 0;
            g_cursorTick = 0;
            g_cursorPause = plat::CRand() % 90;
        }
    }
    int32_t x, y;
    TextEnd(&x, &y);
    UseImage(kCursorGraphic, kCursorImage, -2);
    DSP_SetGraphicRect(kCursorGraphic, x - 2, y - 2, cell * kCursorCell, 0, kCursorCell, kCursorCell);
    UseImage(kCursor2Graphic, kCursor2Image, -2);
    DSP_SetGraphicRect(kCursor2Graphic, x - 2, y - 2, cell * kCursorCell, 0, kCursorCell, kCursorCell);
}
void ShowPageMark() {
    DSP_ResetGraphic(kCursor2Graphic);
    UseImage(kCursorGraphic, kBoxFrameImage, -1);
    DSP_SetGraphicMode(kCursorGraphic, 1);
    // The source row goes from 144 to 147, one row every 6 frames, so the mark repeats after 24
    // frames.
    DSP_SetGraphicRect(kCursorGraphic, 304, 464, 192, int32_t(144 + (FrameClock.total_frames / 6) % 4), 32,
                       16);
}
void Cursors() {
    // A mark is shown only where the reader's key ends the wait: not in demo mode, not with a
    // timed message wait, and not before Waiting has counted a first frame.
    const bool quiet = Play.demo_mode || MsgBox.waitFrames != -1 || MsgBox.waitCounter < 1;
    if (!quiet && (MsgBox.state == kBoxKeyWait || MsgBox.state == kBoxFlagWait))
        AnimateCursors();
    else if (!quiet && MsgBox.state == kBoxFinished)
        ShowPageMark();
    else
        RemoveCursors();
}

// ---- the per-frame steps ----

void NextPart() {
    MsgBox.keyWait = SYS_Sat16(int64_t(MsgBox.keyWait) + 1);
    const char* text = BoxText();
    MsgBox.typed = SYS_Sat16(MsgBox.keyWait > 0 ? CountSteps(text, MsgBox.keyWait - 1) : 0);
    MsgBox.total = SYS_Sat16(int64_t(CountSteps(text, MsgBox.keyWait)) + 8);
}
void Typing() {
    for (int32_t t = kBoxTextSlot + 1; t <= kBoxTextSlot + 4; t++) DSP_SetTextDisp(t, 0);
    // Running out of steps, a decide action, a latched click, a message speed of 0 and skipping
    // all complete the part in one go.
    const bool ends = MsgBox.typed >= MsgBox.total || GameInput.decide || MsgBoxClickLatch ||
                      SysConfig.msg_wait == 0 || MES_IsSkipping();
    if (!ends) {
        MsgBox.typed = SYS_Sat16(int64_t(MsgBox.typed) + AVG_TextStep());
        SetLengths(MsgBox.typed, MsgBox.keyWait);
        return;
    }
    MsgBoxClickLatch = 0;
    MsgBox.typed = MsgBox.total;
    // Key wait n stands before part n + 1. "A\kB" has one, so it stops here at keyWait 0, and at
    // keyWait 1 it falls through. An instant message has keyWait -1 and never stops here.
    if (MsgBox.keyWait >= 0 && MsgBox.keyWait < KeyWaitsIn(BoxText())) {
        MsgBox.flagHold = 1;
        MsgBox.waitCounter = 0;
        MsgBox.state = kBoxKeyWait;
        SetLengths(MsgBox.typed, MsgBox.keyWait);
    } else if (MsgBox.flags & 1) {
        // With flagHold 0 and flags set, Waiting turns this key wait into kBoxFlagWait on its next
        // run without asking for a key.
        MsgBox.flagHold = 0;
        MsgBox.state = kBoxKeyWait;
        SetLengths(MsgBox.typed, MsgBox.keyWait);
    } else {
        MsgBox.state = kBoxFinished;
        SetLengths(-1, -1);
    }
}
void Waiting() {
    if (MsgBox.state != kBoxFlagWait || MsgBox.typed != 0)
        MsgBox.waitCounter = SYS_Sat32(int64_t(MsgBox.waitCounter) + 1);
    if (MsgBox.startPhase == kStartNone) APP_SetScriptActive(1);
    if (MsgBox.state != kBoxKeyWait) return;
    const bool byFlags = MsgBox.flags != 0 && MsgBox.flagHold == 0;
    // MES_CanAdvance is asked first because it also counts demo frames, which a short-circuit on
    // the other tests would leave out. Both outcomes open the next part; they differ in whether it
    // is typed or held in the flag wait.
    if (MES_CanAdvance() || byFlags || MsgBoxClickLatch) {
        MsgBoxClickLatch = 0;
        MsgBox.state = byFlags ? kBoxFlagWait : kBoxTyping;
        NextPart();
    }
}
void ByState() {
    switch (MsgBox.state) {
    case kBoxHidden:
        if (GameInput.decide || GameInput.cancel || GameInput.hide) {
            MsgBox.state = MsgBox.savedState;
            MES_RestoreWindow(1, 1);
            if (MsgBox.windowState == kWindowOpen) MES_SetWindowHitAreas();
            APP_SetScriptActive(1);
        }
        break;
    case kBoxTyping:
        Typing();
        break;
    case kBoxToNewer:
    case kBoxToOlder:
        if (ScrollStep(MsgBox.state == kBoxToOlder ? -1 : 1)) MsgBox.state = kBoxLogView;
        break;
    case kBoxKnobDrag:
        if (KnobDrag()) MsgBox.state = kBoxLogView;
        break;
    case kBoxLogView:
        // Reaching the newest entry is what closes the log, whether by wheel, knob, key or click;
        // none of those actions leaves it directly.
        if (MsgBox.scroll == 0) LeaveLog();
        break;
    case kBoxKeyWait:
    case kBoxFinished:
    case kBoxFlagWait:
        Waiting();
        break;
    default:
        break;
    }
}
// Parts 3-6 (hit areas 0-3) light by 64 under the cursor and 128 when pressed; the knob by 10 and 20.
void LightButtons(int32_t hover) {
    static const int32_t kSrc[5][3] = {
        {87, 1, 122}, {88, 1, 198}, {89, 33, 122}, {90, 33, 172}, {91, 192, 120}};
    const int32_t read = SYS_IsMessageRead();
    for (int32_t i = 0; i < 5; i++) {
        const int32_t step = i == 4 ? 10 : 64;
        int32_t shift = 0;
        // Area 1 starts skipping, which Press allows only for a message already read, so it lights
        // up under the same condition. A part at source x 1 moves to 65 under the cursor and 129
        // when pressed; the knob goes from 192 to 202 and 212.
        if (hover == i && (i != 1 || read)) shift = GameInput.decide ? 2 * step : step;
        DSP_SetGraphicSrcPos(kSrc[i][0], kSrc[i][1] + shift, kSrc[i][2]);
    }
}
void Press(int32_t area) {
    switch (area) {
    case 0:
        AVG_PlaySE(9104, 255);
        // The state has to be kept before it becomes kBoxHidden, since ByState returns to
        // savedState when the reader brings the window back.
        KeepState();
        MES_HideWindow(1);
        MsgBox.state = kBoxHidden;
        APP_SetScriptActive(0);
        break;
    case 1:
        if (SYS_IsMessageRead()) {
            AVG_PlaySE(9104, 255);
            Play.skip_held = 1;
        }
        break;
    case 2:
        AVG_PlaySE(9012, 140);
        EnterLog(kBoxToOlder);
        break;
    case 3:
        AVG_PlaySE(9012, 140);
        EnterLog(kBoxToNewer);
        break;
    case 4:
        EnterLog(kBoxKnobDrag);
        break;
    case 5: {
        const int32_t dir = SYS_GetCursorY() < MsgBox.knobY ? -4 : 4;
        // The log is entered before scrolling, because KeepState reads the message's lengths from
        // slot 4 and MES_ScrollLog may put another entry there. A click above the knob goes four
        // entries older, one below it four newer, clamped to the log.
        EnterLog(kBoxLogView);
        MES_ScrollLog(SYS_Sat32(int64_t(MsgBox.scroll) + dir));
        MES_SetScrollKnob();
        break;
    }
    default:
        break;
    }
}
void FrameButtons() {
    const bool open = MsgBox.windowState == kWindowOpen;
    // The hit areas count only while the window is fully open, but the wheel and the keys below
    // work in any window state. A click on the frame takes precedence over them.
    const int32_t hover = open ? SYS_GetHitAreaOn(-1, 0) : -1;
    const bool onFrame = hover >= 0 && hover <= 5;
    if (open) LightButtons(hover);
    const int32_t wheel = SYS_GetWheel();
    if (GameInput.decide && onFrame)
        Press(hover);
    else if (wheel > 0 || GameInput.pageUp)
        Press(2);
    else if (wheel < 0 || GameInput.pageDown)
        Press(3);
    else if (GameInput.hide)
        Press(0);
    else if (GameInput.home) {
        EnterLog(kBoxLogView);
        MES_ScrollLog(-(LogCountClamped() - 1));
        MES_SetScrollKnob();
    } else if (MsgBox.state == kBoxLogView &&
               (GameInput.end || (GameInput.decide && !onFrame && AVG_IsFreeClick()))) {
        MES_ScrollLog(0);
        MES_SetScrollKnob();
    }
}
void ChipStep() {
    switch (MsgBox.state) {
    case kBoxTyping:
        if (MsgBox.typed < MsgBox.total && SysConfig.msg_wait != 0) {
            MsgBox.typed = SYS_Sat16(int64_t(MsgBox.typed) + AVG_TextStep());
            SetLengths(MsgBox.typed, MsgBox.keyWait);
        } else {
            MsgBoxClickLatch = 0;
            MsgBox.typed = MsgBox.total;
            SetLengths(MsgBox.typed, MsgBox.keyWait);
            // Total reaches only to the current key wait, so the box stays in the typing state
            // until the whole text, with its 8 extra steps, is covered.
            if (MsgBox.typed >= int64_t(CountSteps(BoxText(), -1)) + 8) {
                MsgBox.state = kBoxFinished;
                SetLengths(-1, -1);
            }
        }
        break;
    case kBoxFinished:
        MsgBox.waitCounter = SYS_Sat32(int64_t(MsgBox.waitCounter) + 1);
        break;
    default:
        DBG_WarningOnce(0, "%s", kChipWarning);
        g_chipWarned = true;
        return;
    }
    if (g_chipWarned) {
        DBG_WarningOnceClear("%s", kChipWarning);
        g_chipWarned = false;
    }
}

} // namespace

int32_t MES_LogIndex(int64_t offset) {
    const int64_t v = (int64_t(MsgBox.logStart) + offset) % kBoxLogEntries;
    // C++ remainders take the sign of the dividend: with start 2 and offset -5, -3 % 8 is -3,
    // which becomes entry 5.
    return int32_t(v < 0 ? v + kBoxLogEntries : v);
}

// Compares contents, not writers, so a replaced text is noticed even without MES_ReleaseBoxText,
// while an identical one still counts as the box's own.
int32_t MES_BoxOwnsText() {
    const char* b = DSP_GetTextBuffer(kBoxTextSlot);
    if (!g_owns || !b) return 0;
    // The renderer turns "^" into a space and "~" into a comma in the text it draws.
    for (int32_t i = 0; i < kBoxTextBytes; i++) {
        const char have = b[i], put = g_ownText[i];
        if (have == put) {
            if (!have) return 1;
            continue;
        }
        if ((put == '^' && have == ' ') || (put == '~' && have == ',')) continue;
        return 0;
    }
    return 1;
}

void MES_ReleaseBoxText() {
    g_owns = false;
}

// Starts a message in slot 4 from the first typing step, or fully shown when instant, and logs it.
// A y or size of -1 selects the defaults. With chip scenery up and no window in use, the text is
// placed without the frame's clip or text effect.
void MES_SetMessageText(int32_t number, const char* text, int32_t instant, int32_t flags, int32_t y,
                        int32_t size) {
    // Worked on from a copy: the text may be a slot's own buffer, which DSP_SetText replaces.
    char own[kBoxTextBytes];
    CopyCut(own, text ? text : "");
    text = own;
    MsgBox.startPhase = kStartMessage;
    LNG_RequestResync();
    MsgBox.active = 1;
    MsgBox.state = kBoxTyping;
    MsgBox.number = uint8_t(number);
    MsgBox.flags = SYS_Sat16(flags);
    MsgBox.flagHold = 0;
    const auto centred = [&](int32_t m) {
        const int32_t w = std::min(m, TXT_MaxLineWidth(text));
        return int32_t((int64_t(m) - w) * 24 / 4 + 20);
    };
    if (ChipBackActive && !MsgBox.windowUsed) {
        const int32_t m = size == 20 ? 60 : 50;
        DSP_SetText(kBoxTextSlot, kBoxLayer, size == -1 ? kChipFont : size, 1, "%s", text);
        DSP_SetTextBox(kBoxTextSlot, centred(m), y == -1 ? 404 : y, 25, 4);
        DSP_SetTextSpacing(kBoxTextSlot, 0, 8);
        DSP_SetTextAlpha(kBoxTextSlot, -1);
    } else {
        DSP_SetText(kBoxTextSlot, kBoxLayer, size == -1 ? kBoxFont : size, 1, "%s", text);
        if (y == -1) {
            DSP_SetTextBox(kBoxTextSlot, kBoxX, kBoxY, 25, 4);
            DSP_SetTextClip(kBoxTextSlot, kClipX, kClipY, kClipW, kClipH);
        } else {
            const int32_t m = size == 24 ? 50 : 60;
            DSP_SetTextBox(kBoxTextSlot, centred(m), y, m, 95);
        }
        DSP_SetTextSpacing(kBoxTextSlot, 0, 4);
        DSP_SetTextAlpha(kBoxTextSlot, -1);
        DSP_SetTextEffect(kBoxTextSlot, 2);
    }
    const char* slot = BoxText();
    if (instant) {
        MsgBox.total = SYS_Sat16(int64_t(CountSteps(slot, -1)) + 8);
        MsgBox.typed = MsgBox.total;
        // No key wait is left to reach, so Typing, which sees typed equal to total on the next
        // frame, ends without stopping inside the text.
        MsgBox.keyWait = -1;
        SetLengths(-1, -1);
    } else {
        MsgBox.total = SYS_Sat16(int64_t(CountSteps(slot, 0)) + 8);
        MsgBox.typed = 0;
        MsgBox.keyWait = 0;
        SetLengths(0, 0);
    }
    RecordOwn();
    // Logs the copy of the caller's text and not the slot's buffer, which the renderer may have
    // altered.
    MES_LogMessage(text);
}

void MES_LogMessage(const char* text) {
    char entry[kBoxTextBytes], scratch[kBoxTextBytes];
    CopyCut(entry, text ? text : "");
    std::memcpy(scratch, entry, sizeof scratch);
    // Measured as text slot 4 lays it out, straight through the renderer, so that no text slot is taken.
    int32_t ex = 0, ey = 0;
    const int64_t measured = TXT_DrawText(nullptr, 0, kBoxX, kBoxY, 25, 4, 0, 4, &ex, &ey, nullptr, kBoxFont,
                                          scratch, 0, -1, -1, 128, 128, 128, -1, 0, 0);
    // Rounds to whole multiples of 24 after adding 4: a measured 44 becomes 48, while 43 becomes
    // 24.
    const int32_t h = SYS_Sat32((measured + 4) / 24 * 24);
    const int32_t e = MES_LogIndex(1);
    std::memcpy(MsgBox.log[e], entry, sizeof entry);
    MsgBox.logUsed[e] = 1;
    MsgBox.logHeight[e] = h;
    // Each stored height includes all newer entries, so the rest grow by the new one. Logging a
    // 48-high message over a newest entry of 24 leaves 48 and 72.
    for (int32_t i = 0; i < kBoxLogEntries; i++)
        if (i != e && MsgBox.logUsed[i]) MsgBox.logHeight[i] = SYS_Sat32(int64_t(MsgBox.logHeight[i]) + h);
    // 17 is 1 modulo 8, so at scroll 0 the start moves to the entry just written, for example from
    // 7 to 24 % 8 = 0.
    MsgBox.logStart = MES_LogIndex(int64_t(MsgBox.scroll) + 17);
    MsgBox.logCount = std::min(MsgBox.logCount + 1, kBoxLogCountMax);
    MsgBox.knobY = kBoxKnobBottom;
}

// Extends the message in slot 4 and its newest log entry by one part behind a key wait. Setting
// typed to the old total keeps what was already shown, and only the new part is typed.
void MES_AddMessageText(int32_t number, const char* text, int32_t newline, int32_t flags) {
    if (!text) text = "";
    LNG_RequestResync();
    MsgBox.active = 1;
    MsgBox.state = kBoxTyping;
    MsgBox.typed = MsgBox.total;
    MsgBox.flags = SYS_Sat16(flags);
    MsgBox.flagHold = 0;
    // With no text to extend, the part becomes a new message with flags 2 in place of the
    // caller's, and its leading "\n" marks are dropped unless a new line was asked for.
    if (!DSP_GetTextBuffer(kBoxTextSlot)) {
        if (!newline)
            while (text[0] == '\\' && text[1] == 'n') text += 2;
        MES_SetMessageText(number, text, 0, 2, -1, kBoxFont);
        return;
    }
    std::string joined = newline ? "\n\\k" : "\\k";
    joined += text;
    char part[kBoxTextBytes];
    CopyCut(part, joined.c_str());
    char* newest = MsgBox.log[MsgBox.logStart];
    const size_t have = strnlen(newest, kBoxTextBytes - 1);
    // Only what still fits goes into the log: 1000 bytes present leave room for 23, cut on a
    // character boundary.
    const size_t add = DSP_CutCodePage(part, std::strlen(part), size_t(kBoxTextBytes - 1) - have);
    std::memcpy(newest + have, part, add);
    newest[have + add] = 0;
    // Measured before the text is added, since the growth is the difference between the two
    // measurements.
    const int64_t before = DSP_MeasureText(kBoxTextSlot);
    DSP_AddText(kBoxTextSlot, part);
    const int64_t grown = DSP_MeasureText(kBoxTextSlot) - before + 2;
    // The part begins with its own key wait, so a limit of 1 is needed to count the characters
    // behind it.
    MsgBox.total = SYS_Sat16(int64_t(MsgBox.total) + CountSteps(part, 1));
    DSP_SetTextLength(kBoxTextSlot, MsgBox.typed);
    DSP_SetTextDisp(kBoxTextSlot, 1);
    // The newest entry's height is contained in every accumulated height, so its growth is added
    // to all used entries.
    for (int32_t i = 0; i < kBoxLogEntries; i++)
        if (MsgBox.logUsed[i]) MsgBox.logHeight[i] = SYS_Sat32(MsgBox.logHeight[i] + grown);
    RecordOwn();
}

// Takes the message away but keeps the log and the message-wait setting. With active 0,
// MES_DrawMessage returns early, so the hidden state set here does not wait for a key to restore
// the window.
void MES_ClearMessageBox() {
    MsgBox.active = 0;
    MsgBox.state = kBoxHidden;
    MsgBox.typed = 0;
    DSP_ResetText(kBoxTextSlot);
    DSP_ResetGraphic(kKeyWaitIcon);
    g_owns = false;
}

void MES_ResetMessageBox() {
    MsgBox = MessageBox{};
    // Zero would mean going on by itself after the first counted frame, so the zeroed box needs -1
    // to wait for the reader.
    MsgBox.waitFrames = -1;
    MsgBoxClickLatch = 0;
    g_owns = false;
    g_newestLength = g_newestSolid = -1;
    g_stepFrames = g_cursorTick = g_cursorPause = 0;
}

void MES_SetMessageWait(int32_t frames, int32_t keep) {
    MsgBox.waitFrames = SYS_Sat16(frames);
    MsgBox.keepWait = SYS_Sat16(keep);
}

int32_t MES_CanAdvance() {
    int32_t r = 0;
    if (MES_IsSkipping())
        r = 1;
    else if (MsgBox.waitFrames == -1 && AVG_IsFreeClick())
        r = 1;
    else if (MsgBox.waitFrames != -1 && MsgBox.waitFrames < MsgBox.waitCounter)
        r = 1;
    // Every call counts as one demo frame, whichever wait makes it, and any advance starts the
    // count again. A further call in the same frame would shorten the demo wait.
    Play.demo_count = SYS_Sat32(int64_t(Play.demo_count) + 1);
    if (Play.demo_mode && Play.demo_count >= AVG_Frames30(Play.demo_wait)) r = 1;
    if (r) Play.demo_count = 0;
    return r;
}

int32_t MES_WaitMessage() {
    if (ChipBackActive && !MsgBox.windowUsed) return 1;
    if (MsgBox.state != kBoxFinished || MsgBox.startPhase != kStartMessage) return 0;
    const int32_t r = MES_CanAdvance();
    // Without an advance, only flag bit 1 or flagHold keeps the script waiting; with flags 0 and
    // no hold, a finished message lets it go on at once.
    if (!r && ((MsgBox.flags & 2) || MsgBox.flagHold)) return 0;
    if (r && MsgBox.keepWait) MsgBox.waitFrames = -1;
    // Clearing the counter and typed uses up this wait, so the next timed wait counts from zero.
    MsgBox.waitCounter = 0;
    MsgBox.typed = 0;
    return 1;
}

// Unlike MES_CanAdvance, this ignores the message-wait frames and leaves the demo counter
// untouched.
int32_t MES_WaitKey() {
    return AVG_IsFreeClick() || MES_IsSkipping() || Play.demo_mode ? 1 : 0;
}

int32_t MES_IsMessageBoxActive() {
    return MsgBox.active;
}

void MES_ScrollLog(int32_t pos) {
    MsgBox.scroll = ClampScroll(pos);
    LayLog(MsgBox.scroll);
}

void MES_DrawMessage() {
    if (!MsgBox.active || !MES_BoxOwnsText()) return;
    if (ChipBackActive && !MsgBox.windowUsed) {
        ChipStep();
        return;
    }
    if (MsgBox.windowState != kWindowClosed) Cursors();
    const bool wasHidden = MsgBox.state == kBoxHidden;
    ByState();
    // The action that brings a hidden window back is not taken as a button press as well.
    const uint8_t s = MsgBox.state;
    if (!wasHidden && (s == kBoxKeyWait || s == kBoxFinished || s == kBoxFlagWait || s == kBoxLogView))
        FrameButtons();
}

void MES_UpdateMessageBox() {
    // The window goes first, so a click it latches in MsgBoxClickLatch can finish the typing in
    // the same frame.
    MES_UpdateWindow();
    MES_DrawMessage();
}

int32_t MES_SaveWaitState(uint8_t* out, int32_t size) {
    if (!out || size < kWaitStateBytes) return 0;
    // Writes the low byte first whatever the machine's byte order; waitFrames -1 is stored as FF
    // FF.
    const auto put16 = [&](int32_t at, int16_t v) {
        out[at] = uint8_t(uint16_t(v) & 0xFF);
        out[at + 1] = uint8_t(uint16_t(v) >> 8);
    };
    out[kWaitStateActive] = MsgBox.active;
    out[kWaitStateWindow] = MsgBox.windowUsed;
    out[kWaitStateNumber] = MsgBox.number;
    put16(kWaitStateFrames, MsgBox.waitFrames);
    put16(kWaitStateKeep, MsgBox.keepWait);
    // The newest entry, cut to 255 bytes on a character boundary and zero-filled.
    const char* entry = MsgBox.log[MsgBox.logStart];
    const size_t keep = DSP_CutCodePage(entry, strnlen(entry, kBoxTextBytes), kWaitStateTextBytes - 1);
    std::memset(out + kWaitStateText, 0, kWaitStateTextBytes);
    std::memcpy(out + kWaitStateText, entry, keep);
    return kWaitStateBytes;
}

void MES_ResetBoxForTests() {
    MES_ResetMessageBox();
    std::memset(g_ownText, 0, sizeof g_ownText);
    g_chipWarned = false;
}
