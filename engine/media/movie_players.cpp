// Stand-in until the movie players land: nothing creates a player, so both stay null.
#include "engine/media/movie.h"

MoviePlayer* MovieWindowPlayer = nullptr;
DShowPlayer* OpeningPlayer = nullptr;
int32_t MovieRunning = 0;
int32_t OpeningPlaying = 0;
