// Reference models of the blitters onto 16-bit targets: the plain 16-bit and palette blitters in every mode,
// the scaled blitters from 16-bit and palette images and the four-corner warps. Per-pixel rules are plain
// per-channel formulas over the current layout's masks and positions, one pixel at a time, with every image
// access bounds-checked (std::out_of_range). Rectangles come from the engine's clippers and the warps'
// outlines from its edge walker, which are tested on their own.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"

namespace tk {

// The whole draw of a record as the dispatcher makes it (checks, clipping, levels, mode).
void RefDrawHH(BmpH& dst, const BmpH& src, const DrawParam& p);
void RefDrawHB(BmpH& dst, const BmpB& src, const DrawParam& p);
void RefDrawZoomHH(BmpH& dst, const BmpH& src, const DrawParam& p);
void RefDrawZoomHB(BmpH& dst, const BmpB& src, const DrawParam& p);
void RefDrawQuadHH(BmpH& dst, const BmpH& src, const DrawParam& p);
void RefDrawQuadHB(BmpH& dst, const BmpB& src, const DrawParam& p);

// Per-pixel rules.
uint16_t RefAddH(uint16_t d, uint16_t s);
// The 16-bit colour of palette entry i for a palette-image draw in this mode, level and brightness.
uint16_t RefColourH(const uint8_t* palette, int i, int mode, int level, int r, int g, int b);

} // namespace tk
