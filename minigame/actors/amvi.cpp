/*
 * Runs one player character's attack and the flame that it throws. Power chooses between the
 * common shot and a flame task, in play as in the preview. A flame does all its work in one Move
 * call: it loads its texture, shapes one quad, deals its damage, marks itself finished and queues
 * itself for drawing.
 */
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

namespace {
const CCharacterTables kTables = {
    "tex/msAmvi.cz2", AmviSprites, std::size(AmviSprites), CPoseRows<4, 7>::rows, 150.0f, 400.0f, 240, 120};
} // namespace

CAmviPlayer::CAmviPlayer(bool preview) : CPlayerCharacter(preview, kTables) {}

// FireFlame multiplies the speed in place, so it is put back after the move; otherwise holding the
// key would give 0.3, then 0.09 and so on.
void CAmviPlayer::MoveAndAttack() {
    const float savedSpeed = speed;
    Attack(false);
    MoveByInput(4, 8);
    speed = savedSpeed;
}

void CAmviPlayer::Attack(bool inPreview) {
    if (power == 0)
        FireNormalShot(0, inPreview);
    else
        FireFlame(false);
}

void CAmviPlayer::PreviewStep() {
    HoldAtPreview();
    // The integer division steps through the even powers: 0 for the first previewLevelFrames
    // frames, then 2, then 4.
    power = 2 * (previewCounter / Tables().previewLevelFrames);
    if (power == 0)
        FireNormalShot(0, true);
    else
        FireFlame(fireCooldown >= 10);
}

void CAmviPlayer::FireFlame(bool previewFire) {
    // The argument counts only in the preview; in play the key and the collision switch decide.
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

void CAmviFlame::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/msAmvi.cz2");
        state = kMoving;
    }
    if (state != kMoving) return;
    // One draw picks both picture and mirroring. r / 2 gives cell 9, 10 or 11, and r above 2
    // mirrors: 2 is cell 10 plain, 3 is cell 10 mirrored.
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
    // Finished already in its first frame, so the flame deals its damage once; a held key makes a
    // new one each frame.
    finished = true;
    state = kEnded;
    AddTaskToLayer(this, 4);
}
