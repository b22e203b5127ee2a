/*
 * Moves, poses and draws the helpers of a stage boss: armour parts, bombers, orbiters and the
 * beam. Each Move loads its texture on the first call, advances a small state machine, calls
 * SetPose and queues itself on a draw layer, so Draw works from the pose of the same frame.
 * SetPose also tests contact with the player and, for the three sprite enemies, registers the hit
 * rectangle, so a Move that returns before it neither hurts nor can be shot that frame. Results
 * leave as game event 2, score and hit points that other tasks read.
 */
#include "minigame/actors/boss_parts.h"

#include <algorithm>
#include <cmath>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/bullet.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/enemy_sprite.h"
#include "minigame/actors/explosion.h"
#include "minigame/framework/tables.h"
#include "minigame/game/play/accessors.h"
#include "platform/d3d/d3d.h"

namespace d3d = plat::d3d;

namespace {

// The heading of speed 5 from (x, y) towards the target: angle 0 when the truncated differences are both 0.
void HeadFor(float x, float y, float tx, float ty, float& outX, float& outY) {
    // The differences run from the target to the mover, and the minus on the sine turns the result
    // towards the target. Coincident points therefore still give a velocity, 5 straight down.
    const int32_t dx = TruncToInt(double(x) - tx), dy = TruncToInt(double(y) - ty);
    const int32_t a = HeadingOf(dx, dy);
    outX = static_cast<float>(-5.0 * EnemySin(a));
    outY = static_cast<float>(5.0 * EnemyCos(a));
}

// The glide's decay: 1/24 of the speed off each frame.
void Decay(float& v) {
    // One burst cannot glide more than 24 × 5 = 120 pixels. Along one axis the speed drops below 1
    // after 38 frames and about 96 pixels, which is why the callers start new bursts after a
    // stall.
    v = v - v / 24.0f;
}

// Bit 8 of the player flags switches contact off altogether.
bool PlayerTouches(const RECT& box) {
    if (GetPlayerFlags() & 8) return false;
    RECT player{};
    GetPlayerHitRect(&player, 0);
    return RectsOverlap(player, box);
}

RECT Around(int32_t x, int32_t y, int32_t h) {
    return BoxAt(x, y, CEnemyBox{-h, -h, h, h});
}

} // namespace

// The shared pose step.

CBossSubEnemy::~CBossSubEnemy() = default;

void CBossSubEnemy::SetPose() {
    if (Animates()) {
        // Each cell stays for three frames. When the animation stops it goes back to the first
        // cell rather than freezing on the current one.
        if (++animTimer > 2) {
            animTimer = 0;
            if (++animFrame > 2) animFrame = 0;
        }
    } else {
        animTimer = 0;
        animFrame = 0;
    }
    const CSpriteCell& c = EnemyACells[kCells[animFrame >= 0 && animFrame < 3 ? animFrame : 0]];
    const double s = PoseScale();
    // The offsets from the position are scaled, not the position itself, so a growing sprite
    // swells around a fixed point.
    const double x0 = (c.anchorX - c.width * 0.5) * s, y0 = (c.anchorY - c.height * 0.5) * s;
    const double x1 = x0 + (c.right - c.left) * s, y1 = y0 + (c.bottom - c.top) * s;
    cornerX[0] = cornerX[2] = static_cast<float>(x0);
    cornerX[1] = cornerX[3] = static_cast<float>(x1);
    cornerY[0] = cornerY[1] = static_cast<float>(y0);
    cornerY[2] = cornerY[3] = static_cast<float>(y1);
    CellTexRect(c, false, uv);
    if (flash > 0) --flash;
    const int32_t xi = TruncToInt(x), yi = TruncToInt(y);
    // The contact box and the hit rectangle ignore PoseScale: a bomber at 0.4 of its size hits and
    // is hit like a full one.
    if (PlayerTouches(Around(xi, yi, 12))) PushGameEvent(2);
    // 0x7FFF is the id by which CCavrelMissile recognises a body to home on and to damage.
    CGameState::Instance()->hitIndex.AddRect(Around(xi, yi, 18), this, 0x7FFF);
}

// Ending the state along with the task matters: Move returns at once on kEnded, so the points
// cannot be awarded twice.
void CBossSubEnemy::Explode() {
    finished = true;
    state = kEnded;
    AddExplosion(TruncToInt(x), TruncToInt(y), 0);
    AddScore(300);
}

// The armour part.

CBossArmorPart::CBossArmorPart(int startX, int startY, int slotX, int slotY)
    : slotX(static_cast<float>(ClampPosition(slotX))), slotY(static_cast<float>(ClampPosition(slotY))) {
    x = static_cast<float>(ClampPosition(startX));
    y = static_cast<float>(ClampPosition(startY));
    hp = 99999;
    kind = 7;
}

