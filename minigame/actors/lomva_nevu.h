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

// What the two characters share: the way they hand their bits a token of their life, so the bits end with
// the character.
class CBitCharacter : public CPlayerCharacter {
  public:
    CBitCharacter(bool preview, const CCharacterTables& tables) : CPlayerCharacter(preview, tables) {}

  protected:
    // Adds a bit to update group 2; the character keeps no handle to it.
    void SpawnBit(bool side, int mode, int angle);

  private:
    std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

class CLomvaPlayer : public CBitCharacter {
  public:
    explicit CLomvaPlayer(bool preview);

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
    void StartCharacter() override;
};

class CNevuPlayer : public CBitCharacter {
  public:
    explicit CNevuPlayer(bool preview);

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
    void StartCharacter() override;
};
