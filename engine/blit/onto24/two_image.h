// Two-image transitions onto 24-bit targets: the cross-fade, mesh and blinds between two 32-bit images
// (FTT), the soft-edged rule-image wipe (FFB), the mask transition through a middle picture (FFBM) and the
// 24-bit pair that draws nothing (FFF).
//
// Progress runs from the second image (0) to the first (256); progress above 256 counts as 256. Each
// dispatcher checks its images (an image of the wrong kind counts as one without pixels), clips, and draws;
// 1 when the call is complete, 0 when an image has no pixels or clipping leaves nothing.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"

int32_t DRW_DrawBMP_FTT(DrawParam p, int32_t interlace);
int32_t DRW_DrawBMP_FFB(DrawParam p, int32_t interlace);
int32_t DRW_DrawBMP_FFBM(DrawParam p, int32_t interlace);
int32_t DRW_DrawBMP_FFF(DrawParam p, int32_t interlace);

// Overlap spans of FTT: the record describes the overlap, clipped, with both images' points.
int32_t DRW_DrawBMP_FTT_Blend(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FTT_Mesh(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FTT_Blinds(DrawParam* p, int32_t interlace);
// The rule wipe: rewrites the ramp table for the record's softness on every call, then draws.
int32_t DRW_DrawBMP_FFB_Rule(DrawParam* p, int32_t interlace);
// The mask transition, with a full-size mask or one of half the width and height (2 x 2 cells a byte).
int32_t DRW_DrawBMP_FFBM_Mask(DrawParam* p, int32_t interlace);
