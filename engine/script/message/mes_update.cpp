// Per-frame message control: drives the message record through typing, key waits, the finished state, the
// hidden window and the backlog view, and keeps the button bar and the back-to-title menu item current.
#include "engine/script/message/mes_update.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_records.h"
#include "engine/media/sound.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn_game.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/menus/commands.h"

// Moves the message on by one frame per MES_Update call: the reader's input is gathered into a
// FrameInput, the handler for Message.state acts on it, and the button bar is drawn last so that
// it shows the state the handler left. Handlers talk to each other through Message,
// MessageLog.viewPosition and three text slots: 4 for the live message, 5 for an older entry, 6
// for the passage under the cursor. Hiding the window or entering the backlog first stores the
// waiting state in resumeState, and the way back restores it. Sounds, voices and system screens
// are reached through g_hooks, which can be replaced.
MessageControlState MessageControl;

// Rows are indexed by Button, so both orders must stay the same. For the scroll bar and the slider
// the last number is the height of the drawn knob (30 and 6), while the second is the track it
// moves in (255 and 98).
const MesButton kMesButtons[kMesButtonCount] = {
    {10, 255, 0, 30},   {271, 36, 36, 36},  {312, 36, 77, 36},  {353, 20, 118, 20}, {376, 20, 141, 20},
    {399, 20, 164, 20}, {422, 20, 187, 20}, {445, 20, 210, 20}, {468, 20, 233, 20}, {492, 98, 257, 6}};

