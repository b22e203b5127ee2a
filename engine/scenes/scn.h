// Game modes the frame loop runs (title, main game, test mode) and the scene state the shell reads.
#pragma once

#include <cstdint>

// One frame of the title screen; the next game mode (1 while the title stays, 3 when a game starts).
int32_t SCN_RunTitle();
// One frame of the main game with the main script's last result; the next game mode.
int32_t SCN_RunMainGame(int32_t scriptResult);
// One frame of the test mode ("/d").
void SCN_RunTestMode();
// 1 when a key or click may cut the running full-window movie short.
int32_t SCN_CanSkipMovie();
// Begins the return to the title (script commands "GameEnd" and "SetTitle"); acts once per return.
void SCN_GameEnd();

// Chip background ("SetChipBack"): active flag and scroll position (the debug overlay prints it).
extern int32_t ChipBackActive;
extern float ChipBackX;
extern float ChipBackY;
// Value last given by the script command "SetMatrix"; 1 with a chip background quarters the frame rate.
extern int32_t MatrixValue;
