/*
 * Gives a player character its weapons: the normal shot at power 0, and otherwise a piercing beam
 * together with homing missiles. Attack decides between them and PreviewStep drives it for the
 * preview. The projectiles become tasks of their own in update group 2 and end themselves, also
 * when the player's lives fall below 0. Missiles find enemies through the shared hit index, so
 * they see just the bodies registered by the time they move. Missiles and puffs draw from one
 * shared random sequence, so the order of those draws must stay fixed.
 */
#include "minigame/actors/cavrel.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/angle.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"

namespace {

constexpr const char* kTextureName = "tex/msCavrel.cz2";
constexpr float kTexels = 512.0f;
constexpr int32_t kBodyId = 0x7FFF; // the id under which enemies register their bodies
// In units of 65536 to the turn, about 2.6 degrees a frame.
constexpr int32_t kTurnStep = 480;
// Three sprites played forwards and back, so the loop has no jump.
constexpr int kBeamSprites[4] = {9, 10, 11, 10};
constexpr int kFlameFirstSprite = 14;
constexpr int kBodySprite = 17;
constexpr int kPuffSprite = 18;

float Clamp6(float v) {
    return v < -6.0f ? -6.0f : (v > 6.0f ? 6.0f : v);
}

} // namespace

// ---- the character ----

namespace {
const CCharacterTables kTables = {
    kTextureName, CavrelSprites, std::size(CavrelSprites), CPoseRows<2, 5>::rows, 150.0f, 400.0f, 240, 120};
} // namespace

CCavrelPlayer::CCavrelPlayer(bool preview) : CPlayerCharacter(preview, kTables) {}

void CCavrelPlayer::Attack(bool inPreview) {
    if (power == 0) {
        FireNormalShot(0, inPreview);
        return;
    }
    // Both are called every time and hold themselves back by their own cooldowns; skipping a call
    // would also stall that weapon's countdown.
    FireBeam();
    LaunchMissile();
}

void CCavrelPlayer::PreviewStep() {
    HoldAtPreview();
    // The division comes before the doubling, so the preview shows power 0, 2, 4 and skips the odd
    // levels.
    power = previewCounter / Tables().previewLevelFrames * 2;
    Attack(true);
}

bool CCavrelPlayer::FireBeam() {
    // This cooldown moves here only while key 0 is held, and 0 still blocks: it has to fall below
    // 0 before a beam leaves.
    if (IsKeyHeld(0)) CountDown(fireCooldown);
    if (!IsCollisionEnabled() && !preview) return false;
    // No beam on the press itself: only a cooldown run out by holding fires.
    if (fireCooldown >= 0) return false;
    AddTask(CSharedHandle<CTask>(new CCavrelBeam(ix, iy - 60, 8.0f, power)), 2);
    fireCooldown = 12;
    return true;
}

bool CCavrelPlayer::LaunchMissile() {
    // Unlike the beam's, this cooldown runs whether or not the key is held, and the missile is
    // ready at 0. Set to 60, it lets the next missile go on the 60th call after.
    missileCooldown = missileCooldown > 0 ? missileCooldown - 1 : 0;
    if ((!IsCollisionEnabled() || !IsKeyHeld(0)) && !preview) return false;
    if (missileCooldown != 0) return false;
    AddTask(CSharedHandle<CTask>(new CCavrelMissile(ix, iy - 60, launchRight ? 2.0f : -2.0f)), 2);
    launchRight = !launchRight;
    missileCooldown = power <= 1 ? 60 : (power == 2 ? 45 : 30);
    return true;
}

// ---- the beam ----

CCavrelBeam::CCavrelBeam(int x, int y, float speed, int power) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
    vy = -speed;
    // Multiplied in 64 bits and then clamped, so an extreme power cannot overflow the budget.
    // Power 3 gives 600.
    const int64_t b = static_cast<int64_t>(power) * 200;
    budget = b > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
             : b < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                       : static_cast<int32_t>(b);
}

void CCavrelBeam::Move(CGameContext* context) {
    if (GetPlayerLives() < 0) {
        finished = true;
        return;
    }
    if (state == kLoading) {
        LoadActorTexture(context, texture, kTextureName);
        state = kMoving;
        // The loading frame neither moves, hits nor draws.
        return;
    }
    if (state != kMoving) return;
    x += vx;
    y += vy;
    if (OffField(x, y)) {
        finished = true;
        return;
    }
    // Three frames a sprite, so the loop of four takes 12.
    if (++animTick > 2) {
        animTick = 0;
        if (++animFrame >= 4) animFrame = 0;
    }
    if (animFrame < 0 || animFrame >= 4) animFrame = 0;
    const CSpriteCell& c = CavrelSprites[kBeamSprites[animFrame]];
    AnchoredCellCorners(corners, c);
    CellUv(uv, c, kTexels);

    const int32_t hx = TruncToInt(x), hy = TruncToInt(y);
    const RECT hit{hx - 32, hy - 32, hx + 32, hy + 32};
    // What the enemy had is what the beam spends on it.
    if (!PierceFirstTarget(hit, budget)) {
        finished = true;
        return;
    }
    AddTaskToLayer(this, 4);
}

