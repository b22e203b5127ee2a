// Streamed frame files for tests and fuzz seeds: the 16-byte header, raw and packed frames with their
// 8-byte headers and markers, and hand-made packed data.
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

struct StreamFrame {
    std::vector<uint8_t> palette; // 1024 bytes (B, G, R, fourth); shorter is padded with 0
    std::vector<uint8_t> indices; // width x height palette indices
    bool packed = false;          // LZSS-packed with the archive encoder
    std::vector<uint8_t> stream;  // hand-made packed data (used when not empty; implies packed)
    uint32_t marker = 0;
    int64_t length = -1; // the chunk length stored in the header (-1: the real one)
};

// A packed frame plays only when its stream is shorter than width x height bytes (the player never reads
// a frame longer than a raw one, and one of exactly that length is raw): tiny frames of distinct indices
// do not pack that short.
struct StreamSpec {
    int32_t width = 4;
    int32_t height = 2;
    uint8_t rate = 10;
    uint8_t key = 0;
    std::vector<StreamFrame> frames;
};

// The whole file. Each frame's chunk length counts its data and the 8-byte header after it, the last one
// included.
std::vector<uint8_t> BuildStream(const StreamSpec& s);
// The LZSS stream of the bytes (no archive header).
std::vector<uint8_t> PackStream(const std::vector<uint8_t>& bytes);
// A palette whose entry i is (b, g, r, fourth) = (i, i + 1, i + 2, i + 3) modulo 256.
std::vector<uint8_t> RampPalette();

} // namespace tk
