// Four-corner warps onto 32-bit targets from 32-bit (QUAD_TT) and palette (QUAD_TB) sources.
//
// The outline of the four destination corners (1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right of
// the source part, walked 1, 2, 4, 3) is turned into one span per screen row with the source u, v at both
// ends; each row then steps the source by the quotient and remainder of the ends' differences over the span
// length, restarting its accumulators at the row's first visible pixel. Rows and columns are bounded by the
// screen clip box and the target (the record's clip is not used); every sample is held inside the image.
// Modes 1 Add, 3 Sub, 5 HardLight, 11 Blend, 13 Mesh (fixed to the screen) draw their rules; 9 and 12 draw
// nothing; every other mode is Copy. While the processor's MMX flag is set, Add and Sub work on all four
// bytes (from 32-bit sources at neutral brightness). The dispatchers return 0 after a debug line when an
// image has no pixels, else 1.
#pragma once

#include <cstdint>

#include "engine/blit/palsrc.h"
#include "engine/blit/quad_edges.h"
#include "engine/display/drawparam.h"

int32_t DRW_DrawQUAD_TT(DrawParam p);
int32_t DRW_DrawQUAD_TB(DrawParam p);

// The row steps and the row spans: DRW_DrawQUAD_TT_Row, DRW_DrawQUAD_TT_Copy, _Blend, _Add, _Sub, _HardLight,
// _Mesh over a 32-bit source with the brightness r, g, b; DRW_DrawQUAD_TB_Row and the same six over the
// palette source.
ORR_QUAD_DECLARE_FAMILY(DRW_DrawQUAD_TT, const BmpT*, ORR_QUAD_RGB);
ORR_QUAD_DECLARE_FAMILY(DRW_DrawQUAD_TB, const PaletteSource&, );
