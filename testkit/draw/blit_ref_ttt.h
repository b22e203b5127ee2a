// Reference model of the two-image cross-fade onto 32-bit targets for differential tests: the overlap
// spans as plain formulas one pixel at a time, the one-image bands through the 32-bit reference model, and
// every image access bounds-checked. The clipping of both rectangles and the split into overlap and bands
// come from the drawing core's own clipper and split, which have their own tests.
#pragma once

#include <cstdint>

#include "engine/shell/images/img.h"
#include "testkit/draw/blit_reference.h"

namespace tk {

struct RefTTT {
    int dx = 0, dy = 0;
    int sx1 = 0, sy1 = 0, w1 = 0, h1 = 0; // first image's rectangle
    int sx2 = 0, sy2 = 0, w2 = 0, h2 = 0; // second image's rectangle
    RefTone tone = {128, 128, 128};
    int32_t key = -1;
    int clipKind = 0; // 0 the screen clip box, 1 none, 2 box
    ClipBox box = {0, 0, 0, 0};
    int mode = 0, level = 0;          // only Blend (11) and its level matter
    int transition = 0, progress = 0; // two-image mode and progress
    uint32_t flags = 0;
};

// Draws p; returns what the dispatcher returns (0 when clipping leaves nothing).
int RefDrawTTT(BmpT& dst, const BmpT& a, const BmpT& b, const RefTTT& p);
// Only the overlap of the split record, bounded by the target and both images.
void RefDrawTTTOverlap(BmpT& dst, const BmpT& a, const BmpT& b, const RefTTT& p);

} // namespace tk
