// One running copy per user, whatever folder or display it runs in: a lock file held with flock in the
// runtime folder (the holder writes there who it is, for the copies that find it taken), and a way to reach
// the running copy's main window: a Unix-domain socket in the same folder, named after the window class,
// carrying one command per connection, acknowledged once the receiver has run it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

// $XDG_RUNTIME_DIR when set, else a folder of the user's own (mode 0700) under the temporary folder, created
// on first use. "" when no safe folder is available (one that exists but is not ours or is open to others).
std::string RuntimeDirectory();

// The single-instance lock, a file "<name>.lock" in the runtime folder.
class InstanceLock {
  public:
    explicit InstanceLock(std::string name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting; true when held now (also when already held by this object).
    bool TryAcquire();
    // Keeps trying (on the current clock, sleeping between tries) until held or timeoutMs has passed.
    bool Acquire(uint32_t timeoutMs);
    bool Held() const { return fd_ >= 0; }
    void Release();

    const std::string& Name() const { return name_; }
    // Why the last try failed: 0 when another copy holds the lock, else the system's error number for a
    // lock that could not be opened at all (no safe runtime folder, a folder or another user's file in its
    // place...).
    int OpenError() const { return openError_; }
    // The lock file's path ("" without a runtime folder).
    std::string Path() const;
    // Who holds the lock, as its holder wrote it into the lock file: "process <pid>, folder <its current
    // folder>" and ", display <name>" when it has one; "" when that cannot be read.
    std::string Holder() const;

  private:
    std::string name_;
    int fd_ = -1;
    int openError_ = 0;
};

// Path of the command socket for a window class ("" without a runtime folder).
std::string WindowSocketPath(std::string_view windowClass);

// The receiving end, owned by the main window. Non-blocking: Poll handles the commands that are waiting.
class CommandListener {
  public:
    CommandListener() = default;
    ~CommandListener();
    CommandListener(const CommandListener&) = delete;
    CommandListener& operator=(const CommandListener&) = delete;

    // Starts listening for the window class. A socket left behind by a copy that has ended is replaced; a
    // live listener of another copy is left alone (false).
    bool Listen(std::string_view windowClass);
    void Stop();
    bool Listening() const { return fd_ >= 0; }

    // Accepts each waiting connection, reads its command, calls run with it, then acknowledges it. A command
    // whose sender no longer waits for the acknowledgement is dropped. Returns the number of commands run.
    int Poll(const std::function<void(uint32_t command)>& run);

  private:
    int fd_ = -1;
    std::string path_;
    uint64_t dev_ = 0;
    uint64_t ino_ = 0;
};

enum class SendResult {
    kDone,     // the running window has run the command
    kNoWindow, // nobody listens for that class
    kTimeout,  // a listener exists but did not acknowledge in time (hung or busy)
};

// Finds the running window of the class and sends it a command; waits for the acknowledgement at most
// timeoutMs (real time).
SendResult SendWindowCommand(std::string_view windowClass, uint32_t command, uint32_t timeoutMs = 2000);

// True when a window of the class is listening.
bool FindRunningWindow(std::string_view windowClass);

} // namespace plat