namespace {

constexpr int32_t kMessageSlot = 4;
constexpr int32_t kBacklogSlot = 5;
constexpr int32_t kPassageSlot = 6;
constexpr int32_t kIconGraphic = 109;
constexpr int32_t kBarGraphic = 94;
constexpr int32_t kFirstButtonGraphic = 95;
constexpr int32_t kButtonX = 776;
constexpr int32_t kWindowX = 48;
constexpr int32_t kBarEdge = 768; // clicks from here on belong to the button bar
// Areas 32-63 are one pool shared by the passages of the entry on view; a passage that wraps over
// several rows takes several areas.
constexpr int32_t kFirstPassageArea = 32;
constexpr int32_t kPassageAreas = 32;
constexpr int32_t kLineWidth = 680; // 20 full-width characters of 34 pixels
constexpr int32_t kHalfWidth = 17;

// Hit areas 0-9 of page 0, drawn as graphics 95-104 from image slot 183.
enum Button : int32_t {
    kScrollBar,
    kOlder,
    kNewer,
    kSave,
    kLoad,
    kAuto,
    kSkip,
    kHide,
    kSideOption,
    kSlider,
    kButtonCount
};
constexpr int32_t kKnobHeight = 30;
constexpr int32_t kSliderKnob = 6;

// "」", which ends a voiced passage.
constexpr char kCloseQuote[] = "\xA1\xB9";

void PlayVoiceDefault(int32_t channel, int32_t character, int32_t script, int32_t line, int32_t volume,
                      int32_t loop, int32_t variant, int32_t fromSystem) {
    AVG_PlayVoice(channel, character, script, line, volume, loop, variant, fromSystem);
}

// The initialiser is positional, so its order must follow the members of MesUpdateHooks.
MesUpdateHooks EngineHooks() {
    return {&AVG_PlaySE,           &PlayVoiceDefault,      &AVG_IsVoiceDone,
            &SCN_OpenSystemScreen, &SCN_CanOpenSystemMenu, &SCN_IsLoading};
}

MesUpdateHooks g_hooks = EngineHooks();

// The reader's input of this frame.
struct FrameInput {
    // Toggles and system screens test hitPress, while paging, the scroll bar and the slider test
    // hitRepeat; hover drives the passage highlight and the button looks.
    int32_t decide, cancel, hide, older, newer;
    int32_t x, y;
    int32_t pressed, repeat, held;
    int32_t hover, hitPress, hitRepeat;
    int32_t freeClick;
};

FrameInput ReadInput() {
    FrameInput in{};
    in.decide = GameInput.decide;
    in.cancel = GameInput.cancel;
    in.hide = GameInput.hide;
    in.older = GameInput.pageUp;
    in.newer = GameInput.pageDown;
    in.x = SYS_GetCursorX();
    in.y = SYS_GetCursorY();
    in.pressed = SYS_MousePressed(MOUSE_LEFT);
    in.repeat = SYS_MouseRepeat(MOUSE_LEFT);
    in.held = SYS_MouseHeldRaw(MOUSE_LEFT);
    in.hover = SYS_GetHitAreaOn(-1, 0);
    in.hitPress = SYS_GetHitAreaOn(0, 0);
    in.hitRepeat = SYS_GetHitAreaOn(8, 0);
    in.freeClick = AVG_IsFreeClick();
    return in;
}

void ClickSound() {
    g_hooks.playSE(9104, 255);
}
void PageSound() {
    g_hooks.playSE(9012, 140);
}

// Gives an empty text when the slot has no buffer, so callers can count steps without a null test.
const char* SlotText() {
    const char* text = DSP_GetTextBuffer(kMessageSlot);
    return text ? text : "";
}

// The backlog entry p places before the newest.
int32_t EntryAt(int32_t p) {
    // The second addition of 256 is needed because % keeps the sign in C++: with writeIndex 0 and
    // p 0, -1 % 256 is -1, and the result becomes 255, the last place of the ring.
    return ((MessageLog.writeIndex - 1 - p) % kBackLogEntries + kBackLogEntries) % kBackLogEntries;
}

int32_t LogCount() {
    return std::clamp(MessageLog.count, 0, kBackLogEntries);
}

bool SkipAllowed() {
    // Bit 0 of msg_cut_optin allows skipping unread messages; without it the current message must
    // have been read.
    return (SysConfig.msg_cut_optin & 1) || SYS_IsMessageRead();
}

// Text slot 5 as the message window shows an older message.
void SetupBacklogSlot(const char* text, int32_t visible) {
    // The text goes through "%s" so that a percent sign in a message is not taken as a format
    // code.
    DSP_SetText(kBacklogSlot, 27, 34, visible, "%s", text);
    DSP_SetTextBox(kBacklogSlot, kWindowX, 50, 20, 10);
    DSP_SetTextSpacing(kBacklogSlot, 0, 18);
    DSP_SetTextEffect(kBacklogSlot, 2);
    DSP_SetTextAlpha(kBacklogSlot, -1);
    DSP_SetTextStyle(kBacklogSlot, 10);
}

void ShowEntry(int32_t p) {
    DSP_FormatText(kBacklogSlot, "%s", MessageLog.text[EntryAt(p)]);
}

// Position 0 stands for the live message, so slot 4 is shown again and the position reset
// together. resumeState must still hold the waiting state from which the log was entered.
void LeaveBacklog() {
    MES_ClearBacklogAreas();
    DSP_ResetText(kBacklogSlot);
    DSP_ResetText(kPassageSlot);
    DSP_SetTextDisp(kMessageSlot, 1);
    MES_ShowSelect();
    MessageLog.viewPosition = 0;
    Message.state = Message.resumeState;
}

void Hide() {
    ClickSound();
    // The state is kept before it is overwritten, as both resumeState and the choice-list test
    // below need the old value.
    const uint8_t from = Message.state;
    Message.resumeState = from;
    Message.state = MES_HIDDEN;
    MES_ClearHalfTone();
    MES_SetTextVisible(0);
    if (from == MES_DONE) MES_HideSelect();
}

void History() {
    PageSound();
    // Position 0 is the live message, so there is something older to show only from two entries
    // on. The page sound has already played by then.
    if (LogCount() < 2) return;
    MessageControl.iconCounter = 0;
    DSP_ResetGraphic(kIconGraphic);
    if (Message.state == MES_DONE) MES_HideSelect();
    MES_StartBacklog();
}

void GrabScrollBar() {
    // When the log is already open, resumeState holds the waiting state to return to; storing
    // MES_LOG_VIEWING over it would make LeaveBacklog lead back into the log. Slot 5 starts hidden
    // here, and Dragging shows it once the position is above 0.
    if (Message.state != MES_LOG_VIEWING) {
        Message.resumeState = Message.state;
        SetupBacklogSlot(MessageLog.text[EntryAt(1)], 0);
    }
    Message.state = MES_LOG_DRAGGING;
    DSP_ResetGraphic(kIconGraphic);
}

void MoveSlider(int32_t y) {
    // The 3 centres the 6-pixel knob on the cursor, and v runs from 0 to 92, so half_tone runs
    // from 128 down to 36. At y 535, v is 535 - 492 - 3 = 40 and half_tone 88; MES_DrawButtonBar
    // turns that back into knob top 532.
    const int32_t v =
        std::clamp(y - kMesButtons[kSlider].y - 3, 0, kMesButtons[kSlider].height - kSliderKnob);
    SysConfig.half_tone = 128 - v;
    MES_ShowHalfTone();
}

void ToggleAuto() {
    ClickSound();
    Play.auto_mode = !Play.auto_mode;
}

void ToggleSkip() {
    ClickSound();
    // Where skipping is not allowed the mode is forced to 0 rather than toggled, so a click can
    // still switch it off.
    Play.skip_mode = SkipAllowed() ? !Play.skip_mode : 0;
}

bool AdvanceDue(const FrameInput& in) {
    // Clicks at or right of kBarEdge are left to the button tests that follow in WaitingInput.
    if (in.freeClick && in.x < kBarEdge) return true;
    if (MES_IsSkipping()) return true;
    if (in.newer && SysConfig.tx_pdwon) return true;
    if (SysConfig.tx_lbtrg && (KeyState.count[KEY_RETURN] || KeyState.count[KEY_SPACE])) return true;
    if (SysConfig.tx_lbtrg && in.repeat && in.x < kBarEdge) return true;
    if (Play.fast_key && MessageControl.iconCounter >= 30) return true;
    // This test comes last because it counts the auto timer as a side effect. An earlier return
    // skips the count, which does no harm since Advance then resets the timer.
    return MES_AutoAdvanceDue() != 0;
}

// The reader's advance (the demo's steps the message on without touching the auto-mode timer).
void StepOn() {
    MessageControl.iconCounter = 0;
    DSP_ResetGraphic(kIconGraphic);
    if (Message.state == MES_KEY_WAIT) {
        // Typing goes on with the next segment: the total is counted up to the following key wait,
        // and the length, set to -1 when the wait began, goes back to shown so that text already
        // typed stays.
        Message.state = MES_TYPING;
        Message.keyWait = SYS_Sat16(int64_t(Message.keyWait) + 1);
        Message.total = MES_TotalOf(SlotText(), Message.keyWait);
        DSP_SetTextSolidLength(kMessageSlot, Message.keyWait);
        DSP_SetTextLength(kMessageSlot, Message.shown);
    } else {
        Message.state = MES_DONE;
        Message.keyWait = SYS_Sat16(int64_t(Message.keyWait) + 1);
    }
}
void Advance() {
    MES_ResetAutoWait();
    StepOn();
}

// The tests of the waiting states 3, 4 and 5 in their order; the first that holds acts.
void WaitingInput(const FrameInput& in, bool mayAdvance) {
    if (in.hide || in.hitPress == kHide) return Hide();
    if (in.older || in.hitRepeat == kOlder) return History();
    // mayAdvance is false while a choice list is up, so a click cannot step past the choice; the
    // short circuit also keeps the auto timer from counting then.
    if (mayAdvance && AdvanceDue(in)) return Advance();
    if (in.hitRepeat == kScrollBar) return GrabScrollBar();
    if (!Play.replay_mode && (in.hitPress == kSave || in.hitPress == kLoad)) {
        ClickSound();
        return g_hooks.openSystemScreen(in.hitPress == kSave ? 1 : 2);
    }
    if (in.hitPress == kAuto) return ToggleAuto();
    if (in.hitPress == kSkip) return ToggleSkip();
    if (in.hitPress == kSideOption) {
        ClickSound();
        return g_hooks.openSystemScreen(3);
    }
    if (in.hitRepeat == kSlider) MoveSlider(in.y);
}

// Where the renderer ends slot 4 as it stands (at the key wait it stops at).
void MessageEnd(int32_t* x, int32_t* y) {
    // Runs the renderer with a null target and the slot's own layout just to get the end position.
    // The copy is bounded to leave room for the terminator; without a record or buffer the
    // position stays 0, 0.
    const DspText* t = DSP_TextRecord(kMessageSlot);
    *x = *y = 0;
    if (!t || !t->buffer) return;
    char copy[kMesTextBytes];
    const size_t n = DSP_CutCodePage(t->buffer, strnlen(t->buffer, kMesTextBytes - 1), kMesTextBytes - 1);
    std::memcpy(copy, t->buffer, n);
    copy[n] = 0;
    TXT_DrawText(nullptr, 0, t->x, t->y, t->columns, t->rows, t->charGap, t->lineGap, x, y, nullptr, t->font,
                 copy, t->style, -1, t->solidLength, 128, 128, 128, t->alpha, t->effect, 0);
}

void ShowIcon() {
    const int32_t slot = (Message.state == MES_PAGE_WAIT && Message.kind == MES_END_PAGE) ? 186 : 187;
    DSP_SetBmpGraphic(kIconGraphic, slot, 29, 1, -2);
    int32_t x, y;
    MessageEnd(&x, &y);
    // The strip has 30 cells of 40 pixels, each held for two frames: at total_frames 45 the cell
    // is 22, at source x 880.
    const int32_t cell = int32_t((FrameClock.total_frames / 2) % 30) * 40;
    DSP_SetGraphicRect(kIconGraphic, x - 2, y - 2, cell, 0, 40, 40);
    // The count stops at 30, the value at which AdvanceDue lets fast_key advance.
    if (MessageControl.iconCounter < 30) ++MessageControl.iconCounter;
}

void Typing() {
    const char* text = SlotText();
    // Text is typed gradually only while none of these cut it short; otherwise the segment is
    // completed in this same call.
    if (Message.shown < Message.total && !AVG_IsFreeClick() && !MES_IsSkipping() && !SysConfig.msg_page) {
        // The demo scales its step to the frame setting: 60 gives 1 step per frame, 30 gives 2.
        // The max guards the division against 0.
        const int32_t step = Play.demo_mode ? 60 / std::max(SysConfig.frame, 1) : AVG_TextStep();
        Message.shown = SYS_Sat16(int64_t(Message.shown) + step);
        DSP_SetTextLength(kMessageSlot, Message.shown);
        return;
    }
    Message.shown = Message.total;
    // Compares with the total of the whole text: reaching it means the last segment is typed,
    // anything less means a key wait lies ahead.
    if (Message.shown >= MES_TotalOf(text, -1)) {
        if (Message.kind == MES_END_LINE) {
            if (TXT_EndsWithKeyWait(text) && !SysConfig.msg_page) {
                Message.state = MES_PAGE_WAIT;
            } else if (SysConfig.msg_page) {
                // With msg_page set the state stays MES_TYPING until voice channel 0 is done or
                // the reader clicks or skips, so this branch is run again on each frame until
                // then.
                if (g_hooks.isVoiceDone(0) || AVG_IsFreeClick() || MES_IsSkipping()) Message.state = MES_DONE;
            } else {
                Message.state = MES_DONE;
            }
        } else if (Message.kind == MES_END_KEY) {
            Message.state = MES_PAGE_WAIT;
        } else {
            Message.state = MES_PAGE_WAIT;
            // Makes the whole text solid. MES_END_KEY above leaves the key wait as it was.
            Message.keyWait = -1;
            DSP_SetTextSolidLength(kMessageSlot, -1);
        }
        DSP_SetTextLength(kMessageSlot, -1);
        return;
    }
    if (SysConfig.msg_page) {
        // Passes the key wait without stopping, one segment per frame. -1 must be left alone,
        // since adding 1 would turn "no segments" into segment 0.
        if (Message.keyWait != -1) Message.keyWait = SYS_Sat16(int64_t(Message.keyWait) + 1);
        Message.total = MES_TotalOf(text, Message.keyWait);
        DSP_SetTextSolidLength(kMessageSlot, Message.keyWait);
    } else {
        Message.state = MES_KEY_WAIT;
        // Takes off the margin of 8 that the total carries, so that typing resumes right at the
        // wait: with 40 steps the total was 48, and shown goes back to 40.
        Message.shown = SYS_Sat16(MES_CountSteps(text, Message.keyWait));
        DSP_SetTextLength(kMessageSlot, -1);
    }
}

void KeyWait(const FrameInput& in) {
    if (Play.demo_mode) {
        if (++Play.demo_count >= AVG_Frames30(Play.demo_wait)) {
            Play.demo_count = 0;
            StepOn();
        }
        return;
    }
    // While loading, the icon is not drawn and its counter does not grow, so the fast_key delay
    // does not run either.
    if (!g_hooks.isLoading()) ShowIcon();
    WaitingInput(in, true);
}

void Hidden(const FrameInput& in) {
    // The input that brings the window back does nothing else in this frame; the message advances
    // at the earliest on the next one.
    if (!in.decide && !in.cancel && !in.hide) return;
    MES_StartHalfTone();
    MES_SetTextVisible(1);
    MES_ShowSelect();
    Message.state = Message.resumeState;
}

void Older() {
    const int32_t count = LogCount();
    int32_t& p = MessageLog.viewPosition;
    // Clamped at the oldest entry, so paging on stays there. A result of 0 means the log has fewer
    // than two entries. The position must be set before MES_BuildBacklogLines, which reads it.
    p = std::min(p + 1, std::max(count - 1, 0));
    if (p == 0) return LeaveBacklog();
    MES_BuildBacklogLines();
    ShowEntry(p);
    Message.state = MES_LOG_VIEWING;
}

void Newer() {
    int32_t& p = MessageLog.viewPosition;
    // One step newer than position 1 is the live message, so the log closes.
    if (p <= 1) {
        p = 0;
        return LeaveBacklog();
    }
    --p;
    MES_BuildBacklogLines();
    ShowEntry(p);
    Message.state = MES_LOG_VIEWING;
}

void Dragging(const FrameInput& in) {
    const int32_t count = LogCount();
    int32_t& p = MessageLog.viewPosition;
    if (count <= 1) {
        p = 0;
    } else {
        const int64_t span = kMesButtons[kScrollBar].height - 40;
        const int64_t n = count - 1;
        // Half an entry's distance is added so that the cursor picks the nearest entry, with the
        // oldest at the top. With 11 entries, n is 10 and span 215: y 118 gives 108 + 10 = 118,
        // 118 * 10 / 215 = 5, so position 5. The clamp takes care of a cursor outside the track.
        const int64_t along = int64_t(in.y - kMesButtons[kScrollBar].y) + span / (2 * n);
        p = int32_t(std::clamp<int64_t>(n - along * n / span, 0, n));
    }
    if (p > 0) {
        DSP_SetTextDisp(kMessageSlot, 0);
        MES_BuildBacklogLines();
        ShowEntry(p);
        DSP_SetTextDisp(kBacklogSlot, 1);
    } else {
        // Slot 5 is merely hidden here, as the drag may go back to an older entry before the
        // button is released.
        DSP_SetTextDisp(kMessageSlot, 1);
        DSP_SetTextDisp(kBacklogSlot, 0);
    }
    if (in.held) return;
    if (p > 0)
        Message.state = MES_LOG_VIEWING;
    else
        LeaveBacklog();
}

void Viewing(const FrameInput& in) {
    const int32_t entry = EntryAt(MessageLog.viewPosition);
    const BackLogVoice& v = MessageLog.voice[entry];
    const int32_t passage = in.hover - kFirstPassageArea;
    // The rows of a wrapped passage share one id, 32 plus the passage number, so hovering any of
    // them highlights the whole passage. The bound keeps the index inside the entry's voice
    // arrays.
    if (in.hover >= kFirstPassageArea && passage < std::clamp(v.count, 0, kBackLogPassages)) {
        DSP_SetText(kPassageSlot, 28, 34, 1, "%s", MessageLog.viewLines[passage]);
        DSP_SetTextBox(kPassageSlot, kWindowX, v.y[passage], 20, 10);
        DSP_SetTextSpacing(kPassageSlot, 0, 18);
        DSP_SetTextEffect(kPassageSlot, 2);
        DSP_SetTextAlpha(kPassageSlot, -1);
        DSP_SetTextStyle(kPassageSlot, 11);
        if (in.decide)
            g_hooks.playVoice(0, v.character[passage], v.script[passage], v.line[passage], 255, 0,
                              v.variant[passage], 1);
    } else {
        DSP_ResetText(kPassageSlot);
    }
    if (in.freeClick || in.cancel) return LeaveBacklog();
    if (in.older || in.hitRepeat == kOlder) {
        DSP_ResetText(kPassageSlot);
        PageSound();
        Message.state = MES_LOG_TO_OLDER;
        return;
    }
    if (in.newer || in.hitRepeat == kNewer) {
        DSP_ResetText(kPassageSlot);
        PageSound();
        Message.state = MES_LOG_TO_NEWER;
        return;
    }
    if (in.hitRepeat == kScrollBar) return GrabScrollBar();
    if (in.hitRepeat == kSlider) MoveSlider(in.y);
}

// ---- button bar ----

int32_t ButtonLook(int32_t button, const FrameInput& in) {
    // The result picks a 22-pixel column of the button image: 0 unavailable, 1 at rest, 2 under
    // the cursor, 3 pressed or switched on. The scroll bar, slider and arrows return early because
    // they also work in the backlog; the other buttons show 0 unless the message is typing,
    // waiting or done.
    const uint8_t s = Message.state;
    const bool live = s == MES_TYPING || s == MES_KEY_WAIT || s == MES_PAGE_WAIT || s == MES_DONE;
    const int32_t count = LogCount();
    const int32_t p = MessageLog.viewPosition;
    const bool under = in.hover == button;
    int32_t look = 1;
    switch (button) {
    case kScrollBar:
        if (s == MES_LOG_DRAGGING) return 3;
        return (under && count >= 2) ? 2 : 1;
    case kSlider:
        return under ? (in.held ? 3 : 2) : 1;
    case kOlder:
    case kNewer:
        if (under) look = in.pressed ? 3 : 2;
        // With an empty log count - 1 is -1, so the test also holds at position 0 and the arrow
        // shows as unavailable.
        if (button == kOlder && p >= count - 1) look = 0;
        if (button == kNewer && p < 1) look = 0;
        return look;
    default:
        break;
    }
    if (button == kAuto && Play.auto_mode) look = 3;
    if (button == kSkip && !SkipAllowed()) look = 0;
    if (button == kSkip && Play.skip_mode) look = 3;
    if ((button == kSave || button == kLoad) && Play.replay_mode) look = 0;
    if (!live) return 0;
    bool reacts = true;
    if ((button == kSave || button == kLoad) && Play.replay_mode) reacts = false;
    if (button == kSkip && !SkipAllowed()) reacts = false;
    if (under && reacts) look = in.pressed ? 3 : 2;
    return look;
}

int32_t StepAlpha(int32_t alpha, bool near, int32_t step, int32_t floor) {
    // Moves toward 256 or down to floor without passing either: 250 with step 24 ends at 256.
    return near ? std::min(alpha + step, 256) : std::max(alpha - step, floor);
}

} // namespace

