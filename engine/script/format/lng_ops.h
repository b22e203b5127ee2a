// Layouts of the machine's own instructions (opcodes 0-40): name, operand kinds and length in bytes.
// Shared by the bytecode machine, the debug listing and the test assembler.
#pragma once

#include <cstdint>

constexpr int kLangBaseCount = 41;
constexpr int kLangFirstCommand = 42; // opcodes from here on go to the command dispatcher

// Operand kinds, one character each, in encoding order behind the uint16 opcode:
//   'R' uint8 register, 'V' int32 value, 'T' int32 code offset, 'B' uint8 block, 'C' uint8 comparison,
//   'N' int16, 'L' uint8 length of the name bytes that follow.
struct LangBaseLayout {
    const char* name;
    const char* operands;
    // Fixed length in bytes; 0 when the length follows from a length operand (Calc: n + 5, SLoad: n + 3);
    // -1 for the opcodes that are no instruction.
    int8_t length;
};

extern const LangBaseLayout LNG_BaseLayouts[kLangBaseCount];

// The length of the base instruction (opcode 1-40) whose bytes start at `at`, when all of it lies within
// the `left` bytes from there; -1 when it does not, or for an opcode that is no base instruction.
int32_t LNG_BaseLength(int32_t opcode, const uint8_t* at, int64_t left);

// The scripts' comparison operators 0-5 (<, <=, >, >=, ==, !=); any other operator is false.
inline bool LNG_Compare(int32_t a, int32_t op, int32_t b) {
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
        return false;
    }
}
