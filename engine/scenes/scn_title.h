// Title screen. SCN_RunTitle is declared with the other game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"

// 0 when a game is to start, else 1.
int32_t SCN_RunTitleLoop();
void SCN_CommitTitleModes();
void SCN_SetTitleMode(int32_t entry, int32_t mode);
int32_t SCN_SetTitleModeAfter(int32_t entry, int32_t mode, int32_t frames);
void SCN_ResetTitleLoop();
void SCN_TitleStartHook();
void SCN_LeaveTitle();
void SCN_SetTitleMenuAreas();
void SCN_SetExtrasMenuAreas();
void SCN_ShowTitleMenuItems(int32_t extras, int32_t show);
int32_t SCN_GetClearLevel();
uint32_t SCN_TitleClock();
int32_t SCN_AnySaveExists();
void SCN_TitleNop();
