// The 512-byte key table of "ar2" archives. Member bytes are stored XOR-ed with the table, starting at the
// entry's key start. The table is a format constant (it protects nothing): it is made by a fixed rule so that
// the reader and the project's archive writer share it without carrying a data file.
#pragma once

#include <array>
#include <cstdint>

constexpr std::array<uint8_t, 512> MakeArchiveKeyTable() {
    std::array<uint8_t, 512> table{};
    // A 32-bit xorshift from a fixed seed; each step gives the top byte.
    uint32_t x = 0x61723230u;
    for (uint8_t& byte : table) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = uint8_t(x >> 24);
    }
    return table;
}

inline constexpr std::array<uint8_t, 512> kArchiveKeyTable = MakeArchiveKeyTable();

// Scrambles or unscrambles (the same XOR) n member bytes that start at member byte 0.
inline void ApplyArchiveKey(uint8_t* bytes, uint64_t n, uint8_t keyStart) {
    for (uint64_t i = 0; i < n; ++i) bytes[i] ^= kArchiveKeyTable[keyStart + (i & 255)];
}
