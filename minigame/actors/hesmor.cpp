/*
 * Runs a player character whose fire key either taps out small shots or builds a charge, and the
 * piercing shot she fires. Attack and PreviewStep both lead to ChargeShot, which keeps the charge,
 * the release window and the cooldown. UpdateSpriteQuad builds the aura from the charge, Move adds
 * its jitter, and DrawHesmor shows both. The shots are separate tasks that carry their own damage
 * budget and end when it is used up or they leave the field.
 */
#include "minigame/actors/hesmor.h"

#include <cstdint>
#include <iterator>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/charge_spark.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"

namespace {

constexpr int32_t kChargeStart = 15; // below it the key taps
constexpr int32_t kChargeFull = 60;
constexpr int32_t kReleaseWindow = 15;

} // namespace

namespace {
const CCharacterTables kTables = {"tex/msHesmor.cz2",
                                  HesmorSprites,
                                  std::size(HesmorSprites),
                                  CPoseRows<4, 6>::rows,
                                  150.0f,
                                  400.0f,
                                  240,
                                  0};
} // namespace

CHesmorPlayer::CHesmorPlayer(bool preview) : CPlayerCharacter(preview, kTables) {}

void CHesmorPlayer::Move(CGameContext* context) {
    if (state == kDown) charge = 0;
    // Saved before MoveFrame, which may change the state; the blink test below needs the state the
    // frame began in.
    moveState_ = state;
    quadBuilt_ = false;
    MoveFrame(context);
    // The aura's jitter is taken here rather than in the Draw, which late frames skip and overlays repeat: it
    // comes right after the quad (nothing in between draws a number) whenever the quad is put on a layer.
    const bool blinkedOut = moveState_ == 1 && invulnerableTimer > 0 && invulnerableTimer % 4 == 0;
    if (quadBuilt_ && !blinkedOut && charge > kChargeStart && texture.Get()) {
        const int j1 = Random() % 3 - 1;
        const int j2 = Random() % 3 - 1;
        jitterX = j1;
        jitterY = j2;
    }
}

void CHesmorPlayer::Draw(CD3DDevice* device) {
    DrawHesmor(device);
}

void CHesmorPlayer::Attack(bool) {
    if (power == 0) {
        charge = 0;
        FireNormalShot(0, false);
    } else {
        // Quick shots need a cooldown below 0, so the count has to be able to reach -1.
        CountDown(fireCooldown, -1);
        ChargeShot(false);
    }
}

void CHesmorPlayer::PreviewStep() {
    HoldAtPreview();
    // The division comes first and drops the remainder: counters 0 to 119 give power 0, and 120 to
    // 239 give power 2.
    power = previewCounter / 120 * 2;
    if (power == 0) {
        FireNormalShot(0, true);
    } else {
        CountDown(fireCooldown, -1);
        // The simulated key is down for 51 frames of every 60 and up for 9, which gives each round
        // a release.
        ChargeShot(previewCounter % 60 <= 50);
    }
}

void CHesmorPlayer::QuickShot() {
    AddTask(CSharedHandle<CTask>(new CHesmorShot(ix, iy - 36, false, 0)), 2);
    if (!preview) PlaySe(4, 2);
    fireCooldown = 6;
}

void CHesmorPlayer::ChargeShot(bool previewKey) {
    const bool held = preview ? previewKey : IsKeyHeld(0);
    if (held) {
        // The charge grows by the power each frame: at power 2 it passes 15 on the 8th held frame
        // and is full on the 30th.
        charge += GetPlayerPower();
        if (charge < kChargeStart) {
            // Refilled on every tapping frame, so letting go early leaves 14 more frames in which
            // quick shots can fire. The charge is kept during that time, and pressing again adds
            // to it.
            releaseWindow = kReleaseWindow;
            if (IsCollisionEnabled() && fireCooldown < 0) QuickShot();
            return;
        }
        const bool full = charge >= kChargeFull;
        if (full) charge = kChargeFull;
        for (int i = 0; i < 3; ++i) AddTask(CSharedHandle<CTask>(new CChargeSpark(full, true, 0)), 2);
        // From here a release is handled by the charge branch below, so no quick shots follow it.
        releaseWindow = 0;
        fireCooldown = 6;
        if (!preview) PlaySe(5, 0);
        return;
    }
    if (charge >= kChargeStart) {
        // A release from 15 to 29 fires nothing and loses the charge; from 30 to 59 it fires the
        // small shot with her power, and at 60 the large one.
        if (charge >= 30) {
            AddTask(CSharedHandle<CTask>(new CHesmorShot(ix, iy - 36, charge >= kChargeFull, power)), 2);
            if (!preview) PlaySe(6, 1);
        }
        charge = 0;
        releaseWindow = 0;
        fireCooldown = 6;
        return;
    }
    // With no window open the count goes to -1 and is set back to 0, so it does not run down while
    // she is idle.
    if (--releaseWindow <= 0) {
        charge = 0;
        releaseWindow = 0;
        return;
    }
    if (IsCollisionEnabled() && fireCooldown < 0) QuickShot();
}

