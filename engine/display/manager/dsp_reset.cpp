// The display manager's reset for tests.
#include "engine/display/clip.h"
#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_sprite.h"

void DSP_ResetScreenForTests() {
    static const bool tables = [] {
        DRW_Init(DSP_SCREEN_W, DSP_SCREEN_H);
        return true;
    }();
    (void)tables;
    DSP_ResetModuleForTests();
    DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_SetGlobalBright(128, 128, 128);
    for (int32_t a = 0; a < DSP_SPRITE_AREAS; a++) DSP_ResetSprite(a);
}
