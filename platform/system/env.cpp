/*
 * Reads and sets environment variables, and decides whether an attempt to launch a D-Bus session
 * bus could only fail: no address, no bus socket and no launcher to run.
 * SkipFutileSessionBusLaunch takes these inputs from the environment and, when all are missing,
 * sets a placeholder address.
 */
#include "platform/system/env.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace plat {

std::optional<std::string> GetEnvironment(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

bool SetEnvironment(std::string_view name, const std::optional<std::string>& value) {
    std::string n(name);
    // An empty string sets the variable to empty; only nullopt removes it.
    if (value) return setenv(n.c_str(), value->c_str(), 1) == 0;
    return unsetenv(n.c_str()) == 0;
}

bool SessionBusLaunchIsFutile(const char* address, const std::string& runtimeDir, const char* path,
                              const std::string& fixedBinDir) {
    if (address && *address) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!runtimeDir.empty() && fs::exists(fs::path(runtimeDir) / "bus", ec)) return false;
    auto launcherIn = [&](const std::string& dir) {
        const fs::path launcher = fs::path(dir.empty() ? "." : dir) / "dbus-launch";
        return fs::is_regular_file(launcher, ec) && access(launcher.c_str(), X_OK) == 0;
    };
    if (launcherIn(fixedBinDir)) return false;
    const std::string folders = path ? path : "";
    // An empty entry means the current folder: "/a::/b" tries /a, then ".", then /b. A null path
    // also tries the current folder once.
    for (size_t start = 0;;) {
        const size_t end = folders.find(':', start);
        if (launcherIn(folders.substr(start, end == std::string::npos ? std::string::npos : end - start)))
            return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

bool SkipFutileSessionBusLaunch() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!SessionBusLaunchIsFutile(std::getenv("DBUS_SESSION_BUS_ADDRESS"), runtime ? runtime : "",
                                  std::getenv("PATH")))
        return false;
    // With the variable now set, a later call finds an address and returns false without changing
    // it.
    return setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus", 1) == 0;
}

} // namespace plat
