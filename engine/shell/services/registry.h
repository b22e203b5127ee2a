// The engine's registry access: values under one current key path of the current user's store (the window
// position "pos_x"/"pos_y" and a few warning switches). Settings never go here; they live in CONFIG.ini.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

// Result of SYS_RegRead / SYS_RegReadString / the uncalled functions when the key path does not exist.
constexpr int32_t kRegNoKey = -1;

// Makes `path` the current key path (copied; at most 255 characters are kept).
void SYS_SetRegKey(const char* path);
// Makes "SoftWare\<name>" the current key path.
void SYS_SetRegKeySoftware(const char* name);
// No key set, as at start.
SYS_TEST_RESET(SYS_RESET_SERVICES + 6, SYS_ResetRegKeyForTests);
// The current key path ("" until one is set).
const char* SYS_GetRegKey();

// Creates or opens the current key and stores a 4-byte value: 1 on success, 0 when the value cannot be set,
// -1 when the key cannot be created.
int32_t SYS_RegWriteInt(const char* name, int32_t value);
// Reads 4 bytes into `value`: 0 on success, -1 when the key does not exist, another non-zero code when the
// value is missing or of another size (the out value is then untouched).
int32_t SYS_RegReadInt(const char* name, int32_t* value);
// Reads a value's bytes into `buf` (at most `size`; a larger value fails with the layer's code and copies
// nothing): 0 on success, -1 when the key does not exist, another non-zero code otherwise.
int32_t SYS_RegRead(const char* name, void* buf, int32_t size);

// Functions nothing in the engine calls. Each returns the store's result (0 success) or -1 when the key
// cannot be opened.
int32_t SYS_RegWriteBinary(const char* name, const void* data, int32_t size);
// Stores the text with its terminating zero.
int32_t SYS_RegWriteString(const char* name, const char* text);
// Reads a text value into out (size bytes, always terminated when size > 0); asks the size first.
int32_t SYS_RegReadString(const char* name, char* out, int32_t size);
int32_t SYS_RegDeleteValue(const char* name);

// The warning switches "256_check" and "high_check" under "SoftWare\Brindel\Velquor Fulvane\config" (the
// current key path is not changed). The read stores *value there when the store has none; both return 0 on
// success.
int32_t SYS_RegReadCheck(const char* name, int32_t* value);
int32_t SYS_RegWriteCheck(const char* name, int32_t value);
