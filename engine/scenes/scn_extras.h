// Title extras: the picture gallery, the replay list and the music room.
#pragma once

#include <cstdint>

constexpr int GALLERY_SLOTS = 144;  // 12 pages of 12 thumbnails
constexpr int GALLERY_NUMBERS = 10; // picture numbers per slot, 0 = none
constexpr int REPLAY_ENTRIES = 9;
constexpr int MUSIC_TRACKS = 40;

// One screen of the extras, opened with an image-slot base, a graphic base, a stored value and a hit page.
struct ExtrasScreen {
    int32_t active = 0;
    int32_t slotBase = 0;
    int32_t graphicBase = 0;
    int32_t third = 0; // stored, not used
    int32_t page = 0;
    int32_t state = 0;
    int32_t frames = 0; // frames in the current state
};
struct CgGalleryState {
    ExtrasScreen screen;
    int32_t seen[GALLERY_SLOTS][GALLERY_NUMBERS] = {}; // each slot's seen numbers in table order
    int32_t seenCount[12] = {};                        // per thumbnail of the current page
    int32_t galleryPage = 0;
};
struct ReplaySelectState {
    ExtrasScreen screen;
    int32_t capture = 0;
};
struct MusicRoomState {
    ExtrasScreen screen;
    int32_t playing = -1; // track playing, -1 none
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
