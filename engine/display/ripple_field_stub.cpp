// Stand-in until the wave step lands: the two pages exist and flip, but a step does not spread the drops.
#include "engine/display/ripple_field_stub.h"

namespace {

int16_t g_pages[2][DRW_RIPPLE_W * DRW_RIPPLE_H] = {};
int32_t g_current = 0;

} // namespace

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
