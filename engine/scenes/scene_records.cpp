// Module records of the scene modules whose bodies are still placeholders.
#include <cstring>

#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/scn_extras.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_movie.h"
#include "engine/scenes/scn_staff.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/scenes/scn_testmode.h"
#include "engine/scenes/scn_title.h"

// Defines the global records that the scene modules work on, together with the constant table of
// map places. Nearly all of it is plain storage that starts with default values. The two chip maps
// are the exception: an initialiser fills them with 255 at start-up. No scene is driven from here,
// and the one function only puts the title's records back to their defaults.
SkipDateTarget GameSkipDate;

ModeEntry TitleModes[MODE_ENTRIES];
TitleState Title;

CgGalleryState CgGallery;
ReplaySelectState ReplaySelect;
MusicRoomState MusicRoom;

const MapPlace MapPlaces[MAP_PLACES] = {
    {0, 280, 340, 0}, {2, 488, 210, 1}, {2, 326, 356, 2}, {3, 262, 304, 3}, {3, 464, 220, 4},
    {4, 330, 216, 5}, {4, 490, 294, 6}, {1, 356, 412, 7}, {1, 288, 210, 8}, {1, 288, 210, 8},
    {1, 288, 210, 8}, {1, 567, 326, 9}, {1, 288, 210, 8}, {1, 288, 210, 8}, {1, 288, 210, 8},
    {1, 288, 210, 8}, {1, 288, 210, 8}, {1, 288, 210, 8}, {1, 288, 210, 8}, {1, 288, 210, 8},
    {1, 288, 210, 8}, {1, 288, 210, 8},
};
MapEvents GameMapEvents;
MapScreenState MapScreen;

int32_t MovieKind = 0;

TestModeEntry TestModes[MODE_ENTRIES];
int32_t TestSamplesLoaded = 0;

WeatherState Weather;
LensFlareState LensFlare;
WarpState Warp;
WaveState Wave;
ScreenFade ScreenFadeState;
RippleState Ripples;

SetBmpSlot SetBmpSlots[SETBMP_SLOTS];
AviLayer AviLayers[AVI_LAYERS];

ChipScene Chip;
int32_t ChipPaused = 0;
ChipPart ChipParts[CHIP_PARTS];
uint8_t ChipPartMap[100];
uint8_t ChipWorkFlags[58];
ChipChar ChipChars[CHIP_CHARS];
uint8_t ChipCharMap[100];
ChipDrop ChipDropState;
namespace {
// The maps start empty (255 = none).
const int chipMapsCleared = [] {
    // Static storage starts as zeros, and 0 would read as a real entry, so the maps need this fill
    // before their first use. The constant exists only to make the lambda run during static
    // initialisation.
    std::memset(ChipPartMap, 255, sizeof ChipPartMap);
    std::memset(ChipCharMap, 255, sizeof ChipCharMap);
    return 1;
}();
} // namespace

StaffRoll StaffRollState;

SystemMenuState SystemMenu;
int32_t SystemMenuHover = -1;
SideOptionState SideOption;

SaveListState SaveList;
ScreenBases SaveListBases;

// Covers the title's records only; the gallery, replay and music records have their own reset in
// SCN_ResetExtrasForTests.
void SCN_ResetTitleForTests() {
    for (auto& e : TitleModes) e = ModeEntry{};
    Title = TitleState{};
    TitleLaterEdition = 0;
}