MesUpdateHooks& MES_UpdateHooks() {
    return g_hooks;
}

void MES_ResetUpdateHooks() {
    g_hooks = EngineHooks();
}

void MES_ResetMessageControl() {
    MessageControl = MessageControlState{};
}

void MES_ResetAutoWait() {
    MessageControl.autoTimer = 0;
}

// Call at most once per frame, since each call counts. The timer is held at 0 while voice channel
// 0 plays, so the wait starts after the voice; with a wait of 60 the 61st call returns 1.
int32_t MES_AutoAdvanceDue() {
    if (!Play.auto_mode) return 0;
    const int32_t wait = (Message.state == MES_PAGE_WAIT && Message.kind == MES_END_PAGE)
                             ? SysConfig.auto_page
                             : SysConfig.auto_key;
    if (!g_hooks.isVoiceDone(0)) {
        MessageControl.autoTimer = 0;
        return 0;
    }
    if (MessageControl.autoTimer < INT32_MAX) ++MessageControl.autoTimer;
    if (MessageControl.autoTimer <= wait) return 0;
    MessageControl.autoTimer = 0;
    return 1;
}

int32_t MES_StartBacklog() {
    const uint8_t s = Message.state;
    // Other states return before anything is touched, which keeps resumeState intact when the log
    // is already open.
    if (s != MES_KEY_WAIT && s != MES_PAGE_WAIT && s != MES_DONE) return 1;
    Message.resumeState = s;
    // The next update runs Older, which moves the position from 0 to 1. Entry 1 is put into slot 5
    // already here so that the window is not empty until then.
    Message.state = MES_LOG_TO_OLDER;
    DSP_SetTextDisp(kMessageSlot, 0);
    SetupBacklogSlot(MessageLog.text[EntryAt(1)], 1);
    return 1;
}

