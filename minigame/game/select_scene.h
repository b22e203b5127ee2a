// The character-select scene.
#pragma once

#include "minigame/framework/task.h"

// Move requests scene 4 on each call, whatever the context; Draw draws nothing.
class CSelectScene : public CTask {
  public:
    CSelectScene();
    ~CSelectScene() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};
