// Movies by size. SCN_CanSkipMovie is declared with the game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"
#include "engine/shell/services/test_reset.h"

// The kinds of movie, and MovieKind, that of the current movie.
constexpr int32_t SCN_MOVIE_OPENING = 0;
constexpr int32_t SCN_MOVIE_ENDING = 1;
constexpr int32_t SCN_MOVIE_TRAILER = 2;
constexpr int32_t SCN_MOVIE_LOGO = 3; // the maker's logo
extern int32_t MovieKind;

// Starts a movie of a kind (n: the ending's number) at the configured movie size (mov_lv; any value but 1
// or 2 counts as 0), with its music. A kind outside SCN_MOVIE_* starts nothing.
void SCN_PlayMovieAvi(int32_t kind, int32_t n);
// 1 while the current movie player exists and has not ended; otherwise stops the music and returns 0.
int32_t SCN_IsMoviePlaying();
// The opening and the ending MPEG files through a new opening-movie player in the main window.
void SCN_PlayOpeningMpg();
void SCN_PlayEndingMpg();

// Tests: no movie kind chosen.
SYS_TEST_RESET(SYS_RESET_STORY + 13, SCN_ResetMovieForTests);
