// System menu and side-option screen.
#pragma once

#include <cstdint>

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
