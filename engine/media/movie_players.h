// The opening-movie player the scenes create (the full-window movie player is in mov_player.h).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/media/movie.h"
#include "platform/host/host.h"
#include "platform/media/mpeg_player.h"

// The message the opening movie's playback posts to the game window when it has something to report (the
// window passes it to default handling; the message loop polls the player instead).
constexpr plat::host::Msg kMsgMovieEvent =
    static_cast<plat::host::Msg>(static_cast<uint32_t>(plat::host::Msg::User) + 1);

// The opening MPEG movie in a child area of the game window, with its own sound.
//
// The playback is one MPEG player: it stands for the filter graph, its control, its event queue and its
// audio volume; the child view of the host is its video window.
class MpegOpeningPlayer : public DShowPlayer {
  public:
    MpegOpeningPlayer() = default;
    ~MpegOpeningPlayer() override { Release(); }
    // Plays the file of the game folder in the window: false (and the opening-playing flag clear) when the
    // file is missing or has neither a video nor a sound stream that plays.
    bool Play(const char* file, plat::host::Wnd window);
    // Reads one playback event without waiting; the completion clears the opening-playing flag and gives 1.
    int32_t IsComplete() override;

    plat::media::MpegPlayer* Playback() const { return graph_.get(); }
    plat::host::ChildView VideoWindow() const { return videoWindow_; }

  private:
    std::unique_ptr<plat::media::MpegPlayer> graph_;
    plat::host::ChildView videoWindow_ = 0;
};