// ---- the missile ----

CCavrelMissile::CCavrelMissile(int x, int y, float sideSpeed) : vx(sideSpeed), vy(2.0f) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
}

CCavrelMissile::~CCavrelMissile() = default;

bool CCavrelMissile::FindTarget(int32_t* outHeading) {
    CGameState& s = *CGameState::Instance();
    // With collisions off there is no target, and the missile keeps its present heading.
    if (!s.collisionEnabled) return false;
    // One list for every search of the frame; the game thread alone moves the missiles.
    static std::vector<CHitIndex::Hit> hits;
    hits.clear();
    s.hitIndex.FindAll(RECT{0, 0, 800, 600}, hits);
    bool found = false;
    double best = 0.0, tx = 0.0, ty = 0.0;
    for (const CHitIndex::Hit& h : hits) {
        if (h.second != kBodyId || !h.first) continue;
        float at[2];
        h.first->GetPosition(at);
        const double dx = static_cast<double>(at[0]) - x, dy = static_cast<double>(at[1]) - y;
        // Squared distances order the enemies just as well and save a root.
        const double d = dx * dx + dy * dy;
        // A NaN taken as the first best would win for good, because every later comparison with it
        // is false.
        if (!std::isfinite(d)) continue;
        // The first of equal distances wins.
        if (!found || d < best) {
            found = true;
            best = d;
            tx = at[0];
            ty = at[1];
        }
    }
    if (!found) return false;
    // The quarter turn taken off makes heading 0 point up the screen, as the acceleration in Move
    // expects. An enemy straight above gives dx = 0 and a positive dy, hence heading 0; one at the
    // very same spot also gives 0.
    const int32_t dx = TruncToInt(x - tx), dy = TruncToInt(y - ty);
    *outHeading = dx == 0 && dy == 0 ? 0 : (CAtanTable::Instance().Atan2(dx, dy) - 0x4000) & 0xFFFF;
    return true;
}

void CCavrelMissile::Move(CGameContext* context) {
    if (GetPlayerLives() < 0) {
        finished = true;
        return;
    }
    switch (state) {
    case kLoading:
        LoadActorTexture(context, texture, kTextureName);
        CellUv(bodyUv, CavrelSprites[kBodySprite], kTexels);
        state = kDrifting;
        return;
    case kDrifting: {
        trail = false;
        // A launch at side speed 2 drifts about 41 pixels sideways. It sinks 82, counting this
        // last frame, which still falls while it changes the state.
        if (vx == 0.0f) {
            state = kClimbing;
            y += vy;
        } else {
            x += vx;
            // 0.05 a frame towards 0, stopping there; what the float steps leave over at the end counts as
            // 0, so a side speed of 2 drifts for exactly 40 frames.
            const float before = vx;
            vx = before > 0.0f ? before - 0.05f : before + 0.05f;
            if ((before > 0.0f) != (vx > 0.0f) || std::fabs(vx) < 0.001f) vx = 0.0f;
            y += vy;
        }
        break;
    }
    case kClimbing:
        trail = true;
        // The fall turns into a climb: from 2, taking off 0.9 a frame, vy passes -6 on the ninth
        // frame and is held there for the steering.
        y += vy;
        vy -= 0.9f;
        if (vy < -6.0f) {
            vy = -6.0f;
            ax = 0.0f;
            ay = -1.0f;
            state = kSteering;
        }
        if (OffField(x, y, 64.0f)) {
            finished = true;
            return;
        }
        break;
    case kSteering: {
        trail = true;
        // The step uses the old velocity and the acceleration chosen last frame. Each axis is
        // limited by itself, so a diagonal flight can reach about 8.5.
        x += vx;
        vx = Clamp6(vx + ax);
        y += vy;
        vy = Clamp6(vy + ay);
        if (OffField(x, y, 64.0f)) {
            finished = true;
            return;
        }
        int32_t target = 0;
        if (FindTarget(&target)) {
            targetHeading = target;
            // The two ways round the circle, each kept to 16 bits. From heading 256 to target
            // 65280, ahead is 65024 and back is 512, so the missile turns back by 480 to 65312.
            const int32_t ahead = (targetHeading - heading) & 0xFFFF;
            const int32_t back = (heading - targetHeading) & 0xFFFF;
            // Closer than one step either way, the heading snaps to the target and cannot swing to
            // and fro across it. During a longer turn the missile brakes by a tenth a frame, which
            // tightens the curve, and shows no flame.
            if (ahead > kTurnStep && back > kTurnStep) {
                vx *= 0.9f;
                vy *= 0.9f;
                trail = false;
                heading = (heading + (ahead <= back ? kTurnStep : -kTurnStep)) & 0xFFFF;
            } else {
                heading = targetHeading;
            }
        }
        // Runs without a target too, so the missile goes on accelerating along its last heading.
        ax = static_cast<float>(AngleSin(heading));
        ay = static_cast<float>(-AngleCos(heading));
        break;
    }
    default:
        return;
    }
    // Finish returns false after a hit, and the missile is then not drawn.
    if (Finish()) AddTaskToLayer(this, 2);
}

