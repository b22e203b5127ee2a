// Text files of lines (exports and reference texts): the lines' bytes as they stand, CR LF after each
// line when written; CR LF, LF or CR accepted when read.
#pragma once
#include <string>
#include <vector>

#include "platform/system/files.h"

namespace penlode {

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);
// Writes the lines whole; a link in the file's place is replaced unless told otherwise (fileio.h).
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    plat::LinkRule links = plat::LinkRule::kReplaceLink);
// Splits text at CR LF, LF or CR; a break at the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text);
// The name with the extension of its file-name part replaced by ".txt" (or ".txt" appended).
std::string TxtName(const std::string& path);

} // namespace penlode
