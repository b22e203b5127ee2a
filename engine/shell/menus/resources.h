// The engine's resources: menu 101 (the class menu of the main window) and accelerator table 121.
#pragma once

#include <vector>

#include "platform/host/host.h"

constexpr int kMenuMain = 101;
constexpr int kAccelMain = 121;
constexpr int kIconMain = 109;

// The rows of menu 101.
const std::vector<plat::host::MenuEntry>& APP_MainMenuTable();
// Accelerator table 121: Alt+Return gives kCmdToggleScreen.
const std::vector<plat::host::Accelerator>& APP_AcceleratorTable();
// Makes menu 101 and accelerator table 121 known to the host.
void APP_RegisterResources();
