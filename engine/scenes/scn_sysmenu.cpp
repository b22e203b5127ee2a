// The system screens' screen-fade colour and the freeing of a screen's graphics.
#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/scn_sysmenu.h"

// The screen-fade colour set at once: current, start and target, and the frozen screen's brightness.
void BAK_SetScreenColor(int32_t r, int32_t g, int32_t b) {
    ScreenFade& f = ScreenFadeState;
    f.r = f.startR = f.targetR = r;
    f.g = f.startG = f.targetG = g;
    f.b = f.startB = f.targetB = b;
    DSP_SetGraphicBright(615, r, g, b);
}
void BAK_GetScreenColor(int32_t* r, int32_t* g, int32_t* b) {
    if (r) *r = ScreenFadeState.r;
    if (g) *g = ScreenFadeState.g;
    if (b) *b = ScreenFadeState.b;
}
void SCN_FreeScreenGraphics(int32_t graphic, int32_t slot) {
    for (int32_t g = graphic; g <= graphic + 3; g++) DSP_ResetGraphic(g);
    DSP_ResetBmp(slot);
}
