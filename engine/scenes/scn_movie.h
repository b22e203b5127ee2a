// Movies by size. SCN_CanSkipMovie is declared with the game modes in scn.h.
#pragma once

#include <cstdint>

#include "engine/scenes/scn.h"

void SCN_PlayMovieAvi(int32_t kind, int32_t n);
int32_t SCN_IsMoviePlaying();
void SCN_PlayOpeningMpg();
void SCN_PlayEndingMpg();
