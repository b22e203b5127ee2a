// Start-up and shutdown: the command line, the window position, the services brought up in their fixed
// order, the main window class and window, and the tear-down.
#include "engine/shell/app.h"

#include <cstdio>
#include <string>

#include "engine/display/clip.h"
#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/media/mov_avi.h"
#include "engine/media/mov_player.h"
#include "engine/media/sound.h"
#include "engine/script/text/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/main_script.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/dialog.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/img.h"
#include "engine/shell/services/input.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/registry.h"
#include "engine/shell/menus/resources.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"

namespace host = plat::host;

namespace {

// Brings the program up around its main window and takes it down again. APP_Init reads the stored
// window position, sets the data folders, prepares drawing, creates the window, then loads saved
// flags and settings and starts the sound; APP_Term writes the position back and releases what the
// run held. WinMain calls APP_ConnectModules and APP_SetClassName before APP_Init, since the
// window class is registered, created and removed under the one shared name g_className. The
// command line is applied to a StartParams record, which the caller copies into the engine's
// globals.
constexpr const char* kRegKey = "SoftWare\\Brindel\\Velquor Fulvane";
std::string g_className;

// Case-insensitive comparison of ASCII words.
bool SameWordNoCase(const char* a, const char* b) {
    // Stops at the first difference or at the end of the shorter word; the test after the loop
    // then rejects a mere prefix, so "/t" does not match "/tx".
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian); the inverse of the usual day count.
void CivilFromDays(int64_t days, int* year, unsigned* month, unsigned* day) {
    // Counts from 0000-03-01 instead of 1970-01-01, which puts the leap day at the end of the
    // counted year. Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of the era, day
    // 306 of a year that began in March, hence 1 January 1970.
    days += 719468;
    // An era is 400 years or 146097 days. Integer division truncates toward zero, so negative days
    // are shifted first to round down and keep doe within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0; five months from March hold 153 days, which gives the month
    // lengths without a table. Months 10 and 11 are January and February, so the year is raised by
    // one for them below.
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(y + (*month <= 2));
}

} // namespace

int32_t APP_ReadCommandLine(int argc, const char* const* argv, StartParams& params) {
    if (argc < 2 || !argv[1]) return 0;
    // A first word of any kind turns debug on, a script name included.
    params.debug = 1;
    const char* word = argv[1];
    if (SameWordNoCase(word, "/t")) {
        params.game_mode = 1;
        params.title_skip = 1;
    } else if (SameWordNoCase(word, "/d")) {
        params.game_mode = 0;
    } else {
        // The file part follows the last separator; the word was written for a system whose separator is "\",
        // and "/" separates folders here.
        const char* file = word;
        // Leaves the part after the last separator: "sdt\ev01" gives "ev01". A slash word other
        // than /t and /d also lands here, so "/x" names the script "x".
        for (const char* p = word; *p; ++p)
            if (*p == '\\' || *p == '/') file = p + 1;
        params.script = file;
        params.game_mode = 3;
    }
    return 1;
}

int32_t APP_ClampWindowPos(int32_t stored, int have, int32_t full, int32_t size) {
    // With nothing stored, a work area of 1920 and a window of 800 give 960 - 400 = 560.
    int32_t v = have ? stored : full / 2 - size / 2;
    if (v < 0) v = 0;
    // Runs after the test against 0 and so has the last word: for full 600 and size 800 the result
    // is -200, not 0.
    if (v >= full - size) v = full - size;
    return v;
}

std::string APP_CaptionDate(int64_t utcSeconds) {
    const int64_t local = utcSeconds + 9 * 3600;
    int64_t days = local / 86400;
    int64_t secs = local % 86400;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. A local
    // value of -1 becomes day -1 with 86399 seconds, that is 23:59 of the day before.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    char text[64];
    // Month and day are unpadded, hour and minute have two digits: a time of 0 reads "Date: 1/1
    // 09:00".
    std::snprintf(text, sizeof text, "Date: %u/%u %02d:%02d", month, day, static_cast<int>(secs / 3600),
                  static_cast<int>(secs % 3600 / 60));
    return text;
}

void APP_SetClassName(const char* name) {
    g_className = name ? name : "";
}

// Needs the name from APP_SetClassName, and must come before APP_CreateWindow, which refers to the
// class by that name.
int32_t APP_RegisterClass() {
    host::WindowClass cls;
    cls.name = g_className;
    cls.proc = APP_WndProc;
    cls.icon_id = kIconMain;
    cls.menu_id = kMenuMain;
    cls.double_clicks = true;
    return host::RegisterClass(cls);
}

int32_t APP_CreateWindow(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The host sizes the window by its client area; the window manager draws the frame around it.
    MainWindow = host::CreateWindow(g_className, caption ? caption : "", x, y, width, height);
    MNU_Bind(MainWindow); // the bar mirrors the menu model from here on
    return 1;
}

int32_t APP_UnregisterClass() {
    host::UnregisterClass(g_className);
    return 1;
}

