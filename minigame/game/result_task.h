// The result screen that follows the end of play: the headline of the result kind (0 game over, 1 time up,
// 2 all stages cleared), the score and the name entry, then the title.
#pragma once

#include <cstdint>

#include "minigame/framework/task.h"

class CResultTask : public CTask {
  public:
    // The kind of the result and the frames it waits at least and at most.
    CResultTask(int resultKind, int minimumWait, int maximumWait);
    ~CResultTask() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    int32_t resultKind;
    int32_t minimumWait;
    int32_t maximumWait;
    int32_t countdown = 0;
};
