// The 88 bytes an MPEG-4 AVI movie starts with, read by both players of such movies: the RIFF header (12
// bytes), the header list's tag, size and type (12) and the main header chunk's tag, size and first 56
// bytes (64).
#pragma once

#include <cstdint>

#include "engine/shell/datafiles/kcap.h"

constexpr int32_t MOV_HEADER_BYTES = 88;
constexpr int32_t MOV_MAX_SIDE = 4096;

struct MovieHeader {
    uint32_t usPerFrame = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The values of the 88 header bytes: 1 when they begin with "RIFF" and the width and height are both
// 1..4096, else 0 (also for fewer than 88 bytes).
int32_t MOV_ParseMovieHeader(const uint8_t* bytes, int32_t length, MovieHeader* out);
// Reads the header from the stream's position (12, 12, then 64 bytes): 1 with the values, or 0 on a short
// read or a header MOV_ParseMovieHeader refuses.
int32_t MOV_ReadMovieHeader(KcapHandle& file, KcapStream& stream, MovieHeader* out);
