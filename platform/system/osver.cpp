/*
 * Asks the kernel through uname for its names and turns the leading numbers of the release text
 * into three integers. The answer is built in a local record and handed over only when complete.
 */
#include "platform/system/osver.h"

#include <cerrno>
#include <sys/utsname.h>

#include "platform/system/debug.h"

namespace plat {

void ParseKernelRelease(const std::string& release, uint32_t& major, uint32_t& minor, uint32_t& patch) {
    uint32_t* parts[3] = {&major, &minor, &patch};
    for (uint32_t* p : parts) *p = 0;
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        if (i >= release.size() || release[i] < '0' || release[i] > '9') return;
        uint64_t v = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            // Growth stops once v reaches 0xFFFFFFFF, so even a very long run of digits cannot
            // overflow 64 bits and ends up stored as 0xFFFFFFFF.
            if (v < 0xFFFFFFFFull) v = v * 10 + static_cast<uint64_t>(release[i] - '0');
            ++i;
        }
        *parts[k] = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
        if (i >= release.size() || release[i] != '.') return;
        ++i;
    }
}

bool GetOsVersion(OsVersion& out) {
    struct utsname u;
    if (uname(&u) != 0) {
        SetLastErrorCode(errno);
        return false;
    }
    OsVersion v;
    v.sysname = u.sysname;
    v.release = u.release;
    v.version = u.version;
    v.machine = u.machine;
    ParseKernelRelease(v.release, v.major, v.minor, v.patch);
    out = std::move(v);
    return true;
}

} // namespace plat
