#include "platform/system/instance.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/system/clock.h"
#include "platform/system/debug.h"

namespace plat {
namespace {

// Every command travels as 8 bytes: this tag, then the command number (little-endian). The answer is one
// byte.
constexpr uint8_t kTag[4] = {'O', 'R', 'W', 'C'};
constexpr uint8_t kAck = 1;
// How long the receiver waits for the bytes of a connection it has accepted.
constexpr int kReceiveWaitMs = 100;

bool UsableOwnDir(const std::string& dir, bool create) {
    if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    if ((st.st_mode & 077) != 0) return false;
    return true;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int64_t MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
        .count();
}

// Reads exactly n bytes, waiting at most waitMs in all; false on end, error or time-out.
bool ReadExact(int fd, uint8_t* p, size_t n, int waitMs) {
    auto start = std::chrono::steady_clock::now();
    size_t got = 0;
    while (got < n) {
        int left = waitMs - static_cast<int>(MsSince(start));
        if (left < 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        int r = poll(&pfd, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t k = recv(fd, p + got, n - got, 0);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k <= 0) return false;
        got += static_cast<size_t>(k);
    }
    return true;
}

} // namespace

std::string RuntimeDirectory() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) {
        std::string dir(xdg);
        struct stat st;
        if (stat(dir.c_str(), &st) != 0) mkdir(dir.c_str(), 0700);
        if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
        return std::string();
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    std::string dir = base + "/orrisen-" + std::to_string(getuid());
    if (!UsableOwnDir(dir, true)) {
        SetLastErrorCode(EACCES);
        return std::string();
    }
    return dir;
}

// ---- InstanceLock ----

InstanceLock::InstanceLock(std::string name) : name_(std::move(name)) {}

InstanceLock::~InstanceLock() {
    Release();
}

std::string InstanceLock::Path() const {
    std::string dir = RuntimeDirectory();
    return dir.empty() ? std::string() : dir + "/" + name_ + ".lock";
}

bool InstanceLock::TryAcquire() {
    if (fd_ >= 0) return true;
    const std::string path = Path();
    if (path.empty()) {
        openError_ = EACCES;
        SetLastErrorCode(openError_);
        return false;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        openError_ = errno;
        SetLastErrorCode(openError_);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        openError_ = e == EWOULDBLOCK ? 0 : e;
        SetLastErrorCode(e);
        close(fd);
        return false;
    }
    openError_ = 0;
    fd_ = fd;
    // Who holds it, for a copy that finds it taken: one line, replacing an earlier holder's.
    std::string who = "process " + std::to_string(getpid());
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) who += std::string(", folder ") + cwd;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
    if (display && *display) who += std::string(", display ") + display;
    who += '\n';
    if (ftruncate(fd_, 0) == 0) {
        // A line cut short has no end, and a reader takes it as unknown.
        const ssize_t wrote = pwrite(fd_, who.data(), who.size(), 0);
        (void)wrote;
    }
    return true;
}

std::string InstanceLock::Holder() const {
    const std::string path = Path();
    if (path.empty()) return std::string();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::string();
    char buf[4200];
    const ssize_t got = pread(fd, buf, sizeof buf, 0);
    close(fd);
    if (got <= 0) return std::string();
    std::string line(buf, static_cast<size_t>(got));
    const size_t end = line.find('\n');
    // A holder still writing has not ended its line yet.
    if (end == std::string::npos) return std::string();
    line.resize(end);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return line;
}

