// Picture staff roll.
#pragma once

#include <cstdint>

void SCN_StartStaffRoll(int32_t roll, uint32_t startTime);
void SCN_ClearStaffRoll();
int32_t SCN_IsStaffRollOff();
void SCN_UpdateStaffRoll();
