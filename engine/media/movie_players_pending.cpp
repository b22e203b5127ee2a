#include "engine/media/movie_players.h"

#include "engine/shell/services/dbg.h"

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

bool PlaceholderDShowPlayer::Play(const char*, plat::host::Wnd) {
    return false;
}
