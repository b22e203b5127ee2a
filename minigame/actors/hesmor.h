// Character 2, Hesmor: the common shot at power 0 and, from power 1, a charge shot. Tapping fires small
// piercing shots; holding builds a charge, shown by an aura above her and by converging sparks, and
// releasing it at 30 or more fires a doubled small shot, at 60 a large piercing shot that grows with the
// power. Her preview at (150, 400) shows power 0 and then power 2 charging and releasing.
#pragma once

#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CHesmorPlayer : public CPlayerCharacter {
  public:
    explicit CHesmorPlayer(bool preview);

    void Move(CGameContext* context) override;
    // DrawHesmor.
    void Draw(CD3DDevice* device) override;

    // The powered attack with the fire key held or not (`previewKey` stands for it in the preview).
    void ChargeShot(bool previewKey);
    // The character quad, then from charge 16 the aura: its sprite scaled by charge / 60 and turned by one
    // raw word of the game's generator.
    void UpdateSpriteQuad() override;
    // Above charge 15 the aura, 70 above her and jittered by the values taken in the Move; then her quad.
    void DrawHesmor(CD3DDevice* device);

    int32_t charge = 0;        // 0..60
    int32_t releaseWindow = 0; // frames that quick shots go on after an early release
    float auraCorners[8] = {}; // as the body corners, around the aura's centre
    float auraUv[4] = {};
    // The aura's jitter (-1..1 on each axis), taken in the Move of every frame that will show it.
    int32_t jitterX = 0, jitterY = 0;

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
    void StartCharacter() override { charge = 0; }

  private:
    // A small shot: the quick shot of tapping.
    void QuickShot();

    int32_t moveState_ = 0; // the state the current Move began in
    bool quadBuilt_ = false;
};

// Her piercing shot, 12 pixels a frame upwards: small (budget 160, doubled from power 1) or large (budget
// 1600, growing through three sprites, doubled at power 2 and tripled at 3). Each hit takes the target's hit
// points from the budget; the shot flies on while some is left.
class CHesmorShot : public CQuadTask {
  public:
    CHesmorShot(int x, int y, bool large, int power);
    void Move(CGameContext* context) override;

    float vx = 0.0f, vy = -12.0f;
    int32_t frame = 1; // 0 small; 1..3 the large shot's first to third sprite
    int32_t frameTimer = 5;
    bool large = false;
    int32_t budget = 0;
    int32_t power = 0;
    float scale = 1.0f;
    float topShift = 32.0f;
    int32_t halfWidth = 32;
    int32_t halfHeight = 64;
};
