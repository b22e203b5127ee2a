// Code-page conversion of script lines (through platform/codepage): Shift-JIS (932) and GBK (936), and
// the 936 <-> UTF-8 pair the form shows and edits lines with. Every function converts one character at a
// time: a character the target lacks, or bytes that are no character of the source, become "?" (U+FFFD when
// decoding for display) while the rest converts. Input ends at its first zero byte.
#pragma once
#include <string>

namespace penlode {

std::string JisToGbk(const std::string& text);
std::string GbkToJis(const std::string& text);

// 936 bytes to UTF-8 for display; undecodable bytes show as U+FFFD.
std::string GbkToUtf8(const std::string& text);
// UTF-8 to 936 bytes; characters 936 lacks become "?".
std::string Utf8ToGbk(const std::string& utf8);

} // namespace penlode
