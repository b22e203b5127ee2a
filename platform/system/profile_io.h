// File access shared by the profile and registry stores, over the platform's file functions: the one path
// resolver, whole reads, and whole writes (temporary file and rename), so a store is never left half-written.
#pragma once

#include <string>
#include <string_view>

namespace plat::profile::store {

// The file system path of a name as the program writes it (the platform's resolver, trusted mode).
std::string Resolve(const std::string& name);
bool CanRead(const std::string& path);
// Reads the whole file; false when it cannot be opened.
bool ReadWhole(const std::string& path, std::string* out);
// Writes the file whole or not at all; missing folders are not created.
bool WriteWhole(const std::string& path, const std::string& data);
// The same, creating the missing folders of the path first.
bool WriteWholeMakingFolders(const std::string& path, const std::string& data);
// Section, key and value names compare as stored files expect: ASCII letters without case, other bytes
// exactly.
bool SameName(std::string_view a, std::string_view b);

} // namespace plat::profile::store
