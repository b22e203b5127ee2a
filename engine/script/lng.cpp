// Compiled script files and the script context: loading, starting and ending blocks, the return stack,
// operand readers, the context's save image and the small global tables of the script machine.
#include "engine/script/lng.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/scenes/bak_bmp.h"
#include "engine/script/format/cmdsig.h"
#include "engine/shell/services/state.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/trace.h"
#include "platform/system/files.h"

uint8_t OpFlags[kLangOpFlagCount] = {};
int32_t LangCurBlock = -1;
int32_t LangPrevBlock = -1;
// A plain reference: binding another context or nullptr frees nothing.
LangContext* LangBound = nullptr;

namespace {

std::string g_scriptFolder;
char g_scriptName[kLangScriptNameSize] = {};
// Stands in for the registers while no context is bound, so LNG_BoundRegisters never returns null.
const int32_t kZeroRegisters[kScriptRegisterCount] = {};

// Put together byte by byte, so it works at odd code offsets and on hosts of either byte order.
int32_t GetLE32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}
void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Names a script may be loaded under: short enough for the 64-byte name and inside the game folder.
bool AcceptableName(const std::string& name) {
    // The size must be strictly below the limit to leave room for the terminating zero. An
    // embedded zero is refused because later calls take c_str() and would see a shorter name than
    // the one checked here.
    return !name.empty() && name.size() < size_t(kLangScriptNameSize) &&
           name.find('\0') == std::string::npos && plat::IsConfinedName(name);
}

void WarnMissing(const char* name) {
    DBG_Warning(0, EDN_Text(EDN_SDT_MISSING), g_scriptFolder.c_str(), name);
}

void WarnNoBlock(int32_t block) {
    DBG_Warning(0, "Lang Call Error : LangBlock(%d) Code None", block);
}

} // namespace

void LNG_SetScriptArchive(const char* folder) {
    APP_Trace("LNG_SetScriptArchive");
    g_scriptFolder = folder ? folder : "";
}

const char* LNG_GetScriptArchive() {
    return g_scriptFolder.c_str();
}

// Table entries count from 1, with 0 for a block that does not exist. In 100 bytes of code entry 1
// gives offset 0, entry 100 gives 99 and entry 101 gives -1.
int32_t LNG_BlockStart(const LangContext* ctx, int32_t block) {
    if (!ctx || block < 0 || block >= kLangBlockCount) return -1;
    int32_t entry = ctx->blocks[block];
    if (entry <= 0 || entry - 1 >= ctx->code_size) return -1;
    return entry - 1;
}

namespace {

// The header of a compiled script: its magic and a size field that covers the header and fits the file.
// The code length on success.
bool SdtHeaderOk(const uint8_t* b, size_t have, int32_t* codeSize) {
    // A file under 8 bytes has no size field to read; the 0 used instead fails the test below.
    const int32_t sizeField = have >= 8 ? GetLE32(b + SDT_SIZE_OFFSET) : 0;
    const bool magicOk =
        have >= 4 && b[0] == SDT_MAGIC0 && b[1] == SDT_MAGIC1 && b[2] == SDT_MAGIC2 && b[3] == SDT_MAGIC3;
    // The size field may be smaller than the file: 2000 bytes with a field of 1500 give 1500 -
    // 1032 = 468 bytes of code, and the last 500 bytes are ignored.
    if (!magicOk || have < size_t(SDT_CODE_OFFSET) || sizeField < SDT_CODE_OFFSET || size_t(sizeField) > have)
        return false;
    *codeSize = sizeField - SDT_CODE_OFFSET;
    return true;
}

} // namespace

// Makes the same name and header checks as LNG_LoadSdt without touching a context. codeSize may be
// null and is written only on success.
int32_t LNG_CheckSdt(const char* name, int32_t* codeSize) {
    if (!name || !AcceptableName(name)) return 0;
    if (!FIL_DataExists(g_scriptFolder.c_str(), name)) return 0;
    FilBuffer file;
    const int size = FIL_LoadData(g_scriptFolder.c_str(), name, file);
    if (size <= 0) return 0;
    int32_t n = 0;
    if (!SdtHeaderOk(file.data(), std::min(size_t(size), file.size()), &n)) return 0;
    if (codeSize) *codeSize = n;
    return 1;
}

