// The process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

std::optional<std::string> GetEnvironment(std::string_view name);
// Sets (or with nothing, removes) a variable; true on success.
bool SetEnvironment(std::string_view name, const std::optional<std::string>& value);

} // namespace plat
