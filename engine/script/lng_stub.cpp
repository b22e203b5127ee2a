// Stand-in until the script machine lands: the main context stays stopped, flags and registers stay zero and
// no script name is remembered. Start-up and the first and last frame's calls are recorded in the trace.
#include <cstring>
#include <string>

#include "engine/script/lng.h"
#include "engine/shell/trace.h"

int32_t ScriptFlags[kScriptFlagCount] = {};

namespace {
std::string g_scriptFolder;
int32_t g_boundRegisters[kScriptRegisterCount] = {};
} // namespace

void LNG_SetScriptArchive(const char* folder) {
    APP_Trace("LNG_SetScriptArchive");
    g_scriptFolder = folder ? folder : "";
}

void LNG_ClearScriptFlags() {
    APP_Trace("LNG_ClearScriptFlags");
    std::memset(ScriptFlags, 0, sizeof ScriptFlags);
}

int32_t LNG_RunFrame(LangContext* ctx) {
    return ctx ? ctx->state : 0;
}

void LNG_ClearOpFlags() {
    APP_Trace("LNG_ClearOpFlags");
}

int32_t LNG_LoadSdt(const char*, LangContext*) {
    APP_Trace("LNG_LoadSdt");
    return 0;
}

int32_t LNG_StartBlock(LangContext*, int32_t) {
    APP_Trace("LNG_StartBlock");
    return 0;
}

void LNG_EndScript(LangContext* ctx, int32_t) {
    APP_Trace("LNG_EndScript");
    if (ctx) {
        ctx->state = 0;
        ctx->pc = 0;
    }
}

void LNG_ResetContext(LangContext* ctx) {
    APP_Trace("LNG_ResetContext");
    if (ctx) {
        delete[] ctx->code;
        *ctx = LangContext{};
    }
}

const int32_t* LNG_BoundRegisters() {
    return g_boundRegisters;
}
const char* LNG_LoadedFileName() {
    return "";
}
