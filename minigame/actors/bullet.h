// The one bullet that enemies fire at the player: it speeds up to its speed over four frames, spins, leaves
// at the edge of the field and reports a hit on the player through the game's event queue. It cannot be
// shot and never enters the collision index.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// A bullet from the truncated position (x, y), into update group 1.
void FireEnemyBullet(float x, float y, float speed, int32_t angle);
// The same bullet aimed at the player's newest position.
void FireEnemyBulletAtPlayer(float x, float y, float speed);

class CEnemyBullet : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kMoving };
    // At (x, y), heading along speed × (-S(angle), C(angle)): angle 0 points down the screen.
    CEnemyBullet(int x, int y, float speed, int angle);
    ~CEnemyBullet() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t spin = 0;      // kept to 16 bits
    float cornerX[4] = {}; // rotated: top-left, top-right, bottom-left, bottom-right
    float cornerY[4] = {};
    float targetX = 0.0f, targetY = 0.0f; // full speed; a component becomes 0 once it is reached
    float baseX[4] = {};
    float baseY[4] = {};
    CSharedHandle<CTexture> texture;
};
