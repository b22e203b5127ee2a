// The opening-movie player the scenes create (the full-window movie player is in mov_player.h).
#pragma once

#include <cstdint>

#include "engine/media/movie.h"
#include "platform/host/host.h"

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
