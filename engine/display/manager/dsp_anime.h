// Animation control: the running animations of sprite graphics, the clock that advances their scripts,
// and the drawing of the pattern each one points at.
//
// Scripts come from sprite files, so every walk over them is bounded: each call evaluates at most
// DSP_ANIME_OP_BOUND ops, a position outside the script or an unknown op reads as the end, loops nest at
// most 16 deep and a loop end without its begin leaves the loop.
#pragma once

#include <cstdint>

#include "engine/display/clip.h"

constexpr int32_t DSP_ANIME_CONTROLS = 256;
constexpr int32_t DSP_ANIME_LOOP_DEPTH = 16;
constexpr int32_t DSP_ANIME_OP_BOUND = 65536;
constexpr int32_t DSP_ANIME_TIME_CAP = 6553600; // hundredths of a tick

struct AnimeControl {
    uint8_t used = 0;
    uint8_t area = 0;
    int32_t animation = 0;
    uint8_t depth = 0;
    uint8_t counters[DSP_ANIME_LOOP_DEPTH] = {};
    int32_t tick = 0;
    int32_t position = 0;
    int32_t time = 0;
    uint8_t breakRequest = 0;
    uint8_t endState = 0; // 0 running, 1 end requested, 2 end reached
    int16_t event = 0;
    int32_t next = 0; // position of the next shown pattern
    int32_t param = 0;
    int32_t playing = 0;
    int32_t loop = 0;
    int32_t repeat = 0;
    int32_t speed = 100;
    ClipBox rect = {0, 0, 0, 0};
};

// The control's record (null outside 0..255).
AnimeControl* DSP_AnimeControlRecord(int32_t control);

// Draws a sprite graphic's animation.
int32_t DSP_DrawAnime(void* target, int32_t bpp, int32_t control, int32_t x, int32_t y, int32_t r, int32_t g,
                      int32_t b, const ClipBox* clip, int32_t mode, int32_t flags, int32_t zoom);
// The new control's index, or -1 with a debug line.
int32_t DSP_CreateAnimeControl(int32_t area, int32_t animation, int32_t playing, int32_t loop, int32_t repeat,
                               int32_t param);
void DSP_FreeAnimeControl(int32_t control);
void DSP_FreeAnimeControlAll();
// A speed of 0 or more is stored and returned; a negative one is ignored (0).
int32_t DSP_SetAnimeSpeed(int32_t control, int32_t speed);

// The twelve controls (numbered 0..11 in their debug lines). A wrong or free control: its line and 0.
int32_t DSP_SetAnimeControl(int32_t control, int32_t area, int32_t animation, int32_t playing, int32_t loop,
                            int32_t repeat, int32_t param);
int32_t DSP_ChangeAnime(int32_t control, int32_t animation);
int32_t DSP_SetAnimeParam(int32_t control, int32_t param);
int32_t DSP_SetAnimeLoop(int32_t control, int32_t loop, int32_t repeat);
int32_t DSP_BreakAnimeLoop(int32_t control);
int32_t DSP_RequestAnimeEnd(int32_t control);
int32_t DSP_GetAnimeEndState(int32_t control);
ClipBox* DSP_GetAnimeRect(int32_t control);
int32_t DSP_FinishAnime(int32_t control);
int32_t DSP_IsAnimePlaying(int32_t control);
int32_t DSP_SetAnimePlaying(int32_t control, int32_t playing);
int32_t DSP_PopAnimeEvent(int32_t control);

// The per-graphic forms: the control of a sprite graphic (none reaches the index line).
int32_t DSP_SetGraphicAnime(int32_t graphic, int32_t area, int32_t animation, int32_t loop, int32_t repeat,
                            int32_t param);
int32_t DSP_ChangeGraphicAnime(int32_t graphic, int32_t animation);
int32_t DSP_SetGraphicAnimeParam(int32_t graphic, int32_t param);
int32_t DSP_SetGraphicAnimeLoop(int32_t graphic, int32_t loop, int32_t repeat);
int32_t DSP_BreakGraphicAnimeLoop(int32_t graphic);
int32_t DSP_RequestGraphicAnimeEnd(int32_t graphic);
int32_t DSP_GetGraphicAnimeEndState(int32_t graphic);
// The drawing rectangle of a sprite graphic's animation, or null.
ClipBox* DSP_GetGraphicAnimeRect(int32_t graphic);
int32_t DSP_FinishGraphicAnime(int32_t graphic);
int32_t DSP_PopGraphicAnimeEvent(int32_t graphic);

// Per-frame animation step: the level setting, then every animation at the frame rate.
void DSP_SetAnimeLevel(int32_t level);
void DSP_UpdateAnimeAll(int32_t fps, int32_t interlace);

// The script walks over one control's copy of its state. Step: runs while time > 0. Peek: the position of
// the next shown pattern, or -1 when the op bound was reached.
struct AnimeOp;
void DSP_StepAnime(const AnimeOp* ops, int32_t count, int32_t* tick, int32_t* position, int32_t* time,
                   uint8_t* depth, uint8_t* counters, int32_t control);
int32_t DSP_PeekAnime(const AnimeOp* ops, int32_t count, int32_t tick, int32_t position, uint8_t depth,
                      const uint8_t* counters);
// Draws one pattern of the control's area, and one part of it.
void DSP_DrawAnimePattern(void* target, int32_t bpp, int32_t control, int32_t pattern, int32_t x, int32_t y,
                          int32_t r, int32_t g, int32_t b, const ClipBox* clip, int32_t mode, int32_t flags);
void DSP_DrawAnimePart(void* target, int32_t bpp, int32_t control, int32_t pattern, int32_t part, int32_t x,
                       int32_t y, int32_t r, int32_t g, int32_t b, const ClipBox* clip, int32_t mode,
                       int32_t flags);
