// The full-window movie player and the opening-movie player as the message loop drives them.
//
// The scenes create a player when a movie starts; the message loop then steps the movie instead of running
// game frames and deletes the player at its end or when the player may cut it short.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "engine/shell/services/test_reset.h"

class MoviePlayer {
  public:
    virtual ~MoviePlayer() = default;
    // Decodes the next frame; non-zero when one is ready to show.
    virtual int32_t Step() = 0;
    // Shows the frame Step made ready.
    virtual void Present() = 0;
    // Closes file, buffers and surfaces.
    virtual void Close() = 0;
    // Repaints the player's area (the window was painted).
    virtual void Restore() = 0;
    // Set once the file is exhausted.
    virtual int32_t AtEnd() const = 0;
};

class DShowPlayer {
  public:
    // Deleting the player releases its playback (Release).
    virtual ~DShowPlayer() { Release(); }
    // 1 once the movie has ended (clears the playing flag).
    virtual int32_t IsComplete() = 0;
    // Releases the playback a player registered with SetRelease, once.
    void Release() {
        if (release_) {
            auto release = std::move(release_);
            release_ = nullptr;
            release();
        }
    }

  protected:
    // What releasing the playback takes (a player registers it when its playback is built).
    void SetRelease(std::function<void()> release) { release_ = std::move(release); }

  private:
    std::function<void()> release_;
};

// The running players (owned; null when none) and their flags: the movie-running flag is set while a
// full-window movie runs, the opening flag while the opening movie plays.
extern MoviePlayer* MovieWindowPlayer;
extern DShowPlayer* OpeningPlayer;
extern int32_t MovieRunning;
extern int32_t OpeningPlaying;
// No player and both flags clear (a running player is deleted).
SYS_TEST_RESET(SYS_RESET_MEDIA + 1, MOV_ResetPlayersForTests);
