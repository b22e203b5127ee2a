#include "tools/scripteditor/fileio.h"

#include "platform/system/files.h"

namespace penlode {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    auto bytes = plat::ReadWholeFile(path);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

// The person's own document: a link to it is written through, as an editor would.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return plat::WriteWholeFile(path, bytes.data(), bytes.size(), plat::PathMode::kTrusted,
                                plat::LinkRule::kWriteThrough);
}

} // namespace penlode
