/*
 * Hands each traced name to one process-wide sink, empty until set, and can install a sink that
 * writes start-up marks until the first frame.
 */
#include "engine/shell/services/trace.h"

#include "platform/system/clock.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {
std::function<void(const char*)>& TraceSink() {
    static std::function<void(const char*)> sink;
    return sink;
}
} // namespace

void APP_ResetTraceForTests() {
    TraceSink() = nullptr;
}

void APP_Trace(const char* name) {
    if (auto& sink = TraceSink()) sink(name);
}

void APP_SetTraceSink(std::function<void(const char*)> sink) {
    TraceSink() = std::move(sink);
}

void APP_TraceStartupFromEnvironment() {
    const long long start = plat::StartupMarkStart();
    if (start < 0) return;
    APP_SetTraceSink([start, done = false](const char* name) mutable {
        if (done) return;
        // Written before done is set, so the mark for APP_FirstFrame itself still comes out.
        plat::WriteStartupMark(start, name);
        done = std::strcmp(name, "APP_FirstFrame") == 0;
    });
}
