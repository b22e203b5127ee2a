#include "minigame/actors/bullet.h"

CEnemyBullet::CEnemyBullet(int x, int y, float, int) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 6;
}
CEnemyBullet::~CEnemyBullet() = default;
void CEnemyBullet::Move(CGameContext*) {
    finished = true;
}
void CEnemyBullet::Draw(CD3DDevice*) {}
