// The operating system's version, from the kernel (uname).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct OsVersion {
    uint32_t major = 0; // kernel release numbers: "6.1.0-13-amd64" gives 6, 1, 0
    uint32_t minor = 0;
    uint32_t patch = 0;
    std::string sysname; // "Linux"
    std::string release; // the whole release text
    std::string version; // the kernel's version text ("#1 SMP PREEMPT_DYNAMIC ...")
    std::string machine; // "x86_64"
};

// Fills the record; false (record unchanged) when the kernel cannot be asked.
bool GetOsVersion(OsVersion& out);

// Reads the leading "major.minor.patch" numbers of a release text; missing numbers are 0.
void ParseKernelRelease(const std::string& release, uint32_t& major, uint32_t& minor, uint32_t& patch);

} // namespace plat
