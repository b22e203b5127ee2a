/*
 * Keeps settings in the profile file at path_, with booleans stored as the integers 1 and 0.
 */
#include "platform/system/profile.h"
#include "tools/fontcreator/aaeffect.h"

namespace glyphorn {

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    return plat::profile::ReadInt(path_, section, key, def);
}

// A nonzero integer of either sign reads as true; the default travels as 1 or 0 through
// ReadInteger.
bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteInteger(const std::string& section, const std::string& key, int value) const {
    return plat::profile::WriteString(path_, section, key, std::to_string(value));
}

bool IniFile::WriteBool(const std::string& section, const std::string& key, bool value) const {
    return WriteInteger(section, key, value ? 1 : 0);
}

} // namespace glyphorn
