// A real program started by a test: its signal handlers, its end and its exit code.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tk {

// Checks again every 10 ms until the check holds (true) or ms have passed (false).
bool WaitFor(const std::function<bool()>& check, int ms);

// A copy of a program started with the test's environment, killed if the test leaves it running.
class ChildProcess {
  public:
    // argv[0] is the name the program is given; Pid() is -1 when it could not be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    pid_t Pid() const { return pid_; }
    // Whether it has a handler of its own for the signal (the caught mask of its status file).
    bool Catches(int sig) const;
    // Waits up to ms for its end (0: looks once); true once it has ended.
    bool WaitExit(int ms);
    bool Exited() const { return exited_; }
    // The exit code once it has ended, -1 when a signal ended it.
    int ExitCode() const { return exitCode_; }
    // The signal that ended it, 0 when it exited.
    int TermSignal() const { return termSignal_; }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    int termSignal_ = 0;
};

// Starts the program, waits until it catches the signal (its window may still be coming up), sends it and
// waits for the end: "" when it exited with code 0, else what went wrong.
std::string EndsNormallyOnSignal(const std::string& program, const std::vector<std::string>& argv, int sig,
                                 int ms);

} // namespace tk
