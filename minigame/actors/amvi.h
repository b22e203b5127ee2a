// Character 7, Amvi: the common shot at power 0 and, from power 1, a flame column above her in every frame
// the fire key is held, during which she moves at 0.3 of her speed. Her preview flies at (150, 400).
#pragma once

#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CAmviPlayer : public CPlayerCharacter {
  public:
    explicit CAmviPlayer(bool preview);

    // The attack at power above 0: a flame column at (ix, iy - 50) while the key is held and collisions are
    // on (in the preview: when previewFire), and the speed cut to 0.3 for this frame's move.
    void FireFlame(bool previewFire);

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;

    // In play the attack comes before the move, so that the flame slows the move of its own frame.
    void MoveAndAttack() override;
};

// One frame of Amvi's flame: a column of one of three flame pictures (mirrored in half the cases) standing
// on its position, 134, 224 or 336 pixels tall by power, 90 damage to every rectangle it covers; drawn in
// the frame it was made, then gone.
class CAmviFlame : public CQuadTask {
  public:
    CAmviFlame(int x, int y, int power);
    void Move(CGameContext* context) override;

    int32_t power = 0;
};
