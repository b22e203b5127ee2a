// Display manager entry points the shell calls: the registries' set-up and reset, frame composition, the
// sprite span size, the movie folder and the per-frame animation step.
#pragma once

#include <cstdint>

// Sizes the registries a game needs (graphics, texts, image slots, layers) and resets them.
void DSP_Init(int32_t graphics, int32_t texts, int32_t bmps, int32_t layers);
// Clears every registry (movies first, then graphics, texts, slots, streamed frames, sprites).
void DSP_ResetAll();
// Composes one frame into target (an image record of `bpp` bits).
void DSP_RenderFrame(void* target, int32_t bpp, int32_t dump, int32_t interlace, int32_t speed);
// Number of DSP_RenderFrame calls since start (tests count presented frames by it).
uint64_t DSP_RenderFrameCount();
// Stores the screen span size of the sprite drawers and sets the screen clip box to it.
void DSP_InitSprite(int32_t width, int32_t height);
// Folder of the streamed frame files and AVI layers.
void DSP_SetMovieFolder(const char* folder);
const char* DSP_GetMovieFolder();
// Per-frame animation step: the level setting, then every animation at the frame rate.
void DSP_SetAnimeLevel(int32_t level);
void DSP_UpdateAnimeAll(int32_t fps, int32_t interlace);
