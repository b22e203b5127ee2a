/*
 * Describes the base script commands in a table and evaluates the numbered comparisons between two
 * signed values.
 */
#include "engine/script/lng_ops.h"

// Positive sizes are 2 plus the operand widths: 1 for R, C or B, 2 for N, 4 for V or T. IfV with
// "RCVT" is thus 2+1+1+4+4 = 12. Start, Calc and SLoad hold -1 or 0 instead, so don't add those to
// a position as a length.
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

bool LNG_Compare(int32_t a, int32_t op, int32_t b) {
    switch (op) {
    case 0:
        return a < b;
    case 1:
        return a <= b;
    case 2:
        return a > b;
    case 3:
        return a >= b;
    case 4:
        return a == b;
    case 5:
        return a != b;
    default:
        // An op outside 0 to 5 makes the condition false.
        return false;
    }
}
