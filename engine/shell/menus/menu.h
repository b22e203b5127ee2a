// The class menu (menu 101) as plain data: its rows in bar order, with a mark and a grey state per command,
// including commands that have no item. A bound window's bar mirrors every change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/shell/services/test_reset.h"
#include "platform/host/host.h"

// Back to menu 101 as the resource holds it; every state of item-less commands is cleared. The binding stays.
void MNU_Load();
// The window whose bar mirrors the model (0 for none); binding rebuilds its bar from the model.
void MNU_Bind(plat::host::Wnd wnd);
// Menu 101 as the resource holds it, bound to no window.
SYS_TEST_RESET(SYS_RESET_SHELL + 6, MNU_ResetForTests);
plat::host::Wnd MNU_BoundWindow();
// The rows as the host builds them.
const std::vector<plat::host::MenuEntry>& MNU_Entries();

void MNU_Check(int32_t command, bool checked);
void MNU_Grey(int32_t command, bool greyed);
bool MNU_IsChecked(int32_t command);
bool MNU_IsGreyed(int32_t command);
// True when the command has an item in the bar.
bool MNU_HasItem(int32_t command);
std::optional<std::string> MNU_Text(int32_t command);

// Item changes; false when the command has no item (or the new one would clash with an existing one).
bool MNU_SetText(int32_t command, const std::string& text);
bool MNU_Replace(int32_t command, int32_t newCommand, const std::string& text);
bool MNU_InsertBefore(int32_t before, int32_t newCommand, const std::string& text);
bool MNU_Delete(int32_t command);
// Inserts a popup with these items before the item `before`.
bool MNU_InsertPopupBefore(int32_t before, const std::string& caption,
                           const std::vector<std::pair<int32_t, std::string>>& items);
