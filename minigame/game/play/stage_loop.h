// What a boss reaches of the scrolling stage (the task of kind 4 in group 1): the map it selects and the
// stretch of that map that repeats while it fights. The stage itself (CStageBgTask) is one of the scenes.
#pragma once

#include <cstdint>

#include "minigame/framework/task.h"

class CStageLoopTask : public CTask {
  public:
    static constexpr int32_t kKind = 4;

    // Loop off, the grid from the map slot, the scroll and the end position.
    virtual void Select(int slot, int scroll, int end) = 0;

    // While on, reaching loopEnd puts the scroll back to loopRestart.
    bool loop = false;
    int32_t loopEnd = 0;
    int32_t loopRestart = 0;
};
