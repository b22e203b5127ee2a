// The one table through which the display manager reaches every blitter and primitive. Composition, the
// slot operations and the debug font look their functions up here, so tests can put a recorder in any
// cell.
#pragma once

#include <cstdint>

#include "engine/display/clip.h"
#include "engine/display/drawparam.h"

// Image blitters, by name. Every one takes the record by value and an interlace step (only the 24-bit
// targets use it).
enum DspBlit : int32_t {
    DSP_BLIT_BB, // 8-bit palette onto 8-bit
    DSP_BLIT_HB,
    DSP_BLIT_HH,
    DSP_BLIT_HHH,
    DSP_BLIT_ZOOM_HB,
    DSP_BLIT_ZOOM_HH,
    DSP_BLIT_QUAD_HB,
    DSP_BLIT_QUAD_HH,
    DSP_BLIT_FB,
    DSP_BLIT_FF,
    DSP_BLIT_FFF,
    DSP_BLIT_FFB,
    DSP_BLIT_FFBM,
    DSP_BLIT_FT,
    DSP_BLIT_FTT,
    DSP_BLIT_ZOOM_FB,
    DSP_BLIT_ZOOM_FF,
    DSP_BLIT_ZOOM_FT,
    DSP_BLIT_QUAD_FB,
    DSP_BLIT_QUAD_FF,
    DSP_BLIT_TB,
    DSP_BLIT_TT,
    DSP_BLIT_TTT,
    DSP_BLIT_ZOOM_TB,
    DSP_BLIT_ZOOM_TT,
    DSP_BLIT_QUAD_TB,
    DSP_BLIT_QUAD_TT,
    DSP_BLIT_COUNT
};

// Results of a choice that names no blitter.
constexpr int32_t DSP_CHOICE_NONE = -1;     // nothing drawn, nothing printed
constexpr int32_t DSP_CHOICE_MISMATCH = -2; // "画像と画面モードが合いません。", nothing drawn

// Primitive shapes, each at three target depths (H 16-bit, F 24-bit, T 32-bit).
enum DspPrim : int32_t {
    DSP_PRIM_FN_RECT,
    DSP_PRIM_FN_FQUAD,
    DSP_PRIM_FN_VQUAD,
    DSP_PRIM_FN_GQUAD,
    DSP_PRIM_FN_FTRI,
    DSP_PRIM_FN_VTRI,
    DSP_PRIM_FN_GTRI,
    DSP_PRIM_FN_FLINE,
    DSP_PRIM_FN_GLINE,
    DSP_PRIM_FN_NOP,
    DSP_PRIM_FN_COUNT
};
constexpr int32_t DSP_PRIM_DEPTHS = 3; // 0 H, 1 F, 2 T

// The arguments of every primitive call: a rectangle uses x[0], y[0], w, h and colour 0; the shapes their
// corners (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; a triangle 0-2, a line 0-1); a vertical
// gradient rows a and b with colours 0 and 1; a shape with one colour per corner colours 0-3.
struct DspPrimCall {
    ImageRef dst;
    int32_t x[4] = {}, y[4] = {};
    int32_t w = 0, h = 0;
    int32_t rowA = 0, rowB = 0;
    ColourTriple colour[4] = {};
    const ClipBox* clip = nullptr;
    uint32_t mode = 0;
};

using DspBlitFn = int32_t (*)(DrawParam p, int32_t interlace);
using DspPrimFn = int32_t (*)(const DspPrimCall& call);
// The text renderer's draw, TXT_DrawText's arguments: target and depth (null target: lay out only), box
// position, columns and rows, gaps, the end-position outputs, clip, size, the text (rewritten in place),
// colour number, step and key-wait limits, tone levels, alpha, shadow and keep-end.
using DspTextFn = int32_t (*)(void* target, int32_t depth, int32_t x, int32_t y, int32_t columns,
                              int32_t rows, int32_t charGap, int32_t lineGap, int32_t* outX, int32_t* outY,
                              const ClipBox* clip, int32_t size, char* text, int32_t colour,
                              int32_t stepLimit, int32_t keyWaitLimit, int32_t toneR, int32_t toneG,
                              int32_t toneB, int32_t alpha, int32_t shadow, int32_t keepEnd);

struct DspBlitTable {
    DspBlitFn blit[DSP_BLIT_COUNT];
    DspPrimFn prim[DSP_PRIM_DEPTHS][DSP_PRIM_FN_COUNT];
    DspTextFn text;
};

// The table in use; tests may overwrite any cell and put the defaults back with DSP_RestoreBlitTable.
extern DspBlitTable DspBlitters;
void DSP_RestoreBlitTable();
// The default function of a cell (null outside the table).
DspBlitFn DSP_DefaultBlit(int32_t which);
DspPrimFn DSP_DefaultPrim(int32_t depthIndex, int32_t which);
// The function's name, as debug lines write it ("DRW_DrawBMP_FF", "PRM_DrawRect_F").
const char* DSP_BlitName(int32_t which);
const char* DSP_PrimName(int32_t depthIndex, int32_t which);

// The choices: a DspBlit, DSP_CHOICE_NONE or DSP_CHOICE_MISMATCH.
// Image graphics by target depth, draw kind, source format, mask mode and the second image's format.
int32_t DSP_ChooseImageBlit(int32_t depth, int32_t drawKind, int32_t srcFormat, int32_t maskMode,
                            int32_t src2Format);
// Number and string cells (no message at 8 bits).
int32_t DSP_ChooseCellBlit(int32_t depth, int32_t srcFormat);
// The capture copy of a frame.
int32_t DSP_ChooseCaptureBlit(int32_t depth);
// The debug font's cell blit.
int32_t DSP_ChooseFontBlit(int32_t depth);
// Index of a target depth in the primitive table (16 → 0, 24 → 1, 32 → 2), or -1.
int32_t DSP_PrimDepthIndex(int32_t depth);

// Calls a cell (an index outside the table draws nothing and returns 0).
int32_t DSP_CallBlit(int32_t which, const DrawParam& p, int32_t interlace);
int32_t DSP_CallPrim(int32_t depthIndex, int32_t which, const DspPrimCall& call);
