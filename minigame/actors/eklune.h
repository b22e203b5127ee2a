// Character 9, Eklune: the common shot at power 0 and, from power 1, a charge shot. Tapping fires small
// shots; holding builds a charge shown by converging coloured sparks, and releasing it at 30 or more fires a
// shot that, when charged fully, bursts on impact into a ring of smaller shots that burst again, down to the
// smallest level. Her preview at (150, 400) shows power 0 and then power 2 charging and releasing.
#pragma once

#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CEklunePlayer : public CPlayerCharacter {
  public:
    explicit CEklunePlayer(bool preview);

    // The powered attack, once a Move, with the fire key held or not (`previewHeld` in the preview).
    void UpdateCharge(bool previewHeld);

    int32_t charge = 0;
    int32_t followUpTimer = 0; // frames that taps go on after an early release

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
    void StartCharacter() override { charge = 0; }

  private:
    void TapShot();
};

// Her shot, 12 pixels a frame along its angle (0 up), spinning. Level 0 deals 50 on a hit and ends; levels
// 1 to 3 burst on a hit into 7, 6 or 5 shots of the level below, evenly spread from the shot's own
// direction, and deal 50 (level 1) or 100. A level outside 0..3 ends the shot.
class CEkluneShot : public CQuadTask {
  public:
    CEkluneShot(int x, int y, int angle, int level);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t angle = 0; // flight direction
    int32_t spin = 0;
    int32_t level = 0;
    uint32_t colour = 0;
};
