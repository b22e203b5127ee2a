// tk::ResetScene in the scene program: every module the scenes reach is put back by the reset it
// registers, though testkit names none of them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/blit/ripple.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/scn_testmode.h"
#include "engine/script/lng_cmd_scene.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/img.h"
#include "engine/shell/services/mode.h"
#include "testkit/engine/scene_reset.h"

namespace {

TEST(SceneReset, PutsBackEveryModuleTheScenesReach) {
    struct Case {
        const char* module;
        std::function<void()> dirty;
        std::function<bool()> clean;
    } cases[] = {
        {"mode table", [] { ModeTable[0].mode = 3; }, [] { return ModeTable[0].mode == 0; }},
        {"picture folder", [] { IMG_SetGrpDir("elsewhere"); },
         [] { return !std::strcmp(IMG_GetGrpDir(), "grp"); }},
        {"ripple", [] { DRW_SetRippleFrameParity(1); }, [] { return DRW_RippleFrameParity() == 0; }},
        {"display manager", [] { DSP_CreateBmp(5, IMG_FORMAT_F, 4, 4); }, [] { return !DSP_IsBmp(5); }},
        {"background", [] { SceneBack.shown = 1; }, [] { return SceneBack.shown == 0; }},
        {"shake", [] { SceneShake.active = 1; }, [] { return SceneShake.active == 0; }},
        {"fade", [] { SceneFade.active = 1; }, [] { return SceneFade.active == 0; }},
        {"characters", [] { CharWindowHidden = 1; }, [] { return CharWindowHidden == 0; }},
        {"chip scene", [] { ChipPaused = 1; }, [] { return ChipPaused == 0; }},
        {"AVI layers", [] { AviLayers[2].used = 1; }, [] { return AviLayers[2].used == 0; }},
        {"picture commands", [] { LangAviChannel = 3; }, [] { return LangAviChannel == 0; }},
        {"screen effects", [] { Weather.active = 1; }, [] { return Weather.active == 0; }},
        {"save slot", [] { SaveBuffer.curBlock = 4; }, [] { return SaveBuffer.curBlock == -1; }},
        {"system screens", [] { SystemMenuHover = 5; }, [] { return SystemMenuHover == -1; }},
        {"test mode", [] { TestSamplesLoaded = 1; }, [] { return TestSamplesLoaded == 0; }},
    };
    tk::ResetScene();
    for (const Case& c : cases) c.dirty();
    tk::ResetScene();
    for (const Case& c : cases) EXPECT_TRUE(c.clean()) << c.module;
}

} // namespace
