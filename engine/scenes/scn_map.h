// Map screen, calendar and clock views.
#pragma once

#include <cstdint>

constexpr int MAP_EVENTS = 16;
constexpr int MAP_PLACES = 22;
constexpr int MAP_EVENT_BYTES = 44; // size of one event in the save block

struct MapEvent {
    int32_t character = 0; // 0 none, else 1-14 (also the icon file number)
    int32_t place = 0;     // row of MapPlaces
    int32_t variant = 0;   // second digit of the icon file name
    char script[32] = {};  // ".sdt" name; empty = go home
};
struct MapPlace {
    int32_t area;  // 0-4, picks the map picture
    int32_t x, y;  // anchor on the screen
    int32_t group; // events of one group share the anchor
};
extern const MapPlace MapPlaces[MAP_PLACES];

// Saved part of the map: the events, their count and the map-screen state (0-5).
struct MapEvents {
    MapEvent events[MAP_EVENTS];
    int32_t count = 0;
    int32_t state = 0;
};
extern MapEvents GameMapEvents;

// Run state of the map screen beside the saved part.
struct MapScreenState {
    int32_t area = 1;
    int32_t previousArea = 0;
    int32_t areaPresent[5] = {};
    int32_t scroll = 0; // -16..16, 0 = still
    int32_t fadeFrames = 0;
    int32_t chosen = -1;
    int32_t lastHover = -1;
    int32_t previousPage = 0;
    int32_t groupCount[10] = {};
};
extern MapScreenState MapScreen;

void SCN_SetMapEvent(int32_t character, int32_t place, int32_t variant, const char* name);
// 1 when an event was chosen and the map has closed.
int32_t SCN_RunMapScreen();
void SCN_HideMapLayers();
int32_t SCN_IsMapChoosing();
// 1 when the view has closed.
int32_t SCN_ViewCalender(int32_t month, int32_t day);
int32_t SCN_ViewClock(int32_t slot);
