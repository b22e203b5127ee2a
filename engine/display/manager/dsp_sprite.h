// Sprite areas: the sprite files loaded into numbered areas, their copies and resets.
#pragma once

#include <cstdint>

constexpr int32_t DSP_SPRITE_AREAS = 256;

// 1 when the sprite file was loaded into the area.
int32_t DSP_LoadSprite(int32_t area, const char* name, int32_t param, const char* tone, int32_t level);
// Copies area src into dst with the brightness and tone applied.
void DSP_CopySprite(int32_t dst, int32_t src, const char* tone, int32_t level, int32_t r, int32_t g,
                    int32_t b);
void DSP_ResetSprite(int32_t area);
// 1 when the area holds a loaded sprite.
int32_t DSP_IsSprite(int32_t area);
