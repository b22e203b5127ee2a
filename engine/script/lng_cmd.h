// Handlers of the flow, flag, arithmetic, time, message, text-overlay and choice commands, and the rows
// that put them into the handler table.
#pragma once

#include <cstdint>

#include "engine/script/cmd_dispatch.h"
#include "engine/shell/services/test_reset.h"

struct LangHandlerRow {
    int32_t opcode;
    LangHandler handler;
};

extern const LangHandlerRow LNG_CommandHandlerRows[];
extern const int32_t LNG_CommandHandlerRowCount;

// The overlay "SetTextEx" uses next (0 at start; "SetTextFormat" 0 and "ResetTextAll" set it to 0).
extern int32_t TextStackNext;

// The local date and time "GetSystemTime" reads.
struct LangLocalTime {
    int32_t hour;  // 0-23
    int32_t day;   // 1-31
    int32_t month; // 1-12
    int32_t year;  // full year
    int32_t minute = 0, second = 0;
    int32_t weekday = 0; // 0 Sunday
    int32_t milliseconds = 0;
};
using LangLocalTimeSource = LangLocalTime (*)();
// Replaces the source of the local time (nullptr: the system's); returns the one before.
LangLocalTimeSource LNG_SetLocalTimeSource(LangLocalTimeSource source);
LangLocalTime LNG_GetLocalTime();

// Flags and flow.
void CMD_SetFlag();
void CMD_GetFlag();
void CMD_SetGameFlag();
void CMD_GetGameFlag();
void CMD_LoadScript();
void CMD_LoadScriptNum();
void CMD_CallFunc();
void CMD_GameEnd();
void CMD_SetTitle();
void CMD_SetBlock();
// Arithmetic and time.
void CMD_Mov2();
void CMD_Sin();
void CMD_Cos();
void CMD_Abs();
void CMD_GetTime();
void CMD_WaitTime();
void CMD_GetSystemTime();
void CMD_WaitFrame();
// Messages.
void CMD_SetMessage2();
void CMD_AddMessage2();
void CMD_SetMessage();
void CMD_SetMessageEx();
void CMD_SetChipMessage();
void CMD_AddMessage();
void CMD_SetMessageWait();
void CMD_KW();
void CMD_WaitKey();
void CMD_K();
void CMD_ResetMessage();
void CMD_T();
void CMD_SetWindow();
void CMD_ResetWindow();
void CMD_W();
void CMD_WR();
// Text overlays.
void CMD_SetTextFormat();
void CMD_SetTextSync();
void CMD_SetText();
void CMD_SetTextEx();
void CMD_ResetText();
void CMD_WaitText();
void CMD_ResetTextAll();
// Choices.
void CMD_SetSelectMes();
void CMD_SetSelectMesEx();
void CMD_SetSelect();
void CMD_SetSelectEx();

// Tests: overlay 0 next and the system clock as the time source.
SYS_TEST_RESET(SYS_RESET_STORY + 22, CMD_ResetCommandsForTests);
