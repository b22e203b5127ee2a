// The water ripple of the Ripple draw mode and the ring-wave state.
//
// The ripple keeps a height field at half the screen's resolution in two pages of 300 rows of 400 16-bit
// cells (a row is always 400 cells long), stepped by the two-page wave equation; callers drop waves into the
// current page between steps. The ring wave is a table of 128 phases of 150 x 200 signed displacements, one
// per 4 x 4-pixel cell, around the screen centre. Both live for the process, on the window thread only.
#pragma once

#include <cstdint>

#include "engine/blit/palsrc.h"
#include "engine/display/drawparam.h"
#include "engine/shell/services/test_reset.h"

// Marks a function whose loops walk the water's cells: the fuzzer's coverage counters and comparison hooks
// stay out of it (the cells take no paths of their own, and the hooks made a step cost as much as a frame).
// Never inlined, so that the counters stay out of its callers' copy too. Only the fuzzing build marks it.
#if defined(ORR_FUZZ_BUILD)
#define DRW_CELL_LOOPS __attribute__((no_sanitize("coverage"), noinline))
#else
#define DRW_CELL_LOOPS
#endif

constexpr int32_t DRW_RIPPLE_W = 400;
constexpr int32_t DRW_RIPPLE_H = 300;
constexpr int32_t DRW_RING_PHASES = 128;
constexpr int32_t DRW_RING_ROWS = 150;
constexpr int32_t DRW_RING_COLS = 200;

// Sets the field up for a screen of the given size: the field is (width / 2) x (height / 2) cells, bounded
// to 2..400 x 2..300; both pages are zeroed, page 0 becomes current, and the slope, row, column, clamp and
// light tables are rebuilt.
void DRW_InitRipple(int32_t width, int32_t height);
// The current page (row r, column c at index DRW_RIPPLE_W * r + c).
int16_t* DRW_GetRippleBuf();
// Whether a row of DRW_RIPPLE_W cells (of either page) holds only 0: the step and the calming of the
// waves pass over such rows, most of the field while a few drops spread.
bool DRW_RippleRowStill(const int16_t* row);
// The other page's index, 0 or 1. Drops are written only on rows r for which r + this value is odd.
int32_t DRW_GetRipplePage();
// One step of the field; edges non-zero first copies the border cells from their inner neighbours. Prints
// the step's time in milliseconds on the debug output.
void DRW_MoveRipple(int32_t edges);

// Sets the screen the ring-wave table is for: a screen of the given size around (cx, cy). The table is built
// when it is first read (a ring wave drawn, DRW_RingWaveAt), and again only when these four values changed
// since it was built. Cells past 200 x 150 stay 0.
void DRW_InitRingWave(int32_t width, int32_t height, int32_t cx, int32_t cy);
// Displacement of cell (i, j) at phase k (0 outside the table).
int32_t DRW_RingWaveAt(int32_t k, int32_t i, int32_t j);
// The four values the ring-wave table was last set for (width, height, centre x, centre y).
void DRW_RingWaveKey(int32_t out[4]);
// How many times the ring-wave table has been built since the module was reset.
int32_t DRW_RingWaveBuilds();

// The frame parity the ripple spans flip on every call (never reset by DRW_InitRipple).
int32_t DRW_RippleFrameParity();
// Puts the parity back to 0 or 1, so that a ripple can be drawn again exactly as before (tests).
void DRW_SetRippleFrameParity(int32_t parity);
// The field's size in cells.
int32_t DRW_RippleFieldWidth();
int32_t DRW_RippleFieldHeight();

// Rebuilds the whole module as the process starts it: the field as DRW_InitRipple (800, 600) leaves it,
// parity 0, no ring-wave table (all 0, key 0).
SYS_TEST_RESET(SYS_RESET_BLIT, DRW_ResetRippleForTests);

// Spans of the plain 24-bit blitter (the clipped record; no interlace step for the ripple).
int32_t DRW_DrawBMP_FF_Ripple(const DrawParam* p);
int32_t DRW_DrawBMP_FF_RingWave(const DrawParam* p, int32_t interlace);
// The highlight of the field's slopes (nothing in the engine calls it).
int32_t DRW_DrawBMP_FF_RippleLight(const DrawParam* p);
// The palette family's ripple: as the plain one, the colours from src's prepared palette.
int32_t DRW_DrawBMP_FB_Ripple(const DrawParam* p, const PaletteSource& src);
