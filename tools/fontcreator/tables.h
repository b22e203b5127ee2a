// The glyph lists Glyphorn reads: "gbk.tbl" (one line per full-width glyph number in the engine's order, the
// character's two code page 936 bytes, or empty for filler numbers and codes 936 has no character for) and
// "ascii.tbl" (0x21-0x7E, then the space). Lines end in LF.
#pragma once

#include <string>

namespace glyphorn {

std::string BuildFullTable();
std::string BuildHalfTable();

} // namespace glyphorn
