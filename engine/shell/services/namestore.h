// The hero's five name texts (family name, given name, their readings, nickname), in code page 936, at most
// 12 bytes each. A plain store until the message window keeps them.
#pragma once

#include <cstdint>

constexpr int kNameCount = 5;
constexpr int kNameBytes = 16; // 12 bytes of text, the terminator and spare

enum NameIndex : int {
    NAME_FAMILY = 0,
    NAME_GIVEN = 1,
    NAME_FAMILY_READING = 2,
    NAME_GIVEN_READING = 3,
    NAME_NICK = 4
};

// The text of name i ("" for an index out of range).
const char* NAM_Get(int32_t i);
// Stores at most 12 bytes of text (cut on a character boundary); nothing for an index out of range.
void NAM_Set(int32_t i, const char* text);
void NAM_ClearAll();