void MES_ClearBacklogAreas() {
    for (int32_t i = 0; i < kPassageAreas; ++i) SYS_EnableHitArea(0, kFirstPassageArea + i, 0);
}

// Prepares the entry at viewPosition for Viewing: hit areas over its voiced passages and one
// highlight line for each. It must run again whenever the position changes. A byte counts as 17
// pixels, so a double-byte character takes 34.
void MES_BuildBacklogLines() {
    const int32_t entry = EntryAt(MessageLog.viewPosition);
    const char* text = MessageLog.text[entry];
    const int32_t length = int32_t(strnlen(text, kMesTextBytes - 1));
    const BackLogVoice& v = MessageLog.voice[entry];
    const int32_t passages = std::clamp(v.count, 0, kBackLogPassages);
    int32_t area = 0;
    auto isBreak = [&](int32_t i) {
        return i + 1 < length && text[i] == '\\' && (text[i + 1] == 'k' || text[i + 1] == 'n');
    };
    auto isQuote = [&](int32_t i) { return i + 1 < length && std::memcmp(text + i, kCloseQuote, 2) == 0; };
    for (int32_t j = 0; j < passages; ++j) {
        const int32_t from = std::clamp(v.offset[j], 0, length);
        // The passage runs to the end, a closing quote, or a later key wait or line break.
        int32_t i = from, markup = 0;
        // A break at the very start would end the scan at once and give an empty area, so it is
        // stepped over; its two bytes are taken off again in the wrap calculation.
        if (isBreak(i)) {
            markup = 2;
            i += 2;
        }
        while (i < length && !isBreak(i)) {
            if (isQuote(i)) {
                i += 2;
                break;
            }
            // Double-byte characters are stepped over whole, because in code page 936 a second
            // byte can equal the backslash and would be read as markup.
            i += (uint8_t(text[i]) >= 0x80 && i + 1 < length) ? 2 : 1;
        }
        const int32_t k = i - from;
        // An area is 52 pixels high, 34 of text and 18 of line gap, and starts 9 above the text so
        // that the gap is shared evenly between rows.
        int32_t y = v.y[j] - 9;
        if (area < kPassageAreas)
            SYS_SetHitAreaId(0, kFirstPassageArea + area++, kFirstPassageArea + j, v.x[j], y, k * kHalfWidth,
                             52, 1);
        // Each positive remainder adds one row at the window's left edge: x 48 and 60 bytes give
        // 48 + 1020 - 680 = 388, so one more area. Once the 32 areas are used up, further rows get
        // none.
        for (int64_t r = int64_t(v.x[j]) + int64_t(kHalfWidth) * (k - markup) - kLineWidth;
             r > 0 && area < kPassageAreas; r -= kLineWidth) {
            y += 18 + 34;
            SYS_SetHitAreaId(0, kFirstPassageArea + area++, kFirstPassageArea + j, kWindowX, y, int32_t(r),
                             52, 1);
        }

        // The highlight line: spaces up to the passage's column, then its bytes up to a later key wait,
        // or up to and including a closing quote.
        char* line = MessageLog.viewLines[j];
        const int32_t room = int32_t(sizeof MessageLog.viewLines[j]) - 1;
        // Column to spaces: x 116 gives (116 - 48) / 17 = 4. Slot 6 starts at the window edge, so
        // these spaces put the passage over its place in slot 5.
        int32_t n = std::clamp((v.x[j] - kWindowX) / kHalfWidth, 0, room);
        std::memset(line, ' ', size_t(n));
        int32_t at = from;
        // A key wait that opens the passage is copied first, as the loop below would stop at it
        // and leave the line without text.
        if (at + 1 < length && text[at] == '\\' && text[at + 1] == 'k' && n + 2 <= room) {
            line[n++] = text[at++];
            line[n++] = text[at++];
        }
        while (at < length && n < room) {
            if (at + 1 < length && text[at] == '\\' && text[at + 1] == 'k') break;
            if (isQuote(at)) {
                if (n + 2 <= room) {
                    line[n++] = text[at];
                    line[n++] = text[at + 1];
                }
                break;
            }
            const int32_t bytes = (uint8_t(text[at]) >= 0x80) ? 2 : 1;
            // Stops before a character that would be cut in half by the end of the text or of the
            // line buffer.
            if (at + bytes > length || n + bytes > room) break;
            for (int32_t b = 0; b < bytes; ++b) line[n++] = text[at++];
        }
        line[n] = 0;
    }
    // Lines and areas left from the entry shown before are cleared, so that they cannot react over
    // this one.
    for (int32_t j = passages; j < kBackLogPassages; ++j) MessageLog.viewLines[j][0] = 0;
    for (; area < kPassageAreas; ++area) SYS_EnableHitArea(0, kFirstPassageArea + area, 0);
}

