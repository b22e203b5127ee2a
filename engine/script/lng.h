// The script machine as the shell drives it: the main script's context, its start and stop operations, the
// script flags, and what the debug overlay lists.
#pragma once

#include <cstdint>

constexpr int kScriptFlagCount = 1024;
constexpr int kScriptRegisterCount = 50;

// One running script: its code, state and registers.
struct LangContext {
    uint8_t* code = nullptr;
    int32_t code_size = 0;
    int32_t state = 0; // 0 stopped
    int32_t pc = 0;
    int32_t reg[kScriptRegisterCount] = {};
};

extern int32_t ScriptFlags[kScriptFlagCount];

// Folder and archive base name the compiled scripts are read from.
void LNG_SetScriptArchive(const char* folder);
// Sets all script flags to 0.
void LNG_ClearScriptFlags();
// Runs the context's instructions until one ends the frame; the context's state after the frame.
int32_t LNG_RunFrame(LangContext* ctx);
// Clears the per-opcode "in progress" bytes before a script starts.
void LNG_ClearOpFlags();
// Loads a compiled script into the context and remembers its file name.
int32_t LNG_LoadSdt(const char* name, LangContext* ctx);
// Starts an entry block of a loaded context.
int32_t LNG_StartBlock(LangContext* ctx, int32_t block);
// Stops the context (state 0, program counter 0).
void LNG_EndScript(LangContext* ctx, int32_t flag);
// Frees the context's code and clears its state, program counter, stacks and registers.
void LNG_ResetContext(LangContext* ctx);
// Registers of the context bound last by LNG_RunFrame (50 values; zeros before any).
const int32_t* LNG_BoundRegisters();
// File name of the script loaded last ("" before any).
const char* LNG_LoadedFileName();
