// The choice list and the message module's reset.
#include "engine/script/message/mes_select.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_save.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/state.h"

// Collects choice entries, reveals them under the message text and turns a click or key into a
// result that outlives the list. Entries are added first, then MES_StartSelect opens the list;
// MES_UpdateSelect hands control to Reveal until the texts are complete and to TakeInput
// afterwards. A pick travels through Selection.pending, which MES_EndSelect moves to
// Selection.result while it empties the list. The snapshot functions store the plain texts and
// rebuild the numbered ones through the same add functions.
SelectList Selection;

namespace {

// The slot mes_text.cpp draws the message in (its kMessageSlot). The list hangs below that slot's
// measured bottom, so the two constants must stay equal.
constexpr int32_t kMessageText = 4;
constexpr int32_t kHitPage = 0;
constexpr int32_t kRevealDelay = 4;  // steps between the starts of two entries
constexpr int32_t kRevealTail = 8;   // steps after the last character before input is taken
constexpr int32_t kHitStepsMax = 26; // hit widths stop at this many typing steps
constexpr int32_t kEntryX = 32;
constexpr int32_t kEntryGap = 13;
constexpr int32_t kEntryTop = 68;
constexpr int32_t kEntryColumns = 20;
constexpr int32_t kEntryRows = 4;

// "　" (double-byte space) and the lead byte of the full-width digits "１" to "８".
constexpr char kWideSpace[] = "\xA1\xA1";
constexpr uint8_t kWideDigitLead = 0xA3;
constexpr uint8_t kWideDigitOne = 0xB1;

// Copies at most maxBytes of text (no character split) into out and terminates it.
void CopyCut(char* out, const char* text, size_t length, size_t maxBytes) {
    // out needs maxBytes + 1 bytes, since the terminator goes after the kept part; the callers
    // here pass the array size less one.
    const size_t keep = DSP_CutCodePage(text, length, maxBytes);
    std::memmove(out, text, keep);
    out[keep] = 0;
}

// above is the summed height of the entries before this one. With a message bottom of 100, entry 2
// and 80 above it, the top is 100 + 26 + 80 + 68 = 274.
int32_t EntryTop(int32_t messageBottom, int32_t n, int32_t above) {
    return messageBottom + kEntryGap * n + above + kEntryTop;
}

void SetEntryTexts(int32_t visible) {
    for (int32_t n = 0; n < kSelectEntries; ++n) DSP_SetTextDisp(kSelectFirstText + n, visible);
}

// Lays the entries out while they are revealed: each starts kRevealDelay steps after the one above.
void Reveal(int32_t messageBottom) {
    // Each call sets the slots up again from the display texts, so the entries follow
    // messageBottom if it moves during the reveal.
    SelectList& s = Selection;
    LNG_RequestResync();
    s.revealCounter += AVG_TextStep();
    int32_t above = 0, end = 0;
    for (int32_t n = 0; n < s.count; ++n) {
        const int32_t slot = kSelectFirstText + n;
        DSP_SetText(slot, kSelectLayer, kSelectFont, 1, "%s", s.display[n]);
        DSP_SetTextBox(slot, kEntryX, EntryTop(messageBottom, n, above), kEntryColumns, kEntryRows);
        DSP_SetTextEffect(slot, 2);
        DSP_SetTextOwnBright(slot, 1);
        DSP_SetTextStyle(slot, 1);
        DSP_SetTextAlpha(slot, -1);
        // Entry 2 starts at counter 8: at counter 5 its length is clamped to 0, at 11 it shows 3
        // steps. The lower clamp matters because a length of -1 is what the finished list uses
        // below.
        DSP_SetTextLength(slot, std::clamp(s.revealCounter - kRevealDelay * n, 0, 1024));
        above += DSP_MeasureText(slot);
        // The latest finisher decides the end, not the last entry: 30 steps in entry 0 give 38, 10
        // steps in entry 1 give 22, so input waits for 38.
        end = std::max(end, TXT_CountChars(s.display[n], -1) + kRevealDelay * n + kRevealTail);
    }
    if (s.revealCounter < end) return;
    s.revealing = 0;
    // The layout is measured a second time with the full texts; hit areas built from half-typed
    // heights would sit too high.
    above = 0;
    for (int32_t n = 0; n < s.count; ++n) {
        const int32_t slot = kSelectFirstText + n;
        DSP_SetTextAlpha(slot, 256);
        DSP_SetTextLength(slot, -1);
        const int32_t height = DSP_MeasureText(slot);
        // A short text gets a narrow area, 10 steps being 10 * 34 = 340 wide, and a long one stops
        // at 26 * 34 = 884.
        const int32_t steps = std::min(TXT_CountChars(s.display[n], 0), kHitStepsMax);
        SYS_SetHitArea(kHitPage, kSelectFirstArea + n, kEntryX, EntryTop(messageBottom, n, above),
                       steps * kSelectFont, height, 1);
        above += height;
    }
}

// Arrow keys, digit keys, the highlight and the pick.
void TakeInput(int32_t hover, int32_t decide) {
    SelectList& s = Selection;
    if (GameInput.up)
        SYS_MoveCursorToArea(nullptr, kHitPage, hover >= 0 ? kSelectFirstArea + hover - 1 : kSelectFirstArea);
    if (GameInput.down)
        SYS_MoveCursorToArea(nullptr, kHitPage, hover >= 0 ? kSelectFirstArea + hover + 1 : kSelectFirstArea);
    // The lowest pressed digit wins and counts as pointing and deciding at once, overriding the
    // mouse. Digits beyond the entry count are not looked at.
    for (int32_t k = 1; k <= s.count; ++k) {
        if (GameInput.digit[k]) {
            hover = k - 1;
            decide = 1;
            break;
        }
    }
    for (int32_t n = 0; n < s.count; ++n) DSP_SetTextStyle(kSelectFirstText + n, n == hover ? 0 : 1);
    if (!decide || hover < 0) return;
    // pending must be set before MES_EndSelect, which copies it to the result.
    s.pending = hover;
    MES_EndSelect();
    MES_SetTextVisible(0);
    // MES_IsSkipping reads this flag, so a skip key held during the choice does not by itself
    // carry on into the text that follows.
    Play.skip_held = 0;
}

} // namespace

