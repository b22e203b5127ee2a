// Writer of sound archives (".PAK") for tests, fuzz seeds and the demo folder: header, a directory sorted
// by the archive's name order with inverted names, then the members, stored or packed with the zero-ring
// LZSS variant (testkit/platform/lzss_stream.h). The raw forms make broken archives on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

class PakBuilder {
  public:
    PakBuilder& Add(const std::string& name, const std::vector<uint8_t>& data) {
        return AddRaw(0, name, data);
    }
    PakBuilder& AddPacked(const std::string& name, const std::vector<uint8_t>& data) {
        return AddRaw(1, name, Pack(data));
    }
    // A member whose flag and stored bytes are taken as they stand; the name fills the 31-byte field (cut
    // at 31 bytes; a 31-byte name has no terminator).
    PakBuilder& AddRaw(uint8_t flag, const std::string& name, const std::vector<uint8_t>& stored);
    // Keep the directory in the order of the Add calls instead of sorting it.
    PakBuilder& Unsorted() {
        sorted_ = false;
        return *this;
    }
    PakBuilder& SetCount(uint32_t n) {
        count_ = n;
        hasCount_ = true;
        return *this;
    }
    // Makes the i-th added member's entry point elsewhere.
    PakBuilder& SetEntryPlace(size_t i, uint32_t offset, uint32_t size);
    // The first four header bytes (not read by the engine).
    PakBuilder& SetTag(uint32_t tag) {
        tag_ = tag;
        return *this;
    }

    std::vector<uint8_t> Build() const;
    bool WriteTo(const std::string& path) const;

    // Packed-member form: uint32 unpacked size, then the stream over a zero-filled ring.
    static std::vector<uint8_t> Pack(const std::vector<uint8_t>& data);
    // The directory order: ASCII letters folded to lower case, unsigned bytes, a prefix first.
    static int Compare(const std::string& a, const std::string& b);

  private:
    struct Member {
        uint8_t flag;
        std::string name;
        std::vector<uint8_t> stored;
        bool placed = false;
        uint32_t offset = 0, size = 0;
    };
    std::vector<Member> members_;
    bool sorted_ = true;
    uint32_t count_ = 0;
    bool hasCount_ = false;
    uint32_t tag_ = 0;
};

} // namespace tk
