#include "engine/shell/services/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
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
        timespec now{}, cpu{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec - start;
        const long long cpuNs = cpu.tv_sec * 1000000000LL + cpu.tv_nsec;
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        std::fprintf(stderr, "startup %8.1f ms %s (processor %.1f ms) %ld page faults\n", double(ns) / 1e6,
                     name, double(cpuNs) / 1e6, use.ru_minflt + use.ru_majflt);
        done = std::strcmp(name, "APP_FirstFrame") == 0;
    });
}
