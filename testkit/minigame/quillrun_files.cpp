/*
 * Each builder assembles a whole file in a fresh byte vector and returns it; the disk is never
 * touched and values are not checked. Numbers wider than a byte go through one helper that fixes
 * their byte order, so the result does not depend on the host.
 */
#include "testkit/minigame/quillrun_files.h"

#include <algorithm>

namespace tk {
namespace {
// Shifting an unsigned copy keeps negative values well defined: -2 comes out as FE FF FF FF.
void Put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}
} // namespace

std::vector<uint8_t> ReplayFile(uint8_t character, uint8_t level, uint8_t invertedOption, uint8_t mode,
                                const std::vector<uint8_t>& frames, bool endMarker) {
    std::vector<uint8_t> out;
    out.reserve(4 + frames.size() + 1);
    for (uint8_t b : {character, level, invertedOption, mode}) out.push_back(b);
    out.insert(out.end(), frames.begin(), frames.end());
    // ReplayFrame never exceeds 0x3F, so its frames cannot be taken for this marker.
    if (endMarker) out.push_back(0xFF);
    return out;
}

uint8_t ReplayFrame(bool left, bool right, bool up, bool down, bool key0, bool key1) {
    return uint8_t((left ? 0x01 : 0) | (right ? 0x02 : 0) | (up ? 0x04 : 0) | (down ? 0x08 : 0) |
                   (key0 ? 0x10 : 0) | (key1 ? 0x20 : 0));
}

std::vector<uint8_t> SystemSav(int32_t displayMode, int32_t level, int32_t option, int32_t reserved,
                               int32_t music, int32_t effects, int32_t voice) {
    std::vector<uint8_t> out;
    for (int32_t w : {displayMode, level, option, reserved, music, effects, voice}) Put32(out, w);
    return out;
}

std::vector<uint8_t> RankingFile(const std::vector<std::vector<RankingRecord>>& lists) {
    std::vector<uint8_t> out;
    for (const auto& list : lists) {
        for (const RankingRecord& r : list) {
            Put32(out, r.score);
            // Padding and cutting the name keep a record at 4 + 8 + 4 = 16 bytes.
            std::string name(8, ' ');
            std::copy_n(r.name.begin(), std::min<size_t>(r.name.size(), 8), name.begin());
            out.insert(out.end(), name.begin(), name.end());
            Put32(out, r.character);
        }
    }
    return out;
}

} // namespace tk
