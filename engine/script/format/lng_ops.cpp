/*
 * Tells how many bytes one of the machine's own instructions takes, so that a walk of the code can
 * step to the next. The table is indexed by opcode and answers for instructions of fixed size; the
 * two of variable size are measured from their own length operand. Both ways check the result
 * against the bytes left.
 */
#include "engine/script/format/lng_ops.h"

// The row's place is its opcode, so rows must not be moved. A fixed length is 2 opcode bytes plus
// the operands: IfV "RCVT" is 2 + 1 + 1 + 4 + 4 = 12.
const LangBaseLayout LNG_BaseLayouts[kLangBaseCount] = {
    {"Start", "", -1},        {"End", "", 2},           {"MovR", "RR", 4},  {"MovV", "RV", 7},
    {"Swap", "RR", 4},        {"Rand", "R", 3},         {"IfR", "RCRT", 9}, {"IfV", "RCVT", 12},
    {"IfElseR", "RCRTT", 13}, {"IfElseV", "RCVTT", 16}, {"Loop", "RT", 7},  {"Goto", "T", 6},
    {"Inc", "R", 3},          {"Dec", "R", 3},          {"Not", "R", 3},    {"Neg", "R", 3},
    {"AddR", "RR", 4},        {"AddV", "RV", 7},        {"SubR", "RR", 4},  {"SubV", "RV", 7},
    {"MulR", "RR", 4},        {"MulV", "RV", 7},        {"DivR", "RR", 4},  {"DivV", "RV", 7},
    {"ModR", "RR", 4},        {"ModV", "RV", 7},        {"AndR", "RR", 4},  {"AndV", "RV", 7},
    {"OrR", "RR", 4},         {"OrV", "RV", 7},         {"XorR", "RR", 4},  {"XorV", "RV", 7},
    {"Calc", "RN", 0},        {"Pusha", "", 2},         {"Popa", "", 2},    {"Call", "B", 3},
    {"Ret", "", 2},           {"Wait", "N", 4},         {"TWait", "N", 4},  {"Run", "", 2},
    {"SLoad", "L", 0},
};

int32_t LNG_BaseLength(int32_t opcode, const uint8_t* at, int64_t left) {
    if (opcode < 1 || opcode >= kLangBaseCount || opcode == 41 || !at) return -1;
    const LangBaseLayout& l = LNG_BaseLayouts[opcode];
    // Only Calc and SLoad, with length 0, get past this line; Start with its -1 was refused above.
    if (l.length > 0) return left >= l.length ? l.length : -1;
    if (opcode == 32) { // Calc: opcode, register, int16 length, tokens
        if (left < 5) return -1;
        // The length is signed: bytes FF FF mean -1 and are refused below, as adding them would
        // give a wrong step.
        int32_t n = int16_t(uint16_t(at[3] | at[4] << 8));
        if (n < 0 || left < int64_t(n) + 5) return -1;
        return n + 5;
    }
    // SLoad: opcode, uint8 length, name bytes
    if (left < 3) return -1;
    int32_t n = at[2];
    return left >= int64_t(n) + 3 ? n + 3 : -1;
}
