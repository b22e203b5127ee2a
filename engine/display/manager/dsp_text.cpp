// Text records and debug items.
//
// A text owns a 1024-byte buffer; formatting and appending stop at 1023 bytes without splitting a two-byte
// character of the code page (a byte >= 0x80 starts one). Debug-item texts are cut the same way to 31 bytes.
#include <cstdarg>
#include <cstring>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_blit.h"
#include "engine/display/manager/dsp_state.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/trace.h"

using dsp::ItemOk;
using dsp::S;
using dsp::TextOk;

namespace {

// Formatting itself is not bounded; the result is cut afterwards.
constexpr size_t kFormatMax = size_t(1) << 20;

// Gives null for an index out of range, which the functions below turn into no action or a 0 or
// null answer. It does not test used, so the setters also write to a record that was never set up.
DspText* T(int32_t t) {
    return TextOk(t) ? &S().texts[t] : nullptr;
}
DebugItem* D(int32_t i) {
    return ItemOk(i) ? &S().debugItems[i] : nullptr;
}
// Keeps the low 16 bits without clamping: 40000 becomes -25536 and 65535 becomes -1.
int16_t T16(int32_t v) {
    return int16_t(uint16_t(uint32_t(v)));
}

// Writes the formatted text into a 1024-byte buffer, cut on a character boundary.
void FormatInto(char* buffer, const char* format, va_list args) {
    // The whole result is built in a separate string before the buffer is written, so
    // DSP_FormatText may be given the text's own buffer as an argument.
    const std::string text = DBG_FormatV(kFormatMax, format, args);
    const size_t n = DSP_CutCodePage(text.data(), text.size(), DSP_TEXT_BUFFER - 1);
    std::memcpy(buffer, text.data(), n);
    // At most 1023 bytes were copied, so at least one zero follows and ends the text.
    std::memset(buffer + n, 0, size_t(DSP_TEXT_BUFFER) - n);
}

void CopyItemText(DebugItem* d, const char* text) {
    // The scan stops at 4096 bytes; at most 31 of them are kept anyway.
    const size_t len = strnlen(text, 4096);
    const size_t n = DSP_CutCodePage(text, len, DSP_DEBUG_TEXT - 1);
    std::memcpy(d->text, text, n);
    std::memset(d->text + n, 0, sizeof d->text - n);
}

} // namespace

