// The scene as a new game finds it, for the test and fuzz programs that link the engine: an empty display
// manager at full brightness with the screen's clip, picture folder "grp", every scene record (background,
// time mode, transition, scroll, noise, shake, colour fade, characters, chip scene, overlay pictures, AVI
// layers, screen effects, ripples, the title and its screens, the test mode, the staff roll) at its start
// value, the main game's mode table cleared, the random generator at seed 1 and no scripted answers for
// warning boxes. Header-only: testkit itself does not link the engine.
#pragma once

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/blit/ripple.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/scn_title.h"
#include "engine/script/lng_cmd_scene.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/mode.h"
#include "platform/host/host.h"
#include "platform/system/crand.h"

namespace tk {

inline void ResetScene() {
    static const bool tables = [] {
        DRW_Init(DSP_SCREEN_W, DSP_SCREEN_H);
        return true;
    }();
    (void)tables;
    DSP_ResetModuleForTests();
    IMG_SetGrpDir("grp");
    DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_SetGlobalBright(128, 128, 128);
    for (int32_t a = 0; a < DSP_SPRITE_AREAS; a++) DSP_ResetSprite(a);

    BAK_ResetModuleForTests();
    BAK_ResetShakeForTests();
    BAK_ResetFadeForTests();
    CHR_ResetModuleForTests();
    CHR_ResetChipForTests();
    BAK_ResetBmpForTests();
    CMD_ResetSceneForTests();
    // Backgrounds at the seasonal places start petals: the effects start idle.
    BAK_ResetEffectsForTests();
    SCN_ResetSaveForTests();
    SCN_ResetSystemScreensForTests();
    SCN_ResetTitleForTests();
    DRW_ResetRippleModule();
    AVG_ResetModesForTests();
    plat::SetCRandState(1);
    plat::host::ClearBoxScript();
}

} // namespace tk
