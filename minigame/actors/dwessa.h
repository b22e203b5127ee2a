// Character 0, Dwessa: the common shot at power 0 and, from power 1, a fan of her own shots that grows with
// the power; her preview flies at (150, 300) through the four power levels.
#pragma once

#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CDwessaPlayer : public CPlayerCharacter {
  public:
    explicit CDwessaPlayer(bool preview);

    // The powered attack, on the firing rule of the common shot: 2, 3 or 5 shots by power; true when it
    // fired.
    bool FireSpread();

    // Sprite records of "tex/msDwessa.cz2" and the animation rows by pose.
    static const CSpriteCell (&SpriteTable)[15];

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
};

// Dwessa's own shot: 14 pixels a frame along its angle (0 up), 120 damage on a hit.
class CDwessaShot : public CQuadTask {
  public:
    CDwessaShot(int x, int y, int angle, int variant);
    void Move(CGameContext* context) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t angle = 0;
    int32_t variant = 0;
};
