// Picture staff roll.
#pragma once

#include <cstdint>

struct StaffRoll {
    int32_t active = 0;
    int32_t roll = 0; // 60, 61 or 62
    int32_t seenBefore = 0;
    int32_t frame = 0;
    int32_t state = 0; // 0 start, 1 running, 2 closing picture, 3 fading out, 4 finished
    int32_t startTime = 0, skipTime = 0, endTime = 0; // milliseconds
};
extern StaffRoll StaffRollState;

void SCN_StartStaffRoll(int32_t roll, uint32_t startTime);
void SCN_ClearStaffRoll();
int32_t SCN_IsStaffRollOff();
void SCN_UpdateStaffRoll();
