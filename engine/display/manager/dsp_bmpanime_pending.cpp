// Stand-ins for the streamed-frame links and the AVI channels: nothing opens, nothing plays, and the resets
// have nothing to close.
#include "engine/display/manager/dsp.h"

int32_t DSP_LoadBmpAnime(int32_t, int32_t, const char*) {
    return -1;
}
void DSP_PlayBmpAnime(int32_t, int32_t, int32_t) {}
void DSP_ResetBmpAnime(int32_t) {}
int32_t DSP_GetBmpAnimeState(int32_t) {
    return 0;
}
int32_t DSP_GetBmpAnimeLoop(int32_t) {
    return 0;
}
void DSP_GetBmpAnimeSize(int32_t, int32_t* w, int32_t* h) {
    if (w) *w = 0;
    if (h) *h = 0;
}
int32_t DSP_OpenAvi(int32_t, int32_t, int32_t, int32_t, int32_t, const char*) {
    return 0;
}
int32_t DSP_IsAviPlaying(int32_t) {
    return 0;
}
void DSP_ResetAvi(int32_t) {}
