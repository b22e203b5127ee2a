// Replaced by the save and load list screens.
#include "engine/scenes/scn_savelist.h"

// Until then a list closes at once and picks nothing.
void SCN_OpenSaveList(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void SCN_DrawSaveList() {}
int32_t SCN_PickSaveSlot(int32_t) {
    return 0;
}
void SCN_CloseSaveConfirm() {}
void SCN_CloseSaveList() {}
int32_t SCN_RunSaveList() {
    return -1;
}
