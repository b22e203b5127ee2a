// The running players and their flags.
#include "engine/media/movie.h"

MoviePlayer* MovieWindowPlayer = nullptr;
DShowPlayer* OpeningPlayer = nullptr;
int32_t MovieRunning = 0;
int32_t OpeningPlaying = 0;
