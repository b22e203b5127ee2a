// Diagnostics: formatted warning and question boxes over the host's message boxes, and formatted debug
// lines over the platform's debug output.
//
// Texts follow the C formatting rules and are cut to 511 bytes (boxes) or 1023 bytes (lines) on a UTF-8
// character boundary; the finished text is never formatted a second time. A "%s" argument holding data
// bytes must be converted to UTF-8 by its caller. Owner 0 means the main window (APP_GetMessageOwner).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/shell/services/test_reset.h"

// Message-box flags and answers (the host's values; checked against platform/host where the boxes are shown).
constexpr uint32_t DBG_MB_OK = 0x0;
constexpr uint32_t DBG_MB_OKCANCEL = 0x1;
constexpr uint32_t DBG_MB_YESNO = 0x2;
constexpr uint32_t DBG_MB_ICONINFORMATION = 0x10;
constexpr uint32_t DBG_MB_ICONWARNING = 0x20;
constexpr uint32_t DBG_MB_ICONERROR = 0x30;
constexpr uint32_t DBG_MB_ICONQUESTION = 0x40;
constexpr uint32_t DBG_MB_SYSTEMMODAL = 0x100;
constexpr uint32_t DBG_MB_SETFOREGROUND = 0x200;

constexpr int DBG_IDOK = 1;
constexpr int DBG_IDCANCEL = 2;
constexpr int DBG_IDYES = 3;
constexpr int DBG_IDNO = 4;

// Largest text of a box and of a debug line, in bytes (without the terminating zero).
constexpr size_t DBG_BOX_TEXT_MAX = 511;
constexpr size_t DBG_LINE_TEXT_MAX = 1023;

// A box with the caption "警告" and the foreground flag; returns the answer.
int DBG_Warning(uintptr_t owner, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A box with the given flags (plus the foreground flag) and caption; returns the button pressed.
int DBG_MessageBox(uintptr_t owner, uint32_t flags, const char* caption, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The movie player's warning: as DBG_Warning, but owner 0 means no owner window.
int DBG_AviWarning(uintptr_t owner, const char* format, ...) __attribute__((format(printf, 2, 3)));
// An OK/Cancel box with the given caption; returns the button.
int DBG_ConfirmBox(uintptr_t owner, const char* caption, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A formatted line to the debug output (callers end lines with "\n" themselves).
void DBG_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "err:<text>\n" with the system's text for an error number.
void DBG_PrintLastError(int code);

// Warnings raised by code that runs every frame: the first time a text is raised it is shown as
// DBG_Warning; later raises of the same text only go to DBG_Print, until the caller clears it once its
// condition has gone. Returns the box's answer, or 0 when only printed.
int DBG_WarningOnce(uintptr_t owner, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Forgets one text (formatted as it was raised), so the next raise shows a box again.
void DBG_WarningOnceClear(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Forgets every text.
SYS_TEST_RESET(SYS_RESET_SERVICES + 3, DBG_ResetWarningOnceForTests);

// The formatting used above: C rules, cut to at most maxBytes on a UTF-8 character boundary.
std::string DBG_FormatV(size_t maxBytes, const char* format, va_list args);
std::string DBG_Format(size_t maxBytes, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Cuts text to at most maxBytes without splitting a UTF-8 character.
std::string DBG_CutUtf8(std::string text, size_t maxBytes);
