// 32-bit premultiplied images (BmpT) onto 24-bit targets (BmpF): the dispatcher and its twelve span routines.
//
// The dispatcher checks both images, clips its copy of the record (mirror-aware), applies the level rules of
// Blend and Mesh and hands the record to the span of its draw mode; modes without a span draw as Copy. Every
// span walks the source the same way (flags 0x10 and 0x20 reverse the walk), honours the interlace step and
// writes its results through the add-clamp rule, so a source that breaks premultiplication saturates
// instead of wrapping. Blend, Mesh and Blinds apply their own level rules, since the two-image transitions
// call them directly with records they clipped themselves.
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"
#include "engine/shell/services/test_reset.h"

int32_t DRW_DrawBMP_FT(DrawParam p, int32_t interlace);

int32_t DRW_DrawBMP_FT_Copy(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Add(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Dodge(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Sub(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_HardLight(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Nega(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Blend(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Mono(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Mesh(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Dissolve(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Scatter(DrawParam* p, int32_t interlace);
int32_t DRW_DrawBMP_FT_Blinds(DrawParam* p, int32_t interlace);

// The vector rows of the neutral Copy, Add and Blend spans (on by default); they give the plain loops'
// bytes, and tests compare both.
void DRW_SetFastPathsFT(bool on);
bool DRW_FastPathsFT();
// The fast paths on, as the process starts.
SYS_TEST_RESET(SYS_RESET_BLIT, DRW_ResetFastPathsFTForTests);

using DRW_FTSpan = int32_t (*)(DrawParam*, int32_t);
// The span the dispatcher calls for a draw mode (Copy for every mode without a span of its own).
DRW_FTSpan DRW_FTSpanOf(int32_t mode);
