// Characters 4 and 5, Lomva and Nevu: the common shot at power 0 and the second shot variant above it,
// each with two bits beside her. Lomva's bits charge while fire is held and dash after the nearest enemy on
// its release; Nevu's circle her after 60 frames of holding fire. Both previews fly at (150, 400).
#pragma once

#include <cstdint>
#include <memory>

#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// The two characters' shared layout: their sprite rows and the way they hand their bits a token of their
// life, so the bits end with the character.
class CBitCharacter : public CPlayerCharacter {
  public:
    explicit CBitCharacter(bool preview) : CPlayerCharacter(preview) {}

    void Draw(CD3DDevice* device) override;

    static constexpr int32_t LevelRow[] = {0, 1, 0, 2, -1};
    static constexpr int32_t HalfLeftRow[] = {3, -1};
    static constexpr int32_t FullLeftRow[] = {4, 5, -1};
    static constexpr int32_t HalfRightRow[] = {6, -1};
    static constexpr int32_t FullRightRow[] = {7, 8, -1};

    static constexpr float PreviewX = 150.0f;
    static constexpr float PreviewY = 400.0f;
    static constexpr int32_t PreviewLevelFrames = 120;

    CSharedHandle<CTexture> texture;

  protected:
    CSharedHandle<CTexture>& Texture() override { return texture; }
    // Adds a bit to update group 2; the character keeps no handle to it.
    void SpawnBit(bool side, int mode, int angle);

  private:
    std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

class CLomvaPlayer : public CBitCharacter {
  public:
    explicit CLomvaPlayer(bool preview);
    ~CLomvaPlayer() override;
    void Move(CGameContext* context) override;

    static const CCharacterTables CharacterTables;
    static constexpr int32_t PreviewFrames = 240;

  protected:
    const CCharacterTables& Tables() const override { return CharacterTables; }
    void Attack(bool inPreview) override;
    int32_t PreviewCycle() const override { return PreviewFrames; }
    void PreviewStep() override;
    void StartCharacter() override;
};

class CNevuPlayer : public CBitCharacter {
  public:
    explicit CNevuPlayer(bool preview);
    ~CNevuPlayer() override;
    void Move(CGameContext* context) override;

    static const CCharacterTables CharacterTables;
    static constexpr int32_t PreviewFrames = 480;

  protected:
    const CCharacterTables& Tables() const override { return CharacterTables; }
    void Attack(bool inPreview) override;
    int32_t PreviewCycle() const override { return PreviewFrames; }
    void PreviewStep() override;
    void StartCharacter() override;
};
