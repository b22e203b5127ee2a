// Whole-file reads and writes of the editor. A write goes to a temporary file in the same folder and is
// renamed over the target, so a failed write leaves the old file as it was.
//
// A link in the target's place is replaced by the new file and what it names is left alone: the copy of the
// last save, the kept changes and the batch exports are the editor's own files, whose names it makes beside
// the script. Only a file the person named (the script they opened, an export name they chose) is written
// through a link, as an editor writes its document: those calls pass plat::LinkRule::kWriteThrough.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/files.h"

namespace penlode {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                    plat::LinkRule links = plat::LinkRule::kReplaceLink);

} // namespace penlode
