// The vector levels the fast rows of the blitters, the glyph drawer and the present choose from at run
// time: the processor's own (read once), capped by a limit the tests set to sweep every level against the
// plain loops. The limit is the platform layer's (platform/system/vector_level.h), so it caps the layer's
// pixel rows (movie pictures, the window's image) as well.
#pragma once

#include <cstdint>
#include "engine/shell/services/test_reset.h"

enum DrwSimdLevel : int32_t {
    DRW_SIMD_PLAIN = 0,  // the plain loops only
    DRW_SIMD_SSSE3 = 1,  // 16-byte rows
    DRW_SIMD_AVX2 = 2,   // 32-byte rows
    DRW_SIMD_AVX512 = 3, // 64-byte rows with byte permutes (AVX-512 BW and VBMI)
};

// The highest level this processor runs.
int32_t DRW_SimdDetected();
// Caps the level the rows use; DRW_SIMD_AVX512 (the start value) leaves the processor's own. Rows without
// a 64-byte form take any level from DRW_SIMD_AVX2 up as AVX2.
void DRW_SetSimdLimit(int32_t level);
int32_t DRW_SimdLimit();
// The start value of the limit: the processor's own level.
SYS_TEST_RESET(SYS_RESET_DISPLAY, DRW_ResetSimdLimitForTests);
// The level in force: the lower of the processor's and the limit.
int32_t DRW_SimdLevel();
