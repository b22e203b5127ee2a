#include "engine/shell/services/trace.h"

#include "platform/system/clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
std::function<void(const char*)>& TraceSink() {
    static std::function<void(const char*)> sink;
    return sink;
}
} // namespace

void APP_Trace(const char* name) {
    if (auto& sink = TraceSink()) sink(name);
}

void APP_SetTraceSink(std::function<void(const char*)> sink) {
    TraceSink() = std::move(sink);
}

void APP_TraceStartupFromEnvironment() {
    const char* t0 = std::getenv("ORR_STARTUP_T0");
    if (!t0 || !*t0) return;
    const long long start = std::atoll(t0);
    APP_SetTraceSink([start, done = false](const char* name) mutable {
        if (done) return;
        plat::WriteStartupMark(start, name);
        done = std::strcmp(name, "APP_FirstFrame") == 0;
    });
}
