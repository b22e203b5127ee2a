// Module state of the display manager, shared by its registry, slot, text and composition files.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"
#include "engine/display/manager/dsp_records.h"
#include "engine/shell/images/slot.h"

namespace dsp {

struct State {
    DspGraphic graphics[DSP_GRAPHICS];
    ClipBox graphicClips[DSP_GRAPHICS];
    DspText texts[DSP_TEXTS];
    ClipBox textClips[DSP_TEXTS];
    DebugItem debugItems[DSP_DEBUG_ITEMS];
    BmpSlot slots[DSP_BMPS];
    BmpSlot screenSlot;
    int32_t brightR = 128, brightG = 128, brightB = 128;
    int32_t shakeX = 0, shakeY = 0;
    int32_t renderSlot = -1;
    int32_t captureSlot = -1;
    int32_t capturePending = 0;
    int32_t dumpCount = 0;
    uint64_t renderCount = 0;
};

State& S();

inline bool GraphicOk(int32_t g) {
    return g >= 0 && g < DSP_GRAPHICS;
}
inline bool TextOk(int32_t t) {
    return t >= 0 && t < DSP_TEXTS;
}
inline bool SlotOk(int32_t s) {
    return s >= 0 && s < DSP_BMPS;
}
inline bool ItemOk(int32_t i) {
    return i >= 0 && i < DSP_DEBUG_ITEMS;
}

// The image record of a slot-shaped record by format (null outside 0..3).
void* RecordImage(BmpSlot* s, int32_t format);
// The same record as a drawing reference (none outside 0..3).
ImageRef SlotImageRef(BmpSlot* s, int32_t format);
// A target image of `bpp` bits as a drawing reference (none for no target or another depth).
ImageRef TargetRef(void* target, int32_t bpp);
// Whether the screen slot record refers to pixels of s.
bool SharesScreen(const BmpSlot* s);
// Forgets the screen slot record when it refers to pixels of s (before they are freed or replaced).
void ForgetScreenIf(const BmpSlot* s);
// Frees a slot's images (a borrowed record is detached) and clears the record.
void ClearSlot(BmpSlot* s);
// The tone step of a freshly loaded image by its own format (32 bits premultiplied first).
void ToneLoaded(BmpSlot* s, const char* tone, int32_t level);
// Copies src's image into dst's (values already taken) through brightness and a tone curve: 8 bits deep
// with a toned palette copy, 16/24/32 bits drawn through the copy blitter.
void CopyImageTone(BmpSlot* dst, BmpSlot* src, const char* tone, int32_t level, int32_t r, int32_t g,
                   int32_t b);

} // namespace dsp
