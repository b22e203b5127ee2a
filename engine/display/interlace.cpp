/*
 * Holds the shared phase unchecked; outside 0..step, DRW_InterlaceSkipsRow skips every row for
 * nonzero steps.
 */
#include "engine/display/interlace.h"

namespace {
int32_t g_phase = 0;
}

int32_t DRW_GetInterlacePhase() {
    return g_phase;
}
void DRW_SetInterlacePhase(int32_t phase) {
    g_phase = phase;
}
void DRW_ResetInterlaceForTests() {
    g_phase = 0;
}
