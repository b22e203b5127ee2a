// Title extras: the picture gallery, the replay list and the music room.
#pragma once

#include <cstddef>
#include <cstdint>
#include "engine/shell/services/test_reset.h"

constexpr int GALLERY_SLOTS = 144;  // 12 pages of 12 thumbnails
constexpr int GALLERY_NUMBERS = 10; // picture numbers per slot, 0 = none
constexpr int GALLERY_PAGES = 12;
constexpr int GALLERY_CELLS = 12;
constexpr int REPLAY_ENTRIES = 9;
constexpr int MUSIC_TRACKS = 40;

// The gallery table: the rows known to the engine, the rest filled by an optional table file
// "grp\gallery.txt" (SCN_LoadGalleryTable). A number below 100000 names "v0%05d.tga", one of 100000 or more
// "h0%05d.tga" of the number - 100000.
extern int32_t GalleryTable[GALLERY_SLOTS][GALLERY_NUMBERS];
// Back to the known rows only.
void SCN_ResetGalleryTable();
// The table file's text, read into the rows the engine does not know: 1 when taken, 0 when refused (the
// known rows stand, one debug line names the line at fault).
int32_t SCN_ParseGalleryTable(const uint8_t* data, size_t size);
// The known rows, then the game folder's table file when there is one.
void SCN_LoadGalleryTable();

struct ReplayEntry {
    int32_t replayByte, thumbnail, script;
};
extern const ReplayEntry ReplayTable[REPLAY_ENTRIES];
struct MusicTrack {
    int32_t music, titleRow, creditRow1, creditRow2;
};
extern const MusicTrack MusicTable[MUSIC_TRACKS];

// ExtrasScreen.state: the steps of the three screens, and the gallery's own
constexpr int32_t SCN_EXTRAS_SET_UP = 0;
constexpr int32_t SCN_EXTRAS_CLOSING = 1;
constexpr int32_t SCN_EXTRAS_FADING_IN = 2;
constexpr int32_t SCN_EXTRAS_FADING_OUT = 3;
constexpr int32_t SCN_EXTRAS_CHOOSING = 4;
constexpr int32_t SCN_GALLERY_TURNING_PAGE = 5;
constexpr int32_t SCN_GALLERY_OPENING_PICTURE = 6;
constexpr int32_t SCN_GALLERY_CLOSING_PICTURE = 7;
constexpr int32_t SCN_GALLERY_SHOWING_PICTURE = 8;
constexpr int32_t SCN_GALLERY_NEXT_VARIANT = 9; // the next seen variant cross-fades in
constexpr int32_t SCN_GALLERY_SCROLLING = 10;   // a tall picture scrolls to its top

// One screen of the extras, opened with an image-slot base, a graphic base, a stored value and a hit page.
struct ExtrasScreen {
    int32_t active = 0;
    int32_t slotBase = 0;
    int32_t graphicBase = 0;
    int32_t third = 0; // stored, not used
    int32_t page = 0;
    int32_t state = SCN_EXTRAS_SET_UP; // SCN_EXTRAS_*, SCN_GALLERY_*
    int32_t frames = 0;                // frames in the current state
};
struct CgGalleryState {
    ExtrasScreen screen;
    int32_t seen[GALLERY_SLOTS][GALLERY_NUMBERS] = {}; // each slot's seen numbers in table order
    int32_t seenCount[GALLERY_CELLS] = {};             // per thumbnail of the current page
    int32_t galleryPage = 0;
    int32_t set = 0;      // thumbnail set of the current page: 0 (A+11.., G+15..) or 1 (A+23.., G+3..)
    int32_t cell = -1;    // the opened cell
    int32_t variant = 0;  // the shown seen variant of the opened cell
    int32_t height = 600; // rows of the shown picture (600 for any picture of 600 rows or fewer)
    int32_t scrolled = 0; // a tall picture has been scrolled
    int32_t lastHover = -1;
};
struct ReplaySelectState {
    ExtrasScreen screen;
    int32_t capture = 0;
};
struct MusicRoomState {
    ExtrasScreen screen;
    int32_t playing = -1;  // track playing, -1 none
    int32_t previous = -1; // track played before it, -1 none
};
extern CgGalleryState CgGallery;
extern ReplaySelectState ReplaySelect;
extern MusicRoomState MusicRoom;

void SCN_OpenCgGallery(int32_t slot, int32_t graphic, int32_t third, int32_t page);
// -1 while fading or building, 0 while shown, 1 when closed.
int32_t SCN_RunCgGallery();
void SCN_OpenReplaySelect(int32_t slot, int32_t graphic, int32_t third, int32_t page, int32_t capture);
// -1 while fading, 0 while shown, 1 when closed, 2 + script number when a replay was chosen.
int32_t SCN_RunReplaySelect();
void SCN_OpenMusicRoom(int32_t slot, int32_t graphic, int32_t third, int32_t page);
// -1 in the building frame and while fading out, 0 while fading in and shown, 1 when closed.
int32_t SCN_RunMusicRoom();
void SCN_SetGalleryAreas();
void SCN_SetReplayAreas();
void SCN_SetMusicAreas();
void SCN_ClearGalleryAreas();
void SCN_ClearExtrasAreas();
void SCN_BuildSeenList();
void SCN_ShowGalleryPage(int32_t page);
void SCN_ShowReplayCells();
void SCN_FreeThumbnails();
int32_t SCN_CountSeen(int32_t slot);
// The thumbnail and picture names of a gallery slot's first seen number (false when none is seen).
bool SCN_GalleryNames(int32_t slot, char* thumbnail, size_t thumbnailSize, char* picture, size_t pictureSize);

// Tests: the gallery table empty and the gallery, replay and music screens closed.
SYS_TEST_RESET(SYS_RESET_STORY + 17, SCN_ResetExtrasForTests);
