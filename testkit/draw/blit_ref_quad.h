// Reference models of the four-corner warps onto 24-bit targets for differential tests: the row spans as
// plain formulas (pixel k of a row samples us + k * su + sign * floor(k * ru / m), held to the image), the
// mode rules one pixel at a time, every image access bounds-checked. The edge tables come from the edge
// walk itself (DRW_WalkEdgeUV), which has its own tests.
#pragma once

#include <cstdint>

#include "engine/shell/images/img.h"
#include "testkit/draw/blit_reference.h"

namespace tk {

struct RefQuadF {
    int x[4] = {}, y[4] = {}; // destination corners 1..4 (top-left, top-right, bottom-left, bottom-right)
    int u[4] = {}, v[4] = {}; // source corners
    RefTone tone = {128, 128, 128};
    int32_t key = -1;
    int mode = 0, level = 0;
    int step = 0, phase = 0; // interlace
};

void RefDrawQuadFF(BmpF& dst, const BmpF& src, const RefQuadF& q);
void RefDrawQuadFB(BmpF& dst, const BmpB& src, const RefQuadF& q);

} // namespace tk
