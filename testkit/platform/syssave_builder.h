// Builds "Sys.sav" contents for tests and fuzz seeds: the four regions at their fixed offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

class SysSaveBuilder {
  public:
    static constexpr size_t kSize = 93112;
    static constexpr size_t kViewOffset = 0;
    static constexpr size_t kViewHalf = 12500;
    static constexpr size_t kReplayOffset = 25000;
    static constexpr size_t kFlagOffset = 25016;
    static constexpr size_t kReadOffset = 29112;
    static constexpr size_t kReadRowBytes = 64;

    SysSaveBuilder() : bytes_(kSize, 0) {}

    // Picture n of half 0/1 seen (bit 7 - n mod 8 of byte n / 8 of the half).
    SysSaveBuilder& ViewFlag(int half, int n);
    SysSaveBuilder& Replay(int n, uint8_t value = 1);
    // Game flag n as a little-endian int32 at 25,016 + 4n.
    SysSaveBuilder& GameFlag(int n, int32_t value);
    // Message m of read-text row r read.
    SysSaveBuilder& ReadMessage(int row, int m);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // The first n bytes (a file that ends early).
    std::vector<uint8_t> Truncated(size_t n) const;
    std::string AsString() const { return std::string(bytes_.begin(), bytes_.end()); }

    // Reads game flag n of a file's bytes the way the mini-game does (0 when the file is too short).
    static int32_t ReadGameFlag(const std::vector<uint8_t>& file, int n);

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace tk
