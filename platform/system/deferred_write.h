// Files written behind the caller: a region handed over is copied at once and written later on one writer
// thread, so no caller waits for a disk. The writer gathers what is pending for each file and replaces the
// file whole (WriteFileRegions: a temporary file, then a rename) at most once per interval; a flush writes
// everything at once and waits for it. A crash loses at most the last interval, never the file.
//
// A hand-over does not wake the writer (a wake is a system call on the caller's thread, which may be a frame
// loop): the writer looks for work once an interval, so a region reaches the disk within about one interval.
// A name given absolute is taken as it stands, without asking the system for the current folder.
//
// A write that fails is kept as a failure record for the caller's thread to take and report; the writer
// itself shows nothing. What a timed write could not write (a full disk) stays pending and goes with the
// next region handed over for that file, or with the next flush; a flush that fails gives it up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

constexpr int kDeferredWriteIntervalMs = 500;

// Hands over n bytes to be written at the offset of the file (a name in the program's own trusted form,
// taken relative to the current folder as it is now). The regions are written in the order handed over; one
// at the same place and of the same size as one still pending takes that one's place in memory.
void DeferFileRegion(std::string_view name, uint64_t offset, const void* data, size_t n);

// Writes everything pending now and waits until it is on disk; false when a write failed.
bool FlushDeferredWrites();

// The shortest time between two writes (kDeferredWriteIntervalMs unless changed; tests shorten it).
void SetDeferredWriteInterval(int ms);

// A write that failed: the file's path as written and the system's error number.
struct DeferredWriteFailure {
    std::string path;
    int error = 0;
};
// Whether failures wait to be taken (cheap; for a frame loop to ask every frame).
bool HasDeferredWriteFailures();
std::vector<DeferredWriteFailure> TakeDeferredWriteFailures();

// Flushes and ends the writer thread (it starts again when something is handed over).
void StopDeferredWriter();

} // namespace plat
