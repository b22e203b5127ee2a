// The script machine: compiled scripts (".sdt") loaded into a context, the bytecode machine that runs the
// main context a frame at a time, the script flags, and what the debug overlay lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include "engine/shell/services/test_reset.h"

constexpr int kScriptFlagCount = 1024;
constexpr int kScriptRegisterCount = 50;
constexpr int kLangBlockCount = 256;
constexpr int kLangStackSize = 512;
constexpr int kLangOpFlagCount = 298;
constexpr int kLangScriptNameSize = 64;
// Bytes of a context as a save slot stores it.
constexpr size_t kLangContextImageSize = 3300;
// Instructions one frame may run before the script is stopped as runaway.
constexpr int32_t kLangStepBudget = 1000000;

// Context states.
enum : int32_t {
    LNG_STATE_STOPPED = 0,
    LNG_STATE_RUNNING = 1,
    LNG_STATE_FRAME_WAIT = 2,
    LNG_STATE_TIME_WAIT = 3,
    LNG_STATE_LOADED = 4,
};

// One running script: its code (owned, allocated with new[]), block table, return stack, registers and state.
struct LangContext {
    uint8_t* code = nullptr;
    int32_t code_size = 0;
    int32_t state = 0;
    int32_t pc = 0;
    int32_t reg[kScriptRegisterCount] = {};
    int32_t blocks[kLangBlockCount] = {};
    int32_t stack[kLangStackSize] = {};
    int32_t sp = 0;
    uint32_t waitCount = 0;
    uint32_t waitFrames = 0;
    uint32_t waitUntil = 0;
};

extern int32_t ScriptFlags[kScriptFlagCount];
// Per-opcode "lasting operation in progress" bytes of the commands.
extern uint8_t OpFlags[kLangOpFlagCount];
// The block being run and the block current at the last call (one level); -1 when none.
extern int32_t LangCurBlock;
extern int32_t LangPrevBlock;
// The context the machine works on (set by LNG_RunFrame and the loaders); read through LNG_BoundContext.
extern LangContext* LangBound;
// Instructions a frame may run; tests and fuzzing lower it (kLangStepBudget by default).
extern int32_t LangStepBudget;

// ---- loader ----

// Folder and archive base name the compiled scripts are read from.
void LNG_SetScriptArchive(const char* folder);
const char* LNG_GetScriptArchive();
// Loads a compiled script into the context and remembers its file name; state 0, no block started.
int32_t LNG_LoadSdt(const char* name, LangContext* ctx);
// 1 when LNG_LoadSdt would load the script (a name it takes, found, a script's header), with its code
// length; quiet, and no context or loaded name is touched.
int32_t LNG_CheckSdt(const char* name, int32_t* codeSize);
// Starts block n of a loaded context (state 0 or 4 only): state 1, sp 0, registers 0.
int32_t LNG_StartBlock(LangContext* ctx, int32_t block);
// Stops the context (state 0, program counter 0, no current block); not quiet: warns about a non-empty stack.
void LNG_EndScript(LangContext* ctx, int32_t quiet);
// Frees the context's code and clears its state, program counter, stack and registers.
void LNG_ResetContext(LangContext* ctx);
// Loads a script (name with extension) into the bound context and starts its block 0.
int32_t LNG_LoadScript(const char* name);
// As LNG_LoadScript for a name without extension; moves the read-text bookkeeping to the new script.
int32_t LNG_LoadScriptFile(const char* name);
// The code offset where block n starts, or -1 when the context has no such block.
int32_t LNG_BlockStart(const LangContext* ctx, int32_t block);
// Return stack of the bound context: 1 pushed / 0 full (the script is stopped with a warning).
int32_t LNG_Push(int32_t value);
// Pops from the bound context; an empty stack stops the script with a warning and gives 0.
int32_t LNG_Pop();
// CallFunc: registers 0-13 = args, then a call of block n returning behind the `length`-byte instruction.
void LNG_CallBlockArgs(int32_t block, int32_t length, const int32_t* args);
// Unaligned little-endian reads of the bound code at code offset p (0 outside the code).
int32_t LNG_ReadInt16(int32_t p);
int32_t LNG_ReadInt32(int32_t p);
// immediate 0: the register named by the byte at p; otherwise the int32 at p.
int32_t LNG_ReadOperand(int32_t p, int32_t immediate);
// Clears the per-opcode "in progress" bytes before a script starts.
void LNG_ClearOpFlags();
// Sets the 1024 persistent game flags of the system save to 0 in memory.
void LNG_ClearGameFlags();

