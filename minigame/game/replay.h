// Replays: a 4-byte header (character, level, inverted option flag, game mode) and one byte per frame
// (bit 0 left, 1 right, 2 up, 3 down, 4 key 0, 5 key 1); 0xFF ends the replay.
#pragma once

#include <string>

#include "minigame/game/play/game_state.h"

constexpr uint8_t kReplayEnd = 0xFF;

// At the start of a game (recording already set): the buffer emptied and the header written from the
// character and the settings in force; frames are appended up to 11,700 or 22,500 bytes by game mode.
void StartRecording(CGameState& state);
// At the start of a demonstration: the header's settings and the frame bytes from the file. A file that
// cannot be read, or is shorter than the header, gives a short idle demonstration (character 0, level 1,
// option on, mode 0, 100 idle frames, then the end).
void LoadReplay(CGameState& state, const std::string& path);
