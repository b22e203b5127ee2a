// Replaced by the water ripple and ring-wave state.
#include "engine/blit/fb.h"
#include "engine/blit/ff.h"
#include "engine/blit/ripple.h"
#include "engine/shell/services/trace.h"

// Until then the two pages exist and flip but a step does not spread the drops, setting the field up
// clears it and is recorded in the start-up trace, the Ripple mode draws as Copy, and no ring-wave table is
// built.
namespace {

int16_t g_pages[2][DRW_RIPPLE_W * DRW_RIPPLE_H] = {};
int32_t g_current = 0;

} // namespace

void DRW_InitRipple(int32_t, int32_t) {
    APP_Trace("DRW_InitRipple");
    DRW_ClearRippleField();
}

int16_t* DRW_GetRippleBuf() {
    return g_pages[g_current];
}

int32_t DRW_GetRipplePage() {
    return 1 - g_current;
}

void DRW_MoveRipple(int32_t) {
    g_current = 1 - g_current;
}

void DRW_ClearRippleField() {
    for (auto& page : g_pages)
        for (int16_t& cell : page) cell = 0;
    g_current = 0;
}

// The plain blitter's slot draws as Copy, on every row.
int32_t DRW_DrawBMP_FF_Ripple(const DrawParam* p) {
    return DRW_DrawBMP_FF_Copy(p, 0);
}

int32_t DRW_DrawBMP_FB_Ripple(const DrawParam* p, const PaletteSource& s) {
    return DRW_DrawBMP_FB_Copy(p, s);
}

void DRW_InitRingWave(int32_t, int32_t, int32_t, int32_t) {}
