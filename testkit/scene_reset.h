// The scene as a new game finds it, for the test and fuzz programs that link the engine: an empty display
// manager at full brightness with the screen's clip, picture folder "grp", every scene record (background,
// time mode, transition, scroll, noise, shake, colour fade, characters, chip scene, overlay pictures, AVI
// layers, screen effects, ripples) at its start value, the main game's mode table cleared, the random
// generator at seed 1 and no scripted answers for warning boxes. Header-only: testkit itself does not link
// the engine.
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
#include "engine/scenes/scn.h"
#include "engine/scenes/scn_game.h"
#include "engine/script/lng_cmd_scene.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/mode.h"
#include "platform/host/host.h"
#include "platform/system/crand.h"

namespace testkit {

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

    SceneBack = BackState{};
    SceneTime = TimeMode{};
    SceneTrans = BackTransition{};
    SceneScroll = BackScroll{};
    SceneNoise = NoiseState{};
    SceneShake = ShakeState{};
    BAK_SetBackColor(128, 128, 128);
    SceneFade.active = 0;
    SceneFade.pattern = -1;

    CHR_ClearChars();
    CharWindowHidden = 0;
    CharRedrawRequest = 0;
    CHR_ClearStage(1); // the chip records; the chip background off
    ChipBackActive = 0;
    ChipPaused = 0;
    ChipDropState = ChipDrop{};
    MatrixValue = 0;

    for (auto& s : SetBmpSlots) s = SetBmpSlot{};
    for (auto& a : AviLayers) a = AviLayer{};
    LangAviChannel = 0;

    // Backgrounds at the seasonal places start petals: the effects start idle.
    Weather = WeatherState{};
    LensFlare = LensFlareState{};
    Warp = WarpState{};
    Wave = WaveState{};
    ScreenFadeState = ScreenFade{};
    Ripples = RippleState{};
    DRW_ClearRippleField();

    for (auto& e : ModeTable) e = ModeEntry{};
    plat::SetCRandState(1);
    plat::host::ClearBoxScript();
}

} // namespace testkit
