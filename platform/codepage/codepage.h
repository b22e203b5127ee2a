// Conversion between the double-byte code pages the data uses (932 Japanese, 936 Simplified Chinese) and
// UTF-8 or Unicode code points, through iconv; and the lead-byte test of each code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::cp {

enum class CodePage : int {
    k932 = 932,
    k936 = 936,
};

// True when the byte begins a two-byte character in the code page
// (932: 0x81-0x9F and 0xE0-0xFC; 936: 0x81-0xFE).
bool IsLeadByte(CodePage cp, uint8_t byte);

// Length of the character at pos: 2 for a lead byte followed by another byte, else 1 (0 at or past the end).
size_t CharSize(CodePage cp, std::string_view text, size_t pos);

// Code-page bytes to UTF-8. The strict form gives nothing for bytes that are not valid in the code page; the
// other replaces each bad character by U+FFFD and never fails.
std::optional<std::string> ToUtf8Strict(CodePage cp, std::string_view bytes);
std::string ToUtf8(CodePage cp, std::string_view bytes);

// UTF-8 to code-page bytes. The strict form gives nothing for invalid UTF-8 or characters the code page
// lacks; the other writes '?' for each of those.
std::optional<std::string> FromUtf8Strict(CodePage cp, std::string_view utf8);
std::string FromUtf8(CodePage cp, std::string_view utf8);

// Code-page bytes to code points and back (strict).
std::optional<std::u32string> ToUnicode(CodePage cp, std::string_view bytes);
std::optional<std::string> FromUnicode(CodePage cp, std::u32string_view text);

// One character: its code in the code page (one byte 0x00-0xFF, or lead << 8 | trail), -1 when it has none;
// and back, -1 when the code is not a character.
int32_t CodeOf(CodePage cp, char32_t ch);
int32_t CharOf(CodePage cp, uint32_t code);

} // namespace plat::cp
