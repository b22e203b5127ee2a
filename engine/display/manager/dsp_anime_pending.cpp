// Stand-ins for the display families still to come: sprites and their animation control, the AVI
// bindings and the in-layer movie, the streamed-frame links and the ring-wave table. Every registry they
// keep is empty, so composition finds nothing of theirs to draw.
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/shell/services/trace.h"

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
void DSP_ResetSpriteAll() {
    APP_Trace("DSP_ResetSpriteAll");
    for (int32_t a = 0; a < DSP_SPRITE_AREAS; ++a) DSP_ResetSprite(a);
}
void DSP_ResetAviAll() {
    APP_Trace("DSP_ResetAviAll");
}
void DSP_UpdateAviAll(int32_t) {}
int32_t DSP_StepXvidMovie(int32_t, void*, int32_t) {
    return 0;
}
void DSP_ResetBmpAnimeAll() {
    APP_Trace("DSP_ResetBmpAnimeAll");
}
void DSP_UpdateBmpAnimeLinks(void*, int32_t, int32_t) {}
void IMG_InitBmpAnime() {}
void IMG_CloseAllBmpAnime() {
    APP_Trace("IMG_CloseAllBmpAnime");
}
void DRW_InitRingWave(int32_t, int32_t, int32_t, int32_t) {}
