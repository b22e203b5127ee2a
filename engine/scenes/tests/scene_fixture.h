// Shared set-up of the scene tests: a fresh display manager, scene records at their start values, 60 frames
// a second at effect speed 2, no skipping, and helpers that read the display manager's records.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/display/drw.h"
#include "engine/display/dsp.h"
#include "engine/display/dsp_sprite_stub.h"
#include "engine/display/ripple_field_stub.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn.h"
#include "engine/shell/config.h"
#include "engine/shell/grpdir.h"
#include "engine/shell/imgsave.h"
#include "engine/shell/mode.h"
#include "engine/shell/slot.h"
#include "engine/shell/state.h"
#include "platform/host/host.h"
#include "platform/system/crand.h"
#include "platform/system/debug.h"

namespace scenetest {

inline int32_t& SkipFlag() {
    static int32_t on = 0;
    return on;
}
inline int32_t FakeSkip() {
    return SkipFlag();
}

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DSP_ResetModuleForTests();
        IMG_SetGrpDir("grp");
        DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
        DSP_SetGlobalBright(128, 128, 128);
        static const bool tables = [] {
            DRW_Init(DSP_SCREEN_W, DSP_SCREEN_H);
            return true;
        }();
        (void)tables;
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
        for (auto& c : CharSlots) c = CharSlot{};
        CharWindowHidden = 0;
        CharRedrawRequest = 0;
        ChipBackActive = 0;
        // Backgrounds at the seasonal places start petals: every test starts with the effects idle.
        Weather = WeatherState{};
        LensFlare = LensFlareState{};
        Warp = WarpState{};
        Wave = WaveState{};
        ScreenFadeState = ScreenFade{};
        Ripples = RippleState{};
        DRW_ClearRippleField();
        for (auto& e : ModeTable) e = ModeEntry{};
        saved_ = SysConfig;
        SysConfig.frame = 60;
        SysConfig.wait = 2;
        SysConfig.level = 1;
        Play = PlaySwitches{};
        SkipFlag() = 0;
        previousSkip_ = AVG_SetSkipTest(&FakeSkip);
        plat::SetCRandState(1);
        plat::host::ClearBoxScript();
    }
    void TearDown() override {
        AVG_SetSkipTest(previousSkip_);
        SysConfig = saved_;
        Play = PlaySwitches{};
        DSP_ResetModuleForTests();
    }

    static const DspGraphic& Gr(int32_t g) { return *DSP_GraphicRecord(g); }
    static int32_t Mode(int32_t g) { return Gr(g).mode & 0xFFFF; }
    static int32_t Level(int32_t g) { return Gr(g).mode >> 16; }
    static int32_t Bright(int32_t g) { return Gr(g).colour[0].r; }
    // Composes the frame into image slot 255 and, when ORR_SCENE_FRAMES names a folder, writes it there as
    // <name>.bmp so the steps of a scene can be looked at.
    static const BmpF& Compose(const std::string& name) {
        if (!DSP_IsBmp(255)) DSP_CreateBmp(255, IMG_FORMAT_F, DSP_SCREEN_W, DSP_SCREEN_H);
        BmpF& f = DSP_SlotRecord(255)->f;
        std::memset(f.pixels, 0, size_t(f.width) * f.height * 3);
        DSP_RenderFrame(&f, 24, 0, 0, 0);
        if (const char* dir = std::getenv("ORR_SCENE_FRAMES"))
            IMG_SaveBmpF((std::string(dir) + "/" + name + ".bmp").c_str(), &f);
        return f;
    }
    // A picture in slot `slot` shown by graphic `g` as the background is.
    static void PlainPicture(int32_t slot, int32_t g, int32_t layer) {
        DSP_CreateBmp(slot, IMG_FORMAT_F, DSP_SCREEN_W, DSP_SCREEN_H);
        DSP_SetBmpGraphic(g, slot, layer, 1, -1);
    }

  private:
    SysConfigT saved_;
    AvgSkipTest previousSkip_ = nullptr;
};

} // namespace scenetest
