// Screen shake: sine sways, jitters and random jolts of the background, the message text or the whole
// frame, and the background's pulse, spin and rock, for a number of 30-per-second frames or until stopped.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

struct ShakeState {
    int32_t active;
    int32_t direction; // 0-7 (only its low three bits choose the vector)
    int32_t strength;
    int32_t counter;
    int32_t kind;         // 0-16
    int32_t duration;     // 30-per-second frames, 0 = until stopped
    int32_t speed;        // default 256
    int32_t textX, textY; // message text position taken at the start
};

extern ShakeState SceneShake;

// 0 (nothing done) while skipping is requested, and for kinds 2 and 12 without a duration; else 1.
int32_t BAK_SetShake(int32_t kind, int32_t strength, int32_t duration, int32_t direction, int32_t speed);
void BAK_StopShake();
// Active and timed.
int32_t BAK_IsShakeWaiting();
void BAK_UpdateShake();

// Tests: the shake record at its start value.
SYS_TEST_RESET(SYS_RESET_STORY + 1, BAK_ResetShakeForTests);
