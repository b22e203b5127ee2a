// Stand-in until the character-select scene is built: it asks for the game at once.
#include "minigame/game/accessors.h"
#include "minigame/game/char_select.h"

CCharSelectTask::CCharSelectTask() = default;
CCharSelectTask::~CCharSelectTask() = default;

void CCharSelectTask::Move(CGameContext*) {
    RequestScene(4);
}
void CCharSelectTask::Draw(CD3DDevice*) {}
