// Picture staff roll: the slide shows of rolls 60 and 61 (event pictures and title strips timed against the
// music) and the scrolling credits picture of roll 62, drawn over the running game.
#pragma once

#include <cstdint>
#include "engine/shell/services/test_reset.h"

// StaffRoll.state
constexpr int32_t SCN_STAFF_START = 0;
constexpr int32_t SCN_STAFF_RUNNING = 1;
constexpr int32_t SCN_STAFF_CLOSING_PICTURE = 2;
constexpr int32_t SCN_STAFF_FADING_OUT = 3;
constexpr int32_t SCN_STAFF_FINISHED = 4;

// Times are milliseconds of the system clock, taken as unsigned 32-bit values, so that the elapsed time
// survives the clock's wrap.
struct StaffRoll {
    int32_t active = 0;
    int32_t roll = 0; // 60, 61 or 62
    int32_t seenBefore = 0;
    int32_t frame = 0;
    int32_t state = SCN_STAFF_START; // SCN_STAFF_*
    int32_t startTime = 0, skipTime = 0, endTime = 0;
};
extern StaffRoll StaffRollState;
// The slide shows' own fade step and music-fade flag.
extern int32_t StaffFadeStep;
extern int32_t StaffMusicFaded;

constexpr int32_t kStaffFirstSlot = 138;
constexpr int32_t kStaffLastSlot = 177;
constexpr int32_t kStaffFirstGraphic = 555;
constexpr int32_t kStaffLastGraphic = 574;

// Starts a roll (startTime 0: now); sets the roll's game flag and returns the end time.
uint32_t SCN_StartStaffRoll(int32_t roll, uint32_t startTime);
void SCN_ClearStaffRoll();
int32_t SCN_IsStaffRollOff();
// One frame of the running roll: roll 60's slide show, roll 62's scroll, or for any other number roll 61's.
void SCN_UpdateStaffRoll();
// The second scrolling drawer, which no roll number reaches.
void SCN_UpdateStaffScroll2();

// Tests: no staff roll running, no fade step, the music not faded.
SYS_TEST_RESET(SYS_RESET_STORY + 15, SCN_ResetStaffForTests);
