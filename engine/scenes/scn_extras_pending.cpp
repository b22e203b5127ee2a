// Replaced by the title extras: the picture gallery, the replay list and the music room.
#include "engine/scenes/scn_extras.h"

// Until then each screen closes at once and nothing has been seen.
void SCN_OpenCgGallery(int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_RunCgGallery() {
    return 1;
}
void SCN_OpenReplaySelect(int32_t, int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_RunReplaySelect() {
    return 1;
}
void SCN_OpenMusicRoom(int32_t, int32_t, int32_t, int32_t) {}
int32_t SCN_RunMusicRoom() {
    return 1;
}
void SCN_SetGalleryAreas() {}
void SCN_SetReplayAreas() {}
void SCN_SetMusicAreas() {}
void SCN_ClearGalleryAreas() {}
void SCN_ClearExtrasAreas() {}
void SCN_BuildSeenList() {}
void SCN_ShowGalleryPage(int32_t) {}
void SCN_ShowReplayCells() {}
void SCN_FreeThumbnails() {}
int32_t SCN_CountSeen(int32_t) {
    return 0;
}
