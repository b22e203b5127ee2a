// Reference models of the draw modes for differential tests: each rule written as its plain formula (no
// lookup tables), applied one pixel at a time, with every image read and write bounds-checked (an access
// outside an image throws std::out_of_range).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/display/clip.h"
#include "engine/display/simd.h"
#include "engine/shell/images/img.h"

namespace tk {

// Byte rules. b, d, s, v are 0..255; i is a weight 0..256.
int RefLight(int b, int v); // brightness level b applied to v (128 keeps v)
int RefMul(int i, int v);
int RefAdd(int d, int s);
int RefSub(int d, int s);
int RefDodge(int d, int s);
int RefDstMix(int d, int s);
// Un-premultiplies v stored under alpha a (0..256).
int RefDiv(int a, int v);
// Mesh: 1 when the pattern of this level has the bit of (row, col) of the clipped rectangle set.
int RefMeshDrawn(int level, int row, int col);

struct RefPixel {
    uint8_t b, g, r;
    bool operator==(const RefPixel&) const = default;
};
// Brightness levels of the three channels.
struct RefTone {
    int r, g, b;
};

// The 24-bit rule of a mode on one pixel: d is the target pixel, raw the source pixel before brightness,
// (row, col) its place in the clipped rectangle. Sets *out (d where the mode draws nothing) and returns true;
// returns false for a mode this model does not cover (14-16, 18-20, 22-46).
bool RefRuleFF(int mode, int level, RefTone tone, RefPixel d, RefPixel raw, int row, int col, RefPixel* out);

// The scaled 32-bit-source rule of a mode on one pixel: p is the sampled source colour (premultiplied by
// a). With alphaKey (key -2) alpha 0 leaves the pixel, 1..254 use the alpha rules, 255 the opaque rule;
// without it every pixel uses the opaque rule. Modes not in the scaled tables draw as Copy. Returns false
// for Mono under a partial alpha, which this model does not cover.
bool RefRuleZoomFT(int mode, int level, RefTone tone, RefPixel d, RefPixel p, int a, bool alphaKey, int row,
                   int col, RefPixel* out);

// Bounds-checked pixel access of 24-bit images.
RefPixel RefGet(const BmpF& img, int x, int y);
void RefPut(BmpF& img, int x, int y, RefPixel p);

// A plain 24-bit draw as the dispatcher receives it.
struct RefBlitFF {
    int dx = 0, dy = 0, w = 0, h = 0;
    int sx = 0, sy = 0;
    RefTone tone = {128, 128, 128};
    int32_t key = -1; // -1 none; else the raw value B + 256 G + 65536 R that is not drawn
    int clipKind = 0; // 0 the screen clip box, 1 none (still bounded by both images), 2 box
    ClipBox box = {0, 0, 0, 0};
    int mode = 0, level = 0;
    uint32_t flags = 0; // 0x10 mirror left-right, 0x20 upside down
    int step = 0;       // interlace step
    int phase = 0;      // interlace phase
    // The lens pulse's focus (destination point 1), variant (two-image mode) and cell level (progress).
    int fx = 0, fy = 0, variant = 0, progress = 0;
};

// The unclipped mapping masked by clip box, target and source image: destination (dx + j, dy + i) shows
// source column sx + j (sx + w - 1 - j under 0x10) of row sy + i (sy + h - 1 - i under 0x20). Returns false
// when the mode is not covered.
bool RefDrawFF(BmpF& dst, const BmpF& src, const RefBlitFF& p);

// The first vector level from `from` to the processor's at which draw, onto a copy of base, gives other bytes
// than want, or -1. The level is set back to the highest after each draw.
int LevelDiffering(const BmpF& base, const BmpF& want, const std::function<void(BmpF*)>& draw,
                   int from = DRW_SIMD_PLAIN);

} // namespace tk
