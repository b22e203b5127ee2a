// Command dispatch: decoding a command's arguments by its signature into LangArg, calling its handler,
// writing REG results back, and telling the machine whether the frame goes on.
#pragma once

#include <cstdint>
#include "engine/shell/services/test_reset.h"

constexpr int kLangArgCount = 15;
constexpr int kLangArgTextSize = 1024;
constexpr int kLangExprBufferSize = 256;

// One decoded argument. Positions a command does not use keep what earlier commands left.
struct LangArgument {
    char text[kLangArgTextSize]; // types 3 and 4, NUL-terminated
    int32_t value;               // the decoded number
    int32_t aux;                 // a REG argument's result, set by the handler
};

extern LangArgument LangArg[kLangArgCount];
// Length in bytes of the command being run (opcode and all its arguments); handlers advance pc by it.
extern int32_t LangCommandLength;
// Opcode of the command being run; its handler's in-progress byte is OpFlags at it.
extern int32_t LangCommandOpcode;

using LangHandler = void (*)();

// Decodes, runs and writes back the command at pc; the signature's continue flag (0 when the script stops).
int32_t LNG_DispatchCommand(int32_t opcode);
// Fills LangArg by the opcode's signature and returns the command length; -1 when the command does not
// lie whole inside the code.
int32_t LNG_DecodeArgs(int32_t opcode);
// Points the readers below at the command at code offset `position` of the bound code, for a walk of the
// code that is not at pc (the script listing); LNG_DecodeArgs does the same at pc.
void LNG_BeginRead(int32_t position, int32_t opcode);
// True when a reader since the last begin wanted bytes past the code.
bool LNG_ReadOverrun();
// Readers at a running position inside the command (relative to pc); each advances the position. They
// read nothing past the code: a short command marks the decode as overrun and gives 0.
int32_t LNG_ReadByte(int32_t* pos);
int32_t LNG_ReadWord(int32_t* pos);
int32_t LNG_ReadValue(int32_t* pos);
void LNG_ReadString8(int32_t* pos, char* text);
void LNG_ReadString16(int32_t* pos, char* text);
// Substitutes "regN" / "regNN" by the registers' values and evaluates the expression.
int32_t LNG_ExpandRegisters(const char* text);
// Writes REG results back into the registers after the handler.
void LNG_StoreResults(int32_t opcode);

// The handler of a command opcode (64-297) and a way to replace it (returns the one before; tests install
// recording handlers; nullptr puts the table's handler back).
LangHandler LNG_GetCommandHandler(int32_t opcode);
LangHandler LNG_SetCommandHandler(int32_t opcode, LangHandler handler);
// Restores every handler of the table.
void LNG_ResetCommandHandlers();

// Tests: the table's handlers, no arguments read and no command being read.
SYS_TEST_RESET(SYS_RESET_STORY + 21, LNG_ResetDispatchForTests);
