// A main window over the offscreen host with the engine's class, menu model and a fake desktop, in a
// temporary game folder (registry and INI file stay inside it); every module's state reset before and after.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media/movie.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/services/input.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/menus/resources.h"
#include "engine/shell/window.h"
#include "platform/host/dialog.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/tempdir.h"

namespace wintest {

// 800x600 modes at 24 bits for each rate.
inline std::vector<DisplayModeRec> Modes(std::initializer_list<int32_t> rates, int32_t bits = 24) {
    std::vector<DisplayModeRec> out;
    for (int32_t r : rates) out.push_back({800, 600, bits, r});
    return out;
}

class ShellWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(plat::host::Init(&why)) << why;
        tk::ResetScene();
        for (int32_t& e : OpeningMovieExists) e = 1;
        plat::input::Reset();
        plat::host::ClearDialogScript();
        plat::host::TakeOpenedTargets();
        APP_SetWinNT5ForTests(1);
        desktop.width = 1920;
        desktop.height = 1080;
        desktop.modes = Modes({60});
        APP_SetDesktopSource([this]() { return desktop; });
        APP_RegisterResources();
        APP_SetClassName(kProductTitle);
        ASSERT_NE(APP_RegisterClass(), 0);
        APP_CreateWindow(kProductTitle, 40, 30, kScreenWidth, kClientHeight);
        ASSERT_NE(MainWindow, plat::host::kNoWnd);
        APP_SetMessageOwner(MainWindow);
        plat::host::ShowWindow(MainWindow, true);
        Drain();
    }
    void TearDown() override {
        tk::ResetScene();
        plat::host::Shutdown();
        plat::host::ClearDialogScript();
    }

    // Dispatches what the host queued, one message a pass.
    static void Drain() {
        plat::host::Message m;
        for (int guard = 0; guard < 1000 && plat::host::Peek(&m) && m.kind != plat::host::Msg::Quit;
             ++guard) {
            plat::host::Get(&m);
            APP_DispatchOne(m);
        }
    }
    static void Command(int32_t command) {
        plat::host::Send(MainWindow, plat::host::Msg::Command, static_cast<plat::host::WParam>(command));
    }

    tk::TempGameDir dir;
    DesktopInfo desktop;
};

} // namespace wintest