// Every refusal returns before the context is changed, so a failed load keeps the old code.
// Success replaces code and block table but not pc, sp or registers; LNG_StartBlock sets those.
// The name must not point into ctx's own code, which is freed before the name is last read.
int32_t LNG_LoadSdt(const char* name, LangContext* ctx) {
    APP_Trace("LNG_LoadSdt");
    if (!name || !ctx) return 0;
    if (!AcceptableName(name)) {
        WarnMissing(name);
        return 0;
    }
    FilBuffer file;
    int size = FIL_LoadData(g_scriptFolder.c_str(), name, file);
    if (size <= 0) return 0;
    // Only the bytes the lookup reported count (a buffer may hold a terminating zero behind them).
    const size_t have = std::min(size_t(size), file.size());
    const uint8_t* b = file.data();
    // The size field fixes the code length; a file too short for its header or its own size is refused.
    int32_t codeSize = 0;
    if (!SdtHeaderOk(b, have, &codeSize)) {
        DBG_Warning(0, "%s", EDN_Text(EDN_SDT_NOT_SCRIPT));
        return 0;
    }
    // One zero byte more than the code needs; it is not counted in code_size.
    uint8_t* code = new uint8_t[size_t(codeSize) + 1]();
    std::memcpy(code, b + SDT_CODE_OFFSET, size_t(codeSize));
    // The context owns its code array. The old one is released only once the new one is filled.
    delete[] ctx->code;
    ctx->code = code;
    ctx->code_size = codeSize;
    // Entries are stored unchecked; LNG_BlockStart tests each one when it is used.
    for (int i = 0; i < kLangBlockCount; i++) ctx->blocks[i] = GetLE32(b + SDT_BLOCK_OFFSET + 4 * i);
    ctx->state = LNG_STATE_STOPPED;
    LNG_SetLoadedFileName(name);
    if (ctx == LangBound) LNG_BindContext(ctx);
    return 1;
}

// Refuses a context that is already running, and changes nothing when it returns 0. A started
// block has an empty stack and zeroed registers, so nothing carries over from the block before.
int32_t LNG_StartBlock(LangContext* ctx, int32_t block) {
    APP_Trace("LNG_StartBlock");
    if (!ctx) return 0;
    if (ctx->state != LNG_STATE_STOPPED && ctx->state != LNG_STATE_LOADED) return 0;
    int32_t start = LNG_BlockStart(ctx, block);
    if (start < 0) return 0;
    ctx->state = LNG_STATE_RUNNING;
    ctx->sp = 0;
    ctx->pc = start;
    std::memset(ctx->reg, 0, sizeof ctx->reg);
    LangCurBlock = block;
    return 1;
}

// Stops the script but keeps its code loaded. A non-zero sp means pushed values were never popped;
// the warning says so unless quiet is set.
void LNG_EndScript(LangContext* ctx, int32_t quiet) {
    APP_Trace("LNG_EndScript");
    if (!ctx) return;
    ctx->state = LNG_STATE_STOPPED;
    ctx->pc = 0;
    LangCurBlock = -1;
    if (!quiet && ctx->sp != 0) DBG_Warning(0, "Lang Error : Stack Pointer Abnormal");
}

// The block table is left as it is, which does no harm: with code_size 0 LNG_BlockStart gives -1
// for every block.
void LNG_ResetContext(LangContext* ctx) {
    APP_Trace("LNG_ResetContext");
    if (!ctx) return;
    delete[] ctx->code;
    ctx->code = nullptr;
    ctx->code_size = 0;
    ctx->state = LNG_STATE_STOPPED;
    ctx->pc = 0;
    ctx->sp = 0;
    std::memset(ctx->stack, 0, sizeof ctx->stack);
    std::memset(ctx->reg, 0, sizeof ctx->reg);
    LangCurBlock = -1;
}

