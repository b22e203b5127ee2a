// Save and load list screens.
#pragma once

#include <cstdint>

// SaveListState.state
constexpr int32_t SCN_LIST_OFF = 0;
constexpr int32_t SCN_LIST_FADING_IN = 1;
constexpr int32_t SCN_LIST_FADING_OUT = 2;
constexpr int32_t SCN_LIST_BOX_OPENING = 3; // the confirmation box
constexpr int32_t SCN_LIST_BOX_CLOSING = 4;
constexpr int32_t SCN_LIST_BOX_SHOWN = 5;
constexpr int32_t SCN_LIST_CHOOSING = 6;

// SaveListState.mode
constexpr int32_t SCN_LIST_SAVE = 0;
constexpr int32_t SCN_LIST_LOAD = 1;

struct SaveListState {
    int32_t active = 0;
    int32_t mode = SCN_LIST_SAVE; // SCN_LIST_SAVE or SCN_LIST_LOAD
    int32_t fade = 0;
    int32_t state = SCN_LIST_OFF; // SCN_LIST_*
    int32_t page = 0;             // 0-9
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

// mode: SCN_LIST_SAVE opens the save list, any other value the load list.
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
