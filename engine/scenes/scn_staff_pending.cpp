// Replaced by the picture staff roll.
#include "engine/scenes/scn_staff.h"

// Until then no roll starts, so the roll is always off.
void SCN_StartStaffRoll(int32_t, uint32_t) {}
void SCN_ClearStaffRoll() {}
int32_t SCN_IsStaffRollOff() {
    return 1;
}
void SCN_UpdateStaffRoll() {}
