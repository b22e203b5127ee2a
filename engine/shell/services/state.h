// The engine's shared run-time state: the start-up parameters, the frame clock, the main window, the switches
// of play and the few calls the program's top offers the floors beneath it.
//
// The program's top (start-up, frame loop, window procedure) writes these records; every other module reads
// them here instead of reaching up into the top. The switches of play are shared by the input step, the
// message window, the waits and the scenes, which all read and write the one PlaySwitches record below
// instead of keeping copies.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

#include "platform/host/host.h"

// The product title: window class name, window caption and the name a second instance finds the first by.
extern const char* const kProductTitle;

// Game mode that the frame loop runs (initially APP_MODE_TITLE); the other values run nothing.
constexpr int32_t APP_MODE_TEST = 0;
constexpr int32_t APP_MODE_TITLE = 1;
constexpr int32_t APP_MODE_GAME = 3;
extern int32_t GameMode;

// File name of the first script the main game loads when started with a script
// (initially kDefaultStartScript).
inline constexpr const char* kDefaultStartScript = "EV_0301MORNING.sdt";
const char* APP_GetStartScriptName();
void APP_SetStartScriptName(const char* name);

// The decimal digits of the name before its first '.', read as one number ("EV_0301MORNING.sdt" gives 301).
int32_t APP_ScriptNumber(const char* name);

// Title opening-skip flag: while set, the title starts at its menu without the logo and opening movies.
// Set by "/t" and by the return to the title.
extern int32_t TitleSkipOpening;

// 1 when "Sys.sav" did not exist at start-up (read by the title).
extern int32_t FirstRunFlag;

// Running position in RandTable of the random draw modes; every pass of the frame loop adds the current
// millisecond time to it.
extern uint32_t RandCursor;

// The run-time switches of play.
struct PlaySwitches {
    int32_t skip_held = 0;    // skip request while the skip key (Ctrl) is held
    int32_t skip_request = 0; // latched skip request (switched by menu kCmdSkip and the message window)
    int32_t skip_mode = 0;    // skip mode switched by the message window's button
    int32_t auto_mode = 0;    // auto mode switched by the message window's button
    int32_t replay_mode = 0;  // 1 while a replay runs: every message counts as read; no save and load
    int32_t demo_mode = 0;    // demo mode (AVG_SetDemoFlag)
    int32_t demo_wait = 30;   // frames between automatic advances in demo mode
    int32_t demo_count = 0;   // demo frame counter
    int32_t cut_lock = 0;     // "SetCutCut": while not 0 the game input clears the skip actions
    int32_t fast_key = 0;     // debug fast-forward key flag (held Non-convert key), also the frame dump flag
    int32_t name_default = 0; // 1 when the hero names are the defaults (copied into script flag 5)
};

extern PlaySwitches Play;

// ---- the frame loop's clock ----

struct FrameClockT {
    uint32_t due = 0;          // time the next update is due; 0 until the first pass
    uint32_t second_mark = 0;  // start of the current one-second window; 0 until the first pass
    uint32_t updates_sec = 0;  // updates in this second
    uint32_t frames_sec = 0;   // frames drawn in this second
    uint32_t shown_draw = 0;   // frames drawn in the last completed second (or benchmark block)
    uint32_t shown_update = 0; // updates in the last completed second (or benchmark block)
    uint32_t total_updates = 0;
    uint32_t total_frames = 0;
    uint32_t tick = 0;         // total updates x 60 / current rate: sixtieths of a second
    uint32_t skip = 0;         // due updates still to be run without drawing
    int32_t bench = 0;         // benchmark switch (the test mode turns it on)
    uint32_t bench_prev = 0;   // time of the previous benchmark pass
    uint32_t bench_frames = 0; // frames of the current benchmark block
    uint32_t bench_ms = 0;     // milliseconds of the current benchmark block
};

extern FrameClockT FrameClock;

// Resync and hold-back requests: 0 none, 1 resync requested, 2 resync in progress, -n hold the drawing back
// for n due frames.
extern int32_t FrameResync;

// Whether the main script runs in the frame loop (initially 1).
int32_t APP_SetScriptActive(int32_t on);
int32_t APP_IsScriptActive();

// ---- the window ----

// Screen image size and the window's client height.
constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;
constexpr int32_t kClientHeight = 600;

// The main window (0 until it is created).
extern plat::host::Wnd MainWindow;

// Window-active flag (0 inactive, 1 active, 2 activated by a click), set by the window procedure.
extern int32_t WindowActive;

// Window that owns message boxes (the main window once it exists); an opaque host window id, 0 for none.
void APP_SetMessageOwner(uintptr_t window);
uintptr_t APP_GetMessageOwner();

// Bits per pixel of the composed frame (8, 16, 24 or 32), chosen by the display set-up (initially 24).
extern int32_t CompositionDepth;

// ---- what the program's top offers the floors beneath it ----

// Connected by the program's start-up (APP_ConnectModules); a call that is not connected does nothing.
struct ShellCalls {
    // Greys the screen-size menu items (1, while a full-window movie plays) or sets them by the display mode.
    void (*enableScreenMenu)(int32_t grey) = nullptr;
    // Shows the imitation crash report of the script command "SetUsoErr".
    void (*showCrashDialog)() = nullptr;
    // Runs the hero's name dialog (129) in its modal loop (the title's new game).
    void (*nameDialog)() = nullptr;
};

extern ShellCalls Shell;

// Every record above at its start value, the start script, the script switch and the message owner too (the
// shell's calls stay connected).
SYS_TEST_RESET(SYS_RESET_SERVICES + 7, SYS_ResetStateForTests);