// The context as a save slot stores it (kLangContextImageSize bytes); the code reference is written as 0.
void LNG_WriteContextImage(const LangContext& ctx, uint8_t* out);
// Reads an image into the context (its own code stays); 0 and the context untouched when the image is
// short or holds an impossible stack pointer or state.
int32_t LNG_ReadContextImage(LangContext* ctx, const uint8_t* image, size_t size);

// ---- machine ----

// Binds the context and its code, runs one frame and returns the state after it.
int32_t LNG_RunFrame(LangContext* ctx);
int32_t LNG_Run();
void LNG_TickWait();
void LNG_TickTimeWait();
// Executes the instruction at pc: 1 go on, 0 end the frame.
int32_t LNG_Step();
int32_t LNG_ExecBase(int32_t opcode);
// Sets all script flags to 0.
void LNG_ClearScriptFlags();
// Asks the frame loop to resynchronise its timing instead of catching up.
void LNG_RequestResync();
// Script flags with their bounds checked: writes outside 0..1023 are dropped, reads give 0.
void LNG_SetScriptFlag(int32_t index, int32_t value);
int32_t LNG_GetScriptFlag(int32_t index);
// Registers of the bound context with the bounds checked (reads above 49 give 0, writes are dropped; both
// print a debug line naming `what`).
int32_t LNG_GetReg(int32_t n, const char* what);
void LNG_SetReg(int32_t n, int32_t value, const char* what);
// The context bound last by LNG_RunFrame (or by a load), or nullptr.
LangContext* LNG_BoundContext();
void LNG_BindContext(LangContext* ctx);
// Stops the bound script after a fault with a warning naming it (already formatted).
void LNG_Abort(const char* warning);

int32_t LNG_OpMov(int32_t opcode);
int32_t LNG_OpSwap();
int32_t LNG_OpRand();
int32_t LNG_OpIf(int32_t opcode);
int32_t LNG_OpIfElse(int32_t opcode);
int32_t LNG_OpLoop();
int32_t LNG_OpGoto();
int32_t LNG_OpUnary(int32_t opcode);
int32_t LNG_OpArith(int32_t opcode);
int32_t LNG_OpCalc();
int32_t LNG_OpPusha();
int32_t LNG_PushRegisters();
int32_t LNG_OpPopa();
int32_t LNG_PopRegisters();
int32_t LNG_OpCall();
int32_t LNG_OpRet();
int32_t LNG_OpWait();
int32_t LNG_OpTWait();
int32_t LNG_OpRun();
int32_t LNG_OpSLoad();

// Name of base instruction 0-40 ("" outside).
const char* LNG_BaseName(int32_t opcode);

// Registers of the context bound last by LNG_RunFrame (50 values; zeros before any).
const int32_t* LNG_BoundRegisters();
// File name of the script loaded last ("" before any); a save slot keeps these 64 bytes.
const char* LNG_LoadedFileName();
void LNG_SetLoadedFileName(const char* name);

// Tests: the machine as a new game finds it: every game flag and in-progress byte 0, no block run, no
// context bound, the full step budget, scripts read from "sdt" and no script loaded.
SYS_TEST_RESET(SYS_RESET_STORY + 20, LNG_ResetMachineForTests);
