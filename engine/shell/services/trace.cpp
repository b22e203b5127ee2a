#include "engine/shell/services/trace.h"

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

void APP_SetTraceSink(std::function<void(const char*)> sink) { TraceSink() = std::move(sink); }
