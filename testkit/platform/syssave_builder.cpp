/*
 * Fills a zeroed image of fixed size through setters that return the builder, so calls chain. Bit
 * flags are ORed in and stay set, while replay bytes and game flags are overwritten. The at()
 * calls check against the whole image, so the caller must keep each index inside its own region.
 */
#include "testkit/platform/syssave_builder.h"

namespace tk {

SysSaveBuilder& SysSaveBuilder::ViewFlag(int half, int n) {
    // Picture 10 is bit 0x20 of byte 1.
    bytes_.at(kViewOffset + static_cast<size_t>(half) * kViewHalf + static_cast<size_t>(n) / 8) |=
        static_cast<uint8_t>(0x80u >> (n % 8));
    return *this;
}

SysSaveBuilder& SysSaveBuilder::Replay(int n, uint8_t value) {
    bytes_.at(kReplayOffset + static_cast<size_t>(n)) = value;
    return *this;
}

SysSaveBuilder& SysSaveBuilder::GameFlag(int n, int32_t value) {
    const size_t at = kFlagOffset + 4 * static_cast<size_t>(n);
    const auto v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b) bytes_.at(at + b) = static_cast<uint8_t>(v >> (8 * b));
    return *this;
}

SysSaveBuilder& SysSaveBuilder::ReadMessage(int row, int m) {
    bytes_.at(kReadOffset + static_cast<size_t>(row) * kReadRowBytes + static_cast<size_t>(m) / 8) |=
        static_cast<uint8_t>(0x80u >> (m % 8));
    return *this;
}

std::vector<uint8_t> SysSaveBuilder::Truncated(size_t n) const {
    return std::vector<uint8_t>(bytes_.begin(),
                                bytes_.begin() + static_cast<std::ptrdiff_t>(n < kSize ? n : kSize));
}

// The whole flag must fit: a file of 25,020 bytes holds flag 0, while flag 1 reads as 0.
int32_t SysSaveBuilder::ReadGameFlag(const std::vector<uint8_t>& file, int n) {
    const size_t at = kFlagOffset + 4 * static_cast<size_t>(n);
    if (n < 0 || at + 4 > file.size()) return 0;
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(file[at + b]) << (8 * b);
    return static_cast<int32_t>(v);
}

} // namespace tk
