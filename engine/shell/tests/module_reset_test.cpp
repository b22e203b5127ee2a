// The registered resets of the program's modules: state a test leaves behind in one module is back at its
// start value after the scene reset, so no test needs to know another module's globals.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/media/movie.h"
#include "engine/media/sound.h"
#include "engine/shell/app.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/menus/commands.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/cpu.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/registry.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/sysutil.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"
#include "testkit/engine/scene_reset.h"

namespace {

// One module's part in the test: dirty changes its state through globals or setters, and isStart
// reads that state back after a scene reset. isStart may itself call into the module, as the token
// and trace cases do, so it runs once per case.
struct ResetCase {
    const char* module;
    std::function<void()> dirty;   // leaves state behind, as a test might
    std::function<bool()> isStart; // the state is at its start value again
};

// Counts the calls that reach the sink installed by the trace case. Nothing sets it back to zero,
// so the check compares it with its value just before the probe.
int g_traced = 0;
// The first entry alone has a text; the language fills the rest with null pointers. Static storage
// keeps the table valid after the lambda that passes it on has returned.
const char* const kOtherTexts[EDN_TEXT_COUNT] = {"other text"};

TEST(ModuleReset, EveryModuleIsBackAtItsStartAfterTheSceneReset) {
    // Read before anything is dirtied, because the menu's own text is the start value here and no
    // constant for it exists in the test. The optional lets a missing text compare equal as well.
    // The menu case captures it by reference, so it has to outlive the table.
    const std::optional<std::string> quitText = MNU_Text(kCmdQuitNow);
    const ResetCase cases[] = {
        {"settings",
         [] {
             SysConfig.frame = 7;
             DebugConfig.debug = 1;
             OpeningMovieExists[1] = 1;
         },
         [] {
             // The frame setting is compared with a freshly built SysConfigT, so the check follows
             // the struct's default if that changes.
             return SysConfig.frame == SysConfigT{}.frame && DebugConfig.debug == 0 && !OpeningMovieExists[1];
         }},
        {"processor", [] { g_CpuInfo.clockMHz = 500; }, [] { return g_CpuInfo.clockMHz == 0; }},
        {"random table", [] { RandTable[3] = 9; }, [] { return RandTable[3] == 0; }},
        {"input",
         [] {
             KeyState.held[0] = 1;
             MouseState.x = 5;
             MenuBlockCount = 3;
         },
         [] { return KeyState.held[0] == 0 && MouseState.x == 0 && MenuBlockCount == 0; }},
        {"registry key", [] { SYS_SetRegKey("SoftWare\\Left\\Behind"); },
         [] { return std::string(SYS_GetRegKey()).empty(); }},
        {"run-time records",
         [] {
             GameMode = 3;
             MainWindow = 7;
             APP_SetStartScriptName("EV_0401NIGHT.sdt");
             APP_SetScriptActive(0);
             APP_SetMessageOwner(42);
         },
         [] {
             return GameMode == APP_MODE_TITLE && MainWindow == plat::host::kNoWnd &&
                    std::string(APP_GetStartScriptName()) == kDefaultStartScript &&
                    APP_IsScriptActive() == 1 && APP_GetMessageOwner() == 0;
         }},
        {"tokens", [] { SYS_NextToken(nullptr, "a,b", ','); },
         [] { return SYS_NextToken(nullptr, nullptr, ',') == -1; }},
        {"trace", [] { APP_SetTraceSink([](const char*) { g_traced++; }); },
         [] {
             const int before = g_traced;
             // If the sink were still installed, this call would raise g_traced by one and the
             // comparison below would fail.
             APP_Trace("after the reset");
             return g_traced == before;
         }},
        {"file dialogs", [] { FIL_SetDialogDir("game\\sdt", 0); },
         [] { return std::string(FIL_GetDialogDir()).empty(); }},
        {"edition texts", [] { EDN_SetTexts(kOtherTexts); },
         [] { return std::string(EDN_Text(EDN_LOAD_FAILED_NAME)) != kOtherTexts[0]; }},
        {"sound tables",
         [] {
             g_currentBgm = 5;
             g_voiceScriptNumber = 3;
         },
         [] { return g_currentBgm == -1 && g_voiceScriptNumber == -1; }},
        {"movie flags",
         [] {
             MovieRunning = 1;
             OpeningPlaying = 1;
         },
         [] { return MovieRunning == 0 && OpeningPlaying == 0; }},
        {"display set-up",
         [] {
             FirstSetup = 0;
             Check256 = 1;
             APP_SetDesktopSource([] { return DesktopInfo{}; });
         },
         [] { return FirstSetup == 1 && Check256 == 0; }},
        {"window", [] { ScreenItemCount = 3; }, [] { return ScreenItemCount == 0; }},
        {"menu", [] { MNU_SetText(kCmdQuitNow, "Left behind"); },
         [&] { return MNU_Text(kCmdQuitNow) == quitText; }},
        {"frame loop", [] { APP_RequestQuit(); }, [] { return APP_IsQuitRequested() == 0; }},
    };
    for (const ResetCase& c : cases) {
        // The first reset gives each case a start free of what earlier tests or cases left; the
        // second is the one under test.
        tk::ResetScene();
        c.dirty();
        tk::ResetScene();
        // EXPECT lets the remaining cases run after a failure, and the module name tells which one
        // kept its state.
        EXPECT_TRUE(c.isStart()) << c.module;
    }
}

} // namespace
