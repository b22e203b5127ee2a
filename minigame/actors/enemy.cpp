#include "minigame/actors/enemy.h"

CEnemy::CEnemy() = default;
CEnemy::~CEnemy() = default;

CAimerEnemy::CAimerEnemy(int x, int, int) {
    this->x = static_cast<float>(x), y = -96.0f;
}
void CAimerEnemy::Move(CGameContext*) {
    finished = true;
}
void CAimerEnemy::Draw(CD3DDevice*) {}
CDiverEnemy::CDiverEnemy(int x, int, int) {
    this->x = static_cast<float>(x), y = -96.0f;
}
void CDiverEnemy::Move(CGameContext*) {
    finished = true;
}
void CDiverEnemy::Draw(CD3DDevice*) {}
CHeavyEnemy::CHeavyEnemy(int x, int) {
    this->x = static_cast<float>(x), y = -96.0f;
}
void CHeavyEnemy::Move(CGameContext*) {
    finished = true;
}
void CHeavyEnemy::Draw(CD3DDevice*) {}
CCirclerEnemy::CCirclerEnemy(int x, int, int) {
    this->x = static_cast<float>(x), y = -96.0f;
}
void CCirclerEnemy::Move(CGameContext*) {
    finished = true;
}
void CCirclerEnemy::Draw(CD3DDevice*) {}
CSpreadEnemy::CSpreadEnemy(int x, int, int) {
    this->x = static_cast<float>(x), y = -96.0f;
}
void CSpreadEnemy::Move(CGameContext*) {
    finished = true;
}
void CSpreadEnemy::Draw(CD3DDevice*) {}
