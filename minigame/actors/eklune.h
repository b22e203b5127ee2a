// Character 9, Eklune: the common shot at power 0 and, from power 1, a charge shot. Tapping fires small
// shots; holding builds a charge shown by converging coloured sparks, and releasing it at 30 or more fires a
// shot that, when charged fully, bursts on impact into a ring of smaller shots that burst again, down to the
// smallest level. Her preview at (150, 400) shows power 0 and then power 2 charging and releasing.
#pragma once

#include <cstdint>

#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CEklunePlayer : public CPlayerCharacter {
  public:
    explicit CEklunePlayer(bool preview);
    ~CEklunePlayer() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // The powered attack, once a Move, with the fire key held or not (`previewHeld` in the preview).
    void UpdateCharge(bool previewHeld);

    static constexpr int32_t LevelRow[] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, -1};
    static constexpr int32_t HalfLeftRow[] = {3, -1};
    static constexpr int32_t FullLeftRow[] = {4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, -1};
    static constexpr int32_t HalfRightRow[] = {6, -1};
    static constexpr int32_t FullRightRow[] = {7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, -1};
    static const CCharacterTables CharacterTables;

    static constexpr float PreviewX = 150.0f;
    static constexpr float PreviewY = 400.0f;
    static constexpr int32_t PreviewFrames = 240;

    int32_t charge = 0;
    int32_t followUpTimer = 0; // frames that taps go on after an early release
    CSharedHandle<CTexture> texture;

  protected:
    const CCharacterTables& Tables() const override { return CharacterTables; }
    CSharedHandle<CTexture>& Texture() override { return texture; }
    void Attack(bool inPreview) override;
    int32_t PreviewCycle() const override { return PreviewFrames; }
    void PreviewStep() override;
    void StartCharacter() override { charge = 0; }

  private:
    void TapShot();
};

// Her shot, 12 pixels a frame along its angle (0 up), spinning. Level 0 deals 50 on a hit and ends; levels
// 1 to 3 burst on a hit into 7, 6 or 5 shots of the level below, evenly spread from the shot's own
// direction, and deal 50 (level 1) or 100. A level outside 0..3 ends the shot.
class CEkluneShot : public CTask {
  public:
    CEkluneShot(int x, int y, int angle, int level);
    ~CEkluneShot() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t angle = 0; // flight direction
    float corners[8] = {};
    float uv[4] = {};
    int32_t spin = 0;
    int32_t level = 0;
    uint32_t colour = 0;
    CSharedHandle<CTexture> texture;
};
