// Streamed frame files: simple movies of 8-bit palette frames, raw or LZSS-packed, each with its own
// palette, read from the open file frame by frame as they fall due. 32 stream slots; the streamed-frame
// links of the display manager open them and decode the due frame into an image record every frame.
//
// The header and the frames are outside data: a file under 24 bytes or with a side outside 1..4096 does
// not open, a frame header whose length is under 8 or beyond the frame buffer ends the movie, and a frame
// cut short is never decoded. Decoding writes only inside the target it is handed.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

constexpr int32_t IMG_BMPANIME_SLOTS = 32;
constexpr int32_t IMG_BMPANIME_MAX_SIDE = 4096;

// Closes every slot (display-manager start-up).
void IMG_InitBmpAnime();
// Closes every slot (display-manager reset).
void IMG_CloseAllBmpAnime();

// Opens a file (a confined name) into the first free slot: the slot, -1 when all 32 are in use, -2 when the
// file cannot be opened or its header is refused. Idle, loops 1, brightness 128.
int32_t IMG_OpenBmpAnime(const char* path);
// 1 (0 for a slot outside 0..31). A file that does not close gives the warning box.
int32_t IMG_CloseBmpAnime(int32_t slot);
void IMG_GetBmpAnimeSize(int32_t slot, int32_t* w, int32_t* h);
// The key flag of the header (0 when free).
int32_t IMG_GetBmpAnimeDepth(int32_t slot);
// The state of a slot (IMG_ANIME_IDLE when free).
constexpr int32_t IMG_ANIME_IDLE = 0;
constexpr int32_t IMG_ANIME_PLAYING = 1;
constexpr int32_t IMG_ANIME_PAUSED = 2;
constexpr int32_t IMG_ANIME_ENDED = 3; // the last loop has played
int32_t IMG_GetBmpAnimeState(int32_t slot);
// Loops left, 0 endless.
int32_t IMG_GetBmpAnimeLoop(int32_t slot);
// Back to the first frame in the state with the loops (-1: one loop less, not below 0). 0 for a free slot.
int32_t IMG_RewindBmpAnime(int32_t slot, int32_t state, int32_t loops);
int32_t IMG_SetBmpAnimeLoop(int32_t slot, int32_t loops);
// Resumes from the paused frame (playing); 0 for a free slot or one already playing.
int32_t IMG_PlayBmpAnime(int32_t slot, int32_t loops);
// Pauses a playing slot; returns 0.
int32_t IMG_PauseBmpAnime(int32_t slot);
// Brightness levels (128 unchanged) for 16-, 24- and 32-bit targets of packed frames.
void IMG_SetBmpAnimeBright(int32_t slot, int32_t r, int32_t g, int32_t b);
// Decodes the due frame of a playing slot into target (an image record of `depth` bits: 8, 16, 24, 32),
// doubled in size when `twice`; speed 6 plays twice as fast, 10 or more ten times. The state afterwards.
int32_t IMG_UpdateBmpAnime(int32_t slot, void* target, int32_t depth, int32_t twice, int32_t unused,
                           int32_t speed);
// Reads `count` due frames (decoding those that show): 1 while frames remain, 0 at the end of the file.
int32_t IMG_ReadBmpAnimeFrame(int32_t slot, void* target, int32_t depth, int32_t twice, int32_t count,
                              int32_t speed);
// Decodes the frame data in the slot's buffer (length bytes) into the target.
void IMG_DecodeBmpAnimeFrame(int32_t slot, void* target, int32_t depth, int32_t twice, int32_t length);

// The colour functions of the drawing core that packed frames use for their brightness levels (a floor
// above this one installs them): the 16-bit table of a palette, plain and toned, and the toning of a
// palette copy. Until installed, 16-bit tables are packed plainly and the levels change nothing.
struct BmpAnimeColourFns {
    void (*tableH)(uint16_t* table, const uint8_t* palette) = nullptr;
    void (*tableHTone)(uint16_t* table, const uint8_t* palette, int32_t r, int32_t g, int32_t b) = nullptr;
    void (*tonePalette)(uint32_t* palette, int32_t r, int32_t g, int32_t b) = nullptr;
};
void IMG_SetBmpAnimeColourFns(const BmpAnimeColourFns& fns);
// Every slot closed and at its start value, the ring zero and no colour functions installed.
SYS_TEST_RESET(SYS_RESET_IMAGES + 1, IMG_ResetBmpAnimeForTests);

// Tests: bytes 4078..4095 of the shared ring (what the next packed frame can refer to before it writes).
const uint8_t* IMG_BmpAnimeRingForTests();
