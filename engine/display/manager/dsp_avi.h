// Movie layers: the movie folder, the AVI channels bound to image slots, and the in-layer movie.
#pragma once

#include <cstdint>

// Folder of the streamed frame files and AVI layers.
void DSP_SetMovieFolder(const char* folder);
const char* DSP_GetMovieFolder();
// Opens a movie of the movie folder on a channel (0-3), starts it and binds image slot `slot` to its frame:
// 1, or 0 when the file does not open.
int32_t DSP_OpenAvi(int32_t channel, int32_t slot, int32_t width, int32_t height, int32_t depth,
                    const char* name);
// 1 while the channel's movie plays.
int32_t DSP_IsAviPlaying(int32_t channel);
// Closes the channel's movie and clears its image slot.
void DSP_ResetAvi(int32_t channel);
// The AVI bindings refresh their image slots for the frame's depth.
void DSP_UpdateAviAll(int32_t bpp);
// 1 when a new movie picture was decoded into the target's depth.
int32_t DSP_StepXvidMovie(int32_t movie, void* target, int32_t bpp);
