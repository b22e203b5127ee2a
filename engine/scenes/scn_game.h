// The main game's mode machine and the event calendar. SCN_RunMainGame and SCN_GameEnd are declared with the
// other game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"

// Date-jump target of SCN_SkipDate (month 0 = none). The main game's mode table is the shell's ModeTable.
struct SkipDateTarget {
    int32_t month = 0;
    int32_t day = 0;
};
extern SkipDateTarget GameSkipDate;

void SCN_CommitGameModes();
// 0 event started or nothing to do, 1 free time (map screen next), 2 new day (calendar view first).
int32_t SCN_NextEvent(int32_t scriptState);
int32_t SCN_StartEventScript(const char* name);
void SCN_SkipDate(int32_t month, int32_t day);
void SCN_InitGame();
int32_t SCN_IsSceneIdle();
int32_t SCN_CanOpenSystemMenu();
int32_t SCN_IsLoading();
// 0 system menu, 1 save list, 2 load list, 3 side-option screen.
void SCN_OpenSystemScreen(int32_t kind);
void SCN_CloseSystemScreen();
void SCN_CheckSystemMenuKey();
void SCN_RunGameEnd();
void SCN_LeaveHook();

// One frame of a running event in the fixed order of the main game (message, overlays, scene effects,
// characters, staff roll, screen effects, choices, then the sound update), without the schedule and the
// system screens.
void SCN_RunEventFrame();
