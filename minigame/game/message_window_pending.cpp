// Stand-in until the balloon is built: it finishes once the lives fall below 0 and shows nothing.
#include "minigame/game/game_state.h"
#include "minigame/game/message_window.h"

CMessageWindow::CMessageWindow() = default;
CMessageWindow::~CMessageWindow() = default;

void CMessageWindow::Move(CGameContext*) {
    if (CGameState::Instance()->playerLives < 0) {
        finished = true;
        state = -999;
    }
}
void CMessageWindow::Draw(CD3DDevice*) {}
