// Replaced by the MPEG opening player.
#include "engine/media/movie_players.h"

// Until then the opening player never plays.
bool PlaceholderDShowPlayer::Play(const char*, plat::host::Wnd) {
    return false;
}
int32_t PlaceholderDShowPlayer::IsComplete() {
    return 1;
}
