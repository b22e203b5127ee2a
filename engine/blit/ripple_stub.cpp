// Stand-in until the water ripple lands: setting the field up is only recorded in the start-up trace.
#include "engine/blit/ff.h"
#include "engine/blit/ripple.h"
#include "engine/shell/trace.h"

void DRW_InitRipple(int32_t, int32_t) {
    APP_Trace("DRW_InitRipple");
}

// Until the ripple lands its slot of the plain blitter draws as Copy, on every row.
int32_t DRW_DrawBMP_FF_Ripple(const DrawParam* p) {
    return DRW_DrawBMP_FF_Copy(p, 0);
}
