// The process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

std::optional<std::string> GetEnvironment(std::string_view name);
// Sets (or with nothing, removes) a variable; true on success.
bool SetEnvironment(std::string_view name, const std::optional<std::string>& value);

// Without a session message bus, the bus library under the window and sound libraries starts one on its first
// look-up by running dbus-launch: a fork of the whole program, whose written pages then fault once more. True
// when that cannot succeed: no bus address is given (address empty), the runtime folder holds no "bus" socket
// and neither fixedBinDir nor any folder of the search path (path, ':'-separated) holds an executable
// dbus-launch.
bool SessionBusLaunchIsFutile(const char* address, const std::string& runtimeDir, const char* path,
                              const std::string& fixedBinDir = "/usr/bin");

// Where the session bus launch is futile (from the environment), names a bus socket that does not exist,
// so that the look-ups fail at once as they would have after the fork; children inherit it. True when it did.
bool SkipFutileSessionBusLaunch();

} // namespace plat
