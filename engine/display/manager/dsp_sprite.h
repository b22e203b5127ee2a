// Sprite areas: the sprite files (".ani") loaded into 256 numbered areas, with their patterns of parts,
// their animation scripts and their images in the 256 sprite image slots; copies and resets.
//
// A sprite file is outside data: it is checked whole before an area is filled, and an inconsistent one is
// refused like a file of another format.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/shell/images/slot.h"

constexpr int32_t DSP_SPRITE_AREAS = 256;
constexpr int32_t DSP_SPRITE_IMAGES = 256; // sprite image slots
constexpr int32_t DSP_SPRITE_AREA_IMAGES = 32;

struct AnimePart {
    uint8_t visible = 0;
    uint8_t r = 128, g = 128, b = 128;
    uint8_t image = 0; // index into the area's image list
    uint16_t mode = 0;
    uint8_t levelLo = 0, levelHi = 0;
    uint32_t flags = 0;
    uint8_t zoomOn = 0;
    int16_t zoom = 100;
    int32_t key = -1; // -1 none, -2 alpha plane, else a key value
    int16_t sx = 0, sy = 0, w = 0, h = 0;
    int16_t x = 0, y = 0;
};

struct AnimePattern {
    uint8_t visible = 0;
    uint8_t r = 128, g = 128, b = 128;
    uint16_t mode = 0;
    uint8_t levelLo = 0, levelHi = 0;
    uint32_t flags = 0;
    uint8_t zoomOn = 0;
    int16_t zoom = 100;
    std::vector<AnimePart> parts;
};

// Op codes of an animation script.
constexpr uint16_t DSP_ANIME_END = 0;
constexpr uint16_t DSP_ANIME_SHOW = 1;
constexpr uint16_t DSP_ANIME_LOOP = 2;
constexpr uint16_t DSP_ANIME_LOOP_END = 3;

struct AnimeOp {
    uint16_t op = 0;
    uint16_t arg = 0;   // pattern (show) or loop count (loop begin, 0 endless)
    uint16_t ticks = 0; // show
    int16_t event = 0;  // show: set when the pattern starts showing
};

struct AnimeSeq {
    int32_t active = 0;
    std::vector<AnimeOp> ops; // item count + 1, the last closing the script
};

struct AnimeStruct {
    uint8_t loaded = 0;
    int32_t tickRate = 0; // ticks a second at speed 100
    std::vector<AnimePattern> patterns;
    std::vector<AnimeSeq> animations;
    int32_t imageCount = 0;
    int16_t images[DSP_SPRITE_AREA_IMAGES] = {}; // sprite image slots, -1 for an image that failed
};

// 1 when the sprite file was loaded into the area (a ".bmp" name loads nothing and answers 1), else 0.
int32_t DSP_LoadSprite(int32_t area, const char* name, int32_t param, const char* tone, int32_t level);
int32_t DSP_LoadAni(int32_t area, const char* name, const char* tone, int32_t level);
int32_t DSP_LoadAniBmp(int32_t area, const char* name, int32_t param, const char* tone, int32_t level);
// A free sprite image slot loaded with the image (its own depth, toned): the slot, or -1 with a box.
int32_t DSP_LoadSpriteImage(const char* name, const char* tone, int32_t level);
// The slot's format, or -1 (slot cleared) when the image does not load.
int32_t DSP_LoadSpriteImageFile(BmpSlot* slot, const char* name, const char* tone, int32_t level);
// Copies area src into dst (dst freed first) with the brightness and tone applied to every image.
void DSP_CopySprite(int32_t dst, int32_t src, const char* tone, int32_t level, int32_t r, int32_t g,
                    int32_t b);
void DSP_CopyAnimeStruct(int32_t dst, int32_t src, const char* tone, int32_t level, int32_t r, int32_t g,
                         int32_t b);
// A free sprite image slot holding a toned copy of slot src, or -1 with a debug line.
int32_t DSP_CopySpriteImage(int32_t src, const char* tone, int32_t level, int32_t r, int32_t g, int32_t b);
void DSP_ResetSprite(int32_t area);
int32_t DSP_FreeAnimeStruct(int32_t area);
void DSP_FreeSpriteImage(BmpSlot* slot);
void DSP_FreeAnimeStructAll();
// 1 when the area holds a loaded sprite.
int32_t DSP_IsSprite(int32_t area);
// The sprite cache keeps nothing: 0.
int32_t DSP_CacheSprite(const char* name, const char* tone, int32_t level, int32_t value);
int32_t DSP_ResetSpriteCache();

// The area's record (null outside 0..255) and a sprite image slot (null outside 0..255).
const AnimeStruct* DSP_AnimeStructRecord(int32_t area);
BmpSlot* DSP_SpriteImageRecord(int32_t slot);
