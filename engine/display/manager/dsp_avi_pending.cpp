// Replaced by the movie layers.
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/shell/services/trace.h"

// Until then no movie opens (0), none plays, and the resets have nothing to close.
int32_t DSP_OpenAvi(int32_t, int32_t, int32_t, int32_t, int32_t, const char*) {
    return 0;
}
int32_t DSP_IsAviPlaying(int32_t) {
    return 0;
}
void DSP_ResetAvi(int32_t) {}
void DSP_ResetAviAll() {
    APP_Trace("DSP_ResetAviAll");
}
void DSP_UpdateAviAll(int32_t) {}
int32_t DSP_StepXvidMovie(int32_t, void*, int32_t) {
    return 0;
}
