#include "minigame/actors/explosion.h"

CExplosionTask::CExplosionTask(int x, int y, int flags, float velocityX, float velocityY, int drawLayer,
                               bool loud)
    : velocityX(velocityX), velocityY(velocityY), drawLayer(drawLayer), flags(flags), loud(loud) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
}

CExplosionTask::~CExplosionTask() {
    texture.Release();
}

void CExplosionTask::Move(CGameContext*) {}
void CExplosionTask::Draw(CD3DDevice*) {}