bool CCavrelMissile::Finish() {
    RotatedCorners(bodyCorners, -11.0, -27.0, 11.0, 27.0, heading);

    // Drawn even when the flame is hidden and before the hit test, so every call takes this number
    // from the sequence first.
    const int flameDraw = Random();
    const CSpriteCell& flame = CavrelSprites[kFlameFirstSprite + flameDraw % 3];
    const double left = flame.anchorX - flame.width / 2;
    const double top = 29.0;
    RotatedCorners(flameCorners, left, top, left + (flame.right - flame.left),
                   top + (flame.bottom - flame.top), heading);
    CellUv(flameUv, flame, kTexels);

    const double sn = AngleSin(heading), cs = AngleCos(heading);
    CGameState& s = *CGameState::Instance();
    // Three boxes of 16 by 16 along the missile's axis, the nose first: at heading 0, d = -16 lies
    // 16 pixels above the centre.
    for (const int d : {-16, 0, 16}) {
        if (!s.collisionEnabled) break;
        const int32_t px = TruncToInt(x - d * sn), py = TruncToInt(y + d * cs);
        CTask* owner = nullptr;
        int32_t id = 0;
        if (s.hitIndex.FindFirst(RECT{px - 8, py - 8, px + 8, py + 8}, &owner, &id) && id == kBodyId &&
            owner) {
            owner->Damage(kBodyId, 600);
            finished = true;
            // Leaving at the first hit keeps the remaining boxes from damaging an enemy again.
            return false;
        }
    }

    if (trail) {
        // This second number is taken only while the trail is on; about half of those frames leave
        // a puff, 40 pixels behind the centre.
        const int trailDraw = Random();
        if (trailDraw % 2 == 0)
            AddTask(CSharedHandle<CTask>(
                        new CCavrelTrailPuff(TruncToInt(x - 40.0 * sn), TruncToInt(y + 40.0 * cs))),
                    2);
    }
    return true;
}

void CCavrelMissile::Draw(CD3DDevice* device) {
    // The flame goes first so that the body covers it where they overlap.
    if (trail) DrawEffectQuad(device, texture, x, y, flameCorners, flameUv, 0xFFFFFFFFu);
    DrawEffectQuad(device, texture, x, y, bodyCorners, bodyUv, 0xFFFFFFFFu);
}

// ---- the trail puff ----

CCavrelTrailPuff::CCavrelTrailPuff(int x, int y) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    // One draw to a local each: the order of the four is part of every replay.
    const int r1 = Random();
    const int r2 = Random();
    const int r3 = Random();
    const int r4 = Random();
    // The remainder less 2 runs from -2 to 3, so each speed lies between -0.2 and 0.3 and the
    // puffs lean slightly right and down. The size comes out between 0.61 and 0.8, the fade
    // between 6 and 9 a frame.
    vx = static_cast<float>((r1 % 6 - 2) * 0.1);
    vy = static_cast<float>((r2 % 6 - 2) * 0.1);
    size = static_cast<float>(0.8 - (r3 % 20) * 0.01);
    fadeStep = 6 + (r4 & 3);
}

void CCavrelTrailPuff::Move(CGameContext* context) {
    if (GetPlayerLives() < 0) {
        finished = true;
        return;
    }
    if (state == kLoading) {
        LoadActorTexture(context, texture, kTextureName);
        CellUv(uv, CavrelSprites[kPuffSprite], kTexels);
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    x += vx;
    y += vy;
    alpha -= fadeStep;
    // Draw shifts alpha into the top byte of the colour, so it must not be negative.
    if (alpha < 0) alpha = 0;
    const float s = size;
    const float plain[8] = {-11 * s, -11 * s, 11 * s, -11 * s, -11 * s, 12 * s, 11 * s, 12 * s};
    for (int i = 0; i < 8; ++i) corners[i] = plain[i];
    if (alpha < 1 || OffField(x, y)) {
        finished = true;
        return;
    }
    AddTaskToLayer(this, 3);
}

void CCavrelTrailPuff::Draw(CD3DDevice* device) {
    DrawEffectQuad(device, texture, x, y, corners, uv, static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu);
}
