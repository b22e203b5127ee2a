// Command dispatch and argument decoding.
#include "engine/script/cmd_dispatch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/script/format/cmdsig.h"
#include "engine/script/lng.h"
#include "engine/script/lng_cmd.h"
#include "engine/script/lng_cmd_scene.h"
#include "engine/script/lng_cmd_system.h"
#include "engine/script/format/lng_ops.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/eval.h"

// Shared with the handlers: decoding fills value or text, a handler leaves its result in aux.
// Entries are not cleared between commands, so only the fields the current signature fills are
// meaningful.
LangArgument LangArg[kLangArgCount] = {};
int32_t LangCommandLength = 0;
int32_t LangCommandOpcode = 0;

namespace {

// Indexed by opcode minus LNG_CMD_FIRST and filled on first use through EnsureHandlers().
LangHandler g_handlers[LNG_CMD_COUNT];
bool g_handlersReady = false;

// The command being decoded: its position in the code and the bytes left from there.
const uint8_t* g_cmd = nullptr;
// Counted from g_cmd, not from the start of the code, and 64 bits wide so that position plus
// length cannot overflow in Have().
int64_t g_cmdLimit = 0;
// Stays set until the next LNG_BeginRead(), so a caller may do several reads and check once.
bool g_overrun = false;
const char* g_cmdName = "";

// With 6 bytes left, 2 bytes at position 4 fit and 3 do not. A length of 0 is accepted even at the
// very end.
bool Have(int32_t pos, int64_t n) {
    if (pos < 0 || int64_t(pos) + n > g_cmdLimit) {
        g_overrun = true;
        return false;
    }
    return true;
}

// Little-endian: 01 02 00 00 gives 513. On overrun the result is 0 and the position does not move.
// The bytes are joined unsigned so that the top one can reach the sign bit.
int32_t ReadI32(int32_t* pos) {
    if (!Have(*pos, 4)) return 0;
    const uint8_t* p = g_cmd + *pos;
    *pos += 4;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The handler the tables give an opcode (every command opcode has one).
LangHandler TableHandler(int32_t opcode) {
    const struct {
        const LangHandlerRow* rows;
        int count;
    } tables[] = {{LNG_CommandHandlerRows, LNG_CommandHandlerRowCount},
                  {LNG_SceneHandlerRows, LNG_SceneHandlerRowCount},
                  {LNG_SystemHandlerRows, LNG_SystemHandlerRowCount}};
    // The search does not stop at a match, so a later row or table overrides an earlier one for
    // the same opcode.
    LangHandler found = nullptr;
    for (const auto& t : tables)
        for (int i = 0; i < t.count; i++)
            if (t.rows[i].opcode == opcode) found = t.rows[i].handler;
    return found;
}

void EnsureHandlers() {
    if (!g_handlersReady) LNG_ResetCommandHandlers();
}

void PrintBadOpcode(int32_t opcode) {
    DBG_Print(EDN_Text(EDN_LNG_BAD_OPCODE), opcode);
    DBG_Print("\n");
}

void PrintBadType(int32_t type) {
    DBG_Print(EDN_Text(EDN_LNG_BAD_ARG_TYPE), type);
    DBG_Print("\n");
}

} // namespace

LangHandler LNG_GetCommandHandler(int32_t opcode) {
    EnsureHandlers();
    if (opcode < LNG_CMD_FIRST || opcode > LNG_CMD_LAST) return nullptr;
    return g_handlers[opcode - LNG_CMD_FIRST];
}

// A null handler puts the table's own back. The handler replaced is returned so that the caller
// can restore it; an opcode out of range changes nothing.
LangHandler LNG_SetCommandHandler(int32_t opcode, LangHandler handler) {
    EnsureHandlers();
    if (opcode < LNG_CMD_FIRST || opcode > LNG_CMD_LAST) return nullptr;
    LangHandler old = g_handlers[opcode - LNG_CMD_FIRST];
    g_handlers[opcode - LNG_CMD_FIRST] = handler ? handler : TableHandler(opcode);
    return old;
}

// Also drops every replacement made through LNG_SetCommandHandler().
void LNG_ResetCommandHandlers() {
    for (int32_t op = LNG_CMD_FIRST; op <= LNG_CMD_LAST; op++)
        g_handlers[op - LNG_CMD_FIRST] = TableHandler(op);
    g_handlersReady = true;
}

int32_t LNG_ReadByte(int32_t* pos) {
    if (!Have(*pos, 1)) return 0;
    return g_cmd[(*pos)++];
}

int32_t LNG_ReadWord(int32_t* pos) {
    if (!Have(*pos, 2)) return 0;
    // Low byte first and never negative: 34 12 gives 0x1234, or 4660.
    int32_t v = g_cmd[*pos] | g_cmd[*pos + 1] << 8;
    *pos += 2;
    return v;
}

// Replaces each "reg" and its one or two digits by the register's decimal value, then evaluates
// the text: with 5 in register 12, "reg12+1" becomes "5+1" and gives 6. A third digit stays as
// ordinary text, and a "reg" without digits is dropped.
int32_t LNG_ExpandRegisters(const char* text) {
    char work[kLangExprBufferSize];
    size_t out = 0;
    auto put = [&](char ch) {
        // Keeps the last byte for the terminator; what does not fit is cut off.
        if (out < sizeof work - 1) work[out++] = ch;
    };
    for (const char* p = text; *p;) {
        if (p[0] == 'r' && p[1] == 'e' && p[2] == 'g') {
            p += 3;
            if (*p >= '0' && *p <= '9') {
                int n = *p++ - '0';
                if (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
                char digits[16];
                std::snprintf(digits, sizeof digits, "%d", LNG_GetReg(n, "reg"));
                for (const char* d = digits; *d; d++) put(*d);
            }
            continue;
        }
        put(*p++);
    }
    work[out] = '\0';
    return SYS_EvalExpr(work);
}

int32_t LNG_ReadValue(int32_t* pos) {
    int32_t kind = LNG_ReadByte(pos);
    // A failed read returns 0, which is also the register kind, so the overrun must be checked
    // before the kind.
    if (g_overrun) return 0;
    if (kind == 0) {
        int32_t n = ReadI32(pos);
        return g_overrun ? 0 : LNG_GetReg(n, g_cmdName);
    }
    // Kind 2 is an expression with a length byte in front; any kind other than 0 and 2 is a plain
    // 4-byte number.
    if (kind == 2) {
        int32_t n = LNG_ReadByte(pos);
        if (!Have(*pos, n)) return 0;
        char text[kLangExprBufferSize];
        std::memcpy(text, g_cmd + *pos, size_t(n));
        text[n] = '\0';
        *pos += n;
        return LNG_ExpandRegisters(text);
    }
    return ReadI32(pos);
}

// The length byte allows 255 characters, so text needs room for 256 bytes with the terminator.
void LNG_ReadString8(int32_t* pos, char* text) {
    int32_t n = LNG_ReadByte(pos);
    if (!Have(*pos, n)) return;
    std::memcpy(text, g_cmd + *pos, size_t(n));
    text[n] = '\0';
    *pos += n;
}

void LNG_ReadString16(int32_t* pos, char* text) {
    int32_t n = LNG_ReadWord(pos);
    if (g_overrun || !Have(*pos, n)) return;
    const uint8_t* src = g_cmd + *pos;
    // Keep what fits, without splitting a two-byte character; every byte is consumed all the same.
    int32_t keep = 0;
    // With room for 2 bytes, 41 82 A0 keeps only 41, as the pair would not fit. A lead byte at the
    // end of the string without its second byte is dropped too.
    while (keep < n) {
        int32_t step = src[keep] >= 0x80 ? 2 : 1;
        if (keep + step > n || keep + step > kLangArgTextSize - 1) break;
        keep += step;
    }
    std::memcpy(text, src, size_t(keep));
    text[keep] = '\0';
    *pos += n;
}

void LNG_BeginRead(int32_t position, int32_t opcode) {
    static const uint8_t kNothing[1] = {0};
    LangContext* c = LNG_BoundContext();
    g_overrun = false;
    g_cmdName = LNG_GetCommandName(opcode) ? LNG_GetCommandName(opcode) : "";
    // A position equal to the code size is accepted and leaves 0 bytes, so the first read from
    // there reports the overrun.
    if (!c || !c->code || position < 0 || position > c->code_size) {
        g_cmd = kNothing;
        g_cmdLimit = 0;
        return;
    }
    g_cmd = c->code + position;
    g_cmdLimit = int64_t(c->code_size) - position;
}

bool LNG_ReadOverrun() {
    return g_overrun;
}

// Returns the command's length in bytes with its opcode, or -1 if no code is bound or the
// arguments run past the end.
int32_t LNG_DecodeArgs(int32_t opcode) {
    LangContext* c = LNG_BoundContext();
    if (!c || !c->code) return -1;
    LNG_BeginRead(c->pc, opcode);
    // The arguments start after the two bytes of the opcode.
    int32_t pos = 2;
    const CommandSignature* sig = LNG_GetSignature(opcode);
    if (!sig) {
        PrintBadOpcode(opcode);
        return pos;
    }
    for (int i = 0; i < LNG_SIG_ARGS && !g_overrun; i++) {
        int32_t t = sig->args[i];
        if (t == LNG_ARG_END) break;
        if (t > LNG_ARG_VCNT) {
            PrintBadType(t);
            break;
        }
        LangArgument& a = LangArg[i];
        switch (t) {
        case LNG_ARG_BYTE:
        case LNG_ARG_REG:
        case LNG_ARG_ADD:
            // For a register argument this is the register's number, not its contents;
            // LNG_StoreResults() later writes to that register.
            a.value = LNG_ReadByte(&pos);
            break;
        case LNG_ARG_VALUE:
            a.value = LNG_ReadValue(&pos);
            break;
        case LNG_ARG_TEXT8:
            LNG_ReadString8(&pos, a.text);
            break;
        case LNG_ARG_TEXT16:
            LNG_ReadString16(&pos, a.text);
            break;
        case LNG_ARG_COND: {
            // All three parts are read before the comparison, so the position ends up past them
            // whatever the operator is.
            int32_t r = LNG_ReadByte(&pos);
            int32_t op = LNG_ReadByte(&pos);
            int32_t v = LNG_ReadValue(&pos);
            if (!g_overrun && op <= 5) a.value = LNG_Compare(LNG_GetReg(r, g_cmdName), op, v) ? 1 : 0;
            break;
        }
        default:
            a.value = LNG_ReadWord(&pos);
            break; // CNT, VCNT
        }
    }
    return g_overrun ? -1 : pos;
}

// Goes through the signature again after the handler has run and copies aux into each register
// argument's register.
void LNG_StoreResults(int32_t opcode) {
    const CommandSignature* sig = LNG_GetSignature(opcode);
    if (!sig) {
        PrintBadOpcode(opcode);
        return;
    }
    for (int i = 0; i < LNG_SIG_ARGS; i++) {
        int32_t t = sig->args[i];
        if (t == LNG_ARG_END) break;
        if (t == LNG_ARG_COND || t > LNG_ARG_VCNT) {
            PrintBadType(t);
            break;
        }
        if (t == LNG_ARG_REG) LNG_SetReg(LangArg[i].value, LangArg[i].aux, g_cmdName);
    }
}

int32_t LNG_DispatchCommand(int32_t opcode) {
    LangContext* c = LNG_BoundContext();
    if (!c) return 0;
    const CommandSignature* sig = LNG_GetSignature(opcode);
    if (!sig) { // 42-63: reported while decoding and writing back, then the script stops
        LNG_DecodeArgs(opcode);
        LNG_StoreResults(opcode);
        LNG_EndScript(c, 1);
        return 0;
    }
    int32_t length = LNG_DecodeArgs(opcode);
    // Checked before the handler is called, so none runs on half-read arguments.
    if (length < 0) {
        std::string text = DBG_Format(DBG_BOX_TEXT_MAX, "Lang Error : Code Overrun (%d)", c->pc);
        LNG_Abort(text.c_str());
        return 0;
    }
    // Set before the call, as handlers take no parameters and learn about their command from these
    // globals and LangArg.
    LangCommandLength = length;
    LangCommandOpcode = opcode;
    LNG_GetCommandHandler(opcode)();
    LNG_StoreResults(opcode);
    // Whether the script goes on comes from the signature, not from the handler.
    return sig->cont;
}

void LNG_ResetDispatchForTests() {
    for (LangArgument& a : LangArg) a = LangArgument{};
    LangCommandLength = 0;
    LNG_ResetCommandHandlers();
    g_cmd = nullptr;
    g_cmdLimit = 0;
    g_overrun = false;
    g_cmdName = "";
}
