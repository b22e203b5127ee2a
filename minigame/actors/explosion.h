// The explosion effect: a short blast of one of three frame sequences of "tex/EnemyB.cz2", with one sound
// when it starts; it flies with its velocity and re-enters its draw layer each frame until its sequence ends.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CExplosionTask : public CTask {
  public:
    CExplosionTask(int x, int y, int flags, float velocityX, float velocityY, int drawLayer, bool loud);
    ~CExplosionTask() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float velocityX;
    float velocityY;
    float corners[8] = {};
    float uv[4] = {};
    int32_t frameCounter = 0;
    int32_t frameIndex = 0;
    float scale = 1.0f; // doubled on the first Move when bit 0 of the flags is set
    int32_t drawLayer;
    int32_t flags;
    int32_t sequenceRow = 0;
    bool loud; // sound effect 15 instead of 14
    CSharedHandle<CTexture> texture;
};
