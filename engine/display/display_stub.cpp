// Stand-in for the display manager until its registries, frame composition and debug font land: set-up and
// reset are recorded in the start-up trace, composition only counts its calls (so the frame loop's drawn
// frames can be counted) and the debug font hands each string to an observer instead of drawing it.
#include <utility>

#include "engine/display/drw.h"
#include "engine/display/dsp.h"
#include "engine/shell/trace.h"

namespace {
uint64_t g_renderCount = 0;
std::function<void(int32_t, int32_t, const char*)>& DebugObserver() {
    static std::function<void(int32_t, int32_t, const char*)> observer;
    return observer;
}
} // namespace

void DSP_Init(int32_t, int32_t, int32_t, int32_t) {
    APP_Trace("DSP_Init");
}
void DSP_ResetAll() {
    APP_Trace("DSP_ResetAll");
}

void DSP_RenderFrame(void*, int32_t, int32_t, int32_t, int32_t) {
    ++g_renderCount;
}
uint64_t DSP_RenderFrameCount() {
    return g_renderCount;
}

int32_t DRW_LoadDebugFont(int32_t) {
    APP_Trace("DRW_LoadDebugFont");
    return 1;
}
int32_t DRW_FreeDebugFont() {
    APP_Trace("DRW_FreeDebugFont");
    return 1;
}

int32_t DRW_DrawDebugString(void*, int32_t x, int32_t y, const char* text, int32_t, int32_t) {
    if (auto& observer = DebugObserver()) observer(x, y, text);
    return 1;
}
void DRW_SetDebugStringObserver(std::function<void(int32_t, int32_t, const char*)> observer) {
    DebugObserver() = std::move(observer);
}

void DRW_PresentToWindow(plat::host::Wnd, const BmpF*, int32_t, int32_t, int32_t) {}
