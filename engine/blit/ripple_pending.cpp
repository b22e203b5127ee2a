// Stand-in until the water ripple lands: setting the field up clears the height field and is recorded in the
// start-up trace.
#include "engine/blit/ff.h"
#include "engine/blit/ripple.h"
#include "engine/display/ripple_field_stub.h"
#include "engine/shell/services/trace.h"

void DRW_InitRipple(int32_t, int32_t) {
    APP_Trace("DRW_InitRipple");
    DRW_ClearRippleField();
}

// Until the ripple lands its slot of the plain blitter draws as Copy, on every row.
int32_t DRW_DrawBMP_FF_Ripple(const DrawParam* p) {
    return DRW_DrawBMP_FF_Copy(p, 0);
}
