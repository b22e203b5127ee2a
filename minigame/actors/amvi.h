// Character 7, Amvi: the common shot at power 0 and, from power 1, a flame column above her in every frame
// the fire key is held, during which she moves at 0.3 of her speed. Her preview flies at (150, 400).
#pragma once

#include <cstdint>

#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CAmviPlayer : public CPlayerCharacter {
  public:
    explicit CAmviPlayer(bool preview);
    ~CAmviPlayer() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // The attack at power above 0: a flame column at (ix, iy - 50) while the key is held and collisions are
    // on (in the preview: when previewFire), and the speed cut to 0.3 for this frame's move.
    void FireFlame(bool previewFire);

    // The animation rows by pose.
    static constexpr int32_t LevelRow[] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, -1};
    static constexpr int32_t HalfLeftRow[] = {3, -1};
    static constexpr int32_t FullLeftRow[] = {4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, -1};
    static constexpr int32_t HalfRightRow[] = {6, -1};
    static constexpr int32_t FullRightRow[] = {7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, -1};
    static const CCharacterTables CharacterTables;

    static constexpr float PreviewX = 150.0f;
    static constexpr float PreviewY = 400.0f;
    static constexpr int32_t PreviewFrames = 240;
    static constexpr int32_t PreviewLevelFrames = 120;

    CSharedHandle<CTexture> texture;

  protected:
    const CCharacterTables& Tables() const override { return CharacterTables; }
    CSharedHandle<CTexture>& Texture() override { return texture; }
    void Attack(bool inPreview) override;
    int32_t PreviewCycle() const override { return PreviewFrames; }
    void PreviewStep() override;

    // In play the attack comes before the move, so that the flame slows the move of its own frame.
    void MoveAndAttack() override;
};

// One frame of Amvi's flame: a column of one of three flame pictures (mirrored in half the cases) standing
// on its position, 134, 224 or 336 pixels tall by power, 90 damage to every rectangle it covers; drawn in
// the frame it was made, then gone.
class CAmviFlame : public CTask {
  public:
    CAmviFlame(int x, int y, int power);
    ~CAmviFlame() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float corners[8] = {};
    float uv[4] = {};
    int32_t power = 0;
    CSharedHandle<CTexture> texture;
};
