// The draw modes every blitter family shares: their numbers and tags, which family supports which mode,
// and the Mesh pattern bit rule. The letter key of the families' names (FF, FT, TB ...: the target first)
// and the folder of each family: engine/blit/README.md.
//
// A graphic carries a 16-bit mode and a 16-bit level. A mode without a tag of its own (10, 21, 47 and
// above), or one a family does not support, draws as Copy.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/display/drawparam.h"
#include "engine/display/tables.h"

enum DrawMode : int32_t {
    DRAW_COPY = 0,
    DRAW_ADD = 1,
    DRAW_DODGE = 2,
    DRAW_SUB = 3,
    DRAW_DSTMIX = 4,
    DRAW_HARDLIGHT = 5,
    DRAW_OVERLAY = 6,
    DRAW_LIGHTEN = 7,
    DRAW_DARKEN = 8,
    DRAW_NEGA = 9,
    DRAW_NONE10 = 10,
    DRAW_BLEND = 11,
    DRAW_MONO = 12,
    DRAW_MESH = 13,
    DRAW_DISSOLVE = 14,
    DRAW_MOSAIC = 15,
    DRAW_SCATTER = 16,
    DRAW_HGLOW = 17,
    DRAW_NOISE = 18,
    DRAW_RINGWAVE = 19,
    DRAW_RIPPLE = 20,
    DRAW_NONE21 = 21,
    DRAW_WOBBLE = 22,
    DRAW_WOBBLEBLEND = 23,
    DRAW_WAVEV = 24,
    DRAW_WAVEVBLEND = 25,
    DRAW_WAVEH = 26,
    DRAW_WAVEHBLEND = 27,
    DRAW_PERSPECTIVE = 28,
    DRAW_SOFTWIPE_UP = 29,    // revealed upward from the bottom
    DRAW_SOFTWIPE_DOWN = 30,  // downward from the top
    DRAW_SOFTWIPE_LEFT = 31,  // leftward from the right edge
    DRAW_SOFTWIPE_RIGHT = 32, // rightward from the left edge
    DRAW_SOFTWIPE_OUT = 33,   // outward from the vertical centre line
    DRAW_SOFTWIPE_IN = 34,    // inward from both side edges
    DRAW_BLINDS_UP = 35,
    DRAW_BLINDS_DOWN = 36,
    DRAW_BLINDS_LEFT = 37,
    DRAW_BLINDS_RIGHT = 38,
    DRAW_BLINDS_OUT = 39,
    DRAW_BLINDS_IN = 40,
    DRAW_TILEWIPE_64 = 41, // copying tile wipes, cells of 64, 32 and 16 pixels
    DRAW_TILEWIPE_32 = 42,
    DRAW_TILEWIPE_16 = 43,
    DRAW_TILEBLEND_64 = 44, // blending tile wipes
    DRAW_TILEBLEND_32 = 45,
    DRAW_TILEBLEND_16 = 46,
    DRAW_MODE_COUNT = 47,
};

// Tag of a mode: "Copy", "Add", ..., "SoftWipe", "Blinds", "TileWipe"; "" for 10, 21, 47 and above.
const char* DRW_ModeTag(int32_t mode);

// Blitter families (target and source pixels, plain, scaled or warped).
enum DrawFamily : int32_t {
    FAM_FF,
    FAM_FB,
    FAM_FT,
    FAM_ZOOM_FF,
    FAM_ZOOM_FT,
    FAM_ZOOM_FB,
    FAM_QUAD_FF,
    FAM_QUAD_FB,
    FAM_TT,
    FAM_TB,
    FAM_ZOOM_TT,
    FAM_ZOOM_TB,
    FAM_HH,
    FAM_HB,
    FAM_BB,      // 8-bit palette target
    FAM_ZOOM_HH, // scaled 16-bit
    FAM_ZOOM_HB,
    FAM_COUNT,
};

// How a family draws a mode.
enum DrawSupport : uint8_t {
    SUP_COPY = 0,    // not supported: drawn as Copy
    SUP_YES = 1,     // the shared rule, on the family's pixels
    SUP_PALETTE = 2, // done by the palette pre-pass, then drawn by the family's Copy span
    SUP_OWN = 3,     // supported with a rule the family defines itself (the warps' Nega and Mono)
};

// Support of any mode number: 47 and above and negative numbers draw as Copy (mode 0 is SUP_YES).
DrawSupport DRW_ModeSupport(int32_t family, int32_t mode);

// A level used as a table or pattern index: levels above 256 count as 256.
inline int32_t DRW_LevelIndex(int32_t level) {
    return level < 0 ? 0 : level > 256 ? 256 : level;
}

// The per-channel rules of Add, Sub and HardLight over the draw tables: target byte d, source byte s.
inline auto DRW_AddRule() {
    return [add = DrwTables->AddClampTable](int d, int s) { return add[d + s]; };
}
inline auto DRW_SubRule() {
    return [sub = DrwTables->SubClampTable](int d, int s) { return sub[d - s + 255]; };
}
inline auto DRW_HardLightRule() {
    return [light = DrwTables->LightTable](int d, int s) { return light[s][d]; };
}

// The progress of a two-image record, onto 24- or 32-bit targets: above 256 it counts as 256.
inline int32_t DRW_TwoProgress(const DrawParam* p) {
    return std::min<int32_t>(p->progress, 256);
}

// The Mesh pattern row for a drawn row: a nibble whose bit 3 is column 0. Rows and columns are counted from
// the top-left corner of the clipped rectangle.
inline uint32_t DRW_MeshRow(int32_t level, int32_t row) {
    return (uint32_t(MeshPattern[DRW_LevelIndex(level) >> 4]) >> (12 - 4 * (row & 3))) & 15u;
}
// 1 when a Mesh row nibble draws the given column of the clipped rectangle.
inline int32_t DRW_MeshRowBit(uint32_t rowMask, int32_t col) {
    return int32_t((rowMask >> (3 - (col & 3))) & 1u);
}
// 1 when Mesh at this level draws the pixel at (row, column) of the clipped rectangle.
inline int32_t DRW_MeshBit(int32_t level, int32_t row, int32_t col) {
    return DRW_MeshRowBit(DRW_MeshRow(level, row), col);
}
