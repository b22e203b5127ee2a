// Seed inputs of the primitive fuzz target.
#include "testkit/engine/prim_seeds.h"

#include <climits>

namespace tk {

namespace {
// Writes the low byte first. Callers cast signed fields to unsigned of the same width, so an int16
// of -2 goes out as FE FF.
void Put(std::vector<uint8_t>* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out->push_back(uint8_t(v >> (8 * i)));
}
} // namespace

// The order and widths here are the record format, and they add up to kPrimFuzzRecord: 3 + 4 + 8 +
// 8 + 16 + 4 + 24 + 12 = 79 bytes. A field added or resized here needs the same change in that
// constant.
void AppendPrimFuzzCall(std::vector<uint8_t>* out, const PrimFuzzCall& c) {
    Put(out, c.routine, 1), Put(out, c.target, 1), Put(out, c.clip, 1);
    Put(out, c.mode, 4);
    Put(out, uint32_t(c.shakeX), 4), Put(out, uint32_t(c.shakeY), 4);
    for (int16_t v : c.box) Put(out, uint16_t(v), 2);
    for (int16_t v : c.corner) Put(out, uint16_t(v), 2);
    Put(out, uint16_t(c.rowA), 2), Put(out, uint16_t(c.rowB), 2);
    for (const auto& col : c.colour)
        for (int16_t v : col) Put(out, uint16_t(v), 2);
    Put(out, uint32_t(c.fx), 4), Put(out, uint32_t(c.fy), 4), Put(out, uint32_t(c.fc), 4);
}

std::vector<std::vector<uint8_t>> PrimitiveFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    PrimFuzzCall base;
    // The corners go row by row, not round the outline: (1, 1), (15, 2), then (2, 9), (16, 10).
    base.corner[0] = 1, base.corner[1] = 1, base.corner[2] = 15, base.corner[3] = 2;
    base.corner[4] = 2, base.corner[5] = 9, base.corner[6] = 16, base.corner[7] = 10;
    base.rowA = 2, base.rowB = 9;
    base.box[0] = 2, base.box[1] = 3, base.box[2] = 12, base.box[3] = 9;
    for (int c = 0; c < 4; c++)
        base.colour[c][0] = int16_t(60 * c), base.colour[c][1] = 200, base.colour[c][2] = 30;
    // Every routine once per target, clip kind and a few mode words.
    const uint32_t modes[] = {0, 1u | (128u << 16), 11u | (65535u << 16), 5, 13u | (256u << 16), 3};
    // Each routine gets a seed of its own holding 4 * 4 = 16 records, one for each pair of target
    // and clip.
    for (int r = 0; r < kPrimFuzzRoutines; r++) {
        std::vector<uint8_t> seed;
        for (int t = 0; t < kPrimFuzzTargets; t++)
            for (int k = 0; k < kPrimFuzzClips; k++) {
                PrimFuzzCall c = base;
                c.routine = uint8_t(r), c.target = uint8_t(t), c.clip = uint8_t(k);
                // t * 4 + k runs from 0 to 15, so each of the six mode words is used at least
                // twice, and fc climbs from 0 to 300 in steps of 20.
                c.mode = modes[(t * 4 + k) % 6];
                c.fx = 3, c.fy = 2, c.fc = (t * 4 + k) * 20;
                AppendPrimFuzzCall(&seed, c);
            }
        seeds.push_back(seed);
    }
    // The hostile corners: int16 limits, a large shake, a tall target, firework at the int limits.
    std::vector<uint8_t> hostile;
    PrimFuzzCall c = base;
    c.routine = 3 + 8; // VQuad onto a 24-bit target
    c.target = 1;
    c.mode = 11u | (65535u << 16);
    c.rowA = INT16_MIN, c.rowB = INT16_MAX;
    c.corner[0] = INT16_MIN, c.corner[3] = INT16_MAX, c.corner[5] = INT16_MAX, c.corner[6] = INT16_MIN;
    AppendPrimFuzzCall(&hostile, c);
    // The same c is changed step by step, so this record keeps the extreme corners and mode set
    // above, and the firework records below also keep the shake.
    c.routine = 8 + 7; // shaded line
    c.shakeX = 1 << 24, c.shakeY = -(1 << 24);
    AppendPrimFuzzCall(&hostile, c);
    // The last routine index, kPrimFuzzRoutines - 1, which is the firework.
    c.routine = 24;
    for (int32_t v : {INT32_MIN, INT32_MAX}) {
        c.fx = v, c.fy = ~v, c.fc = v; // ~v is -v - 1 without overflowing
        AppendPrimFuzzCall(&hostile, c);
    }
    seeds.push_back(hostile);
    return seeds;
}

} // namespace tk