// Replaces the bound context's script and starts its block 0. Every failure past the first test
// also ends the script that was running, quietly, so the caller must not expect it to go on.
int32_t LNG_LoadScript(const char* name) {
    LangContext* ctx = LangBound;
    if (!ctx || !name) return 0;
    // The name may point into the code that the reset below frees: work on a copy.
    std::string own(name);
    if (!AcceptableName(own)) {
        WarnMissing(own.c_str());
        LNG_EndScript(ctx, 1);
        return 0;
    }
    // A copy of the loose script for the developer's records; failure (no file, no folder) is ignored.
    plat::CopyFile("sdt/" + own, "sdt/buf/" + own, true, plat::PathMode::kConfined);
    // Looked up before the reset, so for a missing file the old script is stopped but its code is
    // not freed.
    if (!FIL_DataExists(g_scriptFolder.c_str(), own.c_str())) {
        WarnMissing(own.c_str());
        LNG_EndScript(ctx, 1);
        return 0;
    }
    LNG_ResetContext(ctx);
    if (!LNG_LoadSdt(own.c_str(), ctx)) {
        LNG_EndScript(ctx, 1);
        return 0;
    }
    LNG_BindContext(ctx);
    ctx->state = LNG_STATE_LOADED;
    // Block 0 is the entry point; a script without it is ended again although its file loaded.
    if (!LNG_StartBlock(ctx, 0)) {
        WarnNoBlock(0);
        LNG_EndScript(ctx, 1);
        return 0;
    }
    return 1;
}

int32_t LNG_LoadScriptFile(const char* name) {
    // Overlay pictures the last script left in use are named and freed first.
    BAK_ReleaseLeftBmps();
    if (!name) return 0;
    // The suffix counts toward the length limit in AcceptableName. The string is also a copy,
    // still valid for the script number below after the load has freed the old code.
    std::string file = std::string(name) + ".sdt";
    int32_t ok = LNG_LoadScript(file.c_str());
    if (ok) SYS_EnterReadScript(APP_ScriptNumber(file.c_str()));
    return ok;
}

int32_t LNG_Push(int32_t value) {
    LangContext* ctx = LangBound;
    if (!ctx) return 0;
    // sp is the index of the next free slot, so sp equal to kLangStackSize means full. A bad sp is
    // caught before memory is touched.
    if (ctx->sp < 0 || ctx->sp >= kLangStackSize) {
        LNG_Abort("Lang Error : Stack Pointer Abnormal");
        return 0;
    }
    ctx->stack[ctx->sp++] = value;
    return 1;
}

// A failed pop gives 0, which a stored 0 gives too, so the result alone does not show the failure.
int32_t LNG_Pop() {
    LangContext* ctx = LangBound;
    if (!ctx) return 0;
    if (ctx->sp <= 0 || ctx->sp > kLangStackSize) {
        LNG_Abort("Lang Error : Stack Pointer Abnormal");
        return 0;
    }
    return ctx->stack[--ctx->sp];
}

// length is the size of the calling instruction, so that the return lands behind it: a call at pc
// 200 with length 3 pushes 203.
void LNG_CallBlockArgs(int32_t block, int32_t length, const int32_t* args) {
    LangContext* ctx = LangBound;
    if (!ctx) return;
    // Registers 0 to 13 are replaced before the block is looked up, so they change even when the
    // call is skipped. Without args they become 0.
    for (int i = 0; i < 14; i++) ctx->reg[i] = args ? args[i] : 0;
    int32_t start = LNG_BlockStart(ctx, block);
    if (start < 0) {
        WarnNoBlock(block);
        // A missing block is stepped over like a finished instruction; staying at pc would repeat
        // the call.
        ctx->pc += length;
        return;
    }
    // Pushed before pc moves, as the return address comes from it. On a full stack pc and the
    // current block stay unchanged.
    if (!LNG_Push(ctx->pc + length)) return;
    // Holds just one level: a nested call overwrites it.
    LangPrevBlock = LangCurBlock;
    LangCurBlock = block;
    ctx->pc = start;
}

int32_t LNG_ReadInt16(int32_t p) {
    LangContext* ctx = LangBound;
    // Written as code_size - 2 because p + 2 could overflow for a huge p. An offset outside the
    // code reads as 0.
    if (!ctx || !ctx->code || p < 0 || p > ctx->code_size - 2) return 0;
    return int16_t(uint16_t(ctx->code[p] | ctx->code[p + 1] << 8));
}

int32_t LNG_ReadInt32(int32_t p) {
    LangContext* ctx = LangBound;
    if (!ctx || !ctx->code || p < 0 || p > ctx->code_size - 4) return 0;
    return GetLE32(ctx->code + p);
}