void CHesmorPlayer::UpdateSpriteQuad() {
    CPlayerCharacter::UpdateSpriteQuad();
    quadBuilt_ = true;
    if (charge < 16) return;
    const CSpriteCell& c = HesmorSprites[charge > 59 ? 11 : 9];
    // The size follows the charge: 30 gives half size and 60 full size, where the sprite changes
    // as well.
    AnchoredCellCorners(auraCorners, c, static_cast<float>(charge) / 60.0f);
    // The raw word as an angle: its bits 8 to 16 choose the entry of the cosine table.
    const uint32_t r = CGameState::Instance()->random.Next();
    // Elements 0, 1, 2 and 5 are the left, top, right and bottom of the box just built, so the
    // corners must be set afresh before each turn.
    RotatedCorners(auraCorners, auraCorners[0], auraCorners[1], auraCorners[2], auraCorners[5],
                   static_cast<int32_t>((r >> 1) & 0xFFFFu));
    CellUv(auraUv, c);
}

void CHesmorPlayer::DrawHesmor(CD3DDevice* device) {
    if (!texture.Get()) return;
    // The aura is drawn first, so the character covers it.
    if (charge > kChargeStart)
        DrawEffectQuad(device, texture, x + static_cast<float>(jitterX),
                       y + static_cast<float>(jitterY) - 70.0f, auraCorners, auraUv, 0xFFFFFFFFu);
    DrawCommon(device);
}

// The shot.

namespace {

constexpr int kShotSprites[4] = {16, 15, 14, 13}; // by frame: small, then the large shot's three sizes

} // namespace

CHesmorShot::CHesmorShot(int x, int y, bool large, int power) : large(large), power(power) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
}

void CHesmorShot::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/msHesmor.cz2");
        if (!large) {
            budget = 160;
            halfWidth = halfHeight = 8;
            topShift = 16.0f;
            frame = 0;
            if (power >= 1) {
                topShift = 32.0f;
                halfWidth = halfHeight = 16;
                scale = 2.0f;
            }
        } else {
            budget = 1600;
            topShift = 32.0f;
            halfWidth = 32;
            halfHeight = 64;
            // Power 2 gives a hit box of 128 by 256 pixels and power 3 one of 192 by 384; any
            // other power keeps 64 by 128. The budget stays 1600 throughout.
            if (power == 2 || power == 3) {
                topShift *= static_cast<float>(power);
                halfWidth *= power;
                halfHeight *= power;
                scale = static_cast<float>(power);
            }
        }
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    x += vx;
    y += vy;
    if (frame < 0 || frame > 3) frame = large ? 1 : 0;
    const CSpriteCell* c = &HesmorSprites[kShotSprites[frame]];
    const float halfW = static_cast<float>(c->width / 2) * scale;
    const float halfH = static_cast<float>(c->height / 2) * scale;
    if (OffField(x, y, halfW, halfH)) {
        finished = true;
        state = kEnded;
        return;
    }
    // The timer starts at 5 and must drop below 0, so each size lasts six frames: the second comes
    // on the 6th moving frame and the third, which stays, on the 12th.
    if (large && frame < 3 && --frameTimer < 0) {
        frameTimer = 5;
        c = &HesmorSprites[kShotSprites[++frame]];
    }
    AnchoredCellCorners(corners, *c, scale, topShift);
    CellUv(uv, *c);

    const int32_t hx = TruncToInt(x), hy = TruncToInt(y);
    const RECT hit{hx - halfWidth, hy - halfHeight, hx + halfWidth, hy + halfHeight};
    // A shot that has used up its budget returns before entering the layer, so it is not queued in
    // the frame of its last hit.
    if (!PierceFirstTarget(hit, budget)) {
        finished = true;
        state = kEnded;
        return;
    }
    AddTaskToLayer(this, 4);
}
