// Stand-in until the water ripple lands: setting the field up is only recorded in the start-up trace.
#include "engine/blit/ripple.h"
#include "engine/shell/trace.h"

void DRW_InitRipple(int32_t, int32_t) {
    APP_Trace("DRW_InitRipple");
}
