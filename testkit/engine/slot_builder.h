// Save-slot files of 30,952 bytes built field by field, for tests and fuzz seeds: a plain slot of a named
// script, each field settable, and hostile variants (cut, stretched, unterminated names, impossible values).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

class SlotFileBuilder {
  public:
    static constexpr size_t kBytes = 30952;
    static constexpr size_t kContext = 14456;
    static constexpr size_t kScript = 17756;
    static constexpr size_t kState = 21924;

    // Valid flag 1, the date 3/1 period 0, every block -1, the context stopped, the script named.
    explicit SlotFileBuilder(const std::string& script = "EV_0301MORNING.sdt");

    SlotFileBuilder& Int32(size_t offset, int32_t value);
    SlotFileBuilder& Bytes(size_t offset, const std::string& bytes);
    SlotFileBuilder& Script(const std::string& name); // zero-filled 64 bytes (cut at 64, no NUL then)
    SlotFileBuilder& ContextState(uint8_t state);
    SlotFileBuilder& ContextPc(int32_t pc);
    SlotFileBuilder& ContextSp(int32_t sp);
    SlotFileBuilder& Blocks(int32_t current, int32_t previous);
    SlotFileBuilder& Flag(int32_t index, int32_t value);
    // Scene-block fields by their offsets in the scene block.
    SlotFileBuilder& State(size_t offset, int32_t value);
    // Every field a distinct value where the field allows it (names and counts kept loadable).
    SlotFileBuilder& Distinct();

    const std::vector<uint8_t>& Image() const { return bytes_; }
    std::vector<uint8_t> Truncated(size_t size) const;
    std::vector<uint8_t> Stretched(size_t size, uint8_t fill) const;

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace tk
