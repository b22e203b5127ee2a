// Seed inputs of the primitive fuzz target: each call is a fixed record of little-endian fields.
//
// Record: routine (u8), target (u8), clip (u8), mode word (u32), shake x and y (i32, held to +-2^24),
// clip box left, top, right, bottom (i16), corners x0, y0 .. x3, y3 (i16), gradient rows a and b (i16),
// four colours R, G, B (i16 each), firework x, y and progress (i32). A short input reads zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

// Routines in record order: for each depth H, F, T the shapes FTri, FQuad, VTri, VQuad, GTri, GQuad and the
// lines FLine, GLine; then the firework.
constexpr int kPrimFuzzRoutines = 3 * 8 + 1;
// Targets: 17 x 11, 20 x 700, 64 x 48, 810 x 610 (larger than the screen).
constexpr int kPrimFuzzTargets = 4;
// Clips: none, the record's box, inverted, wholly outside.
constexpr int kPrimFuzzClips = 4;

struct PrimFuzzCall {
    uint8_t routine = 0, target = 0, clip = 0;
    uint32_t mode = 0;
    int32_t shakeX = 0, shakeY = 0;
    int16_t box[4] = {};
    int16_t corner[8] = {};
    int16_t rowA = 0, rowB = 0;
    int16_t colour[4][3] = {};
    int32_t fx = 0, fy = 0, fc = 0;
};
constexpr size_t kPrimFuzzRecord = 3 + 4 + 8 + 8 + 16 + 4 + 24 + 12;

void AppendPrimFuzzCall(std::vector<uint8_t>* out, const PrimFuzzCall& c);
std::vector<std::vector<uint8_t>> PrimitiveFuzzSeeds();

} // namespace tk
