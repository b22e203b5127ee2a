// The screen-sized frame some targets compose into, made once for the process: made and freed with every
// input, its allocation, clearing and release cost more than the rest of the input. Each input finds it
// black.
#pragma once

#include <cstring>

#include "engine/display/manager/dsp.h"
#include "engine/shell/images/img.h"

namespace fuzzframe {

inline BmpF& Frame() {
    static BmpF frame;
    if (!frame.pixels) IMG_CreateF(&frame, DSP_SCREEN_W, DSP_SCREEN_H);
    if (frame.pixels) std::memset(frame.pixels, 0, size_t(frame.width) * size_t(frame.height) * 3);
    return frame;
}

} // namespace fuzzframe
