// The start-up random table, the integer expression evaluator of inline script operands, and a few
// small system helpers.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

// 65,536 successive draws of the engine's one generator, filled once at start-up.
constexpr int RAND_TABLE_SIZE = 65536;
extern int32_t RandTable[RAND_TABLE_SIZE];
void SYS_InitRandTable();
// RandTable all zero, as before start-up fills it.
SYS_TEST_RESET(SYS_RESET_SERVICES + 4, SYS_ResetRandTableForTests);

// Evaluates "+ - * / %" over decimal and "0x" hexadecimal numbers with "[...]" groups; the value of the
// longest well-formed beginning. At most 255 characters are read; groups nest at most 64 deep. Division and
// remainder by zero give 0; arithmetic wraps modulo 2^32.
int SYS_EvalExpr(const char* text);
// Hexadecimal digits (either case) to a value: "" gives 0, any other character makes the result 0.
int SYS_ParseHex(const char* digits);
// Remainder in 0..|b|-1 of a (of -a when b is negative); 0 when b is 0.
int SYS_Modulo(int a, int b);

// The first of the program's own top-level windows titled like a volume control, or 0.
uintptr_t SYS_FindVolumeWindow();
// Brings the window to the front.
void SYS_ForceForeground(uintptr_t window);
