/*
 * Starts a program and follows it by polling: its end through a waitpid that does not block, its
 * signal handlers through the Linux proc file system. The end is recorded once, and the later
 * answers and the destructor rely on that record. EndsNormallyOnSignal runs the whole sequence and
 * reports the first step that fails.
 */
#include "testkit/platform/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace tk {

bool WaitFor(const std::function<bool()>& check, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!check()) {
        // The deadline is looked at only after a failed check, so the check runs at least once
        // even when ms is 0.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& argv) {
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    // The pointers lead into copies, which must stay unchanged until posix_spawn returns.
    for (std::string& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), exited_(other.exited_), exitCode_(other.exitCode_), termSignal_(other.termSignal_) {
    // Otherwise both objects would kill and reap the same child.
    other.pid_ = -1;
}

ChildProcess::~ChildProcess() {
    // A child whose end was recorded is already reaped, and its id may belong to another process
    // by now.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::Catches(int sig) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

bool ChildProcess::WaitExit(int ms) {
    if (pid_ <= 0) return false;
    // Asking exited_ first matters because waitpid succeeds only once for an ended child.
    return exited_ || WaitFor(
                          [&] {
                              int st = 0;
                              if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
                              exited_ = true;
                              exitCode_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                              termSignal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
                              return true;
                          },
                          ms);
}

std::string EndsNormallyOnSignal(const std::string& program, const std::vector<std::string>& argv, int sig,
                                 int ms) {
    ChildProcess child(program, argv);
    if (child.Pid() <= 0) return "not started";
    // Sent before the handler is in place, the signal would take its default action. Polling
    // WaitExit(0) too stops the wait early if the program ends by itself.
    if (!WaitFor([&] { return child.Catches(sig) || child.WaitExit(0); }, ms))
        return "never caught the signal";
    if (child.Exited()) return "ended before the signal";
    kill(child.Pid(), sig);
    if (!child.WaitExit(ms)) return "still running after the signal";
    if (child.TermSignal() != 0) return "ended by signal " + std::to_string(child.TermSignal());
    if (child.ExitCode() != 0) return "exit code " + std::to_string(child.ExitCode());
    return "";
}

} // namespace tk
