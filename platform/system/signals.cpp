#include "platform/system/signals.h"

#include <csignal>
#include <ctime>

#include <string>

#include "platform/system/files.h"

namespace plat {
namespace {

volatile std::sig_atomic_t g_quitSignal = 0;

extern "C" void NoteQuit(int) {
    g_quitSignal = 1;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// ".<leaf>.<16 lower-case hex digits>~" with a leaf of at least one byte.
bool IsOurTempName(std::string_view name) {
    constexpr size_t kTail = 1 + 16 + 1; // ".", the digits, "~"
    if (name.size() < 1 + 1 + kTail || name[0] != '.' || name.back() != '~') return false;
    const std::string_view tail = name.substr(name.size() - kTail);
    if (tail[0] != '.') return false;
    for (size_t i = 1; i <= 16; ++i)
        if (!IsHex(tail[i])) return false;
    return true;
}

} // namespace

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void CatchQuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = &NoteQuit;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool TakeQuitSignal() {
    if (!g_quitSignal) return false;
    g_quitSignal = 0;
    return true;
}

void NoteQuitSignalForTest() {
    g_quitSignal = 1;
}

int RemoveLeftoverTempFiles(std::string_view folder, int64_t beforeNs) {
    const std::string base = folder.empty() ? std::string(".") : std::string(folder);
    std::optional<std::vector<DirEntry>> entries = ListDirectory(base);
    if (!entries) return 0;
    int removed = 0;
    for (const DirEntry& e : *entries) {
        const FileAttributes& a = e.attributes;
        if (!IsOurTempName(e.name) || !(a.regular || a.symlink) || a.mtimeNs >= beforeNs) continue;
        if (DeleteFile(base + "/" + e.name)) ++removed;
    }
    return removed;
}

int64_t WallClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace plat