// A non-zero immediate takes four bytes at p as the value; otherwise the one byte at p is a
// register number and the register's content is returned.
int32_t LNG_ReadOperand(int32_t p, int32_t immediate) {
    LangContext* ctx = LangBound;
    if (immediate) return LNG_ReadInt32(p);
    if (!ctx || !ctx->code || p < 0 || p >= ctx->code_size) return 0;
    return LNG_GetReg(ctx->code[p], "operand");
}

void LNG_ClearOpFlags() {
    APP_Trace("LNG_ClearOpFlags");
    std::memset(OpFlags, 0, sizeof OpFlags);
}

void LNG_ClearGameFlags() {
    std::memset(SysSaveData.flag, 0, sizeof SysSaveData.flag);
}

// The offsets are fixed: blocks at 0, stack at 1024, registers at 3072, single fields from 3272. A
// larger stack or register count would run into the next field and make saved images unreadable.
// Code and script name are not in the image.
void LNG_WriteContextImage(const LangContext& ctx, uint8_t* out) {
    std::memset(out, 0, kLangContextImageSize);
    for (int i = 0; i < kLangBlockCount; i++) PutLE32(out + 4 * i, uint32_t(ctx.blocks[i]));
    for (int i = 0; i < kLangStackSize; i++) PutLE32(out + 1024 + 4 * i, uint32_t(ctx.stack[i]));
    for (int i = 0; i < kScriptRegisterCount; i++) PutLE32(out + 3072 + 4 * i, uint32_t(ctx.reg[i]));
    PutLE32(out + 3272, uint32_t(ctx.pc));
    PutLE32(out + 3276, uint32_t(ctx.sp));
    PutLE32(out + 3280, ctx.waitCount);
    PutLE32(out + 3284, ctx.waitFrames);
    PutLE32(out + 3288, ctx.waitUntil);
    PutLE32(out + 3292, 0); // the code reference means nothing inside a save
    out[3296] = uint8_t(ctx.state);
}

// Leaves code and code_size alone, so the matching script must be loaded separately for the
// restored pc to mean anything.
int32_t LNG_ReadContextImage(LangContext* ctx, const uint8_t* in, size_t size) {
    if (!ctx || !in || size < kLangContextImageSize) return 0;
    int32_t sp = GetLE32(in + 3276);
    uint8_t state = in[3296];
    // Tested before the first write, so a refused image leaves the context unchanged. sp may equal
    // kLangStackSize, which is a full stack.
    if (sp < 0 || sp > kLangStackSize || state > LNG_STATE_LOADED) return 0;
    for (int i = 0; i < kLangBlockCount; i++) ctx->blocks[i] = GetLE32(in + 4 * i);
    for (int i = 0; i < kLangStackSize; i++) ctx->stack[i] = GetLE32(in + 1024 + 4 * i);
    for (int i = 0; i < kScriptRegisterCount; i++) ctx->reg[i] = GetLE32(in + 3072 + 4 * i);
    ctx->pc = GetLE32(in + 3272);
    ctx->sp = sp;
    ctx->waitCount = uint32_t(GetLE32(in + 3280));
    ctx->waitFrames = uint32_t(GetLE32(in + 3284));
    ctx->waitUntil = uint32_t(GetLE32(in + 3288));
    ctx->state = state;
    return 1;
}

LangContext* LNG_BoundContext() {
    return LangBound;
}

void LNG_BindContext(LangContext* ctx) {
    LangBound = ctx;
}

const int32_t* LNG_BoundRegisters() {
    return LangBound ? LangBound->reg : kZeroRegisters;
}

const char* LNG_LoadedFileName() {
    return g_scriptName;
}

void LNG_SetLoadedFileName(const char* name) {
    // Cuts a long name to the buffer and always terminates it; null becomes an empty name.
    std::snprintf(g_scriptName, sizeof g_scriptName, "%s", name ? name : "");
}

// Only unbinds the context; its code still belongs to whoever holds it.
void LNG_ResetMachineForTests() {
    std::memset(ScriptFlags, 0, sizeof ScriptFlags);
    std::memset(OpFlags, 0, sizeof OpFlags);
    LangCurBlock = LangPrevBlock = -1;
    LangBound = nullptr;
    LangStepBudget = kLangStepBudget;
    g_scriptFolder = "sdt";
    std::memset(g_scriptName, 0, sizeof g_scriptName);
}