void MES_ResetSelect() {
    std::memset(&Selection, 0, sizeof Selection);
    // Zero would mean that entry 0 was picked, so both indexes need -1 after the memset.
    Selection.result = -1;
    Selection.pending = -1;
}

void MES_AddSelect(const char* text, int32_t first, int32_t second, int32_t wait) {
    SelectList& s = Selection;
    if (s.count >= kSelectEntries) {
        DBG_Print("MES_AddSelect: the list holds %d entries; entry ignored\n", kSelectEntries);
        return;
    }
    if (!text) text = "";
    const int32_t n = s.count;
    const size_t length = strnlen(text, size_t(1) << 20);
    CopyCut(s.plain[n], text, length, kSelectTextBytes - 1);
    // Wait tag, entry number and text; the text is cut, never the number.
    char head[32];
    // The number follows from the position: entry 2 gets the bytes A3 B3, the full-width "3". This
    // holds for one digit, which kSelectEntries = 8 respects.
    const uint8_t digit = uint8_t(kWideDigitOne + n);
    if (wait != 0)
        std::snprintf(head, sizeof head, "<w%d>%c%c%s", wait, char(kWideDigitLead), char(digit), kWideSpace);
    else
        std::snprintf(head, sizeof head, "%c%c%s", char(kWideDigitLead), char(digit), kWideSpace);
    std::string display = head;
    display += s.plain[n];
    // The tag and number come first, so the cut falls on the text. "<w10>" plus number and space
    // take 9 bytes and leave 246 of the 255 for it.
    CopyCut(s.display[n], display.data(), display.size(), kSelectTextBytes - 1);
    s.first[n] = first;
    s.second[n] = second;
    s.count = std::min(s.count + 1, kSelectEntries);
}

