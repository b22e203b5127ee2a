// The two motions of the title's pictures and sprites: easing toward a point a thirtieth of the way each
// frame, and the wobble around the point while they wait there.
#pragma once

#include <cmath>
#include <cstdint>

#include "minigame/framework/angle.h"

// The share of the distance covered in a frame, and the step at or below which an axis snaps to its goal.
constexpr float kEaseFactor = 0.033333335f;
constexpr float kEaseSnap = 0.03f;

// One frame of easing of one axis.
inline void EaseAxis(float& position, float goal) {
    const float step = (goal - position) * kEaseFactor;
    if (std::fabs(step) > kEaseSnap)
        position += step;
    else
        position = goal;
}

// One frame of easing on both axes; true when both now equal the goal exactly.
inline bool EaseToward(float& x, float& y, float goalX, float goalY) {
    EaseAxis(x, goalX);
    EaseAxis(y, goalY);
    return x == goalX && y == goalY;
}

constexpr int32_t kWobbleStep[2] = {580, 250};
constexpr float kWobbleReach[2] = {8.0f, 10.0f};

// One frame of the wobble: both phases advance (wrapping at a full turn) and the drawn position is the
// point displaced by their sines.
inline void Wobble(int32_t phases[2], float x, float y, float drawn[2]) {
    for (int i = 0; i < 2; ++i) phases[i] = (phases[i] + kWobbleStep[i]) & 0xFFFF;
    drawn[0] = x + static_cast<float>(kWobbleReach[0] * AngleSin(phases[0]));
    drawn[1] = y + static_cast<float>(kWobbleReach[1] * AngleSin(phases[1]));
}
