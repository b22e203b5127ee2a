#include "minigame/actors/amvi.h"

#include <iterator>
#include <utility>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/game/play/accessors.h"

namespace {

constexpr int kFirstFlameSprite = 9;
constexpr float kTexels = 512.0f;

} // namespace

const CCharacterTables CAmviPlayer::CharacterTables = {
    "tex/msAmvi.cz2",
    AmviSprites,
    std::size(AmviSprites),
    {LevelRow, HalfLeftRow, FullLeftRow, HalfRightRow, FullRightRow},
};

CAmviPlayer::CAmviPlayer(bool preview) : CPlayerCharacter(preview) {}

CAmviPlayer::~CAmviPlayer() {
    texture.Release();
}

void CAmviPlayer::Move(CGameContext* context) {
    MoveFrame(context);
}

void CAmviPlayer::MoveAndAttack() {
    const float savedSpeed = speed;
    Attack(false);
    MoveByInput(4, 8);
    speed = savedSpeed;
}

void CAmviPlayer::Draw(CD3DDevice* device) {
    DrawCommon(device);
}

void CAmviPlayer::Attack(bool inPreview) {
    if (power == 0)
        FireNormalShot(0, inPreview);
    else
        FireFlame(false);
}

void CAmviPlayer::PreviewStep() {
    HoldAt(PreviewX, PreviewY);
    power = 2 * (previewCounter / PreviewLevelFrames);
    if (power == 0)
        FireNormalShot(0, true);
    else
        FireFlame(fireCooldown >= 10);
}

void CAmviPlayer::FireFlame(bool previewFire) {
    const bool fire = preview ? previewFire : IsCollisionEnabled() && IsKeyHeld(0);
    if (!fire) return;
    AddTask(CSharedHandle<CTask>(new CAmviFlame(ix, iy - 50, power)), 2);
    speed *= 0.3f;
}

CAmviFlame::CAmviFlame(int x, int y, int power) : power(power) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
}

CAmviFlame::~CAmviFlame() {
    texture.Release();
}

void CAmviFlame::Move(CGameContext* context) {
    if (state == 0) {
        LoadActorTexture(context, texture, "tex/msAmvi.cz2");
        state = 1;
    }
    if (state != 1) return;
    const int r = Random() % 6;
    const CSpriteCell& c = AmviSprites[kFirstFlameSprite + r / 2];
    const float stretch = power == 1 ? 0.6f : power == 3 ? 1.5f : 1.0f;
    const float left = static_cast<float>(c.anchorX - c.width / 2);
    const float right = left + static_cast<float>(c.right - c.left);
    const float top = stretch * static_cast<float>(c.anchorY - c.height);
    const float plain[8] = {left, top, right, top, left, 0.0f, right, 0.0f};
    for (int i = 0; i < 8; ++i) corners[i] = plain[i];
    CellUv(uv, c, kTexels);
    if (r > 2) std::swap(uv[0], uv[2]);

    DamageEveryTarget(
        RECT{TruncToInt(x - 24.0f), TruncToInt(y - stretch * 224.0f), TruncToInt(x + 24.0f), TruncToInt(y)},
        90);
    finished = true;
    state = -999;
    AddTaskToLayer(this, 4);
}

void CAmviFlame::Draw(CD3DDevice* device) {
    DrawEffectQuad(device, texture, x, y, corners, uv, 0xFFFFFFFFu);
}
