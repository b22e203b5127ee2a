// The water ripple of the Ripple draw mode and the ring-wave state: the ripple height field the ripple drops
// write into, two pages of (screen width / 2) x (screen height / 2) 16-bit cells, one current and one other.
#pragma once

#include <cstdint>

constexpr int32_t DRW_RIPPLE_W = 400;
constexpr int32_t DRW_RIPPLE_H = 300;

// Sets the ripple field up for a screen of the given size (the first running frame calls it).
void DRW_InitRipple(int32_t width, int32_t height);
// The current page (row r, column c at index DRW_RIPPLE_W * r + c).
int16_t* DRW_GetRippleBuf();
// The other page's index, 0 or 1. Drops are written only on rows r for which r + this value is odd.
int32_t DRW_GetRipplePage();
// One step of the field; edges non-zero first copies the border cells from their inner neighbours.
void DRW_MoveRipple(int32_t edges);
// Zeroes both pages and makes page 0 the current one.
void DRW_ClearRippleField();

// Builds the ring-wave table for a screen of the given size around the centre.
void DRW_InitRingWave(int32_t width, int32_t height, int32_t cx, int32_t cy);