void MES_DrawButtonBar() {
    if (!Message.visible || Play.demo_mode) {
        for (int32_t g = kBarGraphic; g < kFirstButtonGraphic + kButtonCount; ++g) DSP_ResetGraphic(g);
        return;
    }
    const FrameInput in = ReadInput();
    const int32_t count = LogCount();
    DSP_SetBmpGraphic(kBarGraphic, 182, 26, 1, -1);
    DSP_SetGraphicPos(kBarGraphic, DSP_SCREEN_W - 30, 0);
    for (int32_t b = 0; b < kButtonCount; ++b) {
        const MesButton& c = kMesButtons[b];
        int32_t y = c.y;
        if (b == kScrollBar) {
            // The knob is at the bottom for the live message and at the top for the oldest entry.
            // With 5 entries travel is 224: position 0 gives y 234, position 4 gives y 10. Fewer
            // than two entries are handled apart, as count - 1 is the divisor.
            const int32_t travel = c.height - kKnobHeight - 1;
            y = count < 2
                    ? c.y + travel
                    : c.y + int32_t(int64_t(count - MessageLog.viewPosition - 1) * travel / (count - 1));
        } else if (b == kSlider) {
            y = c.y + 128 - SysConfig.half_tone;
        }
        const int32_t g = kFirstButtonGraphic + b;
        DSP_SetBmpGraphic(g, 183, 27, 1, -1);
        DSP_SetGraphicRect(g, kButtonX, y, 22 * ButtonLook(b, in), c.srcY, 22, c.srcHeight);
    }

    int32_t& alpha = MessageControl.barAlpha;
    const bool near = in.x >= DSP_SCREEN_W - 24 || Message.state == MES_LOG_DRAGGING;
    // Option 0 dims the bar to 64 when the cursor is away, 1 keeps it at full strength, 2 fades it
    // out, and other values hide it. Both fades take 8 frames from 256.
    switch (SysConfig.side_option) {
    case 0:
        alpha = StepAlpha(alpha, near, 24, 64);
        break;
    case 1:
        alpha = 256;
        break;
    case 2:
        alpha = StepAlpha(alpha, near, 32, 0);
        break;
    default:
        alpha = 0;
        break;
    }
    for (int32_t g = kBarGraphic; g < kFirstButtonGraphic + kButtonCount; ++g)
        DSP_SetGraphicMode(g, SCN_ModeWord(SCN_MODE_BLEND, alpha));
}

