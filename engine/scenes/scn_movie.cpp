// Movies by size: the file of each kind at the configured movie size, its place on the screen and its music,
// the keys that may cut it short, and its end.
//
// The message loop owns the running player (MovieWindowPlayer): it steps the player and deletes it at the
// movie's end or when the movie is cut short, clearing the pointer, so "the current movie" here is always
// that pointer and never a freed object.
#include <cstdio>

#include "engine/media/movie.h"
#include "engine/media/mov_player.h"
#include "engine/media/movie_players.h"
#include "engine/media/sound.h"
#include "engine/scenes/scn_movie.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/syssave.h"

namespace {

struct MovieFile {
    const char* name[3]; // by movie size 0, 1, 2 (endings fill "%02d" with their number)
    int32_t x, y, w, h;
    int32_t music; // -1: none
};

const MovieFile kMovieFiles[4] = {
    {{"VQX_OP_480x272_2M.avi", "VQX_OP_640x352_4M.avi", "VQX_OP_800x448_5M.avi"}, 0, 76, 800, 448, 0},
    {{"VQX_ED_%02d_640_1_5M.avi", "VQX_ED_%02d_640_1_5M.avi", "VQX_ED_%02d_800_3M.avi"}, 0, 0, 800, 600, 50},
    {{"VQX_TR_480x360_2M.avi", "VQX_TR_640x480_4M.avi", "VQX_TR_800x600_5M.avi"}, 0, 0, 800, 600, 99},
    {{"Brindel_480x360_2M.avi", "Brindel_640x480_4M.avi", "Brindel_800x600_5M.avi"}, 0, 0, 800, 600, -1},
};

// Game flags that let a key cut a movie short.
constexpr int32_t kFlagOpeningSkip = 98;
constexpr int32_t kFlagTrailerSkip = 99;
constexpr int32_t kFlagEndingSkip = 80;

int32_t MovieSize() {
    const int32_t lv = SysConfig.mov_lv;
    return lv == 1 || lv == 2 ? lv : 0;
}

// Closes and forgets a player that is still held, so that a new one never leaks the old.
void DropMoviePlayer() {
    if (!MovieWindowPlayer) return;
    MovieWindowPlayer->Close();
    delete MovieWindowPlayer;
    MovieWindowPlayer = nullptr;
}

void PlayMpg(const char* file) {
    delete OpeningPlayer;
    OpeningPlayer = nullptr;
    auto* player = new MpegOpeningPlayer();
    OpeningPlayer = player;
    // A player that cannot play would never be polled (the opening-playing flag stays clear), so it goes now.
    if (!player->Play(file, MainWindow)) {
        delete OpeningPlayer;
        OpeningPlayer = nullptr;
    }
}

} // namespace

void SCN_PlayMovieAvi(int32_t kind, int32_t n) {
    // A player that is never opened would hold the frame loop for ever, so an unknown kind starts nothing.
    if (kind < SCN_MOVIE_OPENING || kind > SCN_MOVIE_LOGO) return;
    DropMoviePlayer();
    auto* player = new XvidMoviePlayer();
    MovieWindowPlayer = player;
    MovieKind = kind;
    if (Shell.enableScreenMenu) Shell.enableScreenMenu(1);
    const MovieFile& m = kMovieFiles[kind];
    char file[64];
    std::snprintf(file, sizeof file, m.name[MovieSize()], static_cast<int>(n));
    player->Open(MainWindow, file, m.x, m.y, m.w, m.h);
    if (m.music >= 0) AVG_PlayBgm(m.music, 0, 0, 255, 1);
}

int32_t SCN_IsMoviePlaying() {
    if (MovieWindowPlayer && !MovieWindowPlayer->AtEnd()) return 1;
    AVG_StopBgm(0);
    return 0;
}

int32_t SCN_CanSkipMovie() {
    const int32_t kind = MovieKind;
    const bool blocked = (kind == SCN_MOVIE_OPENING && !SYS_GetGameFlag(kFlagOpeningSkip)) ||
                         (kind == SCN_MOVIE_TRAILER && !SYS_GetGameFlag(kFlagTrailerSkip));
    if (kind != SCN_MOVIE_ENDING && (SYS_MousePressed(MOUSE_LEFT) || KeyState.pressed[KEY_RETURN]))
        return blocked ? 0 : 1;
    if (SYS_MousePressed(MOUSE_RIGHT) || KeyState.pressed[KEY_SPACE] || KeyState.pressed[KEY_ESC])
        return blocked || (kind == SCN_MOVIE_ENDING && !SYS_GetGameFlag(kFlagEndingSkip)) ? 0 : 1;
    return 0;
}

void SCN_PlayOpeningMpg() {
    PlayMpg("Velquor.mpg");
}

void SCN_PlayEndingMpg() {
    PlayMpg("End00.mpg");
}

void SCN_ResetMovieForTests() {
    MovieKind = 0;
}
