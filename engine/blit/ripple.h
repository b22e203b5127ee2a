// The water ripple field of the Ripple draw mode.
#pragma once

#include <cstdint>

// Sets the ripple field up for a screen of the given size (the first running frame calls it).
void DRW_InitRipple(int32_t width, int32_t height);
