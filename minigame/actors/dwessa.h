// Character 0, Dwessa: the common shot at power 0 and, from power 1, a fan of her own shots that grows with
// the power; her preview flies at (150, 300) through the four power levels.
#pragma once

#include <cstdint>

#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CDwessaPlayer : public CPlayerCharacter {
  public:
    explicit CDwessaPlayer(bool preview);
    ~CDwessaPlayer() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // The powered attack, on the firing rule of the common shot: 2, 3 or 5 shots by power; true when it
    // fired.
    bool FireSpread();

    // Sprite records of "tex/msDwessa.cz2" and the animation rows by pose.
    static const CSpriteCell (&SpriteTable)[15];
    static constexpr int32_t LevelRow[] = {0, 1, 0, 2, -1};
    static constexpr int32_t HalfLeftRow[] = {3, -1};
    static constexpr int32_t FullLeftRow[] = {4, 4, 4, 5, 5, 5, -1};
    static constexpr int32_t HalfRightRow[] = {6, -1};
    static constexpr int32_t FullRightRow[] = {7, 7, 7, 8, 8, 8, -1};
    static const CCharacterTables CharacterTables;

    static constexpr float PreviewX = 150.0f;
    static constexpr float PreviewY = 300.0f;
    static constexpr int32_t PreviewFrames = 480;
    static constexpr int32_t PreviewLevelFrames = 120;

    CSharedHandle<CTexture> texture;

  protected:
    const CCharacterTables& Tables() const override { return CharacterTables; }
    CSharedHandle<CTexture>& Texture() override { return texture; }
    void Attack(bool inPreview) override;
    int32_t PreviewCycle() const override { return PreviewFrames; }
    void PreviewStep() override;
};

// Dwessa's own shot: 14 pixels a frame along its angle (0 up), 120 damage on a hit.
class CDwessaShot : public CTask {
  public:
    CDwessaShot(int x, int y, int angle, int variant);
    ~CDwessaShot() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t angle = 0;
    float corners[8] = {};
    float uv[4] = {};
    int32_t variant = 0;
    CSharedHandle<CTexture> texture;
};
