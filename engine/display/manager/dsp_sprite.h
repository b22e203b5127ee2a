// Sprite areas and per-graphic animation requests, as placeholders until the sprite family lands: a load
// succeeds when its file exists (or is a ".bmp" picture) and keeps an empty area, sprite graphics draw
// nothing, and the animation requests answer as for a graphic without animation control.
#pragma once

#include <cstdint>

constexpr int32_t DSP_SPRITE_AREAS = 256;

// 1 when the file exists in the graphics folder or is a ".bmp" name; the area is then marked loaded.
int32_t DSP_LoadSprite(int32_t area, const char* name, int32_t param, const char* tone, int32_t level);
// Marks dst loaded when src is; the brightness and tone are not applied to an empty area.
void DSP_CopySprite(int32_t dst, int32_t src, const char* tone, int32_t level, int32_t r, int32_t g,
                    int32_t b);
void DSP_ResetSprite(int32_t area);
// 1 when the area holds a loaded (empty) sprite.
int32_t DSP_IsSprite(int32_t area);
