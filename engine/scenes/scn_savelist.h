// Save and load list screens.
#pragma once

#include <cstdint>

struct SaveListState {
    int32_t active = 0;
    int32_t mode = 0; // 0 save, 1 load
    int32_t fade = 0;
    int32_t state = 0; // 0 off, 1 in, 2 out, 3 box opening, 4 box closing, 5 box shown, 6 choosing
    int32_t page = 0;  // 0-9
    int32_t target = 0;
    int32_t loadRequested = 0;
    int32_t returnDirect = 0;
    int32_t used[10] = {};
    int32_t newest = 0;
};
// Bases given at opening, shared with the side-option screen (one of them is open at a time).
struct ScreenBases {
    int32_t slot = 0, graphic = 0, text = 0, page = 0, returnPage = 0;
};
extern SaveListState SaveList;
extern ScreenBases SaveListBases;

void SCN_OpenSaveList(int32_t mode, int32_t slotBase, int32_t graphicBase, int32_t textBase, int32_t ignored1,
                      int32_t ignored2, int32_t page, int32_t returnPage);
void SCN_DrawSaveList();
// The slot of 0-99 saved last by the time in its header (the lower slot on a tie), or `current` when no
// slot has a readable time.
int32_t SCN_FindNewestSlot(int32_t current);
// 0 when the slot was saved at once, 1 when the confirmation box opens.
int32_t SCN_PickSaveSlot(int32_t cell);
void SCN_CloseSaveConfirm();
void SCN_CloseSaveList();
// -1 not active, 0 on the closing frame, 1 first half of a fade, 2 otherwise, -2 a load was requested.
int32_t SCN_RunSaveList();