// Walks from the start because a byte of 0x80 or more may also be the second half of a pair, which
// cannot be told from the end. With one single byte, two pairs and a limit of 4, it steps 0, 1, 3
// and returns 3, as the next pair would reach 5. A lead byte with nothing after it counts as one
// byte.
size_t DSP_CutCodePage(const char* text, size_t length, size_t maxBytes) {
    size_t i = 0;
    while (i < length) {
        const size_t n = (uint8_t(text[i]) >= 0x80 && i + 1 < length) ? 2 : 1;
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

DspText* DSP_TextRecord(int32_t text) {
    return T(text);
}
DebugItem* DSP_DebugItemRecord(int32_t item) {
    return D(item);
}

// ---- texts ------------------------------------------------------------------------------------------

void DSP_SetText(int32_t text, int32_t layer, int32_t font, int32_t visible, const char* format, ...) {
    DspText* t = T(text);
    if (!t) return;
    t->used = 1;
    t->visible = uint8_t(visible);
    t->layer = uint8_t(layer);
    t->font = uint8_t(font);
    // The buffer is replaced on each call, so pointers obtained earlier from DSP_GetTextBuffer or
    // DSP_AddText are no longer valid afterwards.
    delete[] t->buffer;
    t->buffer = new char[DSP_TEXT_BUFFER]();
    va_list args;
    va_start(args, format);
    FormatInto(t->buffer, format, args);
    va_end(args);
    // Style, alpha, position, box and clip return to their defaults here, so their setters must be
    // called after this function. The character and line gaps are not touched and keep their
    // earlier values.
    t->style = 0;
    t->ownColour = 0;
    t->alpha = 256;
    t->effect = 0;
    t->length = -1;
    t->solidLength = -1;
    t->x = t->y = 0;
    t->columns = t->rows = 256;
    t->pendingShow = 0;
    t->clip = nullptr;
}

char* DSP_AddText(int32_t text, const char* string) {
    DspText* t = T(text);
    if (!t || !t->buffer) return nullptr;
    // With nothing to append the call just returns the buffer.
    if (!string) return t->buffer;
    const size_t have = strnlen(t->buffer, DSP_TEXT_BUFFER - 1);
    // The room left is 1023 minus what is there: with 1020 bytes in use, 3 remain, which hold one
    // pair and a single byte but not two pairs. A full buffer takes nothing.
    const size_t add = DSP_CutCodePage(string, std::strlen(string), size_t(DSP_TEXT_BUFFER - 1) - have);
    // The string may lie in this same buffer, as when a text is appended to itself, so the ranges
    // can overlap. The terminator is written only after the move.
    std::memmove(t->buffer + have, string, add);
    t->buffer[have + add] = 0;
    return t->buffer;
}

void DSP_FormatText(int32_t text, const char* format, ...) {
    DspText* t = T(text);
    if (!t) return;
    // A text without a buffer gets none here; only its length is put back to -1. Unlike
    // DSP_SetText, this keeps the buffer's address, the style and the position.
    if (t->buffer) {
        va_list args;
        va_start(args, format);
        FormatInto(t->buffer, format, args);
        va_end(args);
    }
    t->length = -1;
}

void DSP_ResetText(int32_t text) {
    DspText* t = T(text);
    if (!t) return;
    // The record owns the buffer, so it is freed before the blank record overwrites the pointer.
    delete[] t->buffer;
    *t = DspText{};
}

void DSP_ResetTextAll() {
    APP_Trace("DSP_ResetTextAll");
    for (int32_t i = 0; i < DSP_TEXTS; ++i) DSP_ResetText(i);
}

void DSP_DrawTextToBmp(int32_t text, int32_t slot, int32_t depth) {
    DspText* t = T(text);
    BmpSlot* s = DSP_SlotRecord(slot);
    if (!t || !s) return;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return;
    // Turns the depth into a format number: 8, 16, 24 and 32 give 0, 1, 2 and 3. The test above
    // keeps out values such as 12, which would also divide down to 0.
    DSP_DrawText(dsp::RecordImage(s, depth / 8 - 1), 0, 0, text, depth, 0);
    // Hiding comes after the drawing, and the caller's visible flag is kept in pendingShow rather
    // than lost.
    t->pendingShow = t->visible;
    t->visible = 0;
}

int32_t DSP_MeasureText(int32_t text) {
    DspText* t = T(text);
    if (!t) return 0;
    if (!DspBlitters.text) return 0;
    // Called with no target and depth 0 for the extents it writes into the record.
    return DspBlitters.text(nullptr, 0, t->x, t->y, t->columns, t->rows, t->charGap, t->lineGap, &t->extentW,
                            &t->extentH, t->clip, t->font, t->buffer, t->style, -1, -1, 128, 128, 128,
                            t->alpha, 0, 0);
}

void DSP_GetTextExtent(int32_t text, int32_t* w, int32_t* h, int32_t last) {
    DspText* t = T(text);
    if (!t) return;
    // Refreshes the record's extents through a draw without a target; they are read only
    // afterwards. A bad index leaves w and h unwritten.
    DSP_DrawText(nullptr, 0, 0, text, 0, last);
    if (w) *w = t->extentW;
    if (h) *h = t->extentH;
}

int32_t DSP_ConvertTextBuffer(int32_t text, char* out) {
    DspText* t = T(text);
    if (!t || !out) return 0;
    // No size is passed on, so out must have room for the stripped text.
    TXT_StripTags(t->buffer, out);
    return 1;
}

void DSP_SetTextDisp(int32_t text, int32_t visible) {
    // Only the low byte is stored, here and in the other byte-sized setters: a visible value of
    // 256 becomes 0.
    if (DspText* t = T(text)) t->visible = uint8_t(visible);
}
void DSP_SetTextLayer(int32_t text, int32_t layer) {
    if (DspText* t = T(text)) t->layer = uint8_t(layer);
}
void DSP_SetTextOwnBright(int32_t text, int32_t flag) {
    if (DspText* t = T(text)) t->ownColour = uint8_t(flag);
}
void DSP_SetTextStyle(int32_t text, int32_t style) {
    if (DspText* t = T(text)) t->style = uint8_t(style);
}
void DSP_SetTextAlpha(int32_t text, int32_t alpha) {
    if (DspText* t = T(text)) t->alpha = T16(alpha);
}
void DSP_SetTextEffect(int32_t text, int32_t effect) {
    if (DspText* t = T(text)) t->effect = uint8_t(effect);
}
void DSP_SetTextLength(int32_t text, int32_t length) {
    if (DspText* t = T(text)) t->length = T16(length);
}
void DSP_SetTextSolidLength(int32_t text, int32_t length) {
    if (DspText* t = T(text)) t->solidLength = T16(length);
}
void DSP_SetTextBox(int32_t text, int32_t x, int32_t y, int32_t columns, int32_t rows) {
    DspText* t = T(text);
    if (!t) return;
    t->x = T16(x);
    t->y = T16(y);
    t->columns = T16(columns);
    t->rows = T16(rows);
}
void DSP_SetTextPos(int32_t text, int32_t x, int32_t y) {
    DspText* t = T(text);
    if (!t) return;
    t->x = T16(x);
    t->y = T16(y);
}
void DSP_SetTextSpacing(int32_t text, int32_t charGap, int32_t lineGap) {
    DspText* t = T(text);
    if (!t) return;
    t->charGap = T16(charGap);
    t->lineGap = T16(lineGap);
}
void DSP_SetTextClip(int32_t text, int32_t x, int32_t y, int32_t w, int32_t h) {
    DspText* t = T(text);
    if (!t) return;
    // A negative x is the request to remove the clip, so a clip box cannot start left of 0.
    if (x < 0) {
        t->clip = nullptr;
        return;
    }
    // The box lives in the module state, one per text, so the pointer kept in the record stays
    // valid after the return.
    ClipBox& box = S().textClips[text];
    // Stores edges, not sizes: x 10 with w 20 gives a right edge of 30. The sum is made in 64 bits
    // so that it cannot overflow a signed int.
    box = {x, y, int32_t(int64_t(x) + w), int32_t(int64_t(y) + h)};
    t->clip = &box;
}

int32_t DSP_GetTextDisp(int32_t text) {
    const DspText* t = T(text);
    // This getter also requires used; the others answer from the record whatever its state.
    return t && t->used ? t->visible : 0;
}
int32_t DSP_GetTextLayer(int32_t text) {
    const DspText* t = T(text);
    return t ? t->layer : 0;
}
int32_t DSP_GetTextOwnBright(int32_t text) {
    const DspText* t = T(text);
    return t ? t->ownColour : 0;
}
int32_t DSP_GetTextStyle(int32_t text) {
    const DspText* t = T(text);
    return t ? t->style : 0;
}
int32_t DSP_GetTextAlpha(int32_t text) {
    const DspText* t = T(text);
    return t ? t->alpha : 0;
}
int32_t DSP_GetTextEffect(int32_t text) {
    const DspText* t = T(text);
    return t ? t->effect : 0;
}
char* DSP_GetTextBuffer(int32_t text) {
    DspText* t = T(text);
    return t ? t->buffer : nullptr;
}
int32_t DSP_GetTextLength(int32_t text) {
    const DspText* t = T(text);
    return t ? t->length : 0;
}
void DSP_GetTextPos(int32_t text, int32_t* x, int32_t* y) {
    const DspText* t = T(text);
    if (!t) return;
    // Either pointer may be null, and a bad index leaves both values as the caller had them.
    if (x) *x = t->x;
    if (y) *y = t->y;
}

// ---- debug items ------------------------------------------------------------------------------------

void DSP_SetDebugItem(int32_t item, int32_t visible, int32_t isString, int32_t value, const char* text) {
    DebugItem* d = D(item);
    if (!d) return;
    d->used = 1;
    d->visible = visible;
    d->isString = isString;
    d->value = value;
    // A null text keeps the string already stored, while position and mode below are reset
    // regardless, so DSP_SetDebugItemPos has to follow this call.
    if (text) CopyItemText(d, text);
    d->x = d->y = 0;
    d->mode = 0;
}
void DSP_ResetDebugItem(int32_t item) {
    if (DebugItem* d = D(item)) *d = DebugItem{};
}
void DSP_SetDebugItemDisp(int32_t item, int32_t visible) {
    if (DebugItem* d = D(item)) d->visible = visible;
}
void DSP_SetDebugItemPos(int32_t item, int32_t x, int32_t y) {
    DebugItem* d = D(item);
    if (!d) return;
    d->x = x;
    d->y = y;
}
void DSP_SetDebugItemNumber(int32_t item, int32_t value) {
    DebugItem* d = D(item);
    if (!d) return;
    // The stored string is left in place; DSP_SetDebugItemString with a null text switches back to
    // it.
    d->isString = 0;
    d->value = value;
}
void DSP_SetDebugItemString(int32_t item, const char* text) {
    DebugItem* d = D(item);
    if (!d) return;
    d->isString = 1;
    if (text) CopyItemText(d, text);
}
