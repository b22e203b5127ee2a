// Rows of gathered 32-bit pixels laid over a 24-bit target by their fourth byte a: 255 takes the colour c,
// 0 leaves the target, the others mul(255 - a, d) + c for premultiplied colours or mul(255 - a, d) +
// mul(a, c) for straight ones, the byte sum wrapping as the plain rules' does. The scaled 32-bit copy
// (premultiplied) and the palette copy under its alpha (straight) draw their gathered rows through them.
#pragma once

#include <cstdint>

#include "platform/simd/widths.h"
#include "engine/display/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace over {

#define ORR_WIDTH_ROWS "engine/blit/onto24/over_rows_w.h"
#include "platform/simd/at_both_widths.h"

// The widest rows the vector level allows, 32 pixels a step down to 4; returns the pixels done, the rest
// left to the plain rule.
template <bool Premul> inline int32_t Rows(int32_t level, uint8_t* d, const uint8_t* s, int32_t w) {
    int32_t j = level >= DRW_SIMD_AVX2 ? w32::WovenRow<Premul>(d, s, w) : 0;
    j += w16::WovenRow<Premul>(d + 3 * j, s + 4 * j, w - j);
    if (level >= DRW_SIMD_AVX2) j += w32::Row<Premul>(d + 3 * j, s + 4 * j, w - j);
    j += w16::Row<Premul>(d + 3 * j, s + 4 * j, w - j);
    return j;
}

} // namespace over

#endif
