// The players the scenes create: the full-window movie player and the opening-movie player.
#pragma once

#include <cstdint>

#include "engine/media/movie.h"
#include "platform/host/host.h"

// A full-window movie player that has no decoder yet.
class PlaceholderMoviePlayer : public MoviePlayer {
  public:
    // Keeps window and rectangle, shows "ファイルが見つかりませんでした。(<file>)" over the window and marks
    // the player ended; sets the movie-running flag, so the message loop takes its movie step, finds the
    // end and deletes the player at its next pass. Returns 0 (nothing was opened).
    int32_t Open(plat::host::Wnd window, const char* file, int32_t x, int32_t y, int32_t width,
                 int32_t height);
    int32_t Step() override;
    void Present() override;
    void Close() override;
    void Restore() override;
    int32_t AtEnd() const override;

    // What Open was given.
    plat::host::Wnd Window() const { return window_; }
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

  private:
    plat::host::Wnd window_ = plat::host::kNoWnd;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 800;
    int32_t height_ = 600;
    int32_t ended_ = 0;
};

// An opening-movie player that has no playback yet: its five playback interfaces stay empty.
class PlaceholderDShowPlayer : public DShowPlayer {
  public:
    PlaceholderDShowPlayer() = default;
    // Nothing can be played: false, and the opening-playing flag stays clear.
    bool Play(const char* file, plat::host::Wnd window);
    int32_t IsComplete() override;

    // The graph builder, media control, media event, video window and basic audio of the playback.
    void* graph = nullptr;
    void* control = nullptr;
    void* event = nullptr;
    void* videoWindow = nullptr;
    void* audio = nullptr;
};
