// Animation control: the running animations of sprite graphics, their drawing, and the per-frame step.
#pragma once

#include <cstdint>

#include "engine/display/clip.h"

// Draws a sprite graphic's animation.
int32_t DSP_DrawAnime(void* target, int32_t bpp, int32_t control, int32_t x, int32_t y, int32_t r, int32_t g,
                      int32_t b, const ClipBox* clip, int32_t mode, int32_t flags, int32_t zoom);
// The new control's index, or -1 when no control could be made.
int32_t DSP_CreateAnimeControl(int32_t area, int32_t animation, int32_t playing, int32_t loop, int32_t repeat,
                               int32_t param);
void DSP_FreeAnimeControl(int32_t control);
// The drawing rectangle of a sprite graphic's animation, or null.
ClipBox* DSP_GetGraphicAnimeRect(int32_t graphic);
// Per-frame animation step: the level setting, then every animation at the frame rate.
void DSP_SetAnimeLevel(int32_t level);
void DSP_UpdateAnimeAll(int32_t fps, int32_t interlace);
