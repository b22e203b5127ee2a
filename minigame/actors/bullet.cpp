/*
 * Flies the enemies' bullet from launch to its end. The two launch functions truncate the start
 * and hand a new task to update group 1; from then on the bullet needs nothing from its shooter.
 * Each Move steps and accelerates, drops the bullet at the edge, turns the quad and tests the
 * player, and Draw uses the corners stored there.
 */
#include "minigame/actors/bullet.h"

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/enemy_sprite.h"
#include "minigame/framework/tables.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

namespace {

// One axis: the step, then a fifth of the full step more until the full step is passed.
void Accelerate(float& position, float& velocity, float& target) {
    // With a target of 5 the velocity starts at 1 and the steps are 1, 2, 3, 4, 5, then 5 for
    // good. Zeroing the target is what ends the acceleration, since later calls add nothing.
    position += velocity;
    velocity = static_cast<float>(velocity + 0.2 * target);
    if (target != 0.0f && (target > 0.0f ? velocity > target : velocity < target)) {
        velocity = target;
        target = 0.0f;
    }
}

} // namespace

CEnemyBullet::CEnemyBullet(int x, int y, float speed, int angle) {
    kind = 6;
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    targetX = static_cast<float>(speed * -EnemySin(angle));
    targetY = static_cast<float>(speed * EnemyCos(angle));
    vx = static_cast<float>(0.2 * targetX);
    vy = static_cast<float>(0.2 * targetY);
    const CFloatRect& q = BulletQuadRect;
    const float left = q.x, right = q.x + q.width, top = q.y, bottom = q.y + q.height;
    const float bx[4] = {left, right, left, right}, by[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) baseX[i] = bx[i], baseY[i] = by[i];
}

CEnemyBullet::~CEnemyBullet() {
    texture.Release();
}

void CEnemyBullet::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/EnemyB.cz2");
        state = kMoving;
    }
    if (state != kMoving) return;
    Accelerate(x, vx, targetX);
    Accelerate(y, vy, targetY);
    // Tested before contact, so a bullet that has crossed the edge can no longer hit.
    if (x < 0.0f || x > 800.0f || y < 0.0f || y > 600.0f) {
        finished = true;
        state = kEnded;
        return;
    }
    // A sixteenth of a turn each frame.
    spin = (spin + 4096) & 0xFFFF;
    RotateCorners(spin, baseX, baseY, cornerX, cornerY);
    if (!(GetPlayerFlags() & 8)) {
        RECT player{};
        GetPlayerHitRect(&player, 0);
        // Widened to 64 bits so that adding the margin of 6 cannot overflow. Boxes that merely
        // share an edge do not count as touching.
        const int64_t xi = TruncToInt(x), yi = TruncToInt(y);
        if (player.left < xi + 6 && xi - 6 < player.right && player.top < yi + 6 && yi - 6 < player.bottom) {
            PushGameEvent(2);
            finished = true;
            state = kEnded;
        }
    }
    // A bullet that has just hit is still drawn in this frame.
    AddTaskToLayer(this, 4);
}

void CEnemyBullet::Draw(CD3DDevice* device) {
    float sx[4], sy[4], uv[4];
    for (int i = 0; i < 4; ++i) sx[i] = x + cornerX[i], sy[i] = y + cornerY[i];
    CellTexRect(EnemyBCells[55], false, uv);
    DrawSpriteQuad(device, texture, sx, sy, uv, d3d::kTopModulate);
}

void FireEnemyBullet(float x, float y, float speed, int32_t angle) {
    AddTask(CSharedHandle<CTask>(new CEnemyBullet(TruncToInt(x), TruncToInt(y), speed, angle)), 1);
}

void FireEnemyBulletAtPlayer(float x, float y, float speed) {
    // Aims from the same truncated point at which the bullet will start.
    FireEnemyBullet(x, y, speed, AimAngleFrom(TruncToInt(x), TruncToInt(y)));
}
