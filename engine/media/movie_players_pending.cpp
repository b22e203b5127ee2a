// Replaced by the full-window movie player and the MPEG opening player.
#include "engine/media/movie_players.h"

#include "engine/shell/services/dbg.h"

// Until then the full-window player has no decoder: it reports its file as missing and ends at once; and
// the opening player never plays.
int32_t PlaceholderMoviePlayer::Open(plat::host::Wnd window, const char* file, int32_t x, int32_t y,
                                     int32_t width, int32_t height) {
    window_ = window;
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    DBG_AviWarning(window, "ファイルが見つかりませんでした。(%s)", file ? file : "");
    ended_ = 1;
    MovieRunning = 1;
    return 0;
}
int32_t PlaceholderMoviePlayer::Step() {
    return 0;
}
void PlaceholderMoviePlayer::Present() {}
void PlaceholderMoviePlayer::Close() {}
void PlaceholderMoviePlayer::Restore() {}
int32_t PlaceholderMoviePlayer::AtEnd() const {
    return ended_;
}

bool PlaceholderDShowPlayer::Play(const char*, plat::host::Wnd) {
    return false;
}
int32_t PlaceholderDShowPlayer::IsComplete() {
    return 1;
}
