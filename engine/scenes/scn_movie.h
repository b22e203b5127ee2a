// Movies by size. SCN_CanSkipMovie is declared with the game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"

// Kind of the current movie: 0 opening, 1 ending, 2 trailer, 3 maker logo.
extern int32_t MovieKind;

void SCN_PlayMovieAvi(int32_t kind, int32_t n);
int32_t SCN_IsMoviePlaying();
void SCN_PlayOpeningMpg();
void SCN_PlayEndingMpg();
