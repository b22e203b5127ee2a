// The mini-game's program: started in its game folder, without arguments.
#include "minigame/game/app.h"
#include "minigame/game/game_app.h"

int main(int argc, char** argv) {
    StartupMark("main");
    return WinMain(argc, argv);
}
