// Four-corner warps onto 24-bit targets from 24-bit (QUAD_FF) and palette (QUAD_FB) sources.
//
// The outline of the four destination corners (1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right of
// the source part, walked 1, 2, 4, 3) is turned into one span per screen row with the source u, v at both
// ends; each row then steps the source by the quotient and remainder of the ends' differences over the span
// length, restarting its accumulators at the row's first visible pixel. Corners are inclusive. Rows and
// columns are bounded by the screen clip box and the target (the record's clip is not used); every sample
// is held inside the image. Modes 1 Add, 3 Sub, 5 HardLight, 11 Blend, 13 Mesh (fixed to the screen) draw
// their rules; 9 and 12 draw nothing; every other mode is Copy. Rows follow the interlace rule. The
// dispatchers return 0 after a debug line when an image has no pixels, else 1.
#pragma once

#include <cstdint>

#include "engine/blit/palsrc.h"
#include "engine/blit/quad_edges.h"
#include "engine/display/drawparam.h"

int32_t DRW_DrawQUAD_FF(DrawParam p, int32_t interlace);
// The palette goes through the pre-pass of the scaled palette blitter. Copy under key -2 weights each pixel
// by the fourth byte of its palette entry (0 leaves the target, 255 copies).
int32_t DRW_DrawQUAD_FB(DrawParam p, int32_t interlace);

// The row steps and the row spans: DRW_DrawQUAD_FF_Row, DRW_DrawQUAD_FF_Copy, _Blend, _Add, _Sub, _HardLight,
// _Mesh over a 24-bit source with the brightness r, g, b; DRW_DrawQUAD_FB_Row and the same six over the
// palette source (the Copy of key -2 as above).
ORR_QUAD_DECLARE_FAMILY(DRW_DrawQUAD_FF, const BmpF*, ORR_QUAD_RGB);
ORR_QUAD_DECLARE_FAMILY(DRW_DrawQUAD_FB, const PaletteSource&, );
