// Saturation: a wider intermediate brought back into a narrower signed range, held at the range's ends.
#pragma once

#include <algorithm>
#include <cstdint>

// v held to the int32 range.
constexpr int32_t SYS_Sat32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
// v held to the int16 range.
constexpr int16_t SYS_Sat16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}
