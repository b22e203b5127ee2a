// Shared set-up of the scene tests: a fresh display manager, scene records at their start values, 60 frames
// a second at effect speed 2, no skipping, and helpers that read the display manager's records.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/blit/ripple.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn.h"
#include "engine/script/text/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/config.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/imgsave.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "platform/system/crand.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace scenetest {

// The engine's frame as a started game meets it, past what tk::ResetScene puts back (the system save, the
// engine's key, button and menu records): no key held at the platform and the pointer on the screen.
inline void ResetEngineFrame() {
    plat::input::Reset();
    SYS_InitMouse(DSP_SCREEN_W, DSP_SCREEN_H);
}

// A top-down picture of one grey (0x80); an 8-bit one has a palette of 0x40.
inline tk::ImageBytes GreyTga(int32_t w, int32_t h, int32_t bits) {
    tk::TgaSpec s;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.topDown = true;
    if (bits == 8) {
        s.type = 1;
        s.map.assign(256 * 3, 0x40);
    }
    s.pixels.assign(size_t(w) * h * (bits / 8), 0x80);
    return tk::BuildTga(s);
}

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
        tk::ResetScene();
        SysConfig.frame = 60;
        SysConfig.wait = 2;
        SysConfig.level = 1;
        SkipFlag() = 0;
        AVG_SetSkipTest(&FakeSkip);
    }
    // The registered resets put the engine's own skip test back in, not the one SetUp found: tests that run
    // SetUp again between their cases would otherwise leave the fake one installed for the tests after them.
    void TearDown() override { tk::ResetScene(); }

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
};

} // namespace scenetest
