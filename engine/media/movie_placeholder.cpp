/*
 * Refuses to play an opening movie, whatever file is asked for.
 */
#include "engine/media/movie_placeholder.h"

bool PlaceholderDShowPlayer::Play(const char*, plat::host::Wnd) {
    return false;
}
