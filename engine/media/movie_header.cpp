/*
 * Pulls the frame time and picture size out of the little-endian header of an AVI movie. The
 * stream reader gathers the bytes in three reads, giving up after the first 12 if the tag is
 * wrong, and leaves the size checks to the parser.
 */
#include "engine/media/movie_header.h"

#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

int32_t MOV_ParseMovieHeader(const uint8_t* bytes, int32_t length, MovieHeader* out) {
    if (!bytes || length < MOV_HEADER_BYTES || std::memcmp(bytes, "RIFF", 4) != 0) return 0;
    const uint8_t* mainHeader = bytes + 32; // behind the main header chunk's own 8 bytes
    // These are bytes 64 and 68 of the file. A value of 0x80000000 or more turns negative here and
    // fails the lower bound.
    const int32_t w = int32_t(Le32(mainHeader + 32)), h = int32_t(Le32(mainHeader + 36));
    if (w < 1 || w > MOV_MAX_SIDE || h < 1 || h > MOV_MAX_SIDE) return 0;
    if (out) *out = {Le32(mainHeader), w, h};
    return 1;
}

int32_t MOV_ReadMovieHeader(KcapHandle& file, KcapStream& stream, MovieHeader* out) {
    uint8_t head[MOV_HEADER_BYTES];
    if (FIL_KcapReadStream(file, stream, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0) return 0;
    if (FIL_KcapReadStream(file, stream, head + 12, 12) != 12) return 0;
    if (FIL_KcapReadStream(file, stream, head + 24, 64) != 64) return 0;
    return MOV_ParseMovieHeader(head, MOV_HEADER_BYTES, out);
}
