// The mini-game's stage files as little-endian bytes: maps (one byte a cell, written by row and column, row 0
// at the bottom), "parts.bin" records and cloud records, with raw words and bytes for files that break the
// layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

// A chip value: tile 0..255, the mirror and transpose bits (1 left-right, 2 top-bottom, 4 transpose) and, in
// a part's first chip, the shape.
constexpr int32_t QrChip(int tile, int flips = 0, int shape = 0) {
    return int32_t(tile & 0xFF) | int32_t(flips & 7) << 8 | int32_t(shape & 0xFF) << 16;
}

class QrMapWriter {
  public:
    static constexpr int kColumns = 25;
    // A map of `rows` empty rows.
    explicit QrMapWriter(int rows = 513);
    // Cell (row, column) anchors part record v - 1 (0 empties it); cells outside the map are ignored.
    QrMapWriter& Cell(int row, int column, uint8_t v);
    // Every cell of rows [first, last] takes v.
    QrMapWriter& Rows(int first, int last, uint8_t v);
    // Bytes cut off, or appended, at the end.
    QrMapWriter& Resize(size_t bytes);
    const std::vector<uint8_t>& Build() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

struct QrPart {
    std::vector<int32_t> chips;  // n is their count
    std::vector<int32_t> broken; // written as n values, missing ones 0
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t hitPoints = 0;
    int32_t score = 0;
    int32_t effect = 0;
};

class QrPartsWriter {
  public:
    // n, the n chips, n broken chips, then the rectangle, hit points, score and effect.
    QrPartsWriter& Part(const QrPart& part);
    QrPartsWriter& Words(const std::vector<int32_t>& words);
    QrPartsWriter& Bytes(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& Build() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

struct QrCloud {
    int32_t trigger = 0;
    int32_t depth = 0;
    int32_t type = 0;
    int32_t x = 0, y = 0;
    int32_t vx100 = 0;
    int32_t reserved = 0;
    int32_t scale100 = 100;
};

class QrCloudWriter {
  public:
    // The eight words of a record.
    QrCloudWriter& Cloud(const QrCloud& cloud);
    QrCloudWriter& Bytes(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& Build() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace tk
