// The shared run-time records and their start values.
#include "engine/shell/services/state.h"

#include <string>

#include "engine/shell/services/sysutil.h"

const char* const kProductTitle = "Velquor Fulvane";
int32_t GameMode = APP_MODE_TITLE;
int32_t TitleSkipOpening = 0;
int32_t FirstRunFlag = 0;
uint32_t RandCursor = 0;
PlaySwitches Play;
FrameClockT FrameClock;
int32_t FrameResync = 0;
plat::host::Wnd MainWindow = plat::host::kNoWnd;
int32_t WindowActive = 0;
int32_t CompositionDepth = 24;
ShellCalls Shell;

namespace {

// Held as a std::string, so the caller's buffer may go away after APP_SetStartScriptName.
std::string g_startScript = kDefaultStartScript;
int32_t g_scriptActive = 1;
uintptr_t g_messageOwner = 0;

} // namespace

// Each value repeats the one in the definitions above. A new record needs a line here too, or it
// carries its state from one test into the next.
void SYS_ResetStateForTests() {
    GameMode = APP_MODE_TITLE;
    TitleSkipOpening = 0;
    FirstRunFlag = 0;
    RandCursor = 0;
    Play = PlaySwitches{};
    FrameClock = FrameClockT{};
    FrameResync = 0;
    MainWindow = plat::host::kNoWnd;
    WindowActive = 0;
    CompositionDepth = 24;
    g_startScript = kDefaultStartScript;
    g_scriptActive = 1;
    g_messageOwner = 0;
}

const char* APP_GetStartScriptName() {
    // The pointer reaches into g_startScript and may dangle after the next APP_SetStartScriptName
    // or reset; copy the text to keep it.
    return g_startScript.c_str();
}
void APP_SetStartScriptName(const char* name) {
    // Null gives an empty name, not the default script.
    g_startScript = name ? name : "";
}

int32_t APP_ScriptNumber(const char* name) {
    std::string digits;
    // Digits are joined across other characters: "A1B2.sdt" gives "12". A null name leaves the
    // text empty.
    for (const char* p = name; p && *p && *p != '.'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    return SYS_ParseInt(digits.c_str());
}

int32_t APP_SetScriptActive(int32_t on) {
    g_scriptActive = on;
    return on;
}
int32_t APP_IsScriptActive() {
    return g_scriptActive;
}

void APP_SetMessageOwner(uintptr_t window) {
    g_messageOwner = window;
}
uintptr_t APP_GetMessageOwner() {
    return g_messageOwner;
}
