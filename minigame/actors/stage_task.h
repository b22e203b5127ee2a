// The director of a game: it reads the formation table, sends its waves one group at a time and brings in the
// mid-boss and the boss when the stage progress asks for them.
#pragma once

#include <cstdint>

#include "minigame/framework/task.h"

class CStageTask : public CTask {
  public:
    CStageTask();
    ~CStageTask() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    int32_t counter = 0;
};
