// The running movie players and their flags.
#include "engine/media/movie.h"

MoviePlayer* MovieWindowPlayer = nullptr;
DShowPlayer* OpeningPlayer = nullptr;
int32_t MovieRunning = 0;
int32_t OpeningPlaying = 0;

// Deleting a null player does nothing, so this also works when no movie was started or when it
// runs twice.
void MOV_ResetPlayersForTests() {
    delete MovieWindowPlayer;
    MovieWindowPlayer = nullptr;
    delete OpeningPlayer;
    OpeningPlayer = nullptr;
    MovieRunning = 0;
    OpeningPlaying = 0;
}
