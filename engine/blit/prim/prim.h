// Triangles and quadrilaterals (one colour, a vertical two-colour gradient, or a colour at every corner),
// one-pixel lines (one colour or shaded end to end) onto 16-, 24- and 32-bit images, and the firework burst
// onto 24-bit images.
//
// The conventions of the rectangles (engine/blit/prim/rect.h) hold: colours R, G, B (0..255, clamped), the
// mode word (low 16 bits the mode, high 16 bits the level; levels above 256 count as 256), a null clip box
// for the screen clip box, and results 0 when the target has no pixels (with a debug line), else 1.
//
// A quadrilateral's corners come top-left, top-right, bottom-left, bottom-right: its outline runs
// p0 -> p1 -> p3 -> p2 -> p0. A shape's row is drawn from its leftmost point up to, not including, its
// rightmost point. Shapes and lines draw modes 1 Add, 3 Sub, 5 HardLight and 11 Blend by their rules; 9, 12
// and 13 (below level 256) draw nothing; every other mode is a plain fill. While the processor's MMX flag is
// set, shapes at 24 and 32 bits take the packed Blend rows and gouraud shapes the packed stepping (see
// poly.cpp and gouraud.cpp).
#pragma once

#include <cstdint>

#include "engine/display/clip.h"
#include "engine/shell/images/img.h"

// ---- one colour ----------------------------------------------------------------------------------------
int32_t PRM_DrawFTri_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t r, int32_t g, int32_t b, uint32_t modeLevel);
int32_t PRM_DrawFTri_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t r, int32_t g, int32_t b, uint32_t modeLevel);
int32_t PRM_DrawFTri_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t r, int32_t g, int32_t b, uint32_t modeLevel);
int32_t PRM_DrawFQuad_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                        uint32_t modeLevel);
int32_t PRM_DrawFQuad_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                        uint32_t modeLevel);
int32_t PRM_DrawFQuad_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                        uint32_t modeLevel);

// ---- vertical gradient: colour A on row yA and above, B on row yB and below (either order) -------------
// Equal rows or equal colours draw the one-colour shape in colour A.
int32_t PRM_DrawVTri_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA, int32_t bA, int32_t yB,
                       int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel);
int32_t PRM_DrawVTri_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA, int32_t bA, int32_t yB,
                       int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel);
int32_t PRM_DrawVTri_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA, int32_t bA, int32_t yB,
                       int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel);
int32_t PRM_DrawVQuad_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA,
                        int32_t bA, int32_t yB, int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel);
int32_t PRM_DrawVQuad_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA,
                        int32_t bA, int32_t yB, int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel);
int32_t PRM_DrawVQuad_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA,
                        int32_t bA, int32_t yB, int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel);

// ---- a colour at every corner, interpolated along the edges and across each row ------------------------
int32_t PRM_DrawGTri_H(BmpH* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                       int32_t y1, int32_t r1, int32_t g1, int32_t b1, int32_t x2, int32_t y2, int32_t r2,
                       int32_t g2, int32_t b2, const ClipBox* clip, uint32_t modeLevel);
int32_t PRM_DrawGTri_F(BmpF* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                       int32_t y1, int32_t r1, int32_t g1, int32_t b1, int32_t x2, int32_t y2, int32_t r2,
                       int32_t g2, int32_t b2, const ClipBox* clip, uint32_t modeLevel);
int32_t PRM_DrawGTri_T(BmpT* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                       int32_t y1, int32_t r1, int32_t g1, int32_t b1, int32_t x2, int32_t y2, int32_t r2,
                       int32_t g2, int32_t b2, const ClipBox* clip, uint32_t modeLevel);
int32_t PRM_DrawGQuad_H(BmpH* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, int32_t x2, int32_t y2, int32_t r2,
                        int32_t g2, int32_t b2, int32_t x3, int32_t y3, int32_t r3, int32_t g3, int32_t b3,
                        const ClipBox* clip, uint32_t modeLevel);
int32_t PRM_DrawGQuad_F(BmpF* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, int32_t x2, int32_t y2, int32_t r2,
                        int32_t g2, int32_t b2, int32_t x3, int32_t y3, int32_t r3, int32_t g3, int32_t b3,
                        const ClipBox* clip, uint32_t modeLevel);
int32_t PRM_DrawGQuad_T(BmpT* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, int32_t x2, int32_t y2, int32_t r2,
                        int32_t g2, int32_t b2, int32_t x3, int32_t y3, int32_t r3, int32_t g3, int32_t b3,
                        const ClipBox* clip, uint32_t modeLevel);

// ---- lines: both ends drawn, the first run of pixels from (x0, y0) the longest -------------------------
int32_t PRM_DrawFLine_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ClipBox* clip,
                        int32_t r, int32_t g, int32_t b, uint32_t modeLevel);
int32_t PRM_DrawFLine_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ClipBox* clip,
                        int32_t r, int32_t g, int32_t b, uint32_t modeLevel);
int32_t PRM_DrawFLine_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ClipBox* clip,
                        int32_t r, int32_t g, int32_t b, uint32_t modeLevel);
// Shaded from colour 0 toward colour 1; the last pixel stops one step short of colour 1.
int32_t PRM_DrawGLine_H(BmpH* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, const ClipBox* clip,
                        uint32_t modeLevel);
int32_t PRM_DrawGLine_F(BmpF* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, const ClipBox* clip,
                        uint32_t modeLevel);
int32_t PRM_DrawGLine_T(BmpT* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, const ClipBox* clip,
                        uint32_t modeLevel);

// ---- the firework ----------------------------------------------------------------------------------------
// One frame of a burst of six layers of 32 x 32 sparks around (x, y) at progress c: 0 (or below) draws
// nothing, 1..255 spreads and fades the sparks (above 255 counts as 255). Sparks outside the target are
// skipped.
int32_t PRM_DrawHanabi_F(BmpF* dst, int32_t x, int32_t y, int32_t c);

// The 16- and 32-bit cells of the empty primitive: they draw nothing and return 1.
int32_t PRM_DrawNop_H(BmpH* dst, int32_t x, int32_t y, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                      uint32_t modeLevel);
int32_t PRM_DrawNop_T(BmpT* dst, int32_t x, int32_t y, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                      uint32_t modeLevel);
