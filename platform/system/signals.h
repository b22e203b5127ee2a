// Process signals every program sets up at start: a write over the file-size limit fails like any other
// failed write instead of ending the process, and a request to end (SIGTERM, SIGINT) is noted so that the
// program's own loop can run its orderly quit.
#pragma once

#include <cstdint>
#include <string_view>

namespace plat {

// Ignores SIGXFSZ: a write past the file-size limit then fails with EFBIG and the old file stays.
void IgnoreFileSizeSignal();

// Notes SIGTERM and SIGINT from here on instead of ending the process at once.
void CatchQuitSignals();
// True once (and clears it) when a quit signal has arrived since the last call.
bool TakeQuitSignal();
// Raises the note as a signal would (for tests): the wake-up below included.
void NoteQuitSignalForTest();
// A descriptor that turns readable when a quit signal arrives, so that a loop waiting in poll() or in an
// event loop's socket notifier wakes up (-1 until CatchQuitSignals). It stays readable until drained.
int QuitSignalWakeFd();
// Empties the wake-up descriptor (the note that TakeQuitSignal reads is not touched).
void DrainQuitSignalWake();

// Removes the temporary files our whole-file writes leave behind when a process ends in the middle of one
// (".<name>.<16 hex digits>~"), in the one folder given, when they were last written before `beforeNs`
// (nanoseconds since 1970). Only regular files and links of that exact pattern go; a link is removed
// itself. Returns how many were removed.
int RemoveLeftoverTempFiles(std::string_view folder, int64_t beforeNs);
// The current time in the same nanoseconds.
int64_t WallClockNs();

} // namespace plat
