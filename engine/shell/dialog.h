// The engine's modal dialogs (resources 104, 106, 113, 117, 119, 125, 129, 130, 131), their procedures, the
// device lists of the environment report, and the small dialog and menu helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/shell/dialog_ids.h"
#include "platform/host/dialog.h"
#include "engine/shell/services/test_reset.h"
#include "platform/host/host.h"

// The control table of a dialog resource; an empty template for an unknown number.
const plat::host::DialogTemplate& APP_DialogTemplate(int32_t id);

// The colour-depth warnings: slot 0 dialog 106 (256 colours, into "256_check"), slot 1 dialog 104 (high
// colour, into "high_check"). The caller writes the value to the registry.
void APP_DepthWarnDialog(int32_t slot);
void APP_VolumeDialog();
void APP_VoiceDialog();
void APP_AutoModeDialog();
void APP_NameDialog();
void APP_VersionDialog();
void APP_EnvInfoDialog();
// The fake crash report of the script command: a message box, or dialog 117 on older systems.
void APP_ShowCrashDialog();

// The dialog procedures.
void APP_DepthWarnDlgProc(plat::host::Dlg dlg, plat::host::DlgMsg msg, int control, void* user);
void APP_VolumeDlgProc(plat::host::Dlg dlg, plat::host::DlgMsg msg, int control, void* user);
void APP_VoiceDlgProc(plat::host::Dlg dlg, plat::host::DlgMsg msg, int control, void* user);
void APP_AutoModeDlgProc(plat::host::Dlg dlg, plat::host::DlgMsg msg, int control, void* user);
void APP_NameDlgProc(plat::host::Dlg dlg, plat::host::DlgMsg msg, int control, void* user);
void APP_VersionDlgProc(plat::host::Dlg dlg, plat::host::DlgMsg msg, int control, void* user);
void APP_EnvInfoDlgProc(plat::host::Dlg dlg, plat::host::DlgMsg msg, int control, void* user);
void APP_CrashDlgProc(plat::host::Dlg dlg, plat::host::DlgMsg msg, int control, void* user);

// The environment report's text, line by line (CR LF after each).
std::string APP_EnvironmentText();
// Formats one line, appends CR LF, and appends it to the buffer.
void APP_AppendLine(std::string* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Device lists (at most 32 each), rebuilt at each enumeration.
constexpr int kMaxDevices = 32;
int32_t APP_EnumDDrawDevices();
const char* APP_GetDDrawDeviceName(int32_t i);
int32_t APP_EnumDSoundDevices();
const char* APP_GetDSoundDeviceName(int32_t i);
// Where the device names come from (tests); an empty function goes back to the window system's GL renderer
// and the sound family's device list.
void APP_SetDeviceSources(std::function<std::vector<std::string>()> video,
                          std::function<std::vector<std::string>()> sound);
// The dialogs' positions and device lists as at start, the system's device sources.
SYS_TEST_RESET(SYS_RESET_SHELL + 5, APP_ResetDialogsForTests);

void APP_SetupTrackbar(plat::host::Dlg dlg, int32_t control, int32_t minimum, int32_t maximum, int32_t page,
                       int32_t line, int32_t ticks, int32_t pos);
// Range 0 to maximum, line size 1, tick frequency twice the page size.
void APP_SetupTrackbarPaged(plat::host::Dlg dlg, int32_t control, int32_t maximum, int32_t page, int32_t pos);
// The selected items of a multi-selection list.
int32_t APP_GetListSelection(plat::host::Dlg dlg, int32_t control, std::vector<int32_t>* indices);

// Menu item helpers (the bar is redrawn by the host).
void APP_SetMenuText(plat::host::Wnd wnd, int32_t command, const char* text);
void APP_ReplaceMenuItem(plat::host::Wnd wnd, int32_t command, int32_t newCommand, const char* text);
void APP_InsertMenuItem(plat::host::Wnd wnd, int32_t before, int32_t newCommand, const char* text);
void APP_DeleteMenuItem(plat::host::Wnd wnd, int32_t command);

// Texts of the name dialog in code page 936, cut to 12 bytes on a character boundary: Qt text whose
// characters 936 lacks become "?".
std::string APP_NameTo936(const std::string& utf8);
// UTF-8 text with its half-width letters and digits turned into their full-width forms.
std::string APP_FullWidthLetters(const std::string& utf8);
