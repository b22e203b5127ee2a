// The developer's debug windows: the sound-loading list (dialog 124) and the script listing (dialog 115),
// modeless list windows owned by the main window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/host.h"
#include "engine/shell/services/test_reset.h"

// Opens (non-zero) or closes (0) the sound-loading list window.
void DBG_OpenSoundLogWindow(int32_t open);
// Adds one formatted line to the sound-loading list while the debug switch is on and the list is open.
void DBG_SoundLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Dialog procedures of the two windows.
plat::host::LResult DBG_SoundLogProc(plat::host::Wnd wnd, plat::host::Msg kind, plat::host::WParam wparam,
                                     plat::host::LParam lparam);
plat::host::LResult DBG_ScriptListProc(plat::host::Wnd wnd, plat::host::Msg kind, plat::host::WParam wparam,
                                       plat::host::LParam lparam);
// Opens the script listing unless it is open and appends a listing of the bound script's code.
void DBG_ListScript();
// Appends the arguments of the command at code offset `position` to `line` (bytes as the script holds
// them); returns the command's length.
int32_t DBG_FormatArgs(int32_t position, int32_t opcode, std::string& line);
// The same by a row of argument type codes (LNG_SIG_ARGS codes, the first 0 ends them).
int32_t DBG_FormatArgTypes(int32_t position, const uint8_t* types, std::string& line);
// The later edition carries the listing's window but no listing: 0 turns the listing off.
void DBG_SetScriptListingEnabled(int32_t on);
// Where a debug window of outer size w x h goes beside the main window's frame (mx, my, mw, mh) on a
// sw x sh screen: on the preferred side when it fits there, else on the other, else against the screen's
// edge on the preferred side; its top at the main window's, kept on the screen.
void DBG_PlaceBeside(int mx, int my, int mw, int mh, int w, int h, int sw, int sh, bool leftFirst, int* x,
                     int* y);
// Closes the script listing when it is open.
void DBG_CloseScriptList();
// The windows while open (0 when closed).
plat::host::Wnd DBG_SoundLogWindow();
plat::host::Wnd DBG_ScriptListWindow();

// Tests: both debug windows closed and the script listing enabled.
SYS_TEST_RESET(SYS_RESET_STORY + 24, DBG_ResetDebugWindowsForTests);
