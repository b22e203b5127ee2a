/*
 * Turns the held key into shots for one playable character and flies the orbs thrown. Attack and
 * PreviewStep choose by power between the common shot and FireOrbs, which hands new orbs to the
 * task system. From then on an orb runs by itself: its first Move loads the texture, and later
 * ones move, grow, sway and test for hits before asking to be drawn. The cooldown falls only
 * inside FireOrbs, so FireOrbs has to be called on frames that do not throw as well.
 */
#include "minigame/actors/zelbo.h"

#include <cstdint>
#include <iterator>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/angle.h"
#include "minigame/game/play/accessors.h"

namespace {
const CCharacterTables kTables = {
    "tex/msZelbo.cz2", ZelboSprites, std::size(ZelboSprites), CPoseRows<4, 7>::rows, 150.0f, 400.0f, 240, 0};
} // namespace

CZelboPlayer::CZelboPlayer(bool preview) : CPlayerCharacter(preview, kTables) {}

void CZelboPlayer::Attack(bool) {
    if (power == 0)
        FireNormalShot(0, false);
    else
        FireOrbs(false);
}

void CZelboPlayer::PreviewStep() {
    HoldAtPreview();
    // Integer division makes this a switch: counters 0..119 give power 0 and 120..239 give power
    // 2.
    power = previewCounter / 120 * 2;
    if (power == 0)
        FireNormalShot(0, true);
    else
        FireOrbs(previewCounter % 120 <= 80);
}

void CZelboPlayer::FireOrbs(bool previewFire) {
    // Counted before the key is looked at, so the wait also runs out while the key is up.
    CountDown(orbCooldown, 0);
    const bool fire = preview ? previewFire : IsCollisionEnabled() && IsKeyHeld(0);
    if (!fire || orbCooldown != 0) return;
    // The fan's angles by power, in throwing order: straight up; 22.5 degrees either side; 33.75 degrees
    // either side and straight up.
    struct Fan {
        int32_t count;
        int32_t angles[3];
    };
    static constexpr Fan fans[4] = {{0, {}}, {1, {0}}, {2, {0xF000, 0x1000}}, {3, {0xE800, 0x1800, 0}}};
    // A power outside 0..3 gets the widest fan instead of reading past the table.
    const Fan& fan = fans[power >= 0 && power <= 3 ? power : 3];
    for (int i = 0; i < fan.count; ++i) {
        const int look = Random() % 3;
        AddTask(CSharedHandle<CTask>(new CZelboOrb(ix - 1, iy - 60, fan.angles[i], look)), 2);
    }
    orbCooldown = OrbCooldown;
    if (!preview) PlaySe(8, 0);
}

CZelboOrb::CZelboOrb(int x, int y, int angle, int look) : look(look) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
    vx = static_cast<float>(AngleSin(angle) * 4.0);
    vy = static_cast<float>(-AngleCos(angle) * 4.0);
}

void CZelboOrb::Move(CGameContext* context) {
    if (GetPlayerLives() < 0) {
        finished = true;
        state = kEnded;
        return;
    }
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/msZelbo.cz2");
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    x += vx;
    y += vy;
    scale = scale + 0.02f > 1.0f ? 1.0f : scale + 0.02f;
    const float h = scale * 50.0f;
    if (OffField(x, y, h)) {
        finished = true;
        state = kEnded;
        return;
    }
    // A look outside 0..2 falls back to the first orb sprite.
    const CSpriteCell& c = ZelboSprites[9 + (look >= 0 && look <= 2 ? look : 0)];
    AnchoredCellCorners(corners, c, scale, 16.0f);
    const float sway = static_cast<float>(AngleCos(swayPhase) * h);
    // Even entries are the x coordinates, so the picture sways while the hit square below stays
    // centred on x.
    for (int i = 0; i < 8; i += 2) corners[i] += sway;
    swayPhase = (swayPhase + 1024) & 0xFFFF;
    CellUv(uv, c);

    const RECT hit{TruncToInt(x - h), TruncToInt(y - h), TruncToInt(x + h), TruncToInt(y + h)};
    // Comes before the layer call, so an orb that has just spent its budget is not drawn again.
    if (!PierceFirstTarget(hit, budget)) {
        finished = true;
        state = kEnded;
        return;
    }
    AddTaskToLayer(this, 4);
}
