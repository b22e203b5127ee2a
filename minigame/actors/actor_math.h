// Arithmetic that every actor shares: float-to-int truncation and subtraction that saturate instead of
// overflowing, counters that stop at the bottom, the clamp that keeps positions read from the formation file
// inside a range the arithmetic can carry, and the test for having left the field.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates towards zero inside the int range; beyond it saturates, and NaN gives 0.
inline int32_t TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// a - b, saturating at the ends of the int range.
inline int32_t SaturatedSub(int32_t a, int32_t b) {
    const int64_t r = static_cast<int64_t>(a) - b;
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// A position taken from outside data: within ±1,000,000 pixels.
inline int32_t ClampPosition(int32_t v) {
    constexpr int32_t limit = 1000000;
    return v < -limit ? -limit : (v > limit ? limit : v);
}

// One step down, stopping at `lowest` instead of passing it (or wrapping).
inline void CountDown(int32_t& v, int32_t lowest = std::numeric_limits<int32_t>::min()) {
    if (v > lowest) --v;
}

// Whether (x, y) lies outside the 800 × 600 field widened by the margins on every side; written so that a
// position that is not a number counts as outside.
inline bool OffField(float x, float y, float marginX, float marginY) {
    return !(x >= -marginX && x <= 800.0f + marginX && y >= -marginY && y <= 600.0f + marginY);
}
inline bool OffField(float x, float y, float margin = 0.0f) {
    return OffField(x, y, margin, margin);
}
