// The interlace phase: the row at which the next interlaced presentation starts. The presentation advances
// it; the 24-bit blitters read it to decide which rows of an interlaced draw they write.
#pragma once

#include <cstdint>
#include "engine/shell/services/test_reset.h"

int32_t DRW_GetInterlacePhase();
void DRW_SetInterlacePhase(int32_t phase);
// Phase 0, the start value.
SYS_TEST_RESET(SYS_RESET_DISPLAY, DRW_ResetInterlaceForTests);

// True when row y of the target is left out of a draw with interlace step `step` (0: every row is drawn).
inline bool DRW_InterlaceSkipsRow(int32_t step, int32_t y) {
    if (step == 0) return false;
    const int64_t d = int64_t(step) + 1;
    int64_t r = int64_t(y) % d;
    if (r < 0) r += d;
    return r != DRW_GetInterlacePhase();
}
