// The screen span size of the sprite, polygon and warp drawers.
#include "engine/display/clip.h"
#include "engine/shell/services/trace.h"

void DSP_InitSprite(int32_t width, int32_t height) {
    APP_Trace("DSP_InitSprite");
    ScreenSpanWidth = width;
    ScreenSpanHeight = height;
    // Same as DRW_SetScreenClip (0, 0, width, height), which leaves an empty box alone; the start-up trace
    // records only start-up's own call of that one.
    if (width > 0 && height > 0) ScreenClipBox = {0, 0, width, height};
}