void MES_AddSelectScript(const char* text, const char* script, int32_t first, int32_t second) {
    SelectList& s = Selection;
    // Checked here as well as in MES_AddSelect, because the name is written to script[count]
    // before that call.
    if (s.count >= kSelectEntries) {
        DBG_Print("MES_AddSelectScript: the list holds %d entries; entry ignored\n", kSelectEntries);
        return;
    }
    if (!script) script = "";
    // The save keeps 8 bytes; a cut name would load another script.
    const size_t length = strnlen(script, kSelectNameBytes);
    if (length >= size_t(kSelectNameBytes)) {
        DBG_Print("MES_AddSelectScript: script name longer than %d bytes; entry refused\n",
                  kSelectNameBytes - 1);
        return;
    }
    s.scriptMode = 1;
    std::memset(s.script[s.count], 0, kSelectNameBytes);
    std::memcpy(s.script[s.count], script, length);
    // Comes last because it advances count, the index the name was just stored under.
    MES_AddSelect(text, first, second, 0);
}

// Call it after the entries are added: an empty list ends its reveal at once, and entries added
// later would get neither a layout nor a hit area.
void MES_StartSelect() {
    SelectList& s = Selection;
    s.selecting = 1;
    s.revealing = 1;
    s.revealCounter = 0;
    s.visible = 1;
    s.result = -1;
    s.pending = -1;
    MES_StartSelectHook();
    DSP_SetTextDisp(kMessageText, 1);
}

void MES_EndSelect() {
    SelectList& s = Selection;
    for (int32_t n = 0; n < kSelectEntries; ++n) DSP_ResetText(kSelectFirstText + n);
    s.revealCounter = 0;
    // After MES_StartSelect pending is -1 until TakeInput stores a pick, so a list ended without
    // one reports -1. The script names are left in place, which lets MES_GetSelectScript answer
    // after the list is gone.
    s.result = s.pending;
    s.selecting = s.revealing = s.count = s.scriptMode = 0;
    for (int32_t n = 0; n < kSelectEntries; ++n) SYS_EnableHitArea(kHitPage, kSelectFirstArea + n, 0);
}

void MES_ShowSelect() {
    if (!Selection.selecting) return;
    Selection.visible = 1;
    SetEntryTexts(1);
}

void MES_HideSelect() {
    if (!Selection.selecting) return;
    Selection.visible = 0;
    SetEntryTexts(0);
}

int32_t MES_GetSelectResult() {
    return Selection.result;
}

const char* MES_GetSelectScript() {
    const int32_t r = Selection.result;
    if (r < 0 || r >= kSelectEntries) return nullptr;
    return Selection.script[r];
}

int32_t MES_IsSelecting() {
    return Selection.selecting;
}

int32_t MES_IsSelectIdle() {
    return Selection.revealing == 0 ? 1 : 0;
}

void MES_UpdateSelect() {
    SelectList& s = Selection;
    // Area 18 becomes entry 2. Anything outside the current entries, including areas below 16,
    // becomes -1 for "none".
    int32_t hover = SYS_GetHitAreaOn(-1, kHitPage) - kSelectFirstArea;
    if (hover >= s.count) hover = -1;
    if (hover < 0) hover = -1;
    const int32_t decide = GameInput.decide;
    if (s.selecting && s.visible && !SCN_IsLoading()) {
        int32_t width = 0, bottom = 0;
        DSP_GetTextExtent(kMessageText, &width, &bottom, 0);
        if (s.revealing)
            Reveal(bottom);
        else
            TakeInput(hover, decide);
    } else if (s.selecting) {
        // A hidden list neither reveals nor takes input; it comes back by itself once the message
        // has stopped typing in one of these three states.
        if (Message.state == MES_KEY_WAIT || Message.state == MES_PAGE_WAIT || Message.state == MES_DONE)
            MES_ShowSelect();
    }
}

// ---- snapshot ----

