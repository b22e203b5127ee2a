// The mini-game's program: started in its game folder, without arguments.
#include "minigame/game/app.h"

int main(int argc, char** argv) {
    return WinMain(argc, argv);
}
