// Shared set-up of the message box, window and overlay tests: a fresh display manager, box and overlays,
// no sound effects, no input, the cursor outside every hit area, and helpers that press and point.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_box.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "testkit/engine/scene_reset.h"

namespace boxtest {

class BoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        FormatOverlays();
        SysConfig.se = 0;
        NoInput();
        MouseState.active = 1;
        MouseState.width = 800;
        MouseState.height = 600;
        MouseState.page = 0;
        PointAt(-1, -1);
    }
    void TearDown() override { tk::ResetScene(); }
    // Every overlay cleared, with the whole screen as its box.
    static void FormatOverlays() {
        MES_ResetTextAll();
        for (int32_t n = 0; n < kOverlayCount; n++) MES_SetTextFormat(n, 20, 0, 0, 800, 600, 0, 0, 0, -1, 0);
    }
    static void NoInput() {
        GameInput = GameInputT{};
        MouseState.wheel = 0;
        MouseState.held[0] = MouseState.pressed[0] = 0;
    }
    // The cursor at (x, y), over hit area `area` of page 0 (-1: none).
    static void PointAt(int32_t x, int32_t y, int32_t area = -1) {
        MouseState.x = x;
        MouseState.y = y;
        MouseState.hitId = int16_t(area);
    }
    // One frame of the box with the decide action (a click over `area`, -1 for none).
    static void ClickFrame(int32_t area = -1) {
        PointAt(area < 0 ? 400 : 20, area < 0 ? 100 : 380, area);
        GameInput.decide = 1;
        MES_UpdateMessageBox();
        NoInput();
        PointAt(-1, -1);
    }
    // Frames of the box without input; returns the frames run until done() held (or limit).
    template <class Done> static int32_t RunUntil(Done done, int32_t limit) {
        for (int32_t f = 1; f <= limit; f++) {
            MES_UpdateMessageBox();
            if (done()) return f;
        }
        return 0;
    }
    static std::string Slot(int32_t text) {
        const char* b = DSP_GetTextBuffer(text);
        return b ? b : "(none)";
    }
};

} // namespace boxtest