// Expects the hooks connected, the host opened and the class name set. The steps depend on each
// other: the position is needed to create the window, and the window handle is needed by the
// message owner call.
void APP_Init() {
    APP_Trace("APP_Init");
    // Window position, centred on the work area when none is stored, and kept inside it.
    SYS_SetRegKey(kRegKey);
    int32_t x = 0, y = 0;
    // A read that returns 0 counts as found. Each coordinate is judged alone, so a stored x is
    // kept even when y is missing and gets centred.
    const int haveX = SYS_RegReadInt("pos_x", &x) == 0;
    const int haveY = SYS_RegReadInt("pos_y", &y) == 0;
    x = APP_ClampWindowPos(x, haveX, host::SystemMetric(host::Metric::WorkWidth), kScreenWidth);
    // Uses kClientHeight, the height the window is created with below, not the kScreenHeight of
    // the drawing area.
    y = APP_ClampWindowPos(y, haveY, host::SystemMetric(host::Metric::WorkHeight), kClientHeight);
    APP_Trace("APP_WindowPos");

    FirstRunFlag = FIL_Exists("Sys.sav") ? 0 : 1;
    APP_Trace("APP_FirstRunTest");

    IMG_SetGrpDir("grp");
    FNT_SetFontArchive("fon");
    DSP_SetMovieFolder("mov");
    LNG_SetScriptArchive("sdt");

    DRW_Init(kScreenWidth, kScreenHeight);
    APP_Trace("DRW_InitEnd");
    DSP_InitSprite(kScreenWidth, kScreenHeight);
    DRW_SetScreenClip(0, 0, kScreenWidth, kScreenHeight);
    SYS_InitMouse(kScreenWidth, kScreenHeight);

    APP_RegisterClass();
    APP_Trace("APP_RegisterClass");
    APP_CreateWindow(kProductTitle, x, y, kScreenWidth, kClientHeight);
    APP_Trace("APP_CreateWindow");
    APP_SetMessageOwner(MainWindow);
    APP_Trace("APP_SetMessageOwner");
    APP_SetupDisplay(0, 24);
    APP_Trace("APP_SetupDisplayEnd");

    SYS_InitRandTable();

    SYS_LoadViewFlags();
    SYS_LoadReplayNos();
    LNG_ClearScriptFlags();
    SYS_LoadGameFlags();
    SYS_LoadReadFlags();

    // The stored debug switch arrives with this load, which is why WinMain sets the debug echo
    // again after APP_Init returns.
    SYS_LoadConfig();
    APP_Trace("SYS_LoadConfigEnd");
    AVG_InitSound();
    APP_Trace("AVG_InitSoundEnd");
}

// Runs after the message loop has ended, while MainWindow still holds the handle whose position is
// asked for. The position is written back unclamped; APP_Init brings it into the work area at the
// next start.
void APP_Term() {
    APP_Trace("APP_Term");
    // Where the window system reports no position, the stored values stand.
    SYS_SetRegKey(kRegKey);
    int32_t x = 0, y = 0;
    SYS_RegReadInt("pos_x", &x);
    SYS_RegReadInt("pos_y", &y);
    APP_GetWindowPos(MainWindow, &x, &y);
    SYS_RegWriteInt("pos_x", x);
    SYS_RegWriteInt("pos_y", y);
    APP_Trace("APP_SaveWindowPos");
    APP_ReleaseScreenDib();
    APP_UnregisterClass();
    APP_Trace("APP_UnregisterClass");
    AVG_ReleaseSound();
    APP_FreeDisplayModes();
}

namespace {

// The movie player draws through the window's kept image.
void MovieBlit(host::Wnd wnd, const uint8_t* bgr, int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t dw,
               int32_t dh) {
    // Wraps the player's frame without copying it, so the pixels must stay valid for the whole
    // call. The cast is there because the record's pointer is not const, and borrowed marks the
    // pixels as belonging to someone else. The full w by h source goes to the dw by dh rectangle.
    BmpF picture;
    picture.pixels = const_cast<uint8_t*>(bgr);
    picture.width = w;
    picture.height = h;
    picture.borrowed = true;
    DRW_BlitBitmapToWindow(wnd, &picture, dx, dy, dw, dh, 0, 0, w, h);
}

int32_t MovieDisplayDepth() {
    return APP_GetDisplayDepth(nullptr, nullptr);
}

// AVI frames in 16 bits take the images' current layout.
int32_t AviFramesAre565() {
    return FmtH.kind == 1 ? 1 : 0;
}

} // namespace

// Hands plain function pointers to modules that cannot call up into the shell. The movie helpers
// above are local to this source and are reached through these pointers alone, so a changed
// signature has to match the hook's type.
void APP_ConnectModules() {
    LNG_ConnectLowerFloors();
    MOV_ConnectWindowHooks({&MovieBlit, &DRW_FillWindowRect, &MovieDisplayDepth});
    MOV_ConnectAvi16BitLayout(&AviFramesAre565);
    SYS_ConnectDataLookup(&FIL_DataExists);
    Shell.enableScreenMenu = &APP_EnableScreenMenu;
    Shell.showCrashDialog = &APP_ShowCrashDialog;
    Shell.nameDialog = &APP_NameDialog;
}

// Puts the variables back but destroys no window and unregisters no class; a test that created
// either has to remove it first, as the handle and the name are forgotten here. The connected
// hooks stay.
void APP_ResetStartForTests() {
    g_className.clear();
    GameMode = APP_MODE_TITLE;
    APP_SetStartScriptName(kDefaultStartScript);
    Play = PlaySwitches{};
    MainWindow = host::kNoWnd;
    WindowActive = 0;
    TitleSkipOpening = 0;
    FirstRunFlag = 0;
}
