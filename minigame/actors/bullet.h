// The one bullet that enemies fire at the player.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CEnemyBullet : public CTask {
  public:
    CEnemyBullet(int x, int y, float speed, int angle);
    ~CEnemyBullet() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};
