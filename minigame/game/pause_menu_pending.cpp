// Stand-in until the pause, option and ranking overlay is built: it closes on a new press of key 0 or 1.
#include "minigame/game/accessors.h"
#include "minigame/game/pause_menu.h"

CPauseMenu::CPauseMenu(int mode) : mode(mode) {
    AddTaskToLayer(this, 6);
}
CPauseMenu::~CPauseMenu() = default;

void CPauseMenu::Move(CGameContext*) {
    if (IsKeyPressed(0) || IsKeyPressed(1)) {
        finished = true;
        state = -999;
    }
}
void CPauseMenu::Draw(CD3DDevice*) {}
