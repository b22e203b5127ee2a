// Helpers shared by the voice, music and effect players.
#pragma once

#include <cstdint>

inline int32_t SND_Clamp255(int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : int32_t(v);
}

// One line to the sound log (formatted here, handed to the hook whole).
void SND_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Copies "folder\name" to "folder\buf\name" when the source exists and the copy does not (written whole).
void SND_BufCopy(const char* folder, const char* name);
// Plays a loose WAVE file through the system sound player (nothing without a device).
void SND_PlaySystemSound(const char* path, bool loop);
// The per-frame voice step (part of AVG_UpdateVoiceAndSE).
void SND_UpdateVoices();
