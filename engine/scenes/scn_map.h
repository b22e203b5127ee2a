// Map screen, calendar and clock views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "engine/shell/services/test_reset.h"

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

// MapEvents.state: the map screen's steps (saved, so a game saved on the map reopens it there)
constexpr int32_t SCN_MAP_SET_UP = 0;
constexpr int32_t SCN_MAP_CLOCK = 1; // the clock runs to the map's time
constexpr int32_t SCN_MAP_FADING_IN = 2;
constexpr int32_t SCN_MAP_CHOOSING = 3;
constexpr int32_t SCN_MAP_FADING_OUT = 4; // an event is chosen
constexpr int32_t SCN_MAP_CLOSING = 5;
constexpr int32_t SCN_MAP_LAST_STATE = SCN_MAP_CLOSING;

// Saved part of the map: the events, their count and the map-screen state (SCN_MAP_*).
struct MapEvents {
    MapEvent events[MAP_EVENTS];
    int32_t count = 0;
    int32_t state = SCN_MAP_SET_UP;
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
    int32_t choosing = 0; // 1 while the map waits for the reader's choice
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

// ---- the saved block ---------------------------------------------------------------------------------

constexpr int MAP_CHARACTERS = 15;
constexpr int MAP_NAME_MAX = 27;                                  // characters of a script name before ".sdt"
constexpr int MAP_BLOCK_BYTES = MAP_EVENTS * MAP_EVENT_BYTES + 8; // the events, the count, the state

// One event as its 44 little-endian bytes (character, place, variant, script name zero-filled).
void SCN_WriteMapEvent(const MapEvent& e, uint8_t* out);
// 1 when the 44 bytes hold an event the map can show (the checks of SCN_SetMapEvent); else 0 and `e`
// untouched.
int32_t SCN_ReadMapEvent(const uint8_t* in, MapEvent& e);
// The whole block: 16 events, the count and the map-screen state.
void SCN_WriteMapBlock(const MapEvents& block, uint8_t* out);
// 1 when `size` is MAP_BLOCK_BYTES and every part passes its checks (count 0-16 with room for the home
// event, the counted events valid, the others empty, state 0-5); the block is then replaced, else left as
// it was.
int32_t SCN_ReadMapBlock(const uint8_t* in, size_t size, MapEvents& block);

// ---- tables ------------------------------------------------------------------------------------------

// The character entry of the map's warnings: "(%2d)" and the name, padded with full-width spaces; a
// number outside 0-14 gives entry 0.
const std::string& SCN_MapCharacterEntry(int32_t character);
// Second digit of an area picture "map1%d%d.tga" for the date (areas 1 and 4 change with the season).
int32_t SCN_MapSeasonVariant(int32_t area, int32_t month, int32_t day);

// Calendar data that the calendar and clock views draw from (also the schedule's).
struct CalendarMarkRow {
    int32_t month, first, last, label, holiday;
};
constexpr int CALENDAR_MARKS = 10;
constexpr int CLOCK_SLOTS = 20;
extern const CalendarMarkRow CalendarMark[CALENDAR_MARKS];
extern const int32_t ClockTimes[CLOCK_SLOTS];
// 0 Sunday ... 6 Saturday (months other than 3-5 give 0).
int32_t SCN_Weekday(int32_t month, int32_t day);
// The last CalendarMark row matching the date, or CALENDAR_MARKS when none does.
int32_t SCN_CalendarMarkRow(int32_t month, int32_t day);

// ---- run state of the two views ----------------------------------------------------------------------

// CalendarViewState.state
constexpr int32_t SCN_CALENDAR_SET_UP = 0;
constexpr int32_t SCN_CALENDAR_FADING_IN = 1;
constexpr int32_t SCN_CALENDAR_WAITING = 2; // for a click or skipping
constexpr int32_t SCN_CALENDAR_FADING_OUT = 3;
constexpr int32_t SCN_CALENDAR_CLOSING = 4;

struct CalendarViewState {
    int32_t state = SCN_CALENDAR_SET_UP; // SCN_CALENDAR_*
    int32_t counter = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t weekday = 0;
    int32_t mark = CALENDAR_MARKS;
};
extern CalendarViewState CalendarView;

// ClockViewState.state
constexpr int32_t SCN_CLOCK_SET_UP = 0;
constexpr int32_t SCN_CLOCK_FADING_IN = 1;
constexpr int32_t SCN_CLOCK_RUNNING = 2; // the hands move to the slot's time
constexpr int32_t SCN_CLOCK_FADING_OUT = 3;

struct ClockViewState {
    int32_t state = SCN_CLOCK_SET_UP; // SCN_CLOCK_*
    int32_t counter = 0;
    int32_t slot = 0;   // the requested slot
    int32_t time = 0;   // minutes after midnight
    int32_t target = 0; // minutes at which the hands stop
    int32_t hourAnimation = 0;
    int32_t minuteAnimation = 0;
};
extern ClockViewState ClockView;

// Tests: no map events, and the map, calendar and clock screens closed.
SYS_TEST_RESET(SYS_RESET_STORY + 12, SCN_ResetMapForTests);
