// The 32 free text overlays: each a text slot (74 + n) on layer 25 that types itself out at one step a
// frame, with its own format, and the waits of "SetText", "SetTextEx" and "WaitText".
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/script/message/mes_box.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/saturate.h"

TextOverlay TextOverlays[kOverlayCount];

namespace {

constexpr int32_t kDefaultSize = 20;

// Until a format is set an overlay uses the command's defaults: size 20, the whole screen, typing fade.
const bool g_overlayDefaults = [] {
    for (TextOverlay& o : TextOverlays) {
        o.size = kDefaultSize;
        o.width = DSP_SCREEN_W;
        o.height = DSP_SCREEN_H;
        o.alpha = -1;
    }
    return true;
}();

// The overlay, or null (with a debug line naming the caller) outside 0-31.
TextOverlay* Overlay(const char* caller, int32_t n) {
    if (n >= 0 && n < kOverlayCount) return &TextOverlays[n];
    DBG_Print("%s: overlay %d out of range\n", caller, n);
    return nullptr;
}
int32_t SatAdd(int32_t a, int64_t b) {
    return SYS_Sat32(a + b);
}
// Typing not finished yet: 0, and a reader's advance completes the typing.
int32_t StillTyping(TextOverlay& o) {
    if (MES_CanAdvance()) o.typed = SatAdd(o.total, 8);
    return 0;
}

} // namespace

void MES_SetTextFormat(int32_t n, int32_t size, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t charGap, int32_t lineGap, int32_t effect, int32_t alpha, int32_t waitMode) {
    TextOverlay* o = Overlay("MES_SetTextFormat", n);
    if (!o) return;
    if (size <= 0) {
        DBG_Print("MES_SetTextFormat: overlay %d size %d taken as %d\n", n, size, kDefaultSize);
        size = kDefaultSize;
    }
    o->size = size;
    o->x = x;
    o->y = y;
    o->width = width;
    o->height = height;
    o->charGap = charGap;
    o->lineGap = lineGap;
    o->effect = effect;
    o->alpha = alpha;
    o->waitMode = waitMode;
    o->bottom = 0;
}

void MES_CopyTextFormat(int32_t n, int32_t from) {
    TextOverlay* o = Overlay("MES_CopyTextFormat", n);
    const TextOverlay* f = Overlay("MES_CopyTextFormat", from);
    if (!o || !f) return;
    const int32_t bottom = f->bottom;
    *o = *f;
    o->y = bottom;
    o->bottom = 0;
}

void MES_SetText(int32_t n, const char* text) {
    TextOverlay* o = Overlay("MES_SetText", n);
    if (!o) return;
    const int32_t slot = kOverlayFirstText + n;
    // A format never set (size 0) still gets a usable box.
    const int32_t size = o->size > 0 ? o->size : kDefaultSize;
    // From a copy: the text may be the slot's own buffer, which DSP_SetText replaces.
    const std::string own = text ? text : "";
    DSP_SetText(slot, kOverlayLayer, size, 1, "%s", own.c_str());
    DSP_SetTextBox(slot, o->x, o->y, o->width / size, o->height / size);
    DSP_SetTextSpacing(slot, o->charGap, o->lineGap);
    DSP_SetTextAlpha(slot, o->alpha);
    DSP_SetTextLength(slot, 0);
    DSP_SetTextEffect(slot, o->effect);
    o->active = 1;
    o->typed = 0;
    o->total = TXT_CountChars(DSP_GetTextBuffer(slot), 0);
    o->bottom = SatAdd(SatAdd(DSP_MeasureText(slot), o->y), o->lineGap);
}

int32_t MES_IsTextDone(int32_t n, int32_t forWait) {
    TextOverlay* o = Overlay("MES_IsTextDone", n);
    if (!o) return 1;
    switch (o->waitMode) {
    case kOverlayWaitTyped:
        return o->typed >= o->total ? 1 : StillTyping(*o);
    case kOverlayNoWait:
        return !forWait || o->typed >= o->total ? 1 : 0;
    default: // kOverlayWaitReader
        return o->typed < o->total ? StillTyping(*o) : MES_CanAdvance();
    }
}

void MES_UpdateTexts() {
    for (int32_t n = 0; n < kOverlayCount; n++) {
        TextOverlay& o = TextOverlays[n];
        if (!o.active) continue;
        o.typed = SatAdd(o.typed, 1);
        DSP_SetTextLength(kOverlayFirstText + n, o.typed);
    }
}

void MES_ResetText(int32_t n) {
    TextOverlay* o = Overlay("MES_ResetText", n);
    if (!o) return;
    DSP_ResetText(kOverlayFirstText + n);
    o->active = 0;
    o->typed = 0;
    o->total = 0;
}

void MES_ResetTextAll() {
    for (int32_t n = 0; n < kOverlayCount; n++) MES_ResetText(n);
}

void MES_ResetOverlaysForTests() {
    for (TextOverlay& o : TextOverlays) o = TextOverlay{};
}
