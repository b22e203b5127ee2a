/*
 * Turns the fire key into taps or a charged shot, and flies the shots that result. With power,
 * Attack counts the cooldown down and hands over to UpdateCharge, where charge and followUpTimer
 * carry the state from one call to the next; the preview drives the same routine with a scripted
 * key. Shots are tasks of their own: they load on their first Move, then fly, test for a hit and,
 * above level 0, spawn shots of the level below.
 */
#include "minigame/actors/eklune.h"

#include <iterator>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/charge_spark.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/angle.h"
#include "minigame/game/play/accessors.h"

namespace {

constexpr int32_t kChargeStart = 15;
constexpr int32_t kChargeFull = 60;

} // namespace

namespace {
const CCharacterTables kTables = {"tex/msEklune.cz2",
                                  EkluneSprites,
                                  std::size(EkluneSprites),
                                  CPoseRows<4, 6>::rows,
                                  150.0f,
                                  400.0f,
                                  240,
                                  0};
} // namespace

CEklunePlayer::CEklunePlayer(bool preview) : CPlayerCharacter(preview, kTables) {}

void CEklunePlayer::Attack(bool) {
    if (power == 0) {
        // Dropped so that a charge begun with power does not carry over once power is back.
        charge = 0;
        FireNormalShot(0, false);
        return;
    }
    CountDown(fireCooldown, -1);
    UpdateCharge(false);
}

void CEklunePlayer::PreviewStep() {
    HoldAtPreview();
    // Integer division comes first: counts 0 to 119 give power 0, and 120 to 239 give power 2.
    power = previewCounter / 120 * 2;
    if (power == 0)
        FireNormalShot(0, true);
    else
        UpdateCharge(previewCounter % 60 <= 50);
}

void CEklunePlayer::TapShot() {
    // A cooldown of 0 still blocks; it has to fall below 0 before the next shot.
    if (!IsCollisionEnabled() || fireCooldown >= 0) return;
    AddTask(CSharedHandle<CTask>(new CEkluneShot(ix, iy - 36, 0, 0)), 2);
    if (!preview) PlaySe(4, 2);
    fireCooldown = 6;
}

void CEklunePlayer::UpdateCharge(bool previewHeld) {
    const bool held = preview ? previewHeld : IsKeyHeld(0);
    if (held) {
        // Two a frame: charges 2 to 14 still tap, the eighth held frame reaches 16 and starts
        // charging, and the thirtieth reaches the full 60.
        charge += 2;
        if (charge < kChargeStart) {
            followUpTimer = 15;
            TapShot();
            return;
        }
        const bool full = charge >= kChargeFull;
        if (full) charge = kChargeFull;
        for (int i = 0; i < 3; ++i) AddTask(CSharedHandle<CTask>(new CChargeSpark(full, false, power)), 2);
        followUpTimer = 0;
        fireCooldown = 6;
        if (!preview) PlaySe(5, 0);
        return;
    }
    if (charge >= kChargeStart) {
        // A release at 16 to 28 fires nothing, 30 to 58 fires level 0, and only 60 fires at the
        // level of the power.
        if (charge >= 30) {
            const int level = charge >= kChargeFull ? power : 0;
            AddTask(CSharedHandle<CTask>(new CEkluneShot(ix, iy - 36, 0, level)), 2);
            if (!preview) PlaySe(9, 1);
        }
        fireCooldown = 6;
        charge = 0;
        followUpTimer = 0;
        return;
    }
    // After a tap the timer stands at 15, so taps may go on for 14 more calls. The charge is kept
    // meanwhile, so a new press in that time builds on it.
    if (--followUpTimer <= 0) {
        charge = 0;
        followUpTimer = 0;
        return;
    }
    TapShot();
}

CEkluneShot::CEkluneShot(int x, int y, int angle, int level) : angle(angle), level(level) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
    vx = static_cast<float>(AngleSin(angle) * 12.0);
    vy = static_cast<float>(-AngleCos(angle) * 12.0);
}

void CEkluneShot::Move(CGameContext* context) {
    // Must come before the sprite lookup, which indexes by level.
    if (level < 0 || level > 3) {
        finished = true;
        state = kEnded;
        return;
    }
    const CSpriteCell& c = EkluneSprites[9 + level];
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/msEklune.cz2");
        CellUv(uv, c);
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    x += vx;
    y += vy;
    if (OffField(x, y)) {
        finished = true;
        state = kEnded;
        return;
    }
    // 2048 of 65536 a frame makes a full turn in 32 frames.
    spin = (spin + 2048) & 0xFFFF;
    colour = level == 0 ? 0xC0FFFFFFu : 0xFFFFFFFFu;
    const double left = c.anchorX - c.width / 2, top = c.anchorY - c.height / 2;
    RotatedCorners(corners, left, top, left + 49.0, top + 49.0, spin);

    const RECT hit{TruncToInt(x - 8.0f), TruncToInt(y - 8.0f), TruncToInt(x + 8.0f), TruncToInt(y + 8.0f)};
    CTask* owner = nullptr;
    int32_t id = 0;
    if (!FindHitRect(hit, &owner, &id) || !owner) {
        AddTaskToLayer(this, 4);
        return;
    }
    if (level > 0) {
        // A ring of the level below, evenly spread from this shot's own direction.
        static constexpr int32_t counts[4] = {0, 7, 6, 5};
        const int32_t n = counts[level];
        const int32_t hx = TruncToInt(x), hy = TruncToInt(y);
        for (int32_t i = 0; i < n; ++i) {
            // For level 1, 0x10000 / 7 is 9362, so the headings lie 0, 9362, 18724 and so on from
            // the parent's angle; the mask wraps them past a full turn.
            const uint32_t heading =
                (static_cast<uint32_t>(angle) + static_cast<uint32_t>(i) * (0x10000u / n)) & 0xFFFFu;
            AddTask(CSharedHandle<CTask>(new CEkluneShot(hx, hy, static_cast<int>(heading), level - 1)), 2);
        }
        owner->Damage(id, level == 1 ? 50 : 100);
        PlaySe(10, 2);
    } else {
        owner->Damage(id, 50);
    }
    finished = true;
    state = kEnded;
}

void CEkluneShot::Draw(CD3DDevice* device) {
    DrawEffectQuad(device, texture, x, y, corners, uv, colour);
}
