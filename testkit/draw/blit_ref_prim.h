// Reference models of the shape and line primitives at 16, 24 and 32 bits: each row's ends from the
// drawing core's edge walkers (walked in absolute rows over the whole target), the colours and the mode
// rules as plain formulas one pixel at a time, no lookup tables, every pixel access bounds-checked (an
// access outside the target throws std::out_of_range). While the processor description's MMX flag
// (g_CpuInfo.mmx) is set, shapes give the packed Blend rows at 24 and 32 bits and gouraud shapes the packed
// 8.8 stepping of their fill and Blend rows at 24 and 32 bits and of their Add and Sub rows at 32.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/display/clip.h"

namespace tk {

// A target of 2 (current 16-bit layout), 3 or 4 bytes per pixel.
struct RefPrimTarget {
    std::vector<uint8_t>* bytes;
    int bpp;
    int w, h;
};

// Colours R, G, B.
struct RefRGB {
    int r, g, b;
};

// One-colour (vertical = false, colour a) or vertical-gradient shape; corners as the primitive takes them
// (a quadrilateral top-left, top-right, bottom-left, bottom-right).
struct RefShape {
    int n = 3;
    int32_t x[4] = {}, y[4] = {};
    bool vertical = false;
    int32_t yA = 0, yB = 0;
    RefRGB a = {}, b = {};
};
void RefDrawShape(RefPrimTarget t, const RefShape& s, const ClipBox* clip, uint32_t modeLevel);

// Gouraud shape: corner k with colour k.
struct RefGouraud {
    int n = 3;
    int32_t x[4] = {}, y[4] = {};
    RefRGB c[4] = {};
};
void RefDrawGouraud(RefPrimTarget t, const RefGouraud& s, const ClipBox* clip, uint32_t modeLevel);

// Line from end 0 to end 1; one colour (gradient = false, colour c0) or shaded c0 -> c1.
struct RefLine {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool gradient = false;
    RefRGB c0 = {}, c1 = {};
};
void RefDrawLine(RefPrimTarget t, const RefLine& l, const ClipBox* clip, uint32_t modeLevel);

// The pixels of a clipped line from (x0, y0) to (x1, y1), in drawing order (closed form of the run slices).
std::vector<std::pair<int, int>> RefLinePixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

} // namespace tk
