// The title scene: the screen the program opens on and returns to.
#pragma once

#include "minigame/framework/task.h"
#include "minigame/game/sprite_list.h"

class CTitleTask : public CTask {
  public:
    static constexpr int kIdleFrames = 1500;

    CTitleTask();
    ~CTitleTask() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // Frames left before the demonstration starts.
    int32_t idleCountdown = kIdleFrames;
    CSpriteList text;
};
