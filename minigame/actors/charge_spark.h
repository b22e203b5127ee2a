// The spark that closes in on a charging character's aura: it starts up to 50 pixels off the point 70 above
// her and converges on it over 30 to 39 frames while it fades in. It comes in two styles, the sparks of
// character 2 and the coloured sparks of character 9.
#pragma once

#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CChargeSpark : public CQuadTask {
  public:
    // Four of the game's random numbers, in order: the offset x and y, the life and the size. `full` chooses
    // the full-charge sprite; `style` true is character 2's, false character 9's with its colour 0..3.
    CChargeSpark(bool full, bool style, int colourIndex);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    float size = 0.0f;
    int32_t alpha = 0;
    bool full = false;
    float ox = 0.0f, oy = 0.0f;
    int32_t life = 0;
    bool style = true;
    int32_t colourIndex = 0;
};
