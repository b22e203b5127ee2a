// Frame scaling and waits: turn nominal durations of scripts and screens into frames at the configured
// rate, effect speed, text speed, skip and demo state (all recomputed on every call, so a change takes
// effect at once, even in the middle of a wait), the script's frame wait, the demo switch and the requests
// of the main game's mode table.
//
// Nominal durations: -1 stands for 15 and -2 for 30 nominal frames. Products are formed once in 64 bits,
// divided once and saturated to the int32 range.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

// A screen's mode table: five entries of current mode, requested mode and frames spent in the current
// mode (0 in the frame after a change). Requests are written at any time and committed at the end of the
// frame. The main game's entries: 0 the game state (0 initialise, 1 event schedule, 2 map screen,
// 3 calendar view, 4 system menu, 5 save list, 6 load list, 7 side option, 8 leave to the title), 1 the
// load sequence, 2 the return to the title (0 idle, 1 fading out, 2 tear-down); 3 and 4 are not used.
struct ModeEntry {
    int32_t mode = 0;
    int32_t next = 0;
    int32_t frames = 0;
};
constexpr int MODE_ENTRIES = 5;
// The main game's instance; AVG_SetMode writes its requests and the main game commits them.
extern ModeEntry ModeTable[MODE_ENTRIES];

// n nominal 60-per-second frames at the current effect speed (0 while skipping outside demo mode).
int AVG_ScaleFrames(int n);
// (n * fps) / 30, then / 3 while skipping.
int AVG_ScaleFramesFast(int n);
// n nominal 30-per-second frames, independent of speed and skipping.
int AVG_Frames30(int n);
// As AVG_Frames30, but 0 while skipping.
int AVG_Frames30Skip(int n);
// Steps per frame for effects that advance by steps (9999 while skipping or at instant speed; at least 1).
int AVG_EffectStep();
// Characters per frame when typing a message (9999 while skipping or at instant speed; at least 1).
int AVG_TextStep();

// Starts the frame wait: kind -1 (AVG_Frames30Skip), 0 (AVG_ScaleFrames), 1 (AVG_ScaleFramesFast) or
// 2 (AVG_Frames30) of the given nominal length; any other kind ends on its first poll.
void AVG_StartWaitFrame(int kind, int length);
// 1 on the frame the wait ends, else 0 (0 at once when no wait runs). A kind -1 wait of length 1 while
// skipping holds presentation back for ten frames (FrameResync -10).
int AVG_PollWaitFrame();
// 1 while a frame wait runs.
int AVG_IsWaitingFrame();

// The skip test the conversions ask: the engine's own (the message window's MES_IsSkipping, connected at
// start-up; "not skipping" until then) unless replaced. nullptr restores the engine's own. Returns the test
// installed before.
using AvgSkipTest = int32_t (*)();
AvgSkipTest AVG_SetSkipTest(AvgSkipTest test);
// Makes `test` the engine's own skip test and puts it in force.
void AVG_ConnectSkipTest(AvgSkipTest test);

// Demo mode on or off with its wait; clears the demo frame counter and the held skip request.
void AVG_SetDemoFlag(int on, int wait);

// Sets the requested mode of entry 0..4; another entry does nothing (with a debug line).
void AVG_SetMode(int entry, int mode);

// Tests: every entry of the mode table cleared.
SYS_TEST_RESET(SYS_RESET_SERVICES, AVG_ResetModesForTests);
// Tests: no frame wait running and the connected skip test in force.
SYS_TEST_RESET(SYS_RESET_SERVICES + 11, AVG_ResetFrameWaitForTests);
