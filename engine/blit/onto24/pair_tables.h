// Palette colours looked up into packed 24-bit pixels, 16 at a time: the colours of 16 pixels are written as
// their 48 target bytes.
//
// Two pixels go out in one 8-byte store (their six bytes and two that the next store writes again), each
// colour read from a table that holds it shifted to its place, so a pair costs two loads, an or and a
// store. The last store of a step carries the step's last eight bytes, so a step writes its own 48 bytes
// and nothing past them. A table of the 65536 pairs of indexes, one load a pair, is slower: 512 KB, its
// loads miss the first-level cache.
#pragma once

#include <cstdint>
#include <cstring>

namespace pair_tables {

struct PairTables {
    uint64_t at0[256];  // B, G, R in bytes 0 to 2
    uint64_t at3[256];  // in bytes 3 to 5
    uint64_t tail[256]; // G, R in bytes 0 and 1
    uint64_t at2[256];  // in bytes 2 to 4
    uint64_t at5[256];  // in bytes 5 to 7
};

inline void BuildPairTables(const uint8_t* palette, PairTables* t) {
    for (int i = 0; i < 256; i++) {
        const uint8_t* e = palette + 4 * i;
        const uint64_t c = uint64_t(e[0]) | uint64_t(e[1]) << 8 | uint64_t(e[2]) << 16;
        t->at0[i] = c;
        t->at3[i] = c << 24;
        t->tail[i] = c >> 8;
        t->at2[i] = c << 16;
        t->at5[i] = c << 40;
    }
}

// The 48 target bytes at d of the 16 pixels whose indexes lo and hi hold.
// x >> 16 kept a shift of its own (the empty statement hides the value from the compiler), so that a pair's
// two indexes come from the word's two low byte registers rather than from two shifts each.
inline uint64_t Next16(uint64_t x) {
    x >>= 16;
    asm("" : "+r"(x));
    return x;
}

inline void Pack16(uint8_t* d, uint64_t lo, uint64_t hi, const PairTables& t) {
    for (int n = 0; n < 8; n += 2, lo = Next16(lo)) {
        const uint64_t w = t.at0[uint8_t(lo)] | t.at3[uint8_t(lo >> 8)];
        std::memcpy(d + 3 * n, &w, 8);
    }
    for (int n = 8; n < 12; n += 2, hi = Next16(hi)) {
        const uint64_t w = t.at0[uint8_t(hi)] | t.at3[uint8_t(hi >> 8)];
        std::memcpy(d + 3 * n, &w, 8);
    }
    const uint8_t i12 = uint8_t(hi), i13 = uint8_t(hi >> 8);
    hi = Next16(hi);
    const uint64_t w12 = t.at0[i12] | t.at3[i13];
    std::memcpy(d + 36, &w12, 8);
    // Bytes 40 to 47: the last two of pixel 13, then pixels 14 and 15.
    const uint64_t w14 = t.tail[i13] | t.at2[uint8_t(hi)] | t.at5[uint8_t(hi >> 8)];
    std::memcpy(d + 40, &w14, 8);
}

} // namespace pair_tables
