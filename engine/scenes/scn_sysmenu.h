// System menu and side-option screen.
#pragma once

#include <cstdint>

struct SystemMenuState {
    int32_t active = 0;
    int32_t state = 0; // 0 off, 1 in, 2 out, 3 choosing, 4 window off, 5 sub-screen open, 6 and 7 waits
    int32_t fade = 0;
    int32_t previousPage = 0;
    int32_t chosen = 0; // 0 save list, 1 load list, 2 side option
    int32_t delay = 0;
};
extern SystemMenuState SystemMenu;
extern int32_t SystemMenuHover; // panel under the cursor last frame, -1 none

void SCN_OpenSystemMenu(int32_t ignored);
void SCN_UpdateSystemMenu();
void SCN_StartSystemMenuClose(int32_t duration);
void SCN_ShowSystemMenu();
void SCN_CloseSystemMenu();
void SCN_RunSystemMenu();
void SCN_OpenSideOption(int32_t slotBase, int32_t graphicBase, int32_t textBase, int32_t page,
                        int32_t returnPage);
// -1 not active, 0 on the frame it closes, 1 while fading, 2 while shown.
int32_t SCN_RunSideOption();
void SCN_CloseSideOption();
void BAK_SetScreenColor(int32_t r, int32_t g, int32_t b);
void BAK_GetScreenColor(int32_t* r, int32_t* g, int32_t* b);
void SCN_FreeScreenGraphics(int32_t graphic, int32_t slot);
