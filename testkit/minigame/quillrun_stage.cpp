/*
 * Builds stage data in byte vectors, with writers that return themselves so that calls chain. A
 * map is sized up front and its cells overwritten in place, while part and cloud records are
 * appended in call order through a shared word helper.
 */
#include "testkit/minigame/quillrun_stage.h"

namespace tk {

namespace {

void PutWord(std::vector<uint8_t>& out, int32_t w) {
    const uint32_t u = uint32_t(w);
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(u >> (8 * k)));
}

} // namespace

QrMapWriter::QrMapWriter(int rows) : bytes_(size_t(rows > 0 ? rows : 0) * kColumns, 0) {}

QrMapWriter& QrMapWriter::Cell(int row, int column, uint8_t v) {
    if (row < 0 || column < 0 || column >= kColumns) return *this;
    const size_t i = size_t(row) * kColumns + size_t(column);
    // The upper row limit is tested against the current byte count, so it follows Resize even when
    // that cuts a row short. Row 2, column 3 is byte 2 * 25 + 3 = 53.
    if (i < bytes_.size()) bytes_[i] = v;
    return *this;
}

QrMapWriter& QrMapWriter::Rows(int first, int last, uint8_t v) {
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < kColumns; ++column) Cell(row, column, v);
    return *this;
}

QrMapWriter& QrMapWriter::Resize(size_t bytes) {
    bytes_.resize(bytes, 0);
    return *this;
}

QrPartsWriter& QrPartsWriter::Part(const QrPart& part) {
    PutWord(bytes_, int32_t(part.chips.size()));
    for (int32_t c : part.chips) PutWord(bytes_, c);
    // Broken chips beyond the chip count are dropped, so a record has 8 + 2n words whatever the
    // caller passed: two chips make 12 words, 48 bytes.
    for (size_t i = 0; i < part.chips.size(); ++i)
        PutWord(bytes_, i < part.broken.size() ? part.broken[i] : 0);
    for (int32_t w : {part.left, part.top, part.right, part.bottom, part.hitPoints, part.score, part.effect})
        PutWord(bytes_, w);
    return *this;
}

QrPartsWriter& QrPartsWriter::Words(const std::vector<int32_t>& words) {
    for (int32_t w : words) PutWord(bytes_, w);
    return *this;
}

QrPartsWriter& QrPartsWriter::Bytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

QrCloudWriter& QrCloudWriter::Cloud(const QrCloud& c) {
    for (int32_t w : {c.trigger, c.depth, c.type, c.x, c.y, c.vx100, c.reserved, c.scale100})
        PutWord(bytes_, w);
    return *this;
}

QrCloudWriter& QrCloudWriter::Bytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

} // namespace tk