bool InstanceLock::Acquire(uint32_t timeoutMs) {
    uint32_t start = NowMs();
    for (;;) {
        if (TryAcquire()) return true;
        if (static_cast<uint32_t>(NowMs() - start) >= timeoutMs) return false;
        Sleep(10);
    }
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

// ---- the command socket ----

std::string WindowSocketPath(std::string_view windowClass) {
    std::string dir = RuntimeDirectory();
    if (dir.empty()) return std::string();
    std::string leaf;
    for (char c : windowClass) leaf.push_back((c == '/' || c == '\0') ? '_' : c);
    return dir + "/" + leaf + ".wnd";
}

CommandListener::~CommandListener() {
    Stop();
}

bool CommandListener::Listen(std::string_view windowClass) {
    Stop();
    std::string path = WindowSocketPath(windowClass);
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) {
        SetLastErrorCode(ENAMETOOLONG);
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorCode(errno);
        return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EADDRINUSE) {
            SetLastErrorCode(errno);
            close(fd);
            return false;
        }
        // Something is there already: a live listener keeps its place; a socket nobody listens on is left
        // over from a copy that ended and is replaced. Anything that is not a socket is left alone.
        struct stat st;
        bool stale = false;
        if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (probe >= 0) {
                stale = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
                        errno == ECONNREFUSED;
                close(probe);
            }
        }
        if (!stale || unlink(path.c_str()) != 0 ||
            bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            SetLastErrorCode(EADDRINUSE);
            close(fd);
            return false;
        }
    }
    if (listen(fd, 8) != 0) {
        SetLastErrorCode(errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        dev_ = static_cast<uint64_t>(st.st_dev);
        ino_ = static_cast<uint64_t>(st.st_ino);
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void CommandListener::Stop() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    // Remove the socket only while it is still ours (a newer copy may have replaced it).
    struct stat st;
    if (lstat(path_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == dev_ &&
        static_cast<uint64_t>(st.st_ino) == ino_)
        unlink(path_.c_str());
    path_.clear();
}

int CommandListener::Poll(const std::function<void(uint32_t command)>& run) {
    if (fd_ < 0) return 0;
    int handled = 0;
    for (;;) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR) continue;
            break; // nothing more waiting (or an error: try again next time)
        }
        // Only programs of our own user may command the window.
        ucred cred{};
        socklen_t len = sizeof cred;
        bool ours = getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
        uint8_t msg[8];
        if (ours && ReadExact(c, msg, sizeof msg, kReceiveWaitMs) && std::memcmp(msg, kTag, 4) == 0) {
            uint32_t command = static_cast<uint32_t>(msg[4]) | (static_cast<uint32_t>(msg[5]) << 8) |
                               (static_cast<uint32_t>(msg[6]) << 16) | (static_cast<uint32_t>(msg[7]) << 24);
            // A sender that has stopped waiting (this copy was stopped or busy past its time) has gone on
            // as if the command had not run; running it now would surprise it.
            pollfd gone{c, POLLRDHUP, 0};
            if (poll(&gone, 1, 0) > 0 && (gone.revents & (POLLRDHUP | POLLHUP)) != 0) {
                close(c);
                continue;
            }
            if (run) run(command);
            ++handled;
            uint8_t ack = kAck;
            send(c, &ack, 1, MSG_NOSIGNAL);
        }
        close(c);
    }
    return handled;
}

SendResult SendWindowCommand(std::string_view windowClass, uint32_t command, uint32_t timeoutMs) {
    sockaddr_un addr;
    if (!MakeAddress(WindowSocketPath(windowClass), addr)) return SendResult::kNoWindow;
    auto start = std::chrono::steady_clock::now();
    int fd = -1;
    for (;;) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return SendResult::kNoWindow;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        int e = errno;
        close(fd);
        fd = -1;
        if (e != EAGAIN && e != EINTR) return SendResult::kNoWindow; // no socket, or nobody listening
        // The listener's queue is full: it is busy; try again until the time is up.
        if (MsSince(start) >= static_cast<int64_t>(timeoutMs)) return SendResult::kTimeout;
        RealClock().Sleep(5);
    }
    uint8_t msg[8] = {kTag[0],
                      kTag[1],
                      kTag[2],
                      kTag[3],
                      static_cast<uint8_t>(command),
                      static_cast<uint8_t>(command >> 8),
                      static_cast<uint8_t>(command >> 16),
                      static_cast<uint8_t>(command >> 24)};
    size_t sent = 0;
    while (sent < sizeof msg) {
        ssize_t k = send(fd, msg + sent, sizeof msg - sent, MSG_NOSIGNAL);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (MsSince(start) >= static_cast<int64_t>(timeoutMs)) break;
            continue;
        }
        if (k <= 0) break;
        sent += static_cast<size_t>(k);
    }
    if (sent < sizeof msg) {
        close(fd);
        return SendResult::kTimeout;
    }
    int left = static_cast<int>(static_cast<int64_t>(timeoutMs) - MsSince(start));
    uint8_t ack = 0;
    bool ok = left > 0 && ReadExact(fd, &ack, 1, left) && ack == kAck;
    close(fd);
    return ok ? SendResult::kDone : SendResult::kTimeout;
}

bool FindRunningWindow(std::string_view windowClass) {
    sockaddr_un addr;
    if (!MakeAddress(WindowSocketPath(windowClass), addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool found = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 || errno == EAGAIN;
    close(fd);
    return found;
}

} // namespace plat
