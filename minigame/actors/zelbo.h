// Character 8, Zelbo: the common shot at power 0 and, from power 1, fans of one, two or three slow orbs
// thrown every 18 frames while the key is held. An orb grows as it flies, sways sideways and carries a damage
// budget that lets it pass through weak enemies. Her preview at (150, 400) shows power 0 and power 2.
#pragma once

#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CZelboPlayer : public CPlayerCharacter {
  public:
    explicit CZelboPlayer(bool preview);

    // The powered attack, once a Move: a fan by power when the key is held (`previewFire` in the preview)
    // and the cooldown has run out.
    void FireOrbs(bool previewFire);

    static constexpr int32_t OrbCooldown = 18;

    int32_t orbCooldown = 0;

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
};

// The orb: 4 pixels a frame along its angle (0 up), growing from a tenth of its size to full size over 45
// frames, its hit square 100 × scale pixels wide. Each hit takes the target's hit points from its budget of
// 270; it ends when the budget is spent, when it leaves the field or when the play has ended.
class CZelboOrb : public CQuadTask {
  public:
    // `look` 0..2 chooses one of the three sprites.
    CZelboOrb(int x, int y, int angle, int look);
    void Move(CGameContext* context) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t swayPhase = 0; // 16-bit angle
    int32_t look = 0;
    int32_t budget = 270;
    float scale = 0.1f;
};
