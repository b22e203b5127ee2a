// The two-image cross-fade onto 32-bit targets: a graphic with a second image drawn into a 32-bit image as
// a transition between its two 32-bit images, by the two-image mode (13 mesh, 35-40 blinds, any other a
// cross-fade) and the progress P (0 the second image, 256 the first; above 256 counts as 256).
//
// The draw splits into the overlap of the two images, mixed by the overlap spans below, and the bands only
// one image covers, faded over the target by the 32-bit Blend, Mesh or Blinds span (the first image's at P,
// the second's at 256 - P). With clip none a negative source position moves that image right or down; any
// other clip moves such a position to 0 and shortens the image's rectangle instead. Nothing outside the
// target or the images is touched.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"
#include "engine/shell/services/test_reset.h"

// 1 when handled; 0 after a debug line when the target or an image has no pixels, 0 when clipping leaves
// nothing.
int32_t DRW_DrawBMP_TTT(DrawParam p);

// Overlap spans: the record is the clipped overlap with both images' points. They write the colour bytes
// and keep the target's fourth byte, except where Mesh and Blinds copy a whole pixel. Keys: -1 none, -2 the
// images' fourth bytes, any other value a 24-bit colour left out.
// Cross-fade with the weights P and 256 - P (under draw mode 11 scaled by its level I).
int32_t DRW_DrawBMP_TTT_Blend(const DrawParam* p);
// The 4 x 4 pattern of P / 16 picks the first image where set, the second elsewhere.
int32_t DRW_DrawBMP_TTT_Mesh(const DrawParam* p);
// A staircase of 16-row bands: the first image spreads upward as P grows, whatever the blinds direction.
int32_t DRW_DrawBMP_TTT_Blinds(const DrawParam* p);

// The one-image spans the parts are drawn by (the 32-bit family's by default); tests install a recorder.
struct TttPartSpans {
    int32_t (*blend)(const DrawParam*);
    int32_t (*mesh)(const DrawParam*);
    int32_t (*blinds)(const DrawParam*);
};
TttPartSpans DRW_TttPartSpans();
void DRW_SetTttPartSpans(const TttPartSpans& spans);
void DRW_RestoreTttPartSpans();
// The real part spans, as the process starts.
SYS_TEST_RESET(SYS_RESET_BLIT, DRW_ResetTttPartSpansForTests);
