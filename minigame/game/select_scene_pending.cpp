// Stand-in until the character-select scene is built: it asks for the game at once.
#include "minigame/game/accessors.h"
#include "minigame/game/select_scene.h"

CSelectScene::CSelectScene() = default;
CSelectScene::~CSelectScene() = default;

void CSelectScene::Move(CGameContext*) {
    RequestScene(4);
}
void CSelectScene::Draw(CD3DDevice*) {}
