// Map screen, calendar and clock views.
#pragma once

#include <cstdint>

void SCN_SetMapEvent(int32_t character, int32_t place, int32_t variant, const char* name);
// 1 when an event was chosen and the map has closed.
int32_t SCN_RunMapScreen();
void SCN_HideMapLayers();
int32_t SCN_IsMapChoosing();
// 1 when the view has closed.
int32_t SCN_ViewCalender(int32_t month, int32_t day);
int32_t SCN_ViewClock(int32_t slot);
