// Title extras: the picture gallery, the replay list and the music room.
#pragma once

#include <cstdint>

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
