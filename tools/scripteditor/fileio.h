// Whole-file reads and writes of the editor. A write goes to a temporary file in the same folder and is
// renamed over the target, so a failed write leaves the old file as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace penlode {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace penlode
