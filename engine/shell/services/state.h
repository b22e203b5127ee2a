// Start-up state and the run-time switches of play.
//
// The start parameters are set by WinMain from the command line; the switches of play are shared by the
// input step, the message window, the waits and the scenes, which all read and write the one PlaySwitches
// record below instead of keeping copies.
#pragma once

#include <cstdint>

// The product title: window class name, window caption and the name a second instance finds the first by.
extern const char* const kProductTitle;

// Game mode that the frame loop runs: 0 test mode, 1 title, 3 main game (initially 1).
extern int32_t GameMode;

// File name of the first script the main game loads when started with a script
// (initially "EV_0301MORNING.sdt").
const char* APP_GetStartScriptName();
void APP_SetStartScriptName(const char* name);

// Title opening-skip flag: while set, the title starts at its menu without the logo and opening movies.
// Set by "/t" and by the return to the title; lives with the scenes.
extern int32_t TitleSkipOpening;

// 1 when "Sys.sav" did not exist at start-up (read by the title); lives with the scenes.
extern int32_t FirstRunFlag;

// Running position in RandTable of the random draw modes; every pass of the frame loop adds the current
// millisecond time to it. Lives with the blitters.
extern uint32_t RandCursor;

// The run-time switches of play.
struct PlaySwitches {
    int32_t skip_held = 0;    // skip request while the skip key (Ctrl) is held
    int32_t skip_request = 0; // latched skip request (switched by menu 40014 and the message window)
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