void MES_SaveSelectState(SaveState& snapshot) {
    const SelectList& s = Selection;
    snapshot.SetI32(SAVE_SELECT_ACTIVE, s.selecting);
    snapshot.SetI32(SAVE_SELECT_SCRIPTS, s.scriptMode);
    snapshot.SetI32(SAVE_SELECT_COUNT, s.count);
    uint8_t* p = snapshot.Bytes();
    for (int32_t n = 0; n < kSelectEntries; ++n) {
        // The plain text is saved rather than the display text, so loading does not number it
        // twice. The wait is not saved and comes back as 0.
        std::memcpy(p + SAVE_SELECT_TEXTS + kSelectTextBytes * n, s.plain[n], kSelectTextBytes);
        std::memcpy(p + SAVE_SELECT_NAMES + kSelectNameBytes * n, s.script[n], kSelectNameBytes);
        // Just the low byte is kept: -1 is stored as 255 and returns as -1, while 300 is stored as
        // 44. Values from -128 to 127 survive.
        p[SAVE_SELECT_VALUE1 + n] = uint8_t(uint32_t(s.first[n]));
        p[SAVE_SELECT_VALUE2 + n] = uint8_t(uint32_t(s.second[n]));
    }
}

void MES_LoadSelectState(const SaveState& snapshot) {
    // Empties the list first, so the entries are added from index 0. selecting stays 0 afterwards;
    // MES_StartSelect has to open the restored list.
    MES_EndSelect();
    if (!snapshot.GetI32(SAVE_SELECT_ACTIVE)) return;
    const int32_t scripts = snapshot.GetI32(SAVE_SELECT_SCRIPTS);
    const int32_t count = std::clamp(snapshot.GetI32(SAVE_SELECT_COUNT), 0, kSelectEntries);
    const uint8_t* p = snapshot.Bytes();
    for (int32_t n = 0; n < count; ++n) {
        const char* saved = reinterpret_cast<const char*>(p + SAVE_SELECT_TEXTS + kSelectTextBytes * n);
        char text[kSelectTextBytes];
        CopyCut(text, saved, strnlen(saved, kSelectTextBytes), kSelectTextBytes - 1);
        // Values come back from their low byte, sign-extended.
        const int32_t first = int8_t(p[SAVE_SELECT_VALUE1 + n]);
        const int32_t second = int8_t(p[SAVE_SELECT_VALUE2 + n]);
        if (scripts) {
            // The extra zero byte terminates a name that fills its 8 bytes; its length of 8 then
            // makes MES_AddSelectScript refuse it, and later entries move up one place.
            char name[kSelectNameBytes + 1] = {};
            std::memcpy(name, p + SAVE_SELECT_NAMES + kSelectNameBytes * n, kSelectNameBytes);
            MES_AddSelectScript(text, name, first, second);
        } else {
            MES_AddSelect(text, first, second, 0);
        }
    }
}

// ---- window pictures and the module's reset ----

void MES_LoadWindowImages() {
    const char* grp = "grp";
    DSP_LoadBmp(182, IMG_FORMAT_T, "sys0000.tga", nullptr, 256, grp);
    DSP_LoadBmp(183, IMG_FORMAT_T, "sys0001.tga", nullptr, 256, grp);
    DSP_LoadBmp(186, IMG_FORMAT_B, "sys0011.tga", nullptr, 256, grp);
    DSP_LoadBmp(187, IMG_FORMAT_B, "sys0010.tga", nullptr, 256, grp);
}

void MES_Init() {
    MES_LoadWindowImages();
    MES_ResetMessageBox();
    MES_ResetSelect();
    // Lets the message code ask whether a list is open. Without it MES_IsWaiting would not count a
    // finished message under a list as waiting, and MES_SaveState would save a different text.
    MES_SetSelectingTest(&MES_IsSelecting);
}

void MES_SelectNop() {}

void MES_StartSelectHook() {}

void MES_ResetSelectForTests() {
    MES_ResetSelect();
}