void MES_Update() {
    const int32_t open = g_hooks.canOpenSystemMenu() ? 1 : 0;
    // Greyed and open being equal means the menu item is out of step, so MNU_Grey is called only
    // on a change.
    if (MNU_IsGreyed(kCmdBackToTitle) == bool(open)) MNU_Grey(kCmdBackToTitle, !open);

    const FrameInput in = ReadInput();
    switch (Message.state) {
    case MES_TYPING:
        Typing();
        break;
    case MES_HIDDEN:
        Hidden(in);
        break;
    case MES_KEY_WAIT:
    case MES_PAGE_WAIT:
        KeyWait(in);
        break;
    case MES_DONE:
        // A finished page takes input only while a choice list shows; otherwise the state stays as
        // it is here.
        if (MES_IsSelecting()) WaitingInput(in, false);
        break;
    case MES_LOG_TO_OLDER:
        Older();
        break;
    case MES_LOG_TO_NEWER:
        Newer();
        break;
    case MES_LOG_DRAGGING:
        Dragging(in);
        break;
    case MES_LOG_VIEWING:
        Viewing(in);
        break;
    default:
        break;
    }
    MES_DrawButtonBar();
}

void MES_ResetUpdateForTests() {
    MessageControl = MessageControlState{};
    g_hooks = EngineHooks();
}
