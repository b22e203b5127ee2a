// Shift-JIS in names: a lead byte (0x81-0x9F, 0xE0-0xFC) and the trail byte after it form one character, so
// a trail byte equal to '\' or an upper-case letter is part of that character, never a separator or a letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline bool IsShiftJisLead(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

inline bool IsShiftJisTrail(uint8_t c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// The bytes of the character at i: 2 for a lead byte followed by a trail byte, else 1.
inline size_t ShiftJisCharLength(std::string_view s, size_t i) {
    return IsShiftJisLead(uint8_t(s[i])) && i + 1 < s.size() && IsShiftJisTrail(uint8_t(s[i + 1])) ? 2 : 1;
}
