// Reference models of the scaled blitters onto 24-bit targets for differential tests: plain formulas (no
// lookup tables), one pixel at a time, every image access bounds-checked.
//
// A model takes the draw as the spans receive it: the rectangles and remainders the scaled clipper returned
// (under a mirror as the shared mirror-and-clip turns them), and the sizes before clipping. It applies the
// level filter of Blend and Mesh, the family's span choice, the sampling, the keys and the rules.
#pragma once

#include <cstdint>

#include "engine/shell/images/img.h"
#include "testkit/draw/blit_reference.h"

namespace tk {

struct RefZoom {
    int dx = 0, dy = 0, w = 0, h = 0;   // clipped destination rectangle
    int sx = 0, sy = 0, sw = 0, sh = 0; // clipped source rectangle
    int W0 = 0, H0 = 0, S0 = 0, T0 = 0; // sizes before clipping
    int fx = 0, fy = 0;                 // start remainders
    RefTone tone = {128, 128, 128};
    int32_t key = -1;
    int mode = 0, level = 0;
    uint32_t flags = 0; // 0x10 mirror left-right, 0x20 upside down
    int step = 0;       // interlace step (24-bit sources only)
    int phase = 0;      // interlace phase
};

// Source column (row) of destination column j (row i) of the clipped rectangle: floor((fx + j*S0)/W0)
// from the first column, or leftward from the last one under 0x10.
int RefZoomCol(const RefZoom& z, int j);
int RefZoomRow(const RefZoom& z, int i);

// The three families. Destination pixels outside the target, or whose sample lies outside the source
// image, are left unchanged.
void RefDrawZoomFF(BmpF& dst, const BmpF& src, const RefZoom& z);
void RefDrawZoomFT(BmpF& dst, const BmpT& src, const RefZoom& z);
void RefDrawZoomFB(BmpF& dst, const BmpB& src, const RefZoom& z);

// The palette the palette family draws through for this mode, level and brightness (1024 bytes B, G, R,
// fourth byte), after the level filter: toned, greyed, negated or toned down by the level.
void RefZoomPalette(const uint8_t* palette, int mode, int level, RefTone tone, uint8_t* out);

// The key -3 box reduction of 24-bit sources and the exact doublers, as the spans are given them.
void RefZoomReduce(BmpF& dst, int dx, int dy, int w, int h, const BmpF& src, int sx, int sy, int sw, int sh,
                   RefTone tone);
void RefZoomDoubleFB(BmpF& dst, int dx, int dy, const BmpB& src, const uint8_t* palette, int sx, int sy,
                     int sw, int sh, int32_t key);
void RefZoomDoubleFF(BmpF& dst, int dx, int dy, const BmpF& src, int sx, int sy, int sw, int sh, int32_t key,
                     RefTone tone);

} // namespace tk
