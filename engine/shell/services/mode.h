// Frame scaling and waits: turn nominal durations of scripts and screens into frames at the configured
// rate, effect speed, text speed, skip and demo state (all recomputed on every call, so a change takes
// effect at once, even in the middle of a wait), the script's frame wait, the demo switch and the requests
// of the main game's mode table (ModeTable, defined with the main game).
//
// Nominal durations: -1 stands for 15 and -2 for 30 nominal frames. Products are formed once in 64 bits,
// divided once and saturated to the int32 range.
#pragma once

#include <cstdint>

#include "engine/scenes/scn_game.h"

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

// The skip test the conversions ask (the message window's MES_IsSkipping unless replaced; nullptr
// restores it). Returns the test installed before.
using AvgSkipTest = int32_t (*)();
AvgSkipTest AVG_SetSkipTest(AvgSkipTest test);

// Demo mode on or off with its wait; clears the demo frame counter and the held skip request.
void AVG_SetDemoFlag(int on, int wait);

// Sets the requested mode of entry 0..4; another entry does nothing (with a debug line).
void AVG_SetMode(int entry, int mode);
