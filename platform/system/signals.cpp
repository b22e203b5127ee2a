#include "platform/system/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/system/files.h"

namespace plat {
namespace {

// Set by the handler on whichever thread takes the signal, taken by the program's loop on another: a
// lock-free atomic is safe for both.
std::atomic<int> g_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The self-pipe that wakes sleeping loops: the handler writes a byte to the write end, loops watch the read
// end. Both are set once, before the handler is installed, and read from any thread.
std::atomic<int> g_wakeRead{-1};
std::atomic<int> g_wakeWrite{-1};

void Wake() {
    const int fd = g_wakeWrite.load();
    if (fd < 0) return;
    const int saved = errno;
    const char byte = 1;
    // A full pipe is awake already; nothing else can go wrong that the handler could mend.
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    errno = saved;
}

extern "C" void NoteQuit(int) {
    g_quitSignal.store(1);
    Wake();
}

void OpenWakePipe() {
    if (g_wakeRead.load() >= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_wakeRead.store(fds[0]);
    g_wakeWrite.store(fds[1]);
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
    OpenWakePipe();
    struct sigaction sa {};
    sa.sa_handler = &NoteQuit;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool TakeQuitSignal() {
    // One exchange: a signal that lands between a read and a clear would otherwise be lost.
    return g_quitSignal.exchange(0) != 0;
}

void NoteQuitSignalForTest() {
    g_quitSignal.store(1);
    Wake();
}

int QuitSignalWakeFd() {
    return g_wakeRead.load();
}

void DrainQuitSignalWake() {
    const int fd = g_wakeRead.load();
    if (fd < 0) return;
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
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
