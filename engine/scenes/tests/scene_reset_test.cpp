// tk::ResetScene in the scene program: every module the scenes reach is put back by the reset it
// registers, though testkit names none of them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/blit/onto24/plain.h"
#include "engine/blit/ripple.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/clip.h"
#include "engine/display/convert.h"
#include "engine/display/interlace.h"
#include "engine/display/simd.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn_extras.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_movie.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_staff.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/scn_testmode.h"
#include "engine/scenes/scn_title.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/lng_cmd.h"
#include "engine/script/lng_cmd_scene.h"
#include "engine/script/main_script.h"
#include "engine/script/message/mes_box.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/message/mes_update.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/img.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "testkit/engine/scene_reset.h"

namespace {

// The dispatcher row swaps the handler of this one opcode and afterwards only asks that the
// swapped one is gone, so it needs no knowledge of which handler the engine puts there.
constexpr int32_t kOpcode = 100;
// Only the address matters: it marks a handler the engine cannot have set itself, since the
// function is local to this test.
void Nothing() {}

// Each row pairs a write to one module's state with a check of its start value. The rows share one
// reset, so a module whose reset is not registered, or is undone by another module's, fails under
// its own name. When the scenes reach a new module, give it a row here.
TEST(SceneReset, PutsBackEveryModuleTheScenesReach) {
    // The lambdas capture nothing because they work on global state. Start values are not all
    // zero: the save slot and the menu hover go back to -1, DefaultNameFlag to 1 and the step
    // budget to kLangStepBudget, so wiping everything to zero would not pass.
    struct Case {
        const char* module;
        // Must leave a value that clean rejects, or the row passes without any reset having
        // worked. DefaultNameFlag starts at 1, for instance, so its row writes 0. Where a row
        // writes two things, clean has to check both.
        std::function<void()> dirty;
        // Runs only after the reset and returns true at the start value. The text steps have the
        // same function for writing and checking: a call with 7 dirties them, and a call with -2
        // must then return 0.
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
        {"test mode", [] { TestSamplesLoaded = 1, TestSavedFrameRate = 30; },
         [] { return TestSamplesLoaded == 0 && TestSavedFrameRate == -1; }},
        {"title", [] { TitleLaterEdition = 1; }, [] { return TitleLaterEdition == 0; }},
        {"extras", [] { GalleryTable[1][2] = 7; }, [] { return GalleryTable[1][2] == 0; }},
        {"staff roll", [] { StaffFadeStep = 3; }, [] { return StaffFadeStep == 0; }},
        {"game", [] { NextGameMode = APP_MODE_GAME; }, [] { return NextGameMode == APP_MODE_TITLE; }},
        {"map", [] { ClockView.counter = 9; }, [] { return ClockView.counter == 0; }},
        {"movie", [] { MovieKind = 2; }, [] { return MovieKind == 0; }},
        {"script machine", [] { ScriptFlags[7] = 1, LangStepBudget = 3; },
         [] { return ScriptFlags[7] == 0 && LangStepBudget == kLangStepBudget; }},
        {"dispatcher", [] { LNG_SetCommandHandler(kOpcode, &Nothing); },
         [] { return LNG_GetCommandHandler(kOpcode) != &Nothing; }},
        {"commands", [] { TextStackNext = 4; }, [] { return TextStackNext == 0; }},
        {"main script", [] { MainContext.pc = 12; }, [] { return MainContext.pc == 0; }},
        {"message", [] { DefaultNameFlag = 0; }, [] { return DefaultNameFlag == 1; }},
        {"message box", [] { MsgBoxClickLatch = 1; }, [] { return MsgBoxClickLatch == 0; }},
        {"text overlays", [] { TextOverlays[3].active = 1; }, [] { return TextOverlays[3].active == 0; }},
        {"message control", [] { MessageControl.autoTimer = 5; },
         [] { return MessageControl.autoTimer == 0; }},
        {"choices", [] { Selection.count = 2; }, [] { return Selection.count == 0; }},
        {"text steps", [] { TXT_StepSpeed(7); }, [] { return TXT_StepSpeed(-2) == 0; }},
        {"clip box", [] { DRW_SetScreenClip(1, 2, 3, 4); }, [] { return ScreenClipBox.left == 0; }},
        {"palette", [] { ScreenPalette[5] = 9; }, [] { return ScreenPalette[5] == 0; }},
        {"interlace", [] { DRW_SetInterlacePhase(1); }, [] { return DRW_GetInterlacePhase() == 0; }},
        {"vector limit", [] { DRW_SetSimdLimit(DRW_SIMD_PLAIN); },
         [] { return DRW_SimdLimit() == DRW_SIMD_AVX512; }},
        {"fast paths", [] { DRW_SetFastPathsFF(false), DRW_SetFastPathsH(false); },
         [] { return DRW_FastPathsFF() && DRW_FastPathsH(); }},
    };
    // Gives the writes a known start, whatever earlier tests in the same program left behind. The
    // outcome of this call is not checked; the second reset is the one under test.
    tk::ResetScene();
    // All modules are dirtied before any is put back, so the reset meets them in use together. A
    // write must not restore the field of an earlier row, or that row would prove nothing.
    for (const Case& c : cases) c.dirty();
    // Besides being the call under test, this cleans up for later tests, as a plain TEST has no
    // fixture to do it.
    tk::ResetScene();
    // EXPECT rather than ASSERT, so one failing module does not hide the ones after it.
    for (const Case& c : cases) EXPECT_TRUE(c.clean()) << c.module;
}

} // namespace
