// Save and load list screens.
#pragma once

#include <cstdint>

void SCN_OpenSaveList(int32_t mode, int32_t slotBase, int32_t graphicBase, int32_t textBase, int32_t ignored1,
                      int32_t ignored2, int32_t page, int32_t returnPage);
void SCN_DrawSaveList();
// 0 when the slot was saved at once, 1 when the confirmation box opens.
int32_t SCN_PickSaveSlot(int32_t cell);
void SCN_CloseSaveConfirm();
void SCN_CloseSaveList();
// -1 not active, 0 on the closing frame, 1 first half of a fade, 2 otherwise, -2 a load was requested.
int32_t SCN_RunSaveList();
