#include "minigame/actors/lomva_nevu.h"

#include <iterator>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/player_bit.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"

namespace {
const CCharacterTables kLomvaTables = {"tex/msLomva.cz2",
                                       LomvaNevuSprites,
                                       std::size(LomvaNevuSprites),
                                       CPoseRows<1, 1>::rows,
                                       150.0f,
                                       400.0f,
                                       240,
                                       120};

const CCharacterTables kNevuTables = {"tex/msNevu.cz2",
                                      LomvaNevuSprites,
                                      std::size(LomvaNevuSprites),
                                      CPoseRows<1, 1>::rows,
                                      150.0f,
                                      400.0f,
                                      480,
                                      120};
} // namespace

void CBitCharacter::SpawnBit(bool side, int mode, int angle) {
    auto* bit = new CPlayerBit(side, mode, angle);
    bit->FollowOwner(life_);
    AddTask(CSharedHandle<CTask>(bit), 2);
}

// Lomva.

CLomvaPlayer::CLomvaPlayer(bool preview) : CBitCharacter(preview, kLomvaTables) {}

void CLomvaPlayer::StartCharacter() {
    SpawnBit(true, CPlayerBit::kCharge, 0xF000);
    SpawnBit(false, CPlayerBit::kCharge, 0x1000);
    ResetPlayerHistory(TruncToInt(x), TruncToInt(y));
}

void CLomvaPlayer::Attack(bool inPreview) {
    if (power == 0) {
        FireNormalShot(0, inPreview);
        return;
    }
    // The bits read flag 4 (fire held) and flag 2 (a shot this frame) after her Move.
    if (!inPreview && IsKeyHeld(0)) flags |= 4;
    if (FireNormalShot(2, inPreview)) flags |= 2;
}

void CLomvaPlayer::PreviewStep() {
    HoldAtPreview();
    power = 2 * (previewCounter / Tables().previewLevelFrames);
    Attack(true);
}

// Nevu.

CNevuPlayer::CNevuPlayer(bool preview) : CBitCharacter(preview, kNevuTables) {}

void CNevuPlayer::StartCharacter() {
    SpawnBit(true, CPlayerBit::kOrbit, 0);
    SpawnBit(false, CPlayerBit::kOrbit, 0);
    CGameState::Instance()->specialValue = 0;
    ResetPlayerHistory(TruncToInt(x), TruncToInt(y));
}

void CNevuPlayer::Attack(bool inPreview) {
    if (power == 0) {
        FireNormalShot(0, inPreview);
        return;
    }
    if (!inPreview) {
        // The orbit's phase, in 16-bit angle units, advanced 2 a frame while powered.
        CGameState& s = *CGameState::Instance();
        s.specialValue = (s.specialValue + 2) & 0xFFFF;
        if (IsKeyHeld(0)) flags |= 4;
    }
    // Her shot is not published as flag 2, so the orbiting bits never fire their own.
    FireNormalShot(2, inPreview);
}

void CNevuPlayer::PreviewStep() {
    HoldAtPreview();
    // 0, 3, 6 and 9 for 120 frames each; the bits only tell zero from not zero.
    power = 3 * (previewCounter / Tables().previewLevelFrames);
    Attack(true);
}
