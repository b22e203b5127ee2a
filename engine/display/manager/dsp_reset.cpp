// The display manager's reset for tests.
#include "engine/display/clip.h"
#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/display/manager/dsp_blit.h"
#include "engine/display/manager/dsp_sprite.h"

void DSP_ResetScreenForTests() {
    // The tables cost a frame's worth of time to build and follow from the screen alone: built once.
    static const bool tables = [] {
        DRW_Init(DSP_SCREEN_W, DSP_SCREEN_H);
        return true;
    }();
    (void)tables;
    DRW_SetScreenSize(DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_ResetModuleForTests();
    DSP_ResetMovieLayersForTests();
    DSP_RestoreBlitTable();
    DRW_SetDebugStringObserver({});
    DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_SetGlobalBright(128, 128, 128);
    for (int32_t a = 0; a < DSP_SPRITE_AREAS; a++) DSP_ResetSprite(a);
}
