// The mini-game's formation file ("data/corps.bin"): groups of entries {type, values} as little-endian int32
// words, with raw words and bytes for files that break the layout; and the waves of the demo folder.
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

struct QrFormationEntry {
    int32_t type = 0;
    std::vector<int32_t> values;
};

class QrFormationWriter {
  public:
    // n, then for each entry its type, the count of values and the values.
    QrFormationWriter& Group(const std::vector<QrFormationEntry>& entries);
    // Words as they stand.
    QrFormationWriter& Words(const std::vector<int32_t>& words);
    // Bytes as they stand (a trailing partial word).
    QrFormationWriter& Bytes(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& Build() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// The demo folder's waves: groups of every type at varied positions, delays, colours, looks and seeds.
std::vector<uint8_t> QrDemoFormation();

} // namespace tk
