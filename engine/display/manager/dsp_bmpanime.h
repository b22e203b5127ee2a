// Streamed-frame links: streamed frame files of the movie folder played into image slots or onto the
// screen.
#pragma once

#include <cstdint>

// Opens a streamed frame file of the movie folder into a link bound to image slot `slot` (-1: straight onto
// the screen): the link number, or -1 when the file does not open.
int32_t DSP_LoadBmpAnime(int32_t slot, int32_t format, const char* name);
// restart 1 starts from the first frame with the loop count.
void DSP_PlayBmpAnime(int32_t link, int32_t restart, int32_t loops);
void DSP_ResetBmpAnime(int32_t link);
// 1 while playing.
int32_t DSP_GetBmpAnimeState(int32_t link);
// Loops left.
int32_t DSP_GetBmpAnimeLoop(int32_t link);
void DSP_GetBmpAnimeSize(int32_t link, int32_t* w, int32_t* h);
// The frame's step of every link into the target.
void DSP_UpdateBmpAnimeLinks(void* target, int32_t bpp, int32_t speed);
