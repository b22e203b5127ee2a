// Streamed-frame links: streamed frame files of the movie folder played into image slots or onto the
// screen. Link i drives stream i of the stream player.
//
// Links are 0..31, slots -1 or 0..255 and formats 0..3 at every entry: a number outside gives a debug line
// naming the function and the number, does nothing and answers -1 or 0.
#pragma once

#include <cstdint>

constexpr int32_t DSP_BMPANIME_LINKS = 32;

// Opens a streamed frame file of the movie folder into a link bound to image slot `slot` (-1: straight onto
// the screen): the link number, or -1 when the file does not open (or, onto the screen, is not as wide as
// it; the link is then closed).
int32_t DSP_LoadBmpAnime(int32_t slot, int32_t format, const char* name);
// restart 1 starts from the first frame with the loop count; 0 resumes where it was paused.
void DSP_PlayBmpAnime(int32_t link, int32_t restart, int32_t loops);
// rewind 1 goes back to the first frame, stopped; 0 pauses. The stream player's result.
int32_t DSP_StopBmpAnime(int32_t link, int32_t rewind);
// Closes the link, its stream and its slot.
void DSP_ResetBmpAnime(int32_t link);
// 1 while playing.
int32_t DSP_GetBmpAnimeState(int32_t link);
// Loops left.
int32_t DSP_GetBmpAnimeLoop(int32_t link);
void DSP_GetBmpAnimeSize(int32_t link, int32_t* w, int32_t* h);
// The key flag of the stream's header.
int32_t DSP_GetBmpAnimeDepth(int32_t link);
int32_t DSP_SetBmpAnimeLoop(int32_t link, int32_t loops);
// The stream's brightness (128 neutral); 1.
int32_t DSP_SetBmpAnimeParam(int32_t link, int32_t r, int32_t g, int32_t b);
// Rebinds an open link to another slot (-1: the screen); 1.
int32_t DSP_SetBmpAnimeSlot(int32_t link, int32_t slot);
// The frame's step of every link into the target.
void DSP_UpdateBmpAnimeLinks(void* target, int32_t bpp, int32_t speed);
