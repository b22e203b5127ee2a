/*
 * Gives the stores one way to name, read and replace a file, by passing the work to the platform's
 * file functions, and one rule for comparing names. Only Resolve changes a path; the other
 * functions use it as given.
 */
#include "platform/system/profile_io.h"

#include "platform/system/files.h"

namespace plat::profile::store {

std::string Resolve(const std::string& name) {
    std::optional<std::string> p = plat::ResolvePath(name, plat::PathMode::kTrusted);
    // A name the resolver gives no path for is used as it stands.
    return p ? *p : name;
}

bool CanRead(const std::string& path) {
    return plat::FileExists(path);
}

bool ReadWhole(const std::string& path, std::string* out) {
    std::optional<std::vector<uint8_t>> bytes = plat::ReadWholeFile(path);
    if (!bytes) return false;
    out->assign(bytes->begin(), bytes->end());
    return true;
}

bool WriteWhole(const std::string& path, const std::string& data) {
    return plat::WriteWholeFile(path, data.data(), data.size());
}

bool WriteWholeMakingFolders(const std::string& path, const std::string& data) {
    // Starts at 1 to pass over a root '/': "/a/b/f" checks "/a", then "/a/b", and leaves out the
    // file name.
    for (size_t pos = 1; (pos = path.find('/', pos)) != std::string::npos; ++pos) {
        std::string folder = path.substr(0, pos);
        if (!plat::DirectoryExists(folder) && !plat::CreateDirectory(folder)) return false;
    }
    return WriteWhole(path, data);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

} // namespace plat::profile::store
