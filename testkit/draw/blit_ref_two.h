// Reference models of the two-image draws: the cross-fade, mesh and blinds between two 32-bit images onto a
// 24-bit target, the rule wipe, the mask transition, and the 16-bit two-image blitter with the 16-bit Blend
// and Copy spans. Per-pixel rules are plain formulas, one pixel at a time, with every image access
// bounds-checked (std::out_of_range). The rectangles come from the engine's split and clippers, which are
// tested on their own.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"
#include "testkit/draw/blit_ref_ft.h"

namespace tk {

struct RefTwo {
    int dx = 0, dy = 0, w = 0, h = 0;
    int sx = 0, sy = 0, sw = 0, sh = 0; // first image's rectangle
    int x2 = 0, y2 = 0, w2 = 0, h2 = 0; // second image's rectangle
    RefTone tone0 = {128, 128, 128}, tone1 = {128, 128, 128};
    int32_t key = -1;
    int clipKind = 0; // 0 the screen clip box, 1 none (the draw must lie inside), 2 box
    ClipBox box = {0, 0, 0, 0};
    int mode = 0, level = 0, mode2 = 0, progress = 0, softness = 0;
    uint32_t flags = 0;
    int step = 0, phase = 0;
};

// The record a test hands the dispatcher.
DrawParam RefTwoParam(const RefTwo& r, ImageRef dst, ImageRef first, ImageRef second, ImageRef mask = {});

void RefDrawFTT(BmpF& dst, const BmpT& first, const BmpT& second, const RefTwo& r);
// ramp: the 768-byte ramp state, rewritten as the rule wipe rewrites it.
void RefDrawFFB(BmpF& dst, const BmpF& first, const BmpB& rule, const RefTwo& r, uint8_t* ramp);
void RefDrawFFBM(BmpF& dst, const BmpF& first, const BmpB& second, const BmpB& mask, const RefTwo& r,
                 const uint8_t* ramp);
// The ramp as start-up leaves it.
void RefStartRamp(uint8_t* ramp);

// 16-bit pixel rules over the current layout's masks.
uint16_t RefMixH(uint16_t d, uint32_t a, uint16_t s, uint32_t b);
uint16_t RefUnpremulH(uint16_t s, uint32_t a5);
// The 16-bit tone of one pixel: each channel expanded to 8 bits, lit, and packed back.
uint16_t RefToneH(uint16_t s, RefTone t);
void RefDrawHHH(BmpH& dst, const BmpH& first, const BmpH& second, const RefTwo& r);
// The 16-bit Blend span on a clipped one-image record (Copy at full weight).
void RefDrawHHBlend(BmpH& dst, const BmpH& src, const DrawParam& q);

} // namespace tk
