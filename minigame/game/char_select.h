// The character-select scene.
#pragma once

#include "minigame/framework/task.h"

class CCharSelectTask : public CTask {
  public:
    CCharSelectTask();
    ~CCharSelectTask() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};
