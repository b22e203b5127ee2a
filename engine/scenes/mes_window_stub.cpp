// Neutral answers of the message window for the scenes until the window control lands: the window reads as
// closed and the half-tone level is the setting.
#include "engine/script/mes.h"
#include "engine/shell/config.h"

int32_t MES_GetWindowState() {
    return 0;
}
void MES_HideWindow(int32_t) {}
void MES_RestoreWindow(int32_t, int32_t) {}
int32_t MES_GetHalfToneLevel() {
    return SysConfig.half_tone;
}
