// The row and byte scrambling of BJR pictures (24-bit BMP files keyed by their file name), shared by the
// decoder and the writer so the two stay exact inverses.
//
// The key's bytes fold into three values: their OR, their sum and a countdown from a fixed start. Stored
// rows are visited from OR mod height, stepping by a prime larger than any image side (so every row is
// visited once); within a row, odd byte positions are offset by the sum and even positions go through a
// bijection keyed by the countdown.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t IMG_BJR_COUNTDOWN_START = 0x7A3C;
constexpr uint32_t IMG_BJR_ROW_STEP = 16411; // prime, above 16384
constexpr uint8_t IMG_BJR_MUL = 167;         // odd: a bijection on bytes
constexpr uint8_t IMG_BJR_MUL_INV = 23;      // 167 * 23 = 1 mod 256

struct BjrKey {
    uint32_t orBits = 0;
    uint8_t sum = 0;
    uint8_t countdown = 0;
};

inline BjrKey IMG_BjrKey(const char* name) {
    BjrKey k;
    uint32_t cd = IMG_BJR_COUNTDOWN_START, sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p) {
        k.orBits |= *p;
        sum += *p;
        cd -= *p;
    }
    k.sum = uint8_t(sum);
    k.countdown = uint8_t(cd);
    return k;
}

// The stored row that holds image row `row` (0 = top) of a picture `height` rows high.
inline uint32_t IMG_BjrStoredRow(const BjrKey& k, uint32_t row, uint32_t height) {
    const uint64_t first = k.orBits % height;
    return uint32_t((first + (uint64_t(row) + 1) * IMG_BJR_ROW_STEP) % height);
}

// Stored byte -> picture byte at position i of a row.
inline uint8_t IMG_BjrDecodeByte(const BjrKey& k, size_t i, uint8_t b) {
    if (i & 1) return uint8_t(b - k.sum);
    return uint8_t(uint8_t(uint8_t(~b) ^ k.countdown) * IMG_BJR_MUL + k.countdown);
}
// Picture byte -> stored byte (the inverse of IMG_BjrDecodeByte).
inline uint8_t IMG_BjrEncodeByte(const BjrKey& k, size_t i, uint8_t v) {
    if (i & 1) return uint8_t(v + k.sum);
    return uint8_t(~uint8_t(uint8_t(uint8_t(v - k.countdown) * IMG_BJR_MUL_INV) ^ k.countdown));
}