bool CBossArmorPart::Animates() const {
    // Relies on the enum order, with kGlowing and kInPlace after the flying states. In flight the
    // part animates only in the slow end of a burst.
    return state >= kGlowing || (std::fabs(vx) < 3.0f && std::fabs(vy) < 3.0f);
}

void CBossArmorPart::Aim() {
    HeadFor(x, y, slotX, slotY, vx, vy);
}

void CBossArmorPart::Move(CGameContext* context) {
    if (state == kEnded) return;
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/EnemyA.cz2");
        state = kAiming;
    }
    switch (state) {
    // This frame only sets the velocity; the part stands still for it but is posed and drawn.
    case kAiming:
        Aim();
        state = kFlyingToSlot;
        break;
    case kFlyingToSlot:
        x += vx;
        y += vy;
        Decay(vx);
        Decay(vy);
        // Arrival is tested before the stall, so a slow part near its slot snaps in instead of
        // aiming again. Steps of up to 5 pixels can jump over the window of 2; the stall then aims
        // afresh from wherever the part stopped.
        if (std::fabs(x - slotX) < 2.0f && std::fabs(y - slotY) < 2.0f) {
            x = slotX;
            y = slotY;
            state = kGlowing;
        } else if (std::fabs(vx) < 1.0f && std::fabs(vy) < 1.0f) {
            state = kAiming;
        }
        break;
    case kGlowing:
        glow += 2;
        if (glow > 255) {
            glow = 255;
            // Zero hit points are a signal here, not a death: this Move never tests hp, so the
            // part keeps posing in place until Damage removes it.
            hp = 0;
            state = kInPlace;
        }
        break;
    default:
        break;
    }
    SetPose();
    AddTaskToLayer(this, 3);
}

void CBossArmorPart::Draw(CD3DDevice* device) {
    float sx[4], sy[4];
    for (int i = 0; i < 4; ++i) sx[i] = x + cornerX[i], sy[i] = y + cornerY[i];
    // Glow 0 adds black and leaves the texture's colours alone; 255 saturates every channel to
    // white.
    const uint32_t g = uint32_t(std::clamp(glow, 0, 255));
    DrawSpriteQuad(device, texture, sx, sy, uv, 0xFF000000u | g << 16 | g << 8 | g, d3d::kTopAdd,
                   d3d::kTopSelectArg1);
}

bool CBossArmorPart::Damage(int hitId, int amount) {
    // Removal bypasses Explode, so it brings neither an explosion nor points.
    if (hitId == -99999 && amount == -99999) {
        finished = true;
        state = kEnded;
    }
    return false;
}

// The bomber.

CBossBomber::CBossBomber(int x, int y, int goalX, int goalY)
    : goalX(static_cast<float>(ClampPosition(goalX))), goalY(static_cast<float>(ClampPosition(goalY))) {
    this->x = static_cast<float>(ClampPosition(x));
    this->y = static_cast<float>(ClampPosition(y));
    hp = 200;
}

bool CBossBomber::Animates() const {
    return std::fabs(vx) < 3.0f && std::fabs(vy) < 3.0f;
}

void CBossBomber::Move(CGameContext* context) {
    if (state == kEnded) return;
    if (hp <= 0) {
        Explode();
        return;
    }
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/EnemyA.cz2");
        // The direction is worked out once. Unlike an armour part, a bomber that misses its goal
        // repeats the same burst along the same line until the edge test ends it.
        HeadFor(x, y, goalX, goalY, kickX, kickY);
        vx = kickX;
        vy = kickY;
        state = kMoving;
    }
    if (state != kMoving) return;
    // From 0.4 to 1 takes about 24 frames.
    scale = std::min(scale + 0.025f, 1.0f);
    x += vx;
    y += vy;
    Decay(vx);
    Decay(vy);
    if (std::fabs(x - goalX) < 2.0f && std::fabs(y - goalY) < 2.0f) {
        x = goalX;
        y = goalY;
        Leave();
    } else if (std::fabs(vx) < 1.0f && std::fabs(vy) < 1.0f) {
        vx = kickX;
        vy = kickY;
    }
    if (x < -64.0f || x > 864.0f || y < -64.0f || y > 664.0f) Leave();
    // A bomber that ended this frame neither poses nor registers.
    if (finished) return;
    SetPose();
    AddTaskToLayer(this, 3);
}

// The orbiter.

CBossOrbiter::CBossOrbiter(uint32_t seed) {
    hp = 200;
    random.Seed(seed);
}

