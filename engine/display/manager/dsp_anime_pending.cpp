// Replaced by the animation control.
#include "engine/display/manager/dsp_anime.h"

// Until then no control is ever made (-1), sprite graphics draw nothing and the frame's step has nothing to
// advance.
int32_t DSP_DrawAnime(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const ClipBox*,
                      int32_t, int32_t, int32_t) {
    return 0;
}
int32_t DSP_CreateAnimeControl(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return -1;
}
void DSP_FreeAnimeControl(int32_t) {}
ClipBox* DSP_GetGraphicAnimeRect(int32_t) {
    return nullptr;
}
void DSP_SetAnimeLevel(int32_t) {}
void DSP_UpdateAnimeAll(int32_t, int32_t) {}
