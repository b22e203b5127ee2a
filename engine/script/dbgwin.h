// The developer's debug windows: the sound-loading list and the script listing.
#pragma once

#include <cstdint>

// Opens (non-zero) or closes (0) the sound-loading list window.
void DBG_OpenSoundLogWindow(int32_t open);
// Adds one formatted line to the sound-loading list while the debug switch is on and the list is open.
void DBG_SoundLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
