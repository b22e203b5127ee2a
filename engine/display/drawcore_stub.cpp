// Stand-in for the drawing core until its start-up tables, clipping and pixel-format conversions land: the
// calls are recorded in the start-up trace and do nothing else (DRW_Init draws nothing from the random
// generator yet, so RandTable starts the generator's sequence).
#include "engine/display/drw.h"
#include "engine/shell/trace.h"

void DRW_Init(int32_t, int32_t) {
    APP_Trace("DRW_Init");
}

int32_t DRW_SetScreenClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    APP_Trace("DRW_SetScreenClip");
    return left < right && top < bottom ? 1 : 0;
}

int32_t DRW_ChangeBMP_H2B(BmpB*, const BmpH*) {
    return 1;
}
int32_t DRW_ChangeBMP_F2B(BmpB*, const BmpF*) {
    return 1;
}
int32_t DRW_ChangeBMP_T2B(BmpB*, const BmpT*) {
    return 1;
}
