// Clipping of blits, fills and lines against a clip box and the images, the screen clip box, and the edge
// walkers that turn polygon and warp edges into per-row spans.
//
// Every clipper first narrows the box (NULL: the screen clip box) to the target: left and top at least 0,
// right and bottom at most the target's width and height. Clippers return 1 when something is left to draw
// and 0 when nothing is; after 0 the values are partly changed and must not be used.
#pragma once

#include <cstdint>
#include "engine/shell/services/test_reset.h"

// Left and top inclusive, right and bottom exclusive.
struct ClipBox {
    int32_t left, top, right, bottom;
    bool operator==(const ClipBox&) const = default;
};

// Box used when a draw passes none: 0, 0, 640, 480 until DRW_SetScreenClip.
extern ClipBox ScreenClipBox;
// Span-table size of the polygon and warp drawers (640 x 448 until DSP_InitSprite).
extern int32_t ScreenSpanWidth;
extern int32_t ScreenSpanHeight;
// Puts the screen clip box and the span size back to their start values.
SYS_TEST_RESET(SYS_RESET_DISPLAY, DRW_ResetClipForTests);

// One row of a span table: x, then the colour bytes B, G, R of a gradient fill or the source u, v of a warp.
struct EdgeSpan {
    int32_t x;
    union {
        struct {
            uint8_t b, g, r;
        } col;
        struct {
            int32_t u, v;
        } tex;
    };
};

int32_t DRW_SetScreenClip(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Stores the screen span size of the sprite drawers and sets the screen clip box to it.
void DSP_InitSprite(int32_t width, int32_t height);

// Plain blit: destination and source rectangle of one size.
int32_t ClipRect(int32_t* dx, int32_t* dy, int32_t targetW, int32_t targetH, int32_t* sx, int32_t* sy,
                 int32_t imageW, int32_t imageH, int32_t* w, int32_t* h, const ClipBox* box);
// Two sources sharing one destination position, each with its own size.
int32_t ClipRectS2(int32_t* dx, int32_t* dy, int32_t targetW, int32_t targetH, int32_t* sx1, int32_t* sy1,
                   int32_t imageW1, int32_t imageH1, int32_t* w1, int32_t* h1, int32_t* sx2, int32_t* sy2,
                   int32_t imageW2, int32_t imageH2, int32_t* w2, int32_t* h2, const ClipBox* box);
// Scaled blit; the remainders are the scaled walk's starting error terms. Any size <= 0 returns 0.
int32_t ClipRectZ(int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh, int32_t* dx, int32_t* dy, int32_t* dw,
                  int32_t* dh, int32_t* remX, int32_t* remY, int32_t targetW, int32_t targetH, int32_t imageW,
                  int32_t imageH, const ClipBox* box);
// Filled rectangle.
int32_t ClipRect2(int32_t* x, int32_t* y, int32_t* w, int32_t* h, int32_t targetW, int32_t targetH,
                  const ClipBox* box);
// Line segments with integer end points (usable area left..right-1 by top..bottom-1).
int32_t DRW_ClipLine(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t targetW, int32_t targetH,
                     const ClipBox* box);
int32_t DRW_ClipLineRGB(int32_t* x1, int32_t* y1, int32_t* r1, int32_t* g1, int32_t* b1, int32_t* x2,
                        int32_t* y2, int32_t* r2, int32_t* g2, int32_t* b2, int32_t targetW, int32_t targetH,
                        const ClipBox* box);

// Edge walkers: walk from the start point toward the end point (the end point itself is not recorded) and
// record each point into the left and right tables of `rows` rows. Only rows inside both the box (NULL: the
// screen clip box) and the tables are written.
void DRW_WalkEdge(int32_t ex, int32_t ey, int32_t sx, int32_t sy, const ClipBox* box, EdgeSpan* left,
                  EdgeSpan* right, int32_t rows);
void DRW_WalkEdgeRGB(int32_t ex, int32_t ey, int32_t er, int32_t eg, int32_t eb, int32_t sx, int32_t sy,
                     int32_t sr, int32_t sg, int32_t sb, const ClipBox* box, EdgeSpan* left, EdgeSpan* right,
                     int32_t rows);
// Right entries are one past the last pixel (x + 1, u + 1).
void DRW_WalkEdgeUV(int32_t ex, int32_t ey, int32_t eu, int32_t ev, int32_t sx, int32_t sy, int32_t su,
                    int32_t sv, const ClipBox* box, EdgeSpan* left, EdgeSpan* right, int32_t rows);
// Inserts the edge's x into each row's four ascending values (rows start..end inclusive, clamped to the box).
void DRW_WalkEdgeSorted(int32_t ex, int32_t ey, int32_t sx, int32_t sy, const ClipBox* box,
                        int16_t (*table)[4], int32_t rows);
