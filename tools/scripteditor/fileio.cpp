/*
 * Thin wrappers over the plat file calls: a read moves the bytes into `out`, or returns false and
 * leaves `out` as it was.
 */
#include "tools/scripteditor/fileio.h"

namespace penlode {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    auto bytes = plat::ReadWholeFile(path);
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, plat::LinkRule links) {
    return plat::WriteWholeFile(path, bytes.data(), bytes.size(), plat::PathMode::kTrusted, links);
}

} // namespace penlode
