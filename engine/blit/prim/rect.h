// Filled rectangles onto 16-, 24- and 32-bit images in every draw mode, the empty primitive, and the 24-bit
// run writer the fills and the plain blitter's fill shortcut share.
//
// Mode word: low 16 bits the draw mode, high 16 bits the level. Colour channels are passed R, G, B (0..255).
// A null clip box stands for the screen clip box. Results: 0 when the target has no pixels (with a debug
// line), else 1, also when nothing is left after clipping or the mode draws nothing. While the processor's
// MMX flag is set, a 32-bit Blend scales the fourth byte of the pixels it takes in pairs from the left of
// each row by (256 - L) / 256 (engine/blit/packed.h).
#pragma once

#include <cstdint>

#include "engine/display/clip.h"
#include "engine/shell/images/img.h"

// Rectangle x..x+w-1, y..y+h-1 onto a 16-bit image (colour packed in the current layout).
int32_t PRM_DrawRect_H(BmpH* dst, int32_t x, int32_t y, int32_t w, int32_t h, const ClipBox* clip, int32_t r,
                       int32_t g, int32_t b, uint32_t modeLevel);
// The same onto a 24-bit image.
int32_t PRM_DrawRect_F(BmpF* dst, int32_t x, int32_t y, int32_t w, int32_t h, const ClipBox* clip, int32_t r,
                       int32_t g, int32_t b, uint32_t modeLevel);
// The same onto a 32-bit image.
int32_t PRM_DrawRect_T(BmpT* dst, int32_t x, int32_t y, int32_t w, int32_t h, const ClipBox* clip, int32_t r,
                       int32_t g, int32_t b, uint32_t modeLevel);
// The primitive that draws nothing: only checks that the 24-bit target has pixels.
int32_t PRM_DrawNop_F(BmpF* dst, int32_t x, int32_t y, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                      uint32_t modeLevel);

// Writes `pixels` 24-bit pixels from dst on: 8 at a time from the 24-byte pattern (one colour laid out as
// 8 pixels B, G, R), then the rest one by one from the pattern's first pixel.
void PRM_FillRun_F(uint8_t* dst, int64_t pixels, const uint8_t* pattern24);

// Rectangles above this many pixels tone 16-bit pixels through the whole-value tone table.
constexpr int64_t PRM_HARDLIGHT_TABLE_MIN = 40000;
