// Writers of the mini-game's small data files for tests and fuzz seeds: replays, "system.sav" and
// "ranking.dat", byte by byte as the game reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

// A replay: the 4 header bytes as given, then the frame bytes, then (when asked) the end marker 0xFF.
std::vector<uint8_t> ReplayFile(uint8_t character, uint8_t level, uint8_t invertedOption, uint8_t mode,
                                const std::vector<uint8_t>& frames, bool endMarker = false);
// A frame byte: left, right, up, down, key 0, key 1.
uint8_t ReplayFrame(bool left, bool right, bool up, bool down, bool key0, bool key1);

// "system.sav": the seven words as little-endian int32.
std::vector<uint8_t> SystemSav(int32_t displayMode, int32_t level, int32_t option, int32_t reserved,
                               int32_t music, int32_t effects, int32_t voice);

// One "ranking.dat" record.
struct RankingRecord {
    int32_t score = 0;
    std::string name; // the first 8 bytes are written over eight spaces
    int32_t character = 0;
};
// "ranking.dat" from 60 lists of records (list number mode × 30 + level × 10 + character), each written
// as it stands (a list of ten gives the 9600-byte file).
std::vector<uint8_t> RankingFile(const std::vector<std::vector<RankingRecord>>& lists);

} // namespace tk
