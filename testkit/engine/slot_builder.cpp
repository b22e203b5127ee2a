/*
 * Fills one zeroed image of fixed size in place; each setter returns the builder, so calls chain
 * and a later write to the same offset wins. The field setters mostly turn a field into an offset
 * and pass it to Int32, which stores little-endian bytes and drops a write that would cross the
 * end. Truncated and Stretched work on copies, so the image keeps its size.
 */
#include "testkit/engine/slot_builder.h"

#include <algorithm>
#include <cstring>

namespace tk {

SlotFileBuilder::SlotFileBuilder(const std::string& script) : bytes_(kBytes, 0) {
    Int32(0, 1);
    // Stored as bytes 0, 1, 3, 0: the period, the day and the month from offset 4 up.
    Int32(4, 3 << 16 | 1 << 8);
    Script(script);
    Blocks(-1, -1);
}

SlotFileBuilder& SlotFileBuilder::Int32(size_t offset, int32_t value) {
    if (offset + 4 > bytes_.size()) return *this;
    for (int i = 0; i < 4; i++) bytes_[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
    return *this;
}
SlotFileBuilder& SlotFileBuilder::Bytes(size_t offset, const std::string& b) {
    if (offset > bytes_.size()) return *this;
    // Cut at the end of the image; an offset equal to the size copies nothing.
    std::memcpy(bytes_.data() + offset, b.data(), std::min(b.size(), bytes_.size() - offset));
    return *this;
}
SlotFileBuilder& SlotFileBuilder::Script(const std::string& name) {
    // Cleared first, so a shorter name leaves no tail of the one before it.
    std::memset(bytes_.data() + kScript, 0, 64);
    std::memcpy(bytes_.data() + kScript, name.data(), std::min<size_t>(name.size(), 64));
    return *this;
}
SlotFileBuilder& SlotFileBuilder::ContextState(uint8_t state) {
    bytes_[kContext + 3296] = state;
    return *this;
}
SlotFileBuilder& SlotFileBuilder::ContextPc(int32_t pc) {
    return Int32(kContext + 3272, pc);
}
SlotFileBuilder& SlotFileBuilder::ContextSp(int32_t sp) {
    return Int32(kContext + 3276, sp);
}
SlotFileBuilder& SlotFileBuilder::Blocks(int32_t current, int32_t previous) {
    Int32(17820, current);
    return Int32(17824, previous);
}
SlotFileBuilder& SlotFileBuilder::Flag(int32_t index, int32_t value) {
    // Flag 1023 ends at byte 21924, where the scene block starts; a higher index would overwrite
    // scene fields.
    if (index < 0 || index >= 1024) return *this;
    return Int32(17828 + 4 * size_t(index), value);
}
SlotFileBuilder& SlotFileBuilder::State(size_t offset, int32_t value) {
    return Int32(kState + offset, value);
}
SlotFileBuilder& SlotFileBuilder::Distinct() {
    for (uint16_t i = 0; i < 8; i++) {
        bytes_[8 + 2 * i] = uint8_t(0x10 + i);
        bytes_[9 + 2 * i] = 0x07;
    }
    Bytes(24, std::string("CAPTION", 8));
    // Runs up to byte 14456, where the context begins. The pattern repeats after 256 bytes.
    for (size_t i = 0; i < 14400; i++) bytes_[56 + i] = uint8_t(i * 7);
    for (int i = 0; i < 50; i++) Int32(kContext + 3072 + 4 * size_t(i), 0x300 + i);
    for (int i = 0; i < 1024; i++) Flag(i, 0x1000 + i);
    // Scene fields that every owner takes: noise, time modes, colour, the date-jump target.
    State(44, 2).State(48, 40).State(64, 1).State(68, 2).State(72, -1).State(76, -1).State(80, 1);
    State(3984, 100).State(3988, 110).State(3992, 120).State(8940, 4).State(8944, 9);
    // The explicit length keeps the embedded NULs: NAME2 starts 13 bytes after NAME1.
    Bytes(kState + 8948, std::string("NAME1\0\0\0\0\0\0\0\0NAME2", 18));
    return *this;
}

std::vector<uint8_t> SlotFileBuilder::Truncated(size_t size) const {
    return std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + std::min(size, bytes_.size()));
}
std::vector<uint8_t> SlotFileBuilder::Stretched(size_t size, uint8_t fill) const {
    std::vector<uint8_t> out = bytes_;
    out.resize(std::max(size, out.size()), fill);
    return out;
}

} // namespace tk
