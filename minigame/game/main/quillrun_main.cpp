// The mini-game's program: started in its game folder, without arguments.
#include "minigame/game/app.h"
#include "minigame/game/game_app.h"
#include "platform/system/env.h"

int main(int argc, char** argv) {
    StartupMark("main");
    plat::SkipFutileSessionBusLaunch(); // before the video and sound start-up look for a bus
    return WinMain(argc, argv);
}
