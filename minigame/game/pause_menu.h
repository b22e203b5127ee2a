// The overlay over the frozen scene: the pause menu (mode 0), the option screen (1) and the ranking view (2).
#pragma once

#include "minigame/framework/task.h"

class CPauseMenu : public CTask {
  public:
    // Enters draw layer 6 at once.
    explicit CPauseMenu(int mode);
    ~CPauseMenu() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    int32_t mode;
};
