// Movie layers: AVI movies bound to image slots (the slot wraps the movie's current frame, refreshed at the
// start of every composition), and the in-layer MPEG-4 movie decoded into image slot 255.
#pragma once

#include <cstdint>

#include "engine/media/xvid_decoder.h"
#include "engine/shell/datafiles/kcap.h"

constexpr int32_t DSP_AVI_BINDINGS = 4;
constexpr int32_t DSP_XVID_SLOTS = 8;
constexpr int32_t DSP_XVID_IMAGE_SLOT = 255;

struct AviBinding {
    int32_t used = 0;
    int16_t movie = 0; // the AVI services' slot
    int16_t slot = 0;  // the image slot that wraps the frame
    int16_t depth = 0; // bits per pixel the frames are decoded to
};

struct XvidMovieSlot {
    uint8_t used = 0;
    int32_t width = 0, height = 0;
    KcapHandle file;
    KcapStream stream;
    uint32_t frameTime = 0; // microseconds per frame
    uint32_t startTime = 0; // milliseconds
    int32_t frames = 0;     // pictures decoded so far
    int32_t bufferSize = 0; // width x height x 2
    int32_t buffered = 0;   // bytes of file data in the buffer
    int32_t position = 0;   // the bytes the decoder kept at the buffer's front
    int32_t bytesPerPixel = 0;
    uint8_t* buffer = nullptr; // owned
    XvidDecoder decoder;
};

// Folder of the streamed frame files and AVI layers (none or empty: names are used alone).
void DSP_SetMovieFolder(const char* folder);
const char* DSP_GetMovieFolder();

// Opens "<folder>\<name>" on a binding (0-3) at the width and depth, starts it and makes image slot `slot`
// (0-255) wrap its first frame: 1, or 0 (binding untouched) when the numbers are out of range or the file
// does not open. A frame binds only when it has pixels of 16, 24 or 32 bits covering its size; otherwise the
// slot stays cleared.
int32_t DSP_OpenAvi(int32_t binding, int32_t slot, int32_t width, int32_t height, int32_t depth,
                    const char* name);
// Closes the binding's movie and clears its slot (a wrapped frame is detached, an image the slot owns
// freed); 1, or 0 out of range.
int32_t DSP_ResetAvi(int32_t binding);
// 1 while the movie plays, 0 once it has ended; -1 for an unused binding or one out of range.
int32_t DSP_IsAviPlaying(int32_t binding);
// The movie's values (-1 as DSP_IsAviPlaying). Nothing in the engine asks for them.
int32_t DSP_GetAviReadPos(int32_t binding);
int32_t DSP_GetAviSoundPos(int32_t binding);
int32_t DSP_GetAviLength(int32_t binding);
int32_t DSP_GetAviFrameCount(int32_t binding);
// Every used binding: follows its slot's depth, advances its movie once and wraps the current frame again
// while the movie goes on (after the end the slot keeps the last picture).
void DSP_UpdateAviAll(int32_t bpp);

// Opens the opening movie "mov\Velquor_OP_400x224_XVID._2M.avi" on the first free slot with its pictures
// in the output depth (15, 16, 24, 32) and makes image slot 255 a 24-bit image of its size: the slot, or 8
// when every slot is used or the file is missing or not a movie of sides 1..4096.
int32_t DSP_OpenXvidMovie(int32_t* outWidth, int32_t* outHeight, int32_t depth);
// Plays the opening movie at 24 bits: 1, or 0 when it did not open. Nothing in the engine calls it.
int32_t DSP_PlayOpeningMovie(int32_t unused);
int32_t DSP_IsXvidMoviePlaying(int32_t slot);
void DSP_ResetXvidMovie(int32_t slot);
// Decodes the slot's next picture into image slot 255 once its time has come (at most one per call); at 24
// bits graphic 0 then shows slot 255 at (0, 76), 800 x 448. 1 when a picture was decoded.
int32_t DSP_StepXvidMovie(int32_t slot, void* target, int32_t bpp);

// The records, and a reset of the whole module for tests (closes every movie).
const AviBinding* DSP_AviBindingRecord(int32_t binding);
XvidMovieSlot* DSP_XvidSlotRecord(int32_t slot);
void DSP_ResetMovieLayersForTests();
