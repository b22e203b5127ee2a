// The engine's entry, start-up and shutdown, and the paced frame loop with its game states.
//
// WinMain makes sure one instance runs, reads the command line, brings the services up (APP_Init), runs the
// message loop that drives the frame loop or a full-window movie, and takes everything down (APP_Term).
// APP_FrameLoop runs one logical update whenever one is due at the configured rate and draws it unless late
// frames are being skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/script/main_script.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/test_reset.h"
#include "platform/host/host.h"
#include "platform/system/instance.h"

// ---- Start-up and shutdown ----

// The program entry: argv as the program received it. Returns the exit code of the quit message, 0 when
// another instance runs and this plain start ends at once, or 1 when the instance lock cannot be had (a box
// has said why).
int WinMain(int argc, char** argv);

// The process set-up of main before WinMain: a write past the file-size limit fails like any other, and
// SIGTERM and SIGINT are noted so that the message loop quits as the quit command (kCmdQuitNow) does. The
// host closes a box, dialog or menu open at the time, and the command stops a movie, so the quit comes from
// every loop.
void APP_SetUpProcessSignals();

// The single-instance rule: takes the lock, or, with a command line, tells the running copy to quit and
// waits up to 10 s for its lock. Returns -1 when the lock is held and the start goes on, else the exit code
// to end with: 0 for a plain second start, 1 after a box when the lock cannot be opened or the running copy
// does not let go.
int APP_TakeInstanceLock(plat::InstanceLock& lock, bool haveCommandLine);

void APP_Init();
void APP_Term();

// Stores the window class name (a copy).
void APP_SetClassName(const char* name);
// Registers the main window class; returns a non-zero class id (0 on failure).
int32_t APP_RegisterClass();
// Creates the main window with the given client size at (x, y) and remembers it; returns 1.
int32_t APP_CreateWindow(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height);
// Removes the class and forgets it; returns 1.
int32_t APP_UnregisterClass();

// Start parameters as the command line sets them.
struct StartParams {
    int32_t game_mode = 1;
    std::string script = kDefaultStartScript;
    int32_t title_skip = 0;
    int32_t debug = 0;
};

// Applies the command line (argv[1] is its first word; nothing after argv[0] means an empty command line)
// to `params`. Returns 1 when the command line was not empty.
int32_t APP_ReadCommandLine(int argc, const char* const* argv, StartParams& params);

// One coordinate of the window position: `stored` when `have` is set, else the centred default
// full / 2 - size / 2; then clamped to 0 and to full - size (which is negative on a work area smaller than
// the window).
int32_t APP_ClampWindowPos(int32_t stored, int have, int32_t full, int32_t size);

// Caption of a build with a command line: the program file's last-write time (seconds since 1970, UTC) shown
// in UTC+9 as "Date: M/D hh:mm".
std::string APP_CaptionDate(int64_t utcSeconds);

// Runs the message loop until the quit message; returns its exit code.
int APP_MessageLoop();
// One pass of the message loop; returns 0 once the quit message was taken (its code in *exitCode).
int APP_MessagePass(int* exitCode);
// Offers a taken message to accelerator table 121, else dispatches it; 1 when the accelerator took it.
int APP_DispatchOne(const plat::host::Message& msg);
// The step run instead of the frame loop while a full-window or opening movie plays.
void APP_MovieStep();

// ---- Frame loop and game states ----

// Life state of the update: 0 first frame, 1 running, 2 last frame. The update reads the current state and
// writes the next; the frame loop copies next into current at the end of every due pass.
// UpdateState and NextUpdateState: the frame loop's start-up, run and shut-down
constexpr int32_t APP_UPDATE_START = 0;
constexpr int32_t APP_UPDATE_RUN = 1;
constexpr int32_t APP_UPDATE_END = 2;
extern int32_t UpdateState;
extern int32_t NextUpdateState;

// The value the main script's last frame returned, handed to the main game.
extern int32_t LastScriptResult;

void APP_FrameLoop();
void APP_Update();
void APP_PresentFrame();
// Composes the frame into `target` (an image record of the composition depth); 1 when it drew, 0 when the
// engine is not in the running state.
int32_t APP_DrawFrame(void* target);
void APP_GameInit();
void APP_GameTerm();
// Runs one frame of the current game mode; 2 once the quit was requested, else 1.
int32_t APP_DispatchMode(int32_t scriptResult);
// The main script's turn in a frame (when it is active); returns its state for the game mode. A script
// running as the main game starts takes its first turn in the frame after the game's reset.
int32_t APP_RunScriptTurn();

void APP_RequestQuit();
int32_t APP_IsQuitRequested();

// Connects the modules' hooks to the engine's own functions: the data lookup of the settings, the script
// machine's and the message window's answers to the floors below them, and the calls of ShellCalls.
// WinMain calls it first; calling it again changes nothing.
void APP_ConnectModules();

// Applies the debug letter keys pressed in this frame to DebugConfig.
void APP_ApplyDebugKeys();

// Back to the state before start-up (tests): frame clock, states and flags; start parameters, window class
// and window; the first frame not yet drawn.
SYS_TEST_RESET(SYS_RESET_SHELL, APP_ResetStartForTests);
SYS_TEST_RESET(SYS_RESET_SHELL + 1, APP_ResetFrameForTests);
SYS_TEST_RESET(SYS_RESET_SHELL + 2, APP_ResetFrameDrawForTests);
