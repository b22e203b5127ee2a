// Compiled-script (.sdt) layout constants and the command signature table.
// Dependency-free: shared by the engine's command decoder and the script editor.
#pragma once
#include <cstdint>

// File header: int16 76, int16 70, int32 total size, 256 int32 block entries, then the code.
enum {
    SDT_MAGIC0 = 0x4C,
    SDT_MAGIC1 = 0x00,
    SDT_MAGIC2 = 0x46,
    SDT_MAGIC3 = 0x00,
    SDT_SIZE_OFFSET = 4,
    SDT_BLOCK_OFFSET = 8,
    SDT_BLOCK_COUNT = 256,
    SDT_CODE_OFFSET = 1032,
};

// Commands occupy opcodes 64-297; below 64 lie the machine's own instructions.
enum {
    LNG_CMD_FIRST = 64,
    LNG_CMD_LAST = 297,
    LNG_CMD_COUNT = 234,
    LNG_SIG_ARGS = 15,
};

// Argument type codes of a signature row.
enum {
    LNG_ARG_END = 0,
    LNG_ARG_BYTE = 1,
    LNG_ARG_VALUE = 2,  // uint8 kind; kind 2: uint8 length + text, else int32
    LNG_ARG_TEXT8 = 3,  // uint8 length + text
    LNG_ARG_TEXT16 = 4, // uint16 length + text
    LNG_ARG_REG = 5,
    LNG_ARG_COND = 6, // uint8 register, uint8 operator, value
    LNG_ARG_ADD = 7,
    LNG_ARG_CNT = 8,  // uint16
    LNG_ARG_VCNT = 9, // uint16
};

// Opcodes of the message and choice commands.
enum {
    LNG_OP_SETMESSAGE = 197,
    LNG_OP_SETMESSAGE2 = 198,
    LNG_OP_SETMESSAGEEX = 199,
    LNG_OP_SETCHIPMESSAGE = 200,
    LNG_OP_ADDMESSAGE = 201,
    LNG_OP_ADDMESSAGE2 = 202,
    LNG_OP_SETSELECTMES = 206,
    LNG_OP_SETSELECTMESEX = 207,
    LNG_OP_SETSELECT = 208,
};

// One row: argument types (first 0 ends the list), continue flag, count of omissible trailing arguments.
struct CommandSignature {
    uint8_t args[LNG_SIG_ARGS];
    uint8_t cont;
    uint8_t omit;
};

extern const CommandSignature LNG_CommandSignatures[LNG_CMD_COUNT];
extern const char* const LNG_CommandNames[LNG_CMD_COUNT];

// The row of a command opcode, or nullptr outside 64-297.
const CommandSignature* LNG_GetSignature(int opcode);
// The name of a command opcode, or nullptr outside 64-297.
const char* LNG_GetCommandName(int opcode);