void CBossOrbiter::Move(CGameContext* context) {
    if (state == kEnded) return;
    if (hp < 1) {
        Explode();
        return;
    }
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/EnemyA.cz2");
        state = kMoving;
    }
    if (state != kMoving) return;
    CTask* boss = nullptr;
    CTaskManager* tasks = CTaskManager::Instance();
    // The boss is looked up anew each frame instead of being remembered, so no pointer can outlive
    // it. Empty entries are skipped; only the end flag stops an unsuccessful search.
    for (unsigned n = 0;; ++n) {
        bool end = false;
        CTask* t = tasks->GetTaskAt(n, &end, 1);
        if (end) break;
        if (t && t != this && t->GetKind() == 8) {
            boss = t;
            break;
        }
    }
    if (!boss) {
        Leave();
        return;
    }
    float at[2] = {};
    boss->GetPosition(at);
    if (boss->GetHp(0) < 1) {
        Leave();
        return;
    }
    // The position from the angle before the step.
    const int32_t a = angle;
    // Angle 0 puts the orbiter 160 above the boss; a quarter turn, 16384 / 640 = 25.6 frames
    // later, puts it 200 to the right.
    x = static_cast<float>(at[0] + 200.0 * EnemySin(a));
    y = static_cast<float>(at[1] - 160.0 * EnemyCos(a));
    angle = (a + 640) & 0xFFFF;
    // Drawn before the edge test, so an orbiter can still fire on the frame in which it leaves.
    if ((random.Next() >> 1) % 200 == 0) Fire();
    if (x < -320.0f || x > 1120.0f || y < -320.0f || y > 920.0f) {
        Leave();
        return;
    }
    SetPose();
    AddTaskToLayer(this, 3);
}

void CBossOrbiter::Fire() {
    int px = 0, py = 0;
    GetPlayerHistoryXY(&px, &py, 0);
    const int32_t dx = TruncToInt(double(x) - px), dy = TruncToInt(double(y) - py);
    const int32_t a = HeadingOf(dx, dy);
    FireEnemyBullet(x, y, 8.0f, a);
}

// The beam.

CBossBeam::CBossBeam(int x, int y) {
    this->x = static_cast<float>(ClampPosition(x));
    this->y = static_cast<float>(ClampPosition(y));
    kind = 6;
    CellTexRect(BossACells[13], false, uv);
}

void CBossBeam::Move(CGameContext* context) {
    if (state == kEnded) return;
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/BossA.cz2");
        state = kWarning;
    }
    // Life falls by one in every phase: 60 frames bring it from 240 to 180, 121 firing frames to
    // 59, and 60 fading frames to -1. While firing, the width is full after 8 frames and the alpha
    // after 16.
    switch (state) {
    case kWarning:
        --life;
        alpha = 100;
        if (240 - life >= 60) state = kFiring;
        break;
    case kFiring:
        alpha = std::min(alpha + 10, 255);
        width = std::min(width + 0.1f, 1.0f);
        if (--life < 60) state = kFading;
        break;
    case kFading:
        alpha = 100;
        width = std::max(width - 0.1f, 0.2f);
        if (--life < 0) {
            finished = true;
            state = kEnded;
        }
        break;
    default:
        break;
    }
    // SetPose sees the state already changed above, so the last warning frame hurts, at width 0.2,
    // and the last firing frame does not.
    SetPose();
    AddTaskToLayer(this, 4);
}

void CBossBeam::SetPose() {
    // The quad's height depends on y, so its lower edge lands on 600 wherever the beam starts: at
    // y = 200, bottom is 400.
    const float half = 35.0f * width, bottom = 600.0f - y;
    const float cx[4] = {-half, half, -half, half};
    const float cy[4] = {-21.0f, -21.0f, bottom, bottom};
    for (int i = 0; i < 4; ++i) corners[2 * i] = cx[i], corners[2 * i + 1] = cy[i];
    if (state != kFiring) return;
    const int32_t xi = TruncToInt(x), yi = TruncToInt(y);
    const RECT box{xi + TruncToInt(-half), yi - 21, xi + TruncToInt(half), yi + TruncToInt(bottom)};
    if (PlayerTouches(box)) PushGameEvent(2);
}

void CBossBeam::Draw(CD3DDevice* device) {
    float sx[4], sy[4];
    for (int i = 0; i < 4; ++i) sx[i] = x + corners[2 * i], sy[i] = y + corners[2 * i + 1];
    const uint32_t a = uint32_t(std::clamp(alpha, 0, 255));
    DrawSpriteQuad(device, texture, sx, sy, uv, a << 24 | 0x00FFFFFFu, d3d::kTopModulate, d3d::kTopModulate);
}

bool CBossBeam::Damage(int, int) {
    finished = true;
    state = kEnded;
    return true;
}

int CBossBeam::GetHp(int) {
    return life;
}
