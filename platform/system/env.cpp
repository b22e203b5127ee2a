#include "platform/system/env.h"

#include <cstdlib>

namespace plat {

std::optional<std::string> GetEnvironment(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

bool SetEnvironment(std::string_view name, const std::optional<std::string>& value) {
    std::string n(name);
    if (value) return setenv(n.c_str(), value->c_str(), 1) == 0;
    return unsetenv(n.c_str()) == 0;
}

} // namespace plat
