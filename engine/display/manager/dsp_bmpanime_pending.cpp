// Replaced by the streamed-frame links.
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_bmpanime.h"
#include "engine/shell/services/trace.h"

// Until then no file opens (-1), nothing plays, and the resets have nothing to close.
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
void DSP_ResetBmpAnimeAll() {
    APP_Trace("DSP_ResetBmpAnimeAll");
}
void DSP_UpdateBmpAnimeLinks(void*, int32_t, int32_t) {}
