// Handlers of the flow, flag and arithmetic commands, and the rows that put them into the handler table.
#pragma once

#include <cstdint>

#include "engine/script/cmd_dispatch.h"

struct LangHandlerRow {
    int32_t opcode;
    LangHandler handler;
};

extern const LangHandlerRow LNG_CommandHandlerRows[];
extern const int32_t LNG_CommandHandlerRowCount;

void CMD_SetFlag();
void CMD_GetFlag();
void CMD_SetGameFlag();
void CMD_GetGameFlag();
void CMD_LoadScript();
void CMD_LoadScriptNum();
void CMD_CallFunc();
void CMD_Mov2();
void CMD_Sin();
void CMD_Cos();
void CMD_Abs();
void CMD_SetBlock();
void CMD_GetTime();
void CMD_WaitTime();
void CMD_WaitFrame();
