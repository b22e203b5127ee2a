#include "minigame/actors/effects.h"

void DrawEffectQuad(CD3DDevice*, const CSharedHandle<CTexture>&, float, float, const float*, const float*,
                    uint32_t) {}

CPlayerShot::CPlayerShot(int x, int y, float, int angle, int variant) : angle(angle), variant(variant) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
}
CPlayerShot::~CPlayerShot() = default;
void CPlayerShot::Move(CGameContext*) {
    finished = true;
}
void CPlayerShot::Draw(CD3DDevice*) {}

CMuzzleFlash::CMuzzleFlash(int ox, int oy, int variant)
    : ox(static_cast<float>(ox)), oy(static_cast<float>(oy)), variant(variant) {}
CMuzzleFlash::~CMuzzleFlash() = default;
void CMuzzleFlash::Move(CGameContext*) {
    finished = true;
}
void CMuzzleFlash::Draw(CD3DDevice*) {}

CDownBurst::CDownBurst(int x, int y, int vx, int vy, int layer) : vx(vx), vy(vy), drawLayer(layer) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
}
CDownBurst::~CDownBurst() = default;
void CDownBurst::Move(CGameContext*) {
    finished = true;
}
void CDownBurst::Draw(CD3DDevice*) {}

CSmokePuff::CSmokePuff(int x, int y) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
}
CSmokePuff::~CSmokePuff() = default;
void CSmokePuff::Move(CGameContext*) {
    finished = true;
}
void CSmokePuff::Draw(CD3DDevice*) {}

CItemTask::CItemTask(int x, int y) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 3;
}
CItemTask::~CItemTask() = default;
void CItemTask::Move(CGameContext*) {
    finished = true;
}
void CItemTask::Draw(CD3DDevice*) {}
