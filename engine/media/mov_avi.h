// The AVI slots: up to four AVI movies open at once, their video decoded into a frame buffer whose format
// the display chooses (width and depth of the image slot that shows it), the current frame advanced by
// the clock. Audio streams are not played.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/shell/services/test_reset.h"
#include "platform/media/avi_file.h"
#include "platform/media/avi_frames.h"

constexpr int32_t MOV_AVI_SLOTS = 4;
constexpr int32_t MOV_AVI_HEIGHT = 480; // the height every decompressor is asked for

struct AviSlot {
    int32_t inUse = 0;
    int32_t playing = 0;
    std::unique_ptr<plat::media::AviFile> file;
    plat::media::AviStreamHeader audioInfo; // never filled: audio is not played
    int32_t audioStream = -1;
    plat::media::AviStreamHeader videoInfo;
    int32_t videoStream = -1;
    std::unique_ptr<plat::media::AviFrameDecoder> decompressor;
    uint8_t* pixels = nullptr; // the current frame (inside frameBuffer)
    int32_t imageSize = 0;
    plat::media::AviBitmapHeader format; // the current output format (top-down: negative height)
    int32_t frame = 0;
    int32_t lastFetched = -1;
    int32_t audioBlocks = 0, blockLength = 0;
    uint32_t startTime = 0, pauseTime = 0;
    float msPerFrame = 0;
    uint8_t audio = 0; // 0: frames follow the clock
    uint8_t ready = 0; // a decompressor is open
    // Keeps its address while the slot is open: sized once for 32 bits at the frame size.
    std::vector<uint8_t> frameBuffer;
};

extern AviSlot AviSlots[MOV_AVI_SLOTS];
// Every slot closed and at its start value.
SYS_TEST_RESET(SYS_RESET_MEDIA + 2, MOV_ResetAviForTests);

// What the slots ask of the images floor (connected at start-up): whether 16-bit pixels are 5-6-5.
void MOV_ConnectAvi16BitLayout(int32_t (*is565)());

// Opens a movie (a path inside the game folder) into the first free slot, stopped at frame 0, its frames in
// width x 480 at bits (0: the stream's own); the slot, or -1 with a warning. height is not used.
int32_t MOV_OpenAvi(const char* path, int32_t width, int32_t height, int32_t bits);
int32_t MOV_StartAvi(int32_t slot);
int32_t MOV_CloseAvi(int32_t slot);
// Advances the frame by the clock; 0 when the movie has just ended or the due frame could not be had.
int32_t MOV_UpdateAviFrame(int32_t slot);
// The current frame: its size in bytes, its pixels, width, absolute height and bits (no pixels and 0 for a
// free slot or one without a decompressor).
int32_t MOV_GetAviFrame(int32_t slot, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* bits);
// 0 the requested format, 1 the stream's own, 2 unchanged, -1 failure. width 0 and bits 0 keep the current.
int32_t MOV_OpenAviDecompressor(int32_t slot, int32_t width, int32_t height, int32_t bits,
                                plat::media::AviBitmapHeader* header);
int32_t MOV_IsAviPlaying(int32_t slot);
int32_t MOV_GetAviFrameCount(int32_t slot);
int32_t MOV_GetAviSoundPos(int32_t slot);
int32_t MOV_GetAviReadPos(int32_t slot);
int32_t MOV_GetAviLength(int32_t slot);
void MOV_PauseAvi(int32_t slot);
void MOV_ResumeAvi(int32_t slot);
int32_t MOV_GetAviFormat(int32_t slot, plat::media::AviBitmapHeader* header);
// Reads the next audio block (only with audio-driven frames, which this engine never uses); 0 otherwise.
int32_t MOV_ReadAviAudio(int32_t slot, int32_t bytes, uint8_t* buffer);

// Movies open through the layer (each open counts once, each close takes it back).
int32_t MOV_AviLibraryUsers();
