/*
 * Sends debug text to an installed sink or else to stderr, and keeps a per-thread error number.
 * The sink lives behind one mutex, while the echo flag is a separate atomic that matters only when
 * no sink is installed.
 */
#include "platform/system/debug.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace plat {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
DebugSink& Sink() {
    static DebugSink sink;
    return sink;
}
thread_local int t_lastError = 0;
std::atomic<bool> g_echo{true};

} // namespace

void DebugOutput(std::string_view text) {
    // Copied under the lock but called outside it, so a sink may itself call SetDebugSink without
    // deadlocking.
    DebugSink sink;
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(text);
        return;
    }
    if (!g_echo.load()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void SetDebugEcho(bool on) {
    g_echo.store(on);
}

bool DebugEcho() {
    return g_echo.load();
}

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    DebugSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

ScopedDebugCapture::ScopedDebugCapture() {
    // The lambda holds this, so nested captures must end in reverse order, or a finished one would
    // be installed again.
    previous_ = SetDebugSink([this](std::string_view t) { text_.append(t); });
}

ScopedDebugCapture::~ScopedDebugCapture() {
    SetDebugSink(std::move(previous_));
}

int LastErrorCode() {
    return t_lastError;
}
void SetLastErrorCode(int code) {
    t_lastError = code;
}

std::string ErrorText(int code) {
    if (code == 0) return "no error";
    char buf[256];
    buf[0] = 0;
    // The GNU form returns a pointer that may or may not be buf.
    const char* s = strerror_r(code, buf, sizeof buf);
    return s ? std::string(s) : std::string("error ") + std::to_string(code);
}

} // namespace plat
